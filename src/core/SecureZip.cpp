/*
 * Creates zip archives from a folder and extracts them into a folder descriptor through
 * libarchive, which is loaded at run time with dlopen; every refusal or failure is thrown as an
 * ArchiveError. Extraction first scans the central directory for special files, then reads the
 * archive entry by entry. Names are checked and split, each parent is opened below the destination
 * without following links, and files, folders and links are written under a byte budget capped by
 * free space. A final walk over the finished tree checks every entry and link again. Creation
 * walks the folder through SafeFiles and removes a partly written archive on failure.
 */
#include "core/SecureZip.h"

#include "core/SafeFiles.h"

#include <QFile>
#include <QList>
#include <QtEndian>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vigilex {

ArchiveError::ArchiveError(Kind kind, QString description) : DescribedError(std::move(description)), m_kind(kind) {}

// Every failure reported by the library or by the extraction steps uses this kind, with the
// library's or the system's text after a fixed prefix.
ArchiveError ArchiveError::failed(const QString &text)
{
    return ArchiveError(Kind::Failed, QStringLiteral("Archive operation failed: ") + text);
}

ArchiveError ArchiveError::emptyArchive()
{
    return ArchiveError(Kind::EmptyArchive, QStringLiteral("The archive extracted to nothing."));
}

ArchiveError ArchiveError::escapedStaging()
{
    return ArchiveError(Kind::EscapedStaging, QStringLiteral("The archive tried to write outside its staging folder."));
}

