#include "core/ByteCountText.h"

#include <array>
#include <limits>

namespace vigilex {

namespace {

QString trimmedNumber(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return text;
}

} // namespace

QString fileByteCountText(qint64 bytes)
{
    if (bytes < 0) {
        // The magnitude of the most negative count does not fit; it is written one byte smaller.
        return QLatin1Char('-') +
               fileByteCountText(bytes == std::numeric_limits<qint64>::min() ? -(bytes + 1) : -bytes);
    }
    if (bytes < 1000) {
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
    }
    static constexpr std::array<const char *, 5> units{"KB", "MB", "GB", "TB", "PB"};
    static constexpr std::array<int, 5> decimals{0, 1, 2, 2, 2};
    double value = static_cast<double>(bytes) / 1000.0;
    size_t unit = 0;
    // Move up while the rounded figure would read 1000 or more.
    while (unit + 1 < units.size() && trimmedNumber(value, decimals[unit]).toDouble() >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    return trimmedNumber(value, decimals[unit]) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace vigilex
