#pragma once

// Stand-ins for the platform facilities that must not act on a test machine.

#include "platform/KeepAliveAgent.h"
#include "platform/LoginItem.h"
#include "platform/MachineRestart.h"
#include "platform/Notifications.h"
#include "platform/PushSource.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QMetaObject>

#include <atomic>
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
    QCoro::Task<std::optional<QString>> refusal() override { co_return refusalText; }

    RestartResult result{true, QStringLiteral("Restart initiated")};
    // What refusal() answers.
    std::optional<QString> refusalText;
    int requests = 0;
    std::function<void()> onRestart;
};

// A trash in a folder of the test's own: items are renamed into it (a clash gets a numbered name), or
// refused while `refuse` is set. Callable from any thread, like the real one.
class FakeTrash final : public Trash
{
public:
    explicit FakeTrash(QString folder) : m_folder(std::move(folder)) {}

    bool moveToTrash(const QString &path, QString *error = nullptr) override
    {
        ++calls;
        if (beforeMove) {
            beforeMove(path);
        }
        if (refuse) {
            if (error) {
                *error = QStringLiteral("The trash refused the item");
            }
            return false;
        }
        QDir().mkpath(m_folder);
        const QString name = QFileInfo(path).fileName();
        QString target = m_folder + QLatin1Char('/') + name;
        for (int n = 1; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
            target = m_folder + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(n);
        }
        if (!QFile::rename(path, target)) {
            if (error) {
                *error = QStringLiteral("Cannot move %1 to the trash").arg(path);
            }
            return false;
        }
        ++moved;
        return true;
    }

    const QString &folder() const { return m_folder; }

    std::atomic<bool> refuse = false;
    std::atomic<int> calls = 0;
    std::atomic<int> moved = 0;
    // Called (on the caller's thread) before each item is handled; set it before the work starts.
    std::function<void(const QString &path)> beforeMove;

private:
    QString m_folder;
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