namespace SecureZip {

namespace {

// The archive library is opened the first time an archive is read or written, so a run that handles none
// does not map it, nor the compression and cryptography libraries it brings with it.
#define VIGILEX_ARCHIVE_FUNCTIONS(X)                                                                                   \
    X(archive_error_string)                                                                                            \
    X(archive_read_new)                                                                                                \
    X(archive_read_free)                                                                                               \
    X(archive_read_support_format_zip)                                                                                 \
    X(archive_read_open_filename)                                                                                      \
    X(archive_read_next_header)                                                                                        \
    X(archive_read_data_block)                                                                                         \
    X(archive_write_new)                                                                                               \
    X(archive_write_free)                                                                                              \
    X(archive_write_set_format_zip)                                                                                    \
    X(archive_write_zip_set_compression_deflate)                                                                       \
    X(archive_write_open_filename)                                                                                     \
    X(archive_write_header)                                                                                            \
    X(archive_write_data)                                                                                              \
    X(archive_write_close)                                                                                             \
    X(archive_entry_new)                                                                                               \
    X(archive_entry_free)                                                                                              \
    X(archive_entry_pathname)                                                                                          \
    X(archive_entry_pathname_utf8)                                                                                     \
    X(archive_entry_set_pathname_utf8)                                                                                 \
    X(archive_entry_filetype)                                                                                          \
    X(archive_entry_set_filetype)                                                                                      \
    X(archive_entry_perm)                                                                                              \
    X(archive_entry_set_perm)                                                                                          \
    X(archive_entry_size)                                                                                              \
    X(archive_entry_size_is_set)                                                                                       \
    X(archive_entry_set_size)                                                                                          \
    X(archive_entry_mtime)                                                                                             \
    X(archive_entry_mtime_nsec)                                                                                        \
    X(archive_entry_mtime_is_set)                                                                                      \
    X(archive_entry_set_mtime)                                                                                         \
    X(archive_entry_symlink)                                                                                           \
    X(archive_entry_symlink_utf8)                                                                                      \
    X(archive_entry_set_symlink_utf8)                                                                                  \
    X(archive_entry_hardlink)                                                                                          \
    X(archive_entry_hardlink_utf8)

// One function pointer for each name in the list, typed by decltype of the header's declaration,
// so every call through lib() is checked against libarchive's signatures at compile time.
struct ArchiveLibrary
{
#define VIGILEX_ARCHIVE_POINTER(name) decltype(&::name) name = nullptr;
    VIGILEX_ARCHIVE_FUNCTIONS(VIGILEX_ARCHIVE_POINTER)
#undef VIGILEX_ARCHIVE_POINTER
    QString problem; // why the library cannot be used; empty when it can
};

ArchiveLibrary openArchiveLibrary(const char *soname)
{
    ArchiveLibrary library;
    // Kept open for the rest of the run: the functions are used from any thread at any time.
    void *handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = ::dlerror();
        // dlerror's text is preferred; the library's name is shown only when the system gives no
        // text.
        library.problem = QStringLiteral("The archive library cannot be loaded (%1)")
                              .arg(why ? QString::fromLocal8Bit(why) : QString::fromLatin1(soname));
        return library;
    }
// Only the first missing function is named in `problem`, and resolving continues, so every other
// found function is still filled in.
#define VIGILEX_ARCHIVE_RESOLVE(name)                                                                                  \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name));                                   \
    if (!library.name && library.problem.isEmpty()) {                                                                  \
        library.problem = QStringLiteral("The archive library lacks " #name);                                          \
    }
    VIGILEX_ARCHIVE_FUNCTIONS(VIGILEX_ARCHIVE_RESOLVE)
#undef VIGILEX_ARCHIVE_RESOLVE
    return library;
}
#undef VIGILEX_ARCHIVE_FUNCTIONS

const ArchiveLibrary &lib()
{
    // Loaded once per run. C++ initialises a function-local static on one thread only, so
    // concurrent first calls share a single load.
    static const ArchiveLibrary library = openArchiveLibrary(VIGILEX_LIBARCHIVE_SONAME);
    return library;
}

// Throws when the archive library cannot be used; called before any other use of it.
void requireArchiveLibrary()
{
    // Called at the top of create and extractInto, so a null pointer from a failed load is never
    // called, and the deleters below only ever receive handles from a working library.
    if (!lib().problem.isEmpty()) {
        throw ArchiveError::failed(lib().problem);
    }
}

// Creation copies file data in blocks of this size.
constexpr qsizetype kCopyBlock = 256 * 1024;
// Bounds how many links staysInside follows, so a loop such as a link pointing at itself ends in a
// refusal.
constexpr int kMaxLinkHops = 40;

// Each deleter frees through lib(), the same loaded library that made the handle.
struct ArchiveDeleter
{
    void operator()(archive *a) const
    {
        if (a) {
            lib().archive_read_free(a);
        }
    }
};
struct WriterDeleter
{
    void operator()(archive *a) const
    {
        if (a) {
            lib().archive_write_free(a);
        }
    }
};
struct EntryDeleter
{
    void operator()(archive_entry *e) const
    {
        if (e) {
            lib().archive_entry_free(e);
        }
    }
};
using ReadArchive = std::unique_ptr<archive, ArchiveDeleter>;
using WriteArchive = std::unique_ptr<archive, WriterDeleter>;
using Entry = std::unique_ptr<archive_entry, EntryDeleter>;

// The library's text for the last error on this handle, trimmed; empty when it has none.
QString libraryText(archive *a)
{
    const char *text = lib().archive_error_string(a);
    return text ? QString::fromUtf8(text).trimmed() : QString();
}

// Marked noreturn, so callers such as openParent may end in it without returning a value.
[[noreturn]] void failWith(const QByteArray &entryName, const QString &reason)
{
    throw ArchiveError::failed(QString::fromUtf8(entryName) + QStringLiteral(": ") + reason);
}

// Empty parts and "." drop out, so "a//./b/" gives [a, b]; ".." is kept for the caller to refuse
// or resolve.
QList<QByteArray> splitPath(const QByteArray &path)
{
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
        if (!part.isEmpty() && part != ".") {
            parts.push_back(part);
        }
    }
    return parts;
}

// Example: root "/r" and parts [a, b] give "/r/a/b".
QString joinedPath(const QString &root, const QList<QByteArray> &parts)
{
    QString path = root;
    for (const QByteArray &part : parts) {
        path += QLatin1Char('/') + QFile::decodeName(part);
    }
    return path;
}

// Follows `target` from the folder `folder` (components below `root`) through the tree as it is on disk,
// resolving the links met on the way (relative ones only); false when it would leave `root`. Names that
// do not exist are taken as plain names: nothing there can redirect the rest of the way.
bool staysInside(const QString &root, QList<QByteArray> folder, const QByteArray &target)
{
    // An absolute target always leaves the root, and an empty one names nothing.
    if (target.isEmpty() || target.startsWith('/')) {
        return false;
    }
    // Parts are handled as a queue, so a link's own target can be placed in front of the parts
    // still pending.
    QList<QByteArray> pending = target.split('/');
    int hops = 0;
    while (!pending.isEmpty()) {
        const QByteArray part = pending.takeFirst();
        if (part.isEmpty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // Example: from folder [d], "../x" pops d and ends at [x], which is inside; "../../x"
            // meets ".." with the folder already empty and is refused.
            if (folder.isEmpty()) {
                return false;
            }
            folder.removeLast();
            continue;
        }
        // The candidate is tested on disk before it becomes the new folder, because a link found
        // there must be resolved relative to `folder`, the folder that holds it.
        QList<QByteArray> candidate = folder;
        candidate.push_back(part);
        const QByteArray path = QFile::encodeName(joinedPath(root, candidate));
        struct stat info
        {
        };
        // A name that does not exist fails lstat and falls through to become a plain folder part.
        if (::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
            if (++hops > kMaxLinkHops) {
                return false;
            }
            char buffer[PATH_MAX + 1];
            const ssize_t length = ::readlink(path.constData(), buffer, PATH_MAX);
            // A failed read, an empty target or an absolute one is refused, matching the rule for
            // the starting target.
            if (length <= 0 || buffer[0] == '/') {
                return false;
            }
            // Example: with pending [c], a link b -> "../a" makes pending ["..", "a", "c"],
            // resolved from the folder that holds b.
            QList<QByteArray> expanded = QByteArray(buffer, static_cast<int>(length)).split('/');
            expanded.append(pending);
            pending = std::move(expanded);
            continue;
        }
        folder = std::move(candidate);
    }
    return true;
}

QStringList namesOf(const QList<QByteArray> &parts)
{
    QStringList names;
    for (const QByteArray &part : parts) {
        names.push_back(QFile::decodeName(part));
    }
    return names;
}

UniqueFd openParent(int destination, const QList<QByteArray> &parts, const QByteArray &entryName)
{
    try {
        // All parts but the last are the entry's parent folders, created when missing. A link
        // among them surfaces as ELOOP and gets its own message; any other error passes on its
        // description.
        return SafeFiles::openFolderBeneath(destination, namesOf(parts.mid(0, parts.size() - 1)), true);
    } catch (const FileSystemError &error) {
        if (error.code() == ELOOP) {
            failWith(entryName, QStringLiteral("Cannot extract through a symbolic link"));
        }
        failWith(entryName, error.description());
    }
}

// What an extraction may still write, in bytes.
struct ExtractBudget
{
    // Counts down from `limit`, which is kept only for the message.
    qint64 left = 0;
    qint64 limit = 0;

