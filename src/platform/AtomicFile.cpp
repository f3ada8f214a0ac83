/*
 * Writes, reads and sets aside files with Qt. writeFileAtomically stages data in a QSaveFile and
 * commits it only when every step worked. readWholeFile tells a missing file from one it could not
 * read. moveAsideCorruptFile renames a bad file to a unique timestamped name, and
 * ensurePrivateFolder makes an owner-only folder. The functions share no state.
 */
#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace vigilex {

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error,
                         std::optional<QFileDevice::Permissions> permissions)
{
    // Every failure path goes through fail, which fills error only when the caller passed one and
    // always yields false.
    auto fail = [error](const QString &why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        return fail(QStringLiteral("cannot create folder %1").arg(info.absolutePath()));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(file.errorString());
    }
    if (permissions && !file.setPermissions(*permissions)) {
        // Cancelling discards the staged temporary file, so the target stays as it was.
        file.cancelWriting();
        return fail(QStringLiteral("cannot set permissions on %1").arg(path));
    }
    if (file.write(data) != data.size()) {
        // The reason is taken before cancelWriting so that the write's own error is what gets
        // reported.
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit()) {
        return fail(file.errorString());
    }
    return true;
}

QString moveAsideCorruptFile(const QString &path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = path + QStringLiteral(".corrupt-") + stamp;
    // A second move within the same second gets "-1", then "-2", and so on, until a free name is
    // found.
    for (int n = 1; QFileInfo::exists(target); ++n) {
        target = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    }
    if (!QFile::rename(path, target)) {
        return {};
    }
    return target;
}

FileReadResult readWholeFile(const QString &path)
{
    FileReadResult result;
    QFile file(path);
    if (!file.exists()) {
        // A missing file is not an error: status stays Missing with empty data.
        return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = FileReadResult::Status::Unreadable;
        return result;
    }
    result.data = file.readAll();
    // readAll can stop early on an error, so the status comes from error() rather than from the
    // size of the data.
    result.status =
        file.error() == QFileDevice::NoError ? FileReadResult::Status::Ok : FileReadResult::Status::Unreadable;
    return result;
}

bool ensurePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path)) {
        return false;
    }
    // Refuse a folder someone else planted (or a link to one).
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid()) {
        return false;
    }
    // Owner-only read, write and search (0700) are set even on an existing folder.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace vigilex
