#pragma once

#include "agent/heartbeat/VigilexHeartbeatManager.h"
#include "app/ServiceHost.h"
#include "core/AppLog.h"
#include "support/AgentHarness.h"
#include "support/FakeClock.h"
#include "support/TestHome.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace vigilex::test {

// Log lines of the program while the object lives.
class LogLines
{
public:
    LogLines()
    {
        AppLog::setSinkForTesting([this](const QString &, const QString &, LogLevel, const QString &message) {
            lines.push_back(message);
            if (onLine) {
                onLine(message);
            }
        });
    }
    ~LogLines() { AppLog::setSinkForTesting({}); }
    int count(const QString &message) const { return static_cast<int>(lines.count(message)); }

    QStringList lines;
    std::function<void(const QString &)> onLine;
};

// A temporary home with a host over fakes: virtual time, a heartbeat manager whose beats answer with
// `beatStatus` (a status per beat; the last one repeats), push and notification stand-ins.
class HostTest : public HomeTest
{
protected:
    void SetUp() override
    {
        home.setEnv("VIGILEX_SYSTEMCTL", QStringLiteral("/bin/true"));
        host = std::make_unique<ServiceHost>(agent.context);
        manager = &host->heartbeatManager();
        manager->setFetcher([this](QNetworkRequest, QByteArray) -> QCoro::Task<morvane::HeartbeatResponse> {
            ++beats;
            const int status = beatStatus.empty() ? 200 : beatStatus.front();
            if (beatStatus.size() > 1) {
                beatStatus.erase(beatStatus.begin());
            }
            co_return morvane::HeartbeatResponse{status, {}};
        });
    }

    void TearDown() override { host.reset(); }

    TestAgent agent{home.path()};
    FakeClock &clock = agent.clock;
    FakeNotificationCenter &notifications = agent.notifications;
    FakePushSource &push = agent.push;
    std::unique_ptr<ServiceHost> host;
    VigilexHeartbeatManager *manager = nullptr;
    std::vector<int> beatStatus{200};
    int beats = 0;
};

} // namespace vigilex::test