    void take(qint64 bytes)
    {
        // Taken before any byte is written. Example: with 30 bytes left, a 40-byte block throws
        // before any of it reaches the file.
        if (bytes > left) {
            throw ArchiveError::failed(
                QStringLiteral("The archive's contents are larger than the %1 bytes that may be extracted here")
                    .arg(limit));
        }
        left -= bytes;
    }
};

void writeFileData(archive *a, int fd, const QByteArray &entryName, ExtractBudget &budget)
{
    for (;;) {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        // The library hands out each data block with its offset in the entry, so pwrite places
        // every block where it belongs and gaps between blocks stay unwritten.
        const int status = lib().archive_read_data_block(a, &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            return;
        }
        // Warnings are accepted; only results worse than ARCHIVE_WARN stop the extraction.
        if (status < ARCHIVE_WARN) {
            throw ArchiveError::failed(libraryText(a));
        }
        budget.take(static_cast<qint64>(size));
        const char *bytes = static_cast<const char *>(block);
        while (size > 0) {
            // pwrite may write fewer bytes than asked. The loop advances the pointer, count and
            // offset until the whole block is written, and retries when a signal interrupts the
            // call.
            const ssize_t written = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                failWith(entryName, qt_error_string(errno));
            }
            bytes += written;
            size -= static_cast<size_t>(written);
            offset += written;
        }
    }
}

