/*
 * Wraps POSIX descriptor-relative calls so that folders are opened, listed, moved and removed as
 * (folder descriptor, name) pairs, and every failure is thrown as a FileSystemError carrying the
 * errno. UniqueFd owns each descriptor opened along the way. openFolder gives the starting
 * descriptor, openFolderBeneath descends from it by plain names without following links, and
 * listFolder, moveEntry and removeTree act on names inside such a folder. The helpers at the end
 * resolve and compare absolute paths.
 */
#include "core/SafeFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vigilex {

FileSystemError::FileSystemError(const QString &description, int code) : DescribedError(description), m_code(code) {}

UniqueFd::~UniqueFd()
{
    // A negative value means nothing is owned, so a default or released UniqueFd closes nothing.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
    // Self-move does nothing. Otherwise the old descriptor is closed before this object takes over
    // the other's, and the other is left at -1.
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = other.release();
    }
    return *this;
}

int UniqueFd::release()
{
    // After release the caller owns the descriptor; this object no longer closes it.
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

namespace SafeFiles {

namespace {

// O_NOFOLLOW makes openat fail on a link at the last name (ELOOP), and O_DIRECTORY fails on
// anything but a folder (ENOTDIR); openFolderBeneath turns these two codes into its own messages.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

[[noreturn]] void fail(const QString &what, int code)
{
    throw FileSystemError(what + QStringLiteral(": ") + qt_error_string(code), code);
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

bool isPlainName(const QString &name)
{
    // Rejects an empty name, ".", "..", any "/" and any NUL, so one name always means exactly one
    // entry inside the given folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

void requirePlainName(const QString &name)
{
    if (!isPlainName(name)) {
        throw FileSystemError(QStringLiteral("Invalid name %1").arg(quoted(name)), EINVAL);
    }
}

// Removes everything inside an open folder.
void emptyFolder(int folder)
{
    // Names come from a sorted snapshot, and removeTree empties each subfolder before removing it.
    for (const QString &name : listFolder(folder)) {
        removeTree(folder, name);
    }
}

} // namespace

UniqueFd openFolder(const QString &path, bool create)
{
    if (create && !QDir().mkpath(path)) {
        // mkpath may fail without setting errno; EACCES is reported then, so the error's code is
        // never 0.
        fail(QStringLiteral("Could not create the folder %1").arg(quoted(path)), errno ? errno : EACCES);
    }
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isValid()) {
        fail(QStringLiteral("Could not open the folder %1").arg(quoted(path)), errno);
    }
    return fd;
}

UniqueFd openFolderBeneath(int base, const QStringList &components, bool create)
{
    // The base is duplicated so that replacing `current` below never closes the caller's
    // descriptor; each assignment closes the previous folder.
    UniqueFd current(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (!current.isValid()) {
        fail(QStringLiteral("Could not open a folder"), errno);
    }
    for (const QString &component : components) {
        requirePlainName(component);
        const QByteArray name = QFile::encodeName(component);
        int fd = ::openat(current.get(), name.constData(), kFolderFlags);
        if (fd < 0 && errno == ENOENT && create) {
            // mkdirat never follows a link at the last name: a planted link makes it fail with EEXIST.
            if (::mkdirat(current.get(), name.constData(), 0755) != 0 && errno != EEXIST) {
                fail(QStringLiteral("Could not create the folder %1").arg(quoted(component)), errno);
            }
            // Opened again with the same flags, so a link that was already there, or appeared
            // after mkdirat, still fails here instead of being followed.
            fd = ::openat(current.get(), name.constData(), kFolderFlags);
        }
        if (fd < 0) {
            const int code = errno;
            // Either code can come from a link or from a non-folder, so fstatat without following
            // decides which message is thrown.
            if (code == ELOOP || code == ENOTDIR) {
                struct stat info
                {
                };
                if (::fstatat(current.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(info.st_mode)) {
                    throw FileSystemError(QStringLiteral("%1 is a symbolic link").arg(quoted(component)), ELOOP);
                }
                throw FileSystemError(QStringLiteral("%1 is not a folder").arg(quoted(component)), ENOTDIR);
            }
            fail(QStringLiteral("Could not open the folder %1").arg(quoted(component)), code);
        }
        current = UniqueFd(fd);
    }
    return current;
}

bool entryExists(int folder, const QString &name)
{
    struct stat info
    {
    };
    return ::fstatat(folder, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool pathExists(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QStringList listFolder(int folder)
{
    // Reopening "." gives fdopendir a descriptor of its own. Otherwise closedir would close the
    // caller's folder; the fresh descriptor also reads from the beginning.
    UniqueFd copy(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!copy.isValid()) {
        fail(QStringLiteral("Could not list a folder"), errno);
    }
    DIR *dir = ::fdopendir(copy.get());
    if (!dir) {
        fail(QStringLiteral("Could not list a folder"), errno);
    }
    copy.release(); // closedir closes it
    QStringList names;
    // readdir returns null both at the end and on an error; resetting errno before each call tells
    // the two apart.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            names.push_back(QFile::decodeName(name));
        }
        errno = 0;
    }
    const int code = errno;
    ::closedir(dir);
    if (code != 0) {
        fail(QStringLiteral("Could not list a folder"), code);
    }
    // Sorted, so callers walk the entries in a repeatable order.
    names.sort();
    return names;
}

void moveEntry(int fromFolder, const QString &fromName, int toFolder, const QString &toName)
{
    requirePlainName(fromName);
    requirePlainName(toName);
    // RENAME_NOREPLACE makes the check for an existing destination and the move a single step, so
    // a taken name fails with EEXIST instead of being replaced.
    if (::renameat2(fromFolder, QFile::encodeName(fromName).constData(), toFolder,
                    QFile::encodeName(toName).constData(), RENAME_NOREPLACE) != 0) {
        fail(QStringLiteral("Could not move %1 to %2").arg(quoted(fromName), quoted(toName)), errno);
    }
}

void removeTree(int folder, const QString &name)
{
    requirePlainName(name);
    const QByteArray encoded = QFile::encodeName(name);
    struct stat info
    {
    };
    // A missing entry has nothing to remove and returns quietly, so removing the same name twice
    // succeeds.
    if (::fstatat(folder, encoded.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return;
        }
        fail(QStringLiteral("Could not remove %1").arg(quoted(name)), errno);
    }
    if (S_ISDIR(info.st_mode)) {
        // Opened without following links: a name swapped for a link after fstatat fails here
        // instead of emptying the link's target.
        UniqueFd inner(::openat(folder, encoded.constData(), kFolderFlags));
        if (!inner.isValid()) {
            fail(QStringLiteral("Could not remove %1").arg(quoted(name)), errno);
        }
        emptyFolder(inner.get());
        // ENOENT here means the folder is already gone, which is the wanted result.
        if (::unlinkat(folder, encoded.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            fail(QStringLiteral("Could not remove %1").arg(quoted(name)), errno);
        }
        return;
    }
    if (::unlinkat(folder, encoded.constData(), 0) != 0 && errno != ENOENT) {
        fail(QStringLiteral("Could not remove %1").arg(quoted(name)), errno);
    }
}

QString realPathOf(int fd)
{
    char buffer[PATH_MAX + 1];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    // readlink does not end the text with a NUL, so only `length` bytes are used. A target that is
    // not absolute, meaning the descriptor names no path, gives an empty result.
    const ssize_t length = ::readlink(link.constData(), buffer, PATH_MAX);
    if (length <= 0 || buffer[0] != '/') {
        return QString();
    }
    return QFile::decodeName(QByteArray(buffer, static_cast<int>(length)));
}

std::optional<QString> realPath(const QString &path)
{
    // With a null buffer, realpath allocates the result itself; it is freed below after the copy.
    char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved) {
        return std::nullopt;
    }
    QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

bool isSameOrInside(const QString &path, const QString &root)
{
    // The root "/" needs a case of its own, because the general rule would require paths to start
    // with "//".
    if (root == QLatin1String("/")) {
        return path.startsWith(QLatin1Char('/'));
    }
    // The added slash keeps "/data/box2" from counting as inside "/data/box": only the root itself
    // or paths that continue after a "/" qualify.
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace SafeFiles
} // namespace vigilex
