#pragma once

#include <QString>

namespace vigilex {

// The SHA-256 of a file's contents as 64 lower-case hexadecimal digits, read in blocks of 4 MiB so a file
// of any size is hashed in bounded memory. Blocks: call it off the main thread. Throws FileSystemError
// when the file cannot be opened or read.
QString sha256OfFile(const QString &path);

} // namespace vigilex