void extractFile(archive *a, archive_entry *entry, int parent, const QByteArray &name, const QByteArray &entryName,
                 ExtractBudget &budget)
{
    // Only the nine permission bits pass, and owner read and write are always added. Example: perm
    // 0444 gives 0644, so the file can be written now, and 04755 gives 0755. The process umask
    // still applies at openat.
    const mode_t mode = (lib().archive_entry_perm(entry) & 0777) | 0600;
    // O_EXCL with O_NOFOLLOW fails on anything already at the name, a link included, so a repeated
    // entry or a planted link is refused instead of being written through.
    UniqueFd fd(::openat(parent, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.isValid()) {
        failWith(entryName, qt_error_string(errno));
    }
    // The difference between budget.left before and after the data is the byte count actually
    // taken, so below only the declared size beyond it is charged.
    const qint64 before = budget.left;
    writeFileData(a, fd.get(), entryName, budget);
    // Example: with a budget of 100, 60 bytes of data followed by a declared size of 150 take a
    // further 90 with only 40 left, and throw.
    if (lib().archive_entry_size_is_set(entry) && lib().archive_entry_size(entry) >= 0) {
        // The declared size counts as well: a file made longer than its data is still that long.
        budget.take(std::max<qint64>(0, lib().archive_entry_size(entry) - (before - budget.left)));
        // Sets the file to its declared size, cutting longer data and extending shorter data with
        // zeros.
        if (::ftruncate(fd.get(), static_cast<off_t>(lib().archive_entry_size(entry))) != 0) {
            failWith(entryName, qt_error_string(errno));
        }
    }
    // Only the modification time is set; UTIME_OMIT leaves the access time as it is.
    if (lib().archive_entry_mtime_is_set(entry)) {
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {lib().archive_entry_mtime(entry), lib().archive_entry_mtime_nsec(entry)}};
        ::futimens(fd.get(), times); // the time is a courtesy: a failure changes nothing
    }
    // close can report a late write error, so its result is checked; release() comes first so
    // UniqueFd does not close the descriptor a second time.
    if (::close(fd.release()) != 0) {
        failWith(entryName, qt_error_string(errno));
    }
}

void extractFolder(archive_entry *entry, int parent, const QByteArray &name, const QByteArray &entryName)
{
    // Owner read, write and search are added, so the extraction can create entries inside the
    // folder whatever permissions the archive gives it.
    const mode_t mode = (lib().archive_entry_perm(entry) & 0777) | 0700;
    if (::mkdirat(parent, name.constData(), mode) == 0) {
        return;
    }
    const int code = errno;
    struct stat info
    {
    };
    // An existing folder is accepted, such as one openParent already made for an earlier entry
    // below it, or a repeated folder entry. A link or file at the name fails with the EEXIST text.
    if (code == EEXIST && ::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(info.st_mode)) {
        return; // made earlier for an entry inside it
    }
    failWith(entryName, qt_error_string(code));
}

// The zip reader turns a pipe entry into a plain file (a quirk of one zip tool); pipes and every other
// special file are refused outright instead, from the types the central directory records for entries made
// on Unix. Best effort: an archive whose directory cannot be read here is left to the reader, and the
// entry types it reports are checked again while extracting.
void refuseSpecialEntries(const QString &archivePath)
{
    QFile file(archivePath);
    // A file too small for an end record, or one that cannot be opened, is left to the archive
    // reader.
    if (!file.open(QIODevice::ReadOnly) || file.size() < 22) {
        return;
    }
    const auto u16 = [](const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); };
    const auto u32 = [](const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    // At most 22 + 65535 + 20 bytes from the end are read, or the whole file when it is shorter;
    // the last end signature in them is used.
    const qint64 tailSize = std::min<qint64>(file.size(), 22 + 65535 + 20);
    file.seek(file.size() - tailSize);
    const QByteArray tail = file.read(tailSize);
    const qsizetype end = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > tail.size()) {
        return;
    }
    // The directory's size and offset are 32-bit fields of the end record; an all-ones value sends
    // the scan to the 64-bit record instead.
    quint64 directorySize = u32(tail, end + 12);
    quint64 directoryOffset = u32(tail, end + 16);
    if (directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        // The locator is expected directly before the end record. Its 64-bit field at 8 gives the
        // start of the 64-bit record, whose fields at 40 and 48 then replace the size and offset.
        const qsizetype locator = end - 20;
        if (locator < 0 || tail.mid(locator, 4) != QByteArray("PK\x06\x07", 4)) {
            return;
        }
        file.seek(static_cast<qint64>(qFromLittleEndian<quint64>(tail.constData() + locator + 8)));
        const QByteArray record = file.read(56);
        if (record.size() < 56 || !record.startsWith(QByteArray("PK\x06\x06", 4))) {
            return;
        }
        directorySize = qFromLittleEndian<quint64>(record.constData() + 40);
        directoryOffset = qFromLittleEndian<quint64>(record.constData() + 48);
    }
    // A directory larger than 64 MiB, or one whose offset cannot be reached by seek, is not
    // scanned here.
    constexpr quint64 kMaxDirectoryBytes = 64ull << 20;
    if (directorySize > kMaxDirectoryBytes || !file.seek(static_cast<qint64>(directoryOffset))) {
        return;
    }
    const QByteArray directory = file.read(static_cast<qint64>(directorySize));
    qsizetype at = 0;
    // Records are read while they are whole and carry the directory signature; a truncated or
    // unexpected directory simply ends the scan.
    while (at + 46 <= directory.size() && directory.mid(at, 4) == QByteArray("PK\x01\x02", 4)) {
        const int host = static_cast<uchar>(directory[at + 5]);
        // For the two host values checked below, the upper 16 bits of the external attributes hold
        // a Unix mode. Type 0 means no type was recorded; otherwise only files, folders and links
        // pass.
        const quint32 type = (u32(directory, at + 38) >> 16) & S_IFMT;
        const qsizetype nameLength = u16(directory, at + 28);
        if ((host == 3 || host == 19) && type != 0 && type != S_IFREG && type != S_IFDIR && type != S_IFLNK) {
            failWith(directory.mid(at + 46, nameLength), QStringLiteral("Refusing a special file"));
        }
        // Each record is 46 bytes plus its name, extra field and comment, whose lengths are read
        // at 28, 30 and 32.
        at += 46 + nameLength + u16(directory, at + 30) + u16(directory, at + 32);
    }
}

