#pragma once

#include "platform/NetworkPath.h"

#include <QNetworkInformation>
#include <QPointer>

namespace vigilex {

// The network path from Qt's network information (reachability; NetworkManager or GLib's network
// monitor behind it). A path counts as satisfied at the levels Site (a default route; the internet
// check may not have passed) and Online; Local (link-local only), Disconnected and Unknown count as not
// satisfied. Without a backend that reports reachability it is unavailable.
class ReachabilityPathMonitor final : public NetworkPathMonitor
{
    Q_OBJECT
public:
    explicit ReachabilityPathMonitor(QObject *parent = nullptr);

    static bool isSatisfied(QNetworkInformation::Reachability reachability);

    bool isAvailable() const override { return m_information != nullptr; }
    QString unavailableReason() const override { return m_reason; }
    void start() override;
    void stop() override;

    // What the backend's change notice calls: reports the level while started.
    void reportReachability(QNetworkInformation::Reachability reachability);

private:
    QPointer<QNetworkInformation> m_information;
    QString m_reason;
    bool m_started = false;
    quint64 m_generation = 0;
};

} // namespace vigilex
