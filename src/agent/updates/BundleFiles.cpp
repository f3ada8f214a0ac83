/*
 * Copies, swaps and tests application bundles through folder descriptors and the *at system calls,
 * so each name is resolved inside a folder already opened and no symbolic link below it is
 * followed. copyTree checks the names, then hands the work to the recursive copyEntry. copyEntry
 * dispatches on the entry's type and uses copyContents for file data. Every failure becomes a
 * FileSystemError built by fail, and copyTree removes the partial copy before rethrowing. exchange
 * tries one atomic swap and otherwise falls back to three renames through a hidden name made by
 * temporaryName.
 */
#include "agent/updates/BundleFiles.h"

#include "core/SafeFiles.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vigilex::BundleFiles {

namespace {

// O_DIRECTORY with O_NOFOLLOW makes the open fail when the entry is a link or not a folder, even
// if it was replaced after fstatat looked at it.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

[[noreturn]] void fail(const QString &what, int code)
{
    throw FileSystemError(what + QStringLiteral(": ") + qt_error_string(code), code);
}

void setTimes(int fd, const struct stat &info)
{
    // futimens takes the access time first and the modification time second, copied from the
    // source's fstatat result.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(fd, times); // the times are a courtesy: a failure changes nothing else
}

void copyContents(int source, int destination, const QString &name)
{
    // A 64 KiB stack buffer (1 << 16 = 65536 bytes); each pass reads at most that much.
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got < 0) {
            // An interrupted read is retried rather than failing the whole copy.
            if (errno == EINTR) {
                continue;
            }
            fail(QStringLiteral("Could not read %1").arg(quoted(name)), errno);
        }
        if (got == 0) {
            return;
        }
        ssize_t written = 0;
        // write may store fewer bytes than asked, so the loop resumes from the offset. For
        // example, 65536 read and 40000 written leaves 25536 to write from buffer + 40000.
        while (written < got) {
            const ssize_t put = ::write(destination, buffer + written, size_t(got - written));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail(QStringLiteral("Could not write %1").arg(quoted(name)), errno);
            }
            written += put;
        }
    }
}