// Walks the extracted tree: only folders, regular files without special bits, and links that stay inside.
void verifyTree(const QString &root, int folder, const QList<QByteArray> &here)
{
    // Recurses folder by folder. `here` is the path below the root, used both in messages and as
    // the folder each link is resolved from.
    for (const QString &nameText : SafeFiles::listFolder(folder)) {
        const QByteArray name = QFile::encodeName(nameText);
        QList<QByteArray> path = here;
        path.push_back(name);
        const QByteArray shown = path.join('/');
        struct stat info
        {
        };
        if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            failWith(shown, qt_error_string(errno));
        }
        if (S_ISDIR(info.st_mode)) {
            // Reopened without following links, so a folder swapped for a link during the walk
            // fails instead of leading elsewhere.
            const UniqueFd inner = SafeFiles::openFolderBeneath(folder, {nameText}, false);
            verifyTree(root, inner.get(), path);
        } else if (S_ISREG(info.st_mode)) {
            // 07000 covers the setuid, setgid and sticky bits; a link count above 1 means the
            // file's data also has another name.
            if ((info.st_mode & 07000) != 0 || info.st_nlink != 1) {
                failWith(shown, QStringLiteral("Refusing a file with special permissions or links"));
            }
        } else if (S_ISLNK(info.st_mode)) {
            char buffer[PATH_MAX + 1];
            const ssize_t length = ::readlinkat(folder, name.constData(), buffer, PATH_MAX);
            // Links are checked again on the finished tree. During extraction, names not yet
            // written counted as plain, so a later entry could change where an earlier link leads.
            if (length <= 0 || !staysInside(root, here, QByteArray(buffer, static_cast<int>(length)))) {
                throw ArchiveError::escapedStaging();
            }
        } else {
            // Pipes, sockets and devices found in the tree, however they got there, end the
            // extraction.
            failWith(shown, QStringLiteral("Refusing a special file"));
        }
    }
}

// --- creation ---

void writeHeader(archive *w, archive_entry *entry)
{
    // As in reading, a warning still counts as success.
    if (lib().archive_write_header(w, entry) < ARCHIVE_WARN) {
        throw ArchiveError::failed(libraryText(w));
    }
}

