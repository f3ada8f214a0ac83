#pragma once

// What the fuzz targets share: the input as bytes, a private scratch folder, and the stop on a broken
// promise of the reader under test (a crash, for the fuzzer and for the corpus replay alike).

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vigilex::fuzz {

// The input without a copy (valid during the call only).
inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Ends the run as a crash: the reader broke what it promises.
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void require(bool condition, const char *what)
{
    if (!condition) {
        fail(what);
    }
}

// A folder of this process's own, made on first use and removed at exit.
inline const QString &scratchFolder()
{
    static QTemporaryDir folder;
    static const QString path = folder.isValid() ? folder.path() : QString();
    require(!path.isEmpty(), "no scratch folder");
    return path;
}

} // namespace vigilex::fuzz
