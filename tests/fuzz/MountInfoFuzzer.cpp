// The mount table (/proc/self/mountinfo) and the names of GVfs's share folders: the input is read by
// parseMountInfo (the one mountinfo reader of the network shares and the system facts) as a mountinfo text,
// by LinuxNetworkShares::networkMounts on top of it, each of its lines by gvfsEntry as a folder name, and
// the whole as the output of the mount tool. GVfs's FUSE folder is listed from disk, so every mount point
// of the input is first moved below a folder that does not exist: nothing of this machine is read.

#include "fuzz/FuzzSupport.h"
#include "platform/linux/LinuxNetworkShares.h"
#include "platform/linux/MountInfo.h"

#include <QList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vigilex;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    static const QByteArray nowhere = "/nonexistent-vigilex-fuzz-root";
    static const QString gvfsRoot = QStringLiteral("/nonexistent-vigilex-fuzz-root/gvfs");

    // The mount point is the fifth field of a line, fields being split at single blanks as the parser does.
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray &line : lines) {
        QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4) {
            fields[4].prepend(nowhere);
            line = fields.join(' ');
        }
    }
    const QByteArray moved = lines.join('\n');
    const std::vector<MountInfoLine> table = parseMountInfo(moved);
    fuzz::require(table.size() <= static_cast<size_t>(moved.count('\n')) + 1, "more mounts than lines");
    for (const MountInfoLine &line : table) {
        fuzz::require(line.mountPoint.startsWith(QString::fromLatin1(nowhere)), "a mount point from nowhere");
    }
    for (const MountEntry &entry : LinuxNetworkShares::networkMounts(moved)) {
        fuzz::require(entry.mountPoint.startsWith(QString::fromLatin1(nowhere)), "a mount point from nowhere");
    }

    for (const QByteArray &line : bytes.split('\n')) {
        if (const auto entry = LinuxNetworkShares::gvfsEntry(gvfsRoot, QString::fromUtf8(line))) {
            fuzz::require(entry->mountPoint.startsWith(gvfsRoot + QLatin1Char('/')), "a GVfs share outside its root");
            fuzz::require(!entry->source.isEmpty(), "a GVfs share without a source");
        }
    }
    LinuxNetworkShares::errorNumberInToolOutput(QString::fromUtf8(bytes));
    return 0;
}
