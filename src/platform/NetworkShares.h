#pragma once

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <vector>

namespace vigilex {

// One network file system of the mount table.
struct MountEntry
{
    // The path the file system is mounted on.
    QString mountPoint;
    // What it was mounted from: "//[user@]host/share/path" for SMB, "host:/path" for NFS.
    QString source;
    // The file-system type name.
    QString fsType;

    bool operator==(const MountEntry &) const = default;
};

size_t qHash(const MountEntry &entry, size_t seed = 0) noexcept;

// The outcome of a mount: the mount point, or why it failed.
struct MountResult
{
    bool success = false;
    // The mount point on success (empty: the system did not say where); on failure the message for the
    // user, or the mount tool's own text when `errorNumber` is set.
    QString text;
    // The system error number the failure came with (Linux numbering), 0 when none; a negative number is
    // a failure status of the mount tool without a system error.
    int errorNumber = 0;

    static MountResult mounted(QString mountPoint) { return {true, std::move(mountPoint), 0}; }
    static MountResult failed(QString message) { return {false, std::move(message), 0}; }
    static MountResult failedWithError(int errorNumber, QString toolText = {})
    {
        return {false, std::move(toolText), errorNumber};
    }
    bool operator==(const MountResult &) const = default;
};

// What the share monitor asks of the system: reachability of a server, the mount table, whether a mount
// point still answers, releasing a stale mount and mounting a share. Every call that could hang on a dead
// server runs off the caller's thread and gives its answer within its time limit.
class NetworkShares
{
public:
    virtual ~NetworkShares() = default;

    // True when a TCP connection to host:port is set up within `timeout`. Ports outside 1–65535 are false
    // at once.
    virtual QCoro::Task<bool> probeHost(QString host, int port, std::chrono::milliseconds timeout) = 0;
    // The network file systems currently mounted, in the system's order.
    virtual std::vector<MountEntry> readMountTable() = 0;
    // True when the file system answers a status query for `path` within `timeout`.
    virtual QCoro::Task<bool> pathResponds(QString path, std::chrono::milliseconds timeout) = 0;
    // Releases a (stale) mount; true when it is gone.
    virtual QCoro::Task<bool> forceUnmount(QString mountPoint) = 0;
    // Mounts the share at `url` as `username` (empty: as a guest) with `password` (none: without one).
    // Gives up with "Mount timed out" after 30 seconds.
    virtual QCoro::Task<MountResult> mount(QUrl url, QString username, std::optional<QString> password) = 0;
};

} // namespace vigilex
