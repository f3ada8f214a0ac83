/*
 * Moves files to the user's freedesktop trash through QFile::moveToTrash, after making sure the
 * home trash folder exists as a real folder owned by this user. homeTrashFolder creates it with
 * mode 0700 when missing and checks it; any failure gives an empty path and a reason, which
 * moveToTrash passes back through fail.
 */
#include "platform/linux/FreedesktopTrash.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vigilex {

namespace {

bool fail(QString *error, const QString &why)
{
    if (error) {
        *error = why;
    }
    return false;
}

// The home trash folder, created (0700) when missing; empty when it is not a usable folder of ours.
QString homeTrashFolder(QString *why)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome)) {
        *why = QStringLiteral("No data folder for the trash");
        return {};
    }
    const QString trash = dataHome + QStringLiteral("/Trash");
    const QByteArray native = QFile::encodeName(trash);
    // EEXIST is accepted, so an existing entry of any kind gets through here and is judged by the
    // lstat below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *why = QStringLiteral("Cannot create the trash folder %1: %2")
                   .arg(trash, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    struct stat info
    {
    };
    // lstat, not stat, so a symbolic link named Trash is not followed and counts as not a folder.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        *why = QStringLiteral("The trash folder %1 is not a folder of this user").arg(trash);
        return {};
    }
    return trash;
}

} // namespace

bool FreedesktopTrash::moveToTrash(const QString &path, QString *error)
{
    QString why;
    if (homeTrashFolder(&why).isEmpty()) {
        return fail(error, why);
    }
    QFile item(path);
    if (!item.moveToTrash()) {
        return fail(error,
                    item.errorString().isEmpty() ? QStringLiteral("The trash refused the item") : item.errorString());
    }
    return true;
}

} // namespace vigilex
