#pragma once

#include "platform/Clock.h"
#include "platform/NetworkShares.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vigilex {

// Network shares on Linux: reachability by a TCP connection (QTcpSocket), the mount table from
// /proc/self/mountinfo (kernel CIFS and NFS mounts, and the shares GVfs shows below its FUSE folder, by name
// alone), status queries on a thread of their own with at most one outstanding per path, mounting and unmounting
// through GVfs's `gio` tool (the password goes to its standard input, never into an argument or the environment), and a
// lazy unmount where a stale kernel mount remains.
class LinuxNetworkShares final : public NetworkShares
{
public:
    // Whether a path answers a status query; may block for as long as the file system does.
    using StatusQuery = std::function<bool(const QString &path)>;

    struct Environment
    {
        // The mount table to read.
        QString mountInfoFile = QStringLiteral("/proc/self/mountinfo");
        // The `gio` program; looked up on PATH when it has no folder.
        QString gio = QStringLiteral("gio");
        // The unmount program for a stale kernel mount (called with "-l" and the mount point).
        QString umount = QStringLiteral("umount");
        // How long a mount may take before it is given up.
        std::chrono::milliseconds mountTimeout = std::chrono::seconds(30);
        // The status query of pathResponds(); empty for stat(2).
        StatusQuery statusQuery;
        // The clock the time limits run on.
        Clock *clock = &Clock::system();
    };

    LinuxNetworkShares();
    explicit LinuxNetworkShares(Environment environment);

    QCoro::Task<bool> probeHost(QString host, int port, std::chrono::milliseconds timeout) override;
    std::vector<MountEntry> readMountTable() override;
    QCoro::Task<bool> pathResponds(QString path, std::chrono::milliseconds timeout) override;
    QCoro::Task<bool> forceUnmount(QString mountPoint) override;
    QCoro::Task<MountResult> mount(QUrl url, QString username, std::optional<QString> password) override;

    // The network mounts of a mountinfo text (read by parseMountInfo). GVfs's FUSE folder is listed as one entry per
    // share below it ("smb-share:server=…,share=…" gives source "//server/share", "nfs:host=…,prefix=…" gives
    // "host:/prefix").
    static std::vector<MountEntry> networkMounts(const QByteArray &mountInfo);
    // One GVfs folder name as a mount entry below `gvfsRoot`; none for kinds that are not file shares.
    static std::optional<MountEntry> gvfsEntry(const QString &gvfsRoot, const QString &name);
    // The names in a folder, sorted, without looking at the entries themselves.
    static QStringList folderNames(const QString &folder);
    // stat(2) of the path succeeds.
    static bool statusAnswers(const QString &path);
    // The error number whose system text `gio` printed, or 0.
    static int errorNumberInToolOutput(const QString &output);

private:
    Environment m_env;
    std::shared_ptr<QSet<QString>> m_statsInFlight = std::make_shared<QSet<QString>>();
};

} // namespace vigilex
