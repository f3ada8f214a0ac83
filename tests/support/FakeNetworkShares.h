#pragma once

#include "platform/NetworkShares.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace vigilex::test {

// Network shares as the test sets them up: a mount table, which mount points and servers answer, and
// what an unmount or a mount gives. Records every request.
class FakeNetworkShares final : public NetworkShares
{
public:
    struct MountCall
    {
        QUrl url;
        QString username;
        std::optional<QString> password;
    };

    QCoro::Task<bool> probeHost(QString host, int port, std::chrono::milliseconds) override
    {
        probes.push_back(host + QLatin1Char(':') + QString::number(port));
        co_return reachableHosts.contains(host);
    }
    std::vector<MountEntry> readMountTable() override { return table; }
    QCoro::Task<bool> pathResponds(QString path, std::chrono::milliseconds) override
    {
        co_return !silentPaths.contains(path);
    }
    QCoro::Task<bool> forceUnmount(QString mountPoint) override
    {
        unmounts.push_back(mountPoint);
        co_return unmountSucceeds;
    }
    QCoro::Task<MountResult> mount(QUrl url, QString username, std::optional<QString> password) override
    {
        mounts.push_back({url, username, password});
        co_return mountResult;
    }

    std::vector<MountEntry> table;
    QList<QString> silentPaths;
    QList<QString> reachableHosts;
    bool unmountSucceeds = true;
    MountResult mountResult = MountResult::mounted(QStringLiteral("/media/share"));

    std::vector<QString> probes;
    std::vector<QString> unmounts;
    std::vector<MountCall> mounts;
};

} // namespace vigilex::test
