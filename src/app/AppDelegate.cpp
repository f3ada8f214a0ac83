/*
 * Runs the application's launch steps and answers the platform's callbacks, all through the
 * ServiceHost it is given. At launch it sets the quit rule, may schedule hiding of the main
 * windows, applies the login-item policy and may start the services. A push token reaches the
 * alert service as hexadecimal text. A remote notification may trigger a command poll.
 */
#include "app/AppDelegate.h"

#include "agent/alerts/AlertService.h"
#include "app/ServiceHost.h"
#include "core/FleetSettingsStore.h"

#include <QApplication>
#include <QPointer>

#include <cstdio>

namespace vigilex {

AppDelegate::AppDelegate(ServiceHost &host, std::function<void()> hideMainWindows, QString executablePath,
                         QObject *parent)
    : QObject(parent), m_host(host), m_hideMainWindows(std::move(hideMainWindows)),
      m_executablePath(std::move(executablePath))
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    // An accessory: the tray is the application's face; closing windows never ends it.
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());

    FleetSettingsStore &settings = *m_host.context().settings;
    if (settings.defaults().boolValue(FleetSettingsStore::hideWindowAtLaunchKey)) {
        // The delayed hide holds only a QPointer, so a delegate destroyed within the 150 ms wait
        // makes it do nothing.
        hideMainWindowsSoon(QPointer<AppDelegate>(this), m_host.clock());
    }
    ServiceHost::applyLoginItemPolicy(settings, m_host.context().platform, m_executablePath);
    // Checking servicesStarted keeps a second launch call from starting the services twice.
    if (!m_host.servicesStarted() && settings.autoStartServices()) {
        m_host.startServices();
    }
}

QCoro::Task<> AppDelegate::hideMainWindowsSoon(QPointer<AppDelegate> self, Clock &clock)
{
    co_await clock.sleep(Millis(150));
    if (self && self->m_hideMainWindows) {
        self->m_hideMainWindows();
    }
}

QString AppDelegate::hexString(const QByteArray &token)
{
    // toHex writes lower-case digits, so the bytes 0x0A 0xFF give "0aff".
    return QString::fromLatin1(token.toHex());
}

void AppDelegate::didRegisterForRemoteNotifications(const QByteArray &deviceToken)
{
    AlertService &alerts = m_host.alertService();
    alerts.setCachedPushToken(hexString(deviceToken));
    alerts.registerPushToken();
}

void AppDelegate::didFailToRegisterForRemoteNotifications(const QString &errorDescription)
{
    const QByteArray line =
        (QStringLiteral("Push registration failed: ") + errorDescription + QLatin1Char('\n')).toUtf8();
    // The UTF-8 bytes go straight to standard output and are flushed, so the line appears at once
    // even when output is piped.
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

void AppDelegate::didReceiveRemoteNotification(const QVariantMap &userInfo)
{
    handleRemoteNotification(userInfo);
}

void AppDelegate::handleRemoteNotification(const QVariantMap &userInfo)
{
    if (userInfo.isEmpty()) {
        return;
    }
    const QVariant type = userInfo.value(QStringLiteral("type"));
    // A missing "type", or one held as a number or any other non-text value, is ignored rather
    // than converted.
    if (!type.isValid() || type.typeId() != QMetaType::QString) {
        return;
    }
    if (type.toString() == QLatin1String("command_pending")) {
        pollCommandsSoon(&m_host.commandPoller());
    }
}

} // namespace vigilex
