/*
 * Thin POSIX wrappers that report failure as the errno value and success as 0, with paths
 * converted through Qt's local file-name encoding.
 */
#include "platform/linux/PosixFileAccess.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vigilex {

int PosixFileAccess::listFolder(const QString &path, QStringList &names)
{
    names.clear();
    DIR *folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder) {
        return errno;
    }
    int result = 0;
    for (;;) {
        // readdir returns null both at the end of the folder and on an error; clearing errno first
        // tells the two apart.
        errno = 0;
        const dirent *entry = ::readdir(folder);
        if (!entry) {
            result = errno;
            break;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..")) {
            names.append(name);
        }
    }
    ::closedir(folder);
    if (result != 0) {
        // A failed read discards the partial listing, so callers get either the full list or an
        // empty one.
        names.clear();
    }
    return result;
}

int PosixFileAccess::createEmptyFile(const QString &path)
{
    // O_EXCL fails with EEXIST if anything already exists at the path, and O_NOFOLLOW refuses a
    // symlink as the last component.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
    return 0;
}

int PosixFileAccess::removeFile(const QString &path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0 ? 0 : errno;
}

} // namespace vigilex
