#pragma once

#include "core/SecureZip.h"

#include <QString>

#include <optional>

namespace vigilex {

// The file-level operations on configuration payloads that the console and the agent share: zipping a
// folder for upload, unpacking a downloaded archive into a staging folder beside the target, the
// rules a target path must satisfy, and the archive's SHA-256 with the checksum comparison.
//
// Target paths keep the form the fleet server uses ("/Users/Shared/…"); PayloadTarget maps them onto this
// machine. The archive and hashing operations block: call them off the main thread.
namespace PayloadArchiver {

using vigilex::ArchiveError;

// The payload area and the backups folder as target paths name them.
inline constexpr auto kPayloadArea = u"/Users/Shared/";
inline constexpr auto kBackupsFolder = u"/Users/Shared/.vigilex-backups";

// The path with empty and "." components removed, ".." resolved and a trailing "/" dropped. Target paths
// are full paths, so no "~" is expanded.
QString standardizedPath(const QString &path);

// Nothing when the path is an acceptable payload target, else the refusal text. The rules, first failing
// one wins: empty -> "No target path given."; not beginning with "/" -> "Target path must be a full
// path."; containing ".." anywhere -> "Target path may not contain '..'."; standardized form not below
// "/Users/Shared/" -> "Payloads can only target folders inside /Users/Shared."; standardized form beginning
// with "/Users/Shared/.vigilex-backups" -> "Target path may not be inside the Vigilex backups folder."
// Only the text is looked at, never the disk.
std::optional<QString> validatePayloadTarget(const QString &path);

// Zips the folder's contents as "vigilex-payload-<UUID>.zip" in `temporaryFolder` and answers the
// archive's path; the caller owns the file from then on. Throws ArchiveError.
QString createPayloadArchive(const QString &folder, const QString &temporaryFolder);

// Unpacks the archive into a new folder ".vigilex-staging-<UUID>" inside the open folder `parent`
// and answers the staging folder's name; the caller moves it into place or removes it. Escaping entries
// are refused while unpacking (see SecureZip::extractInto). Throws ArchiveError ("The archive extracted to
// nothing." when nothing was unpacked) or FileSystemError; on any failure the staging folder is removed.
QString extractPayloadArchive(const QString &archive, int parent);

// The same inside the folder `parentFolder` (created with its missing parents; links in it are followed,
// so the caller must trust it). Answers the staging folder's path.
QString extractPayloadArchive(const QString &archive, const QString &parentFolder);

// SHA-256 of a file, 64 lower-case hexadecimal digits. Throws FileSystemError.
QString sha256(const QString &file);

// True when the digests are equal ignoring letter case.
bool checksumsMatch(const QString &expected, const QString &actual);
// "Checksum mismatch — expected <e>…, got <a>…" with the first 12 characters of each digest.
QString checksumMismatchText(const QString &expected, const QString &actual);

} // namespace PayloadArchiver
} // namespace vigilex
