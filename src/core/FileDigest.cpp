/*
 * Hashes a file with SHA-256 by streaming it through one reusable buffer, so memory stays fixed
 * whatever the file's size; open and read failures become FileSystemError.
 */
#include "core/FileDigest.h"

#include "core/SafeFiles.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>

namespace vigilex {

namespace {
constexpr qint64 kHashReadBytes = 4'194'304;
}

QString sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(file.errorString(), ENOENT);
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray block(kHashReadBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(block.data(), block.size());
        if (got < 0) {
            throw FileSystemError(file.errorString(), EIO);
        }
        if (got == 0) {
            break;
        }
        // Only the first `got` bytes are fed, since the last block is usually shorter than the
        // buffer.
        hash.addData(QByteArrayView(block.constData(), got));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace vigilex