void copyEntry(int from, const QByteArray &name, int to, const QByteArray &toName, const QString &shown)
{
    struct stat info
    {
    };
    // AT_SYMLINK_NOFOLLOW describes a link itself, not its target, so a link is copied as a link
    // by the branch below.
    if (::fstatat(from, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(QStringLiteral("Could not read %1").arg(quoted(shown)), errno);
    }
    // Only the read, write and execute bits are kept. For example, mode 04755 becomes 0755,
    // dropping set-user-id.
    const mode_t permissions = info.st_mode & 0777;
    if (S_ISDIR(info.st_mode)) {
        const UniqueFd source(::openat(from, name.constData(), kFolderFlags));
        if (!source.isValid()) {
            fail(QStringLiteral("Could not open %1").arg(quoted(shown)), errno);
        }
        // The new folder starts as 0700 so its children can be created. The source's bits are
        // applied only after the children, because a mode such as 0555 would block writing into
        // it.
        if (::mkdirat(to, toName.constData(), 0700) != 0) {
            fail(QStringLiteral("Could not create %1").arg(quoted(shown)), errno);
        }
        const UniqueFd target(::openat(to, toName.constData(), kFolderFlags));
        if (!target.isValid()) {
            fail(QStringLiteral("Could not open %1").arg(quoted(shown)), errno);
        }
        for (const QString &child : SafeFiles::listFolder(source.get())) {
            const QByteArray encoded = QFile::encodeName(child);
            // The same encoded name serves as source and target inside a folder; only the top
            // entry can be renamed.
            copyEntry(source.get(), encoded, target.get(), encoded, shown + QLatin1Char('/') + child);
        }
        if (::fchmod(target.get(), permissions) != 0) {
            fail(QStringLiteral("Could not set the permissions of %1").arg(quoted(shown)), errno);
        }
        setTimes(target.get(), info);
        return;
    }
    if (S_ISREG(info.st_mode)) {
        const UniqueFd source(::openat(from, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!source.isValid()) {
            fail(QStringLiteral("Could not open %1").arg(quoted(shown)), errno);
        }
        // O_EXCL fails when the name already exists instead of overwriting it. The file stays 0600
        // until its contents are written and its real bits are set.
        const UniqueFd target(
            ::openat(to, toName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!target.isValid()) {
            fail(QStringLiteral("Could not create %1").arg(quoted(shown)), errno);
        }
        copyContents(source.get(), target.get(), shown);
        if (::fchmod(target.get(), permissions) != 0) {
            fail(QStringLiteral("Could not set the permissions of %1").arg(quoted(shown)), errno);
        }
        setTimes(target.get(), info);
        return;
    }
    if (S_ISLNK(info.st_mode)) {
        // readlinkat adds no terminating zero. The buffer starts zero-filled and is cut to the
        // returned length, so it holds exactly the link text.
        QByteArray target(PATH_MAX + 1, '\0');
        const ssize_t length = ::readlinkat(from, name.constData(), target.data(), size_t(target.size()));
        if (length < 0) {
            fail(QStringLiteral("Could not read the link %1").arg(quoted(shown)), errno);
        }
        target.truncate(length);
        if (::symlinkat(target.constData(), to, toName.constData()) != 0) {
            fail(QStringLiteral("Could not create the link %1").arg(quoted(shown)), errno);
        }
        return;
    }
    throw FileSystemError(QStringLiteral("%1 is not a file, folder or link").arg(quoted(shown)), EINVAL);
}

} // namespace

void copyTree(int from, const QString &name, int to, const QString &toName)
{
    // Both names must each be one entry of their folder: not empty, no slash, and neither "." nor
    // "..".
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || toName.isEmpty() || toName.contains(QLatin1Char('/')) ||
        name == QLatin1String("..") || toName == QLatin1String("..") || name == QLatin1String(".") ||
        toName == QLatin1String(".")) {
        throw FileSystemError(QStringLiteral("Invalid name %1").arg(quoted(toName)), EINVAL);
    }
    // This check comes before the try, so an existing entry is refused without reaching
    // removeQuietly, which would otherwise delete it.
    if (SafeFiles::entryExists(to, toName)) {
        throw FileSystemError(QStringLiteral("Could not create %1: ").arg(quoted(toName)) + qt_error_string(EEXIST),
                              EEXIST);
    }
    try {
        copyEntry(from, QFile::encodeName(name), to, QFile::encodeName(toName), name);
    } catch (const FileSystemError &) {
        // Removes whatever part of the copy was already made. The removal's own outcome is
        // ignored, and the original error is rethrown.
        removeQuietly(to, toName);
        throw;
    }
}

void exchange(int folder, const QString &a, const QString &b)
{
    const QByteArray first = QFile::encodeName(a);
    const QByteArray second = QFile::encodeName(b);
    if (::renameat2(folder, first.constData(), folder, second.constData(), RENAME_EXCHANGE) == 0) {
        return;
    }
    // EINVAL, ENOSYS and ENOTSUP mean the exchange is not available here, so only those fall
    // through to the three-step swap. Any other error is a real failure.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        fail(QStringLiteral("Could not swap %1 and %2").arg(quoted(a), quoted(b)), errno);
    }
    const QString aside = temporaryName(QStringLiteral("aside"));
    // b is moved aside first so that a can take its name. If this move fails, nothing has changed
    // yet.
    SafeFiles::moveEntry(folder, b, folder, aside);
    try {
        SafeFiles::moveEntry(folder, a, folder, b);
    } catch (const FileSystemError &) {
        try {
            // Puts the old b back under its own name. If even that fails, the hidden entry is left
            // in place.
            SafeFiles::moveEntry(folder, aside, folder, b);
        } catch (const FileSystemError &) {
            // The old entry stays under its hidden name beside the target.
        }
        throw;
    }
    // Last step: the old b takes a's now-free name, completing the swap.
    SafeFiles::moveEntry(folder, aside, folder, a);
}

bool isBundleFolder(int folder, const QString &name)
{
    try {
        // Any failure to open "<name>/Contents" below the folder, such as a missing or non-folder
        // entry, lands in the catch and reads as "not a bundle".
        const UniqueFd contents = SafeFiles::openFolderBeneath(folder, {name, QStringLiteral("Contents")}, false);
        struct stat info
        {
        };
        // AT_SYMLINK_NOFOLLOW means a link named Info.plist fails S_ISREG, so it does not count.
        return ::fstatat(contents.get(), "Info.plist", &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
    } catch (const FileSystemError &) {
        return false;
    }
}

bool isBundleFolder(const QString &path)
{
    // Splits at the last slash. For example, "/Applications/X.app" gives the folder
    // "/Applications" and the name "X.app"; "/X.app" has its slash at 0, so the folder is "/". A
    // path without a slash is refused.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return false;
    }
    try {
        const UniqueFd parent = SafeFiles::openFolder(slash == 0 ? QStringLiteral("/") : path.left(slash), false);
        return isBundleFolder(parent.get(), path.mid(slash + 1));
    } catch (const FileSystemError &) {
        return false;
    }
}

QString temporaryName(const QString &purpose)
{
    // The leading dot hides the entry, and a fresh upper-case UUID without braces keeps two
    // temporaries from colliding.
    return QStringLiteral(".vigilex-") + purpose + QLatin1Char('-') +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool removeQuietly(int folder, const QString &name)
{
    try {
        SafeFiles::removeTree(folder, name);
        return true;
    } catch (const FileSystemError &) {
        return false;
    }
}

} // namespace vigilex::BundleFiles
