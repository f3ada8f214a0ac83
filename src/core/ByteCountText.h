#pragma once

#include <QString>

namespace vigilex {

// A byte count as people read file sizes, in decimal units: "0 bytes", "1 byte", "999 bytes", "1 KB",
// "999 KB", "1.5 MB", "2.35 GB", "1.2 TB" (kilobytes whole, megabytes with one decimal, larger units
// with two; trailing zeros dropped). Negative counts are written with a minus sign.
QString fileByteCountText(qint64 bytes);

} // namespace vigilex
