#pragma once

// Stand-ins for the platform facilities that must not act on a test machine.

#include "platform/KeepAliveAgent.h"
#include "platform/LoginItem.h"
#include "platform/MachineRestart.h"
#include "platform/Notifications.h"
#include "platform/PushSource.h"

#include <QMetaObject>

#include <functional>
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

// Records restart requests and answers with `result`.
class FakeRestarter final : public MachineRestarter
{
public:
    QCoro::Task<RestartResult> restart() override
    {
        ++requests;
        if (onRestart) {
            onRestart();
        }
        co_return result;
    }

    RestartResult result{true, QStringLiteral("Restart initiated")};
    int requests = 0;
    std::function<void()> onRestart;
};

// A keep-alive agent that answers `result` and counts what it was asked.
class FakeKeepAliveAgent final : public KeepAliveAgent
{
public:
    KeepAliveInstall install(const QString &executablePath) override
    {
        installs.push_back(executablePath);
        return result;
    }
    void remove() override { ++removals; }

    KeepAliveInstall result{KeepAliveInstall::Outcome::Unchanged, QStringLiteral("/fake/keepalive"), {}};
    std::vector<QString> installs;
    int removals = 0;
};

// A login item kept in memory.
class FakeLoginItem final : public LoginItem
{
public:
    Status status() const override { return registered ? Status::enabled : Status::notRegistered; }
    bool registerItem(const QString &executablePath, QString *) override
    {
        registered = true;
        program = executablePath;
        return true;
    }
    bool unregisterItem(QString *) override
    {
        registered = false;
        return true;
    }

    bool registered = false;
    QString program;
};

} // namespace vigilex::test
