#pragma once

#include "core/DescribedError.h"

#include <QString>

#include <exception>

namespace vigilex {

// The error of an archive operation. Its description is what callers show and report.
class ArchiveError : public DescribedError
{
public:
    enum class Kind { Failed, EmptyArchive, EscapedStaging };

    // "Archive operation failed: <text>", the text being the archive library's (or the refused entry and
    // the reason).
    static ArchiveError failed(const QString &text);
    // "The archive extracted to nothing."
    static ArchiveError emptyArchive();
    // "The archive tried to write outside its staging folder."
    static ArchiveError escapedStaging();

    Kind kind() const { return m_kind; }

private:
    ArchiveError(Kind kind, QString description);

    Kind m_kind;
};

// Zip archives for everything the program packs and unpacks (configuration payloads, update packages).
// Every function blocks: call them off the main thread. Failures throw ArchiveError.
namespace SecureZip {

// Writes a zip archive of the folder's contents to `destination` (the folder itself is not a level of the
// archive; entry paths are relative to it): folders, regular files and symbolic links (stored as links).
// Pipes, sockets and devices are left out. A partly written destination is removed on failure.
void create(const QString &folder, const QString &destination);

// Extracts a zip archive into the open folder `destination`, which should be empty and private to the
// caller. Refused, before anything of the entry is written:
//  - an absolute path or a ".." component, and a symbolic link whose target is absolute or resolves
//    outside the destination (escapedStaging);
//  - hard links, devices, pipes and sockets, an entry whose name is not UTF-8 text, and any entry that would
//    be written through a symbolic link or over an existing file (failed).
// Entries under "__MACOSX/" and entries whose name begins with "._" are skipped. Set-user-id, set-group-id
// and sticky bits are never set. Afterwards the extracted tree is walked again: a link that resolves
// outside the destination, or any entry other than a folder, regular file or link, refuses the archive.
// What is extracted (the files' data, and their declared sizes) may not pass `sizeLimit` bytes nor the free
// space of the destination's file system; past it the archive is refused (failed, "The archive's contents
// are larger than the <n> bytes that may be extracted here").
// On failure whatever was extracted stays: the caller removes the destination.
inline constexpr qint64 kExtractLimit = qint64(4) << 30; // 4 GiB
void extractInto(const QString &archive, int destination, qint64 sizeLimit = kExtractLimit);

} // namespace SecureZip
} // namespace vigilex
