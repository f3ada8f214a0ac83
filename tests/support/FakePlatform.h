#pragma once

// Stand-ins for the platform facilities that must not act on a test machine.

#include "platform/MachineRestart.h"
#include "platform/Notifications.h"
#include "platform/PushSource.h"

#include <QMetaObject>

#include <functional>
#include <vector>

namespace vigilex::test {

// Answers every authorisation request as told (on the next turn of the event loop), counts them, and keeps
// the notifications it is given.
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

    void notify(const LocalNotification &notification) override { notifications.push_back(notification); }

    bool grant = true;
    std::vector<int> requests;
    std::function<void()> onRequest;
    std::vector<LocalNotification> notifications;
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

} // namespace vigilex::test
