/*
 * Splits mountinfo text into lines and then into space-separated fields. It finds the "-"
 * separator to pick out the mount point, type and source, and passes each through the octal
 * unescaper.
 */
#include "platform/linux/MountInfo.h"

#include <QList>

namespace vigilex {

QString unescapeMountField(const QByteArray &field)
{
    // The first digit may be at most 3 so the value fits in a byte, since \377 is 255.
    const auto octal = [](char c, char highest) { return c >= '0' && c <= highest; };
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The check i + 3 < size makes sure all three digits exist; "a\040b" gives "a b", while a
        // trailing "\04" is copied unchanged.
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1], '3') && octal(field[i + 2], '7') &&
            octal(field[i + 3], '7')) {
            out.append(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return QString::fromUtf8(out);
}

std::vector<MountInfoLine> parseMountInfo(const QByteArray &mountInfo)
{
    std::vector<MountInfoLine> lines;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf(QByteArray("-"));
        // The separator can sit at index 6 at the earliest, past the six fixed fields, and must be
        // followed by at least a type; empty or short lines are dropped here.
        if (separator < 6 || separator + 1 >= fields.size()) {
            continue;
        }
        MountInfoLine entry{unescapeMountField(fields[4]), unescapeMountField(fields[separator + 1]), std::nullopt};
        if (separator + 2 < fields.size()) {
            entry.source = unescapeMountField(fields[separator + 2]);
        }
        lines.push_back(std::move(entry));
    }
    return lines;
}

} // namespace vigilex
