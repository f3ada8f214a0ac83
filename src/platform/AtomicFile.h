#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace vigilex {

// Writes `data` to `path` whole and atomically (a temporary file renamed over the target). Creates the
// parent folder when missing. Returns false, with a reason in `error`, when anything fails; the old file
// is then left as it was.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr,
                         std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Moves an unreadable or undecodable file out of the way as "<name>.corrupt-<UTC time>" so that nothing
// overwrites it. Returns the new path, or an empty string when the move failed.
QString moveAsideCorruptFile(const QString &path);

// Result of reading a file that may be missing.
struct FileReadResult
{
    enum class Status { Missing, Ok, Unreadable };
    Status status = Status::Missing;
    QByteArray data;
};
FileReadResult readWholeFile(const QString &path);

// Creates `path` (and parents) and restricts it to the owner (0700). Returns false on failure.
bool ensurePrivateFolder(const QString &path);

} // namespace vigilex
