#pragma once

#include "core/DescribedError.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace vigilex {

// A failed file-system operation: what was attempted and the system's reason, as one English sentence.
class FileSystemError : public DescribedError
{
public:
    FileSystemError(const QString &description, int code);

    // The errno value of the failure (0 when none applies).
    int code() const { return m_code; }

private:
    int m_code;
};

// An owned file descriptor, closed when it goes away.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release();

private:
    int m_fd = -1;
};

// Folder operations that never follow a symbolic link below a folder the caller trusts. Paths inside
// folders are handled as (folder descriptor, name) pairs, so a link planted by someone else between a
// check and a use cannot redirect a write. Every function blocks: call them off the main thread.
// Failures throw FileSystemError.
namespace SafeFiles {

// Opens a configured location as a folder. Links in `path` are followed: the caller trusts it.
// With `create`, a missing folder is made with its missing parents first.
UniqueFd openFolder(const QString &path, bool create);

// Opens the folder reached from `base` through `components` (plain names: no "/", ".", ".." or empty
// names), never following a link: a component that is a link or not a folder fails. With `create`,
// missing components are made (mode 0755 less the umask); a link planted at a missing name fails.
UniqueFd openFolderBeneath(int base, const QStringList &components, bool create);

// True when something (a link included) has that name in the folder.
bool entryExists(int folder, const QString &name);

// True when something (a link included, even a dangling one) is at the path.
bool pathExists(const QString &path);

// The names in a folder (without "." and ".."), sorted.
QStringList listFolder(int folder);

// Moves an entry to another name or folder on the same file system. Never replaces an existing entry:
// a taken destination fails ("File exists"). Links are moved as links.
void moveEntry(int fromFolder, const QString &fromName, int toFolder, const QString &toName);

// Removes an entry and, for a folder, everything below it. Links are removed, never followed.
void removeTree(int folder, const QString &name);

// The real path of an open folder or file (no links, absolute); empty when the system cannot tell.
QString realPathOf(int fd);

// The real path of `path` (every link resolved); none when it does not exist.
std::optional<QString> realPath(const QString &path);

// True when `path` equals `root` or lies below it (both absolute and clean).
bool isSameOrInside(const QString &path, const QString &root);

} // namespace SafeFiles
} // namespace vigilex
