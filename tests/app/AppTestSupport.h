#pragma once

#include "agent/telemetry/DefaultsCredentialStorage.h"
#include "agent/telemetry/VigilexHeartbeatManager.h"
#include "app/PushSource.h"
#include "app/ServiceHost.h"
#include "core/AppLog.h"
#include "credentials/CredentialStorage.h"
#include "support/FakeClock.h"
#include "support/TestHome.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace vigilex::test {

// Answers every authorisation request as told (on the next turn of the event loop), and counts them.
class FakeNotificationCenter final : public NotificationCenter
{
    Q_OBJECT
public:
    void requestAuthorization(int options, std::function<void(bool granted)> completion) override
    {
        requests.push_back(options);
        if (onRequest) {
            onRequest();
        }
        QMetaObject::invokeMethod(
            this, [this, completion = std::move(completion)] { completion(grant); }, Qt::QueuedConnection);
    }

    bool grant = true;
    std::vector<int> requests;
    std::function<void()> onRequest;
};

// A push service that delivers what the test tells it to.
class FakePushSource final : public PushSource
{
    Q_OBJECT
public:
    void registerForRemoteNotifications() override { ++registrations; }
    void deliverToken(const QByteArray &token) { Q_EMIT didRegister(token); }
    void failRegistration(const QString &error) { Q_EMIT didFailToRegister(error); }
    void deliverNotification(const QVariantMap &userInfo) { Q_EMIT didReceiveRemoteNotification(userInfo); }

    int registrations = 0;
};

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
        home.setEnv("VIGILEX_FLEET_URL", QStringLiteral("http://127.0.0.1:9/api"));
        home.setEnv("VIGILEX_SYSTEMCTL", QStringLiteral("/bin/true"));
        DefaultsCredentialStorage::install();
        manager = std::make_unique<VigilexHeartbeatManager>(clock);
        manager->setFetcher([this](QNetworkRequest, QByteArray) -> QCoro::Task<morvane::HeartbeatResponse> {
            ++beats;
            const int status = beatStatus.empty() ? 200 : beatStatus.front();
            if (beatStatus.size() > 1) {
                beatStatus.erase(beatStatus.begin());
            }
            co_return morvane::HeartbeatResponse{status, {}};
        });
        ServiceHost::Platform platform;
        platform.clock = &clock;
        platform.heartbeatManager = manager.get();
        platform.notifications = &notifications;
        platform.pushSource = &push;
        host = std::make_unique<ServiceHost>(platform);
    }

    void TearDown() override
    {
        host.reset();
        manager.reset();
        morvane::CredentialStorage::setStandard(nullptr);
    }

    FakeClock clock;
    FakeNotificationCenter notifications;
    FakePushSource push;
    std::vector<int> beatStatus{200};
    int beats = 0;
    std::unique_ptr<VigilexHeartbeatManager> manager;
    std::unique_ptr<ServiceHost> host;
};

} // namespace vigilex::test
