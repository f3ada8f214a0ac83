#pragma once

#include "platform/FileAccess.h"

namespace vigilex {

// FileAccess over the POSIX calls: opendir/readdir, open with O_CREAT | O_EXCL | O_NOFOLLOW, unlink.
class PosixFileAccess final : public FileAccess
{
public:
    int listFolder(const QString &path, QStringList &names) override;
    int createEmptyFile(const QString &path) override;
    int removeFile(const QString &path) override;
};

} // namespace vigilex