// Entries are named by their path below the folder with "/" separators; `prefix` is the path so
// far and ends in "/" when it is not empty.
void addFolderContents(archive *w, int folder, const QByteArray &prefix)
{
    for (const QString &nameText : SafeFiles::listFolder(folder)) {
        const QByteArray name = QFile::encodeName(nameText);
        const QByteArray relative = prefix + name;
        struct stat info
        {
        };
        if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            failWith(relative, qt_error_string(errno));
        }
        Entry entry(lib().archive_entry_new());
        lib().archive_entry_set_pathname_utf8(entry.get(), relative.constData());
        lib().archive_entry_set_perm(entry.get(), info.st_mode & 0777);
        lib().archive_entry_set_mtime(entry.get(), info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
        if (S_ISDIR(info.st_mode)) {
            lib().archive_entry_set_filetype(entry.get(), AE_IFDIR);
            // A folder's name gets a trailing "/", and its header is written before its contents,
            // so parents always precede their children in the archive.
            lib().archive_entry_set_pathname_utf8(entry.get(), (relative + '/').constData());
            writeHeader(w, entry.get());
            // The child is opened without following links; links met at any level become link
            // entries and are never followed.
            const UniqueFd inner = SafeFiles::openFolderBeneath(folder, {nameText}, false);
            addFolderContents(w, inner.get(), relative + '/');
        } else if (S_ISLNK(info.st_mode)) {
            char buffer[PATH_MAX + 1];
            // The link's own target is stored as it is, with size 0 because a link carries no
            // data.
            const ssize_t length = ::readlinkat(folder, name.constData(), buffer, PATH_MAX);
            if (length < 0) {
                failWith(relative, qt_error_string(errno));
            }
            lib().archive_entry_set_filetype(entry.get(), AE_IFLNK);
            lib().archive_entry_set_symlink_utf8(entry.get(), QByteArray(buffer, static_cast<int>(length)).constData());
            lib().archive_entry_set_size(entry.get(), 0);
            writeHeader(w, entry.get());
        } else if (S_ISREG(info.st_mode)) {
            UniqueFd fd(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (!fd.isValid()) {
                failWith(relative, qt_error_string(errno));
            }
            lib().archive_entry_set_filetype(entry.get(), AE_IFREG);
            // The header carries the size from fstatat, and the data is then copied in kCopyBlock
            // pieces until read returns 0.
            lib().archive_entry_set_size(entry.get(), info.st_size);
            writeHeader(w, entry.get());
            QByteArray block(kCopyBlock, Qt::Uninitialized);
            for (;;) {
                const ssize_t got = ::read(fd.get(), block.data(), static_cast<size_t>(block.size()));
                if (got < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    failWith(relative, qt_error_string(errno));
                }
                if (got == 0) {
                    break;
                }
                if (lib().archive_write_data(w, block.constData(), static_cast<size_t>(got)) < 0) {
                    throw ArchiveError::failed(libraryText(w));
                }
            }
        }
        // Pipes, sockets and devices have no place in an archive of settings: they are left out.
    }
}

} // namespace

void create(const QString &folder, const QString &destination)
{
    requireArchiveLibrary();
    const QByteArray destinationName = QFile::encodeName(destination);
    // Set once archive_write_open_filename succeeds. Any later exception removes the destination,
    // so no half-written archive stays behind; a failure before that point leaves anything already
    // at the path untouched.
    bool opened = false;
    try {
        UniqueFd root;
        // SafeFiles failures are turned into ArchiveErrors here and below, so callers catch a
        // single error type.
        try {
            root = SafeFiles::openFolder(folder, false);
        } catch (const FileSystemError &error) {
            throw ArchiveError::failed(error.description());
        }
        WriteArchive w(lib().archive_write_new());
        // The writer is set to zip with deflate. A null writer means allocation failed, so no
        // library text can be asked for.
        if (!w || lib().archive_write_set_format_zip(w.get()) != ARCHIVE_OK ||
            lib().archive_write_zip_set_compression_deflate(w.get()) != ARCHIVE_OK) {
            throw ArchiveError::failed(w ? libraryText(w.get()) : QStringLiteral("Out of memory"));
        }
        if (lib().archive_write_open_filename(w.get(), destinationName.constData()) != ARCHIVE_OK) {
            throw ArchiveError::failed(libraryText(w.get()));
        }
        opened = true;
        try {
            addFolderContents(w.get(), root.get(), QByteArray());
        } catch (const FileSystemError &error) {
            throw ArchiveError::failed(error.description());
        }
        // Closing writes out the end of the archive, so a failure here means the archive is
        // incomplete, and it is removed like any other failure.
        if (lib().archive_write_close(w.get()) != ARCHIVE_OK) {
            throw ArchiveError::failed(libraryText(w.get()));
        }
    } catch (...) {
        if (opened) {
            ::unlink(destinationName.constData());
        }
        throw;
    }
}

