#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vigilex {

// The whole of a small file (kernel files report no size, so it is read until the end), at most `limit`
// bytes; nothing when it cannot be opened or read.
std::optional<QByteArray> readSmallFile(const QString &path, qsizetype limit = 1 << 20);

} // namespace vigilex
