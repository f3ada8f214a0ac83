#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <functional>

namespace vigilex {

class Clock;
class ServiceHost;

// The launch work of the application and its answers to the platform: login-item policy, automatic
// start of the services, the push token and remote notifications.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // `hideMainWindows` takes the main windows off the screen; `executablePath` is what the keep-alive
    // unit and the login item start.
    AppDelegate(ServiceHost &host, std::function<void()> hideMainWindows, QString executablePath,
                QObject *parent = nullptr);

    // The launch work: no window of its own beyond the tray; hides the main windows 0.15 s later when
    // "vigilex_hideWindowAtLaunch" is set; applies the login-item policy; starts the services unless they
    // run or "vigilex_autoStartServices" is false.
    void applicationDidFinishLaunching();
    // Closing the last window keeps the agent running.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }

    // The token as hexadecimal text into the alert service, which registers it.
    void didRegisterForRemoteNotifications(const QByteArray &deviceToken);
    // Prints "Push registration failed: <description>" on standard output; nothing else.
    void didFailToRegisterForRemoteNotifications(const QString &errorDescription);
    void didReceiveRemoteNotification(const QVariantMap &userInfo);

    // Two lower-case hexadecimal digits per byte, in order, no separators.
    static QString hexString(const QByteArray &token);
    // A "type" of exactly "command_pending" (text) starts one command poll; anything else is dropped.
    void handleRemoteNotification(const QVariantMap &userInfo);

private:
    static QCoro::Task<> hideMainWindowsSoon(QPointer<AppDelegate> self, Clock &clock);

    ServiceHost &m_host;
    std::function<void()> m_hideMainWindows;
    QString m_executablePath;
};

} // namespace vigilex
