#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace vigilex {

// One line of a mountinfo table (/proc/<pid>/mountinfo), its fields unescaped.
struct MountInfoLine
{
    QString mountPoint;
    QString fsType;
    // The mount source; none when the line ends after the file-system type.
    std::optional<QString> source;

    bool operator==(const MountInfoLine &) const = default;
};

// The lines of a mountinfo text, in order:
//   id parent major:minor root mount-point options [optional fields...] - type source super-options
// Lines without the "-" separator after the sixth field, or without a type after it, are left out.
std::vector<MountInfoLine> parseMountInfo(const QByteArray &mountInfo);

// Undoes mountinfo's octal escapes of one field ("\040" for a blank, "\011", "\012", "\134"): a backslash
// followed by three octal digits of a byte value (the first 0 to 3); any other backslash stays as it is.
QString unescapeMountField(const QByteArray &field);

} // namespace vigilex
