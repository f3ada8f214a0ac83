/*
 * Reads a file through a POSIX descriptor in chunks of at most 4096 bytes until end of file or
 * `limit` bytes, closing the descriptor on every path out.
 */
#include "platform/linux/SmallFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace vigilex {

std::optional<QByteArray> readSmallFile(const QString &path, qsizetype limit)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    QByteArray data;
    char buffer[4096];
    while (data.size() < limit) {
        // Asking only for what remains keeps the result at most `limit` bytes; a limit of 0 or
        // less yields an empty array without any read.
        const ssize_t n =
            ::read(fd, buffer, static_cast<size_t>(std::min<qsizetype>(sizeof buffer, limit - data.size())));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        data.append(buffer, n);
    }
    ::close(fd);
    return data;
}

} // namespace vigilex
