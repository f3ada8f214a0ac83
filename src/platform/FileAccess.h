#pragma once

#include <QString>
#include <QStringList>

namespace vigilex {

// The file-system calls whose refusals tell whether this program may read a folder or change an app
// bundle. Each answers 0 on success or the error number (errno) of the failure; none throws.
class FileAccess
{
public:
    virtual ~FileAccess() = default;

    // The names in a folder, without "." and "..", in the order the file system gives them.
    virtual int listFolder(const QString &path, QStringList &names) = 0;
    // Creates an empty file that does not exist yet. A file, link or anything else already in its place
    // fails with EEXIST: nothing outside the given path is ever written.
    virtual int createEmptyFile(const QString &path) = 0;
    // Removes one file; a symbolic link is removed itself, never its target.
    virtual int removeFile(const QString &path) = 0;
};

} // namespace vigilex