void extractInto(const QString &archivePath, int destination, qint64 sizeLimit)
{
    requireArchiveLibrary();
    // The descriptor's real path is the root that staysInside and verifyTree resolve links
    // against; without it no link could be checked.
    const QString root = SafeFiles::realPathOf(destination);
    if (root.isEmpty()) {
        throw ArchiveError::failed(QStringLiteral("The destination folder cannot be resolved"));
    }
    ExtractBudget budget;
    // A negative limit becomes 0, and the limit then shrinks to the space available to
    // unprivileged users on the destination's file system. Example: a 1 GiB limit with 300 MiB
    // available gives a 300 MiB budget.
    budget.limit = std::max<qint64>(sizeLimit, 0);
    struct statvfs space
    {
    };
    if (::fstatvfs(destination, &space) == 0) {
        const unsigned long long available = static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
        if (available < static_cast<unsigned long long>(budget.limit)) {
            budget.limit = static_cast<qint64>(available);
        }
    }
    budget.left = budget.limit;
    // Runs before the reader opens the archive, so a special file recorded in the directory is
    // refused before anything is written.
    refuseSpecialEntries(archivePath);
    ReadArchive a(lib().archive_read_new());
    if (!a || lib().archive_read_support_format_zip(a.get()) != ARCHIVE_OK) {
        throw ArchiveError::failed(a ? libraryText(a.get()) : QStringLiteral("Out of memory"));
    }
    // The reader reads the file in blocks of 64 KiB.
    if (lib().archive_read_open_filename(a.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) !=
        ARCHIVE_OK) {
        throw ArchiveError::failed(libraryText(a.get()));
    }
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = lib().archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status < ARCHIVE_WARN) {
            throw ArchiveError::failed(libraryText(a.get()));
        }
        // The UTF-8 name is preferred; the raw name is used when the library cannot give UTF-8.
        const char *rawName = lib().archive_entry_pathname_utf8(entry);
        if (!rawName) {
            rawName = lib().archive_entry_pathname(entry);
        }
        if (!rawName || !*rawName) {
            throw ArchiveError::failed(QStringLiteral("An entry has no usable name"));
        }
        const QByteArray entryName(rawName);
        if (!entryName.isValidUtf8()) {
            // Every later step names files as text: such an entry could not even be removed again.
            failWith(entryName, QStringLiteral("The entry's name is not UTF-8 text"));
        }
        // An absolute name, or any ".." part below, would reach outside the destination and is
        // refused as escaping.
        if (entryName.startsWith('/')) {
            throw ArchiveError::escapedStaging();
        }
        const QList<QByteArray> parts = splitPath(entryName);
        if (parts.contains(QByteArray(".."))) {
            throw ArchiveError::escapedStaging();
        }
        // A skipped entry writes nothing; the reader moves past its data at the next header.
        if (parts.isEmpty() || parts.first() == "__MACOSX" || parts.last().startsWith("._")) {
            continue; // nothing to write, or the metadata of another system
        }
        // Hard links are refused in either name form, because they would tie an extracted name to
        // another file.
        if (lib().archive_entry_hardlink(entry) || lib().archive_entry_hardlink_utf8(entry)) {
            failWith(entryName, QStringLiteral("Refusing a hard link"));
        }
        // Each entry opens its own parent chain from the destination and creates missing folders;
        // the last part is the name written inside it.
        const UniqueFd parent = openParent(destination, parts, entryName);
        const QByteArray &name = parts.last();
        switch (lib().archive_entry_filetype(entry)) {
        case AE_IFDIR:
            extractFolder(entry, parent.get(), name, entryName);
            break;
        case AE_IFREG:
            extractFile(a.get(), entry, parent.get(), name, entryName, budget);
            break;
        case AE_IFLNK: {
            const char *target = lib().archive_entry_symlink_utf8(entry);
            if (!target) {
                target = lib().archive_entry_symlink(entry);
            }
            // The target is resolved from the link's own folder, which is every part before its
            // name.
            if (!target || !staysInside(root, parts.mid(0, parts.size() - 1), QByteArray(target))) {
                throw ArchiveError::escapedStaging();
            }
            // symlinkat never replaces an existing name, so a repeated entry fails here.
            if (::symlinkat(target, parent.get(), name.constData()) != 0) {
                failWith(entryName, qt_error_string(errno));
            }
            break;
        }
        default:
            failWith(entryName, QStringLiteral("Refusing a special file"));
        }
    }
    try {
        // Runs after every entry is written. SafeFiles failures met during the walk are turned
        // into ArchiveErrors, so callers still catch a single error type.
        verifyTree(root, destination, {});
    } catch (const FileSystemError &error) {
        throw ArchiveError::failed(error.description());
    }
}

} // namespace SecureZip
} // namespace vigilex
