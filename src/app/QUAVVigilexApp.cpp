#include "app/QUAVVigilexApp.h"

#include "core/FleetSettingsStore.h"
#include "platform/MainBundle.h"
#include "platform/PushSource.h"

namespace vigilex {

QUAVVigilexApp::QUAVVigilexApp(ServiceHost &services, QString executablePath, QObject *parent)
    : QObject(parent), m_delegate(new AppDelegate(
                           services, [this] { hideMainWindowsAtLaunch(); },
                           executablePath.isEmpty() ? MainBundle::executablePath() : executablePath, this)),
      m_services(services),
      m_windows(new WindowRegistry(
          [this] { return m_services.environment([this](const QString &id) { openWindow(id); }); }, this))
{
    m_services.context().settings->registerDefaults();

    if (PushSource *push = m_services.pushSource()) {
        connect(push, &PushSource::didRegister, m_delegate, &AppDelegate::didRegisterForRemoteNotifications);
        connect(push, &PushSource::didFailToRegister, m_delegate,
                &AppDelegate::didFailToRegisterForRemoteNotifications);
        connect(push, &PushSource::didReceiveRemoteNotification, m_delegate,
                &AppDelegate::didReceiveRemoteNotification);
    }
}

QUAVVigilexApp::~QUAVVigilexApp() = default;

void QUAVVigilexApp::launch()
{
    // The window group opens its "main" window; the tray icon follows the services.
    openWindow(WindowId::main);
    m_statusItem = std::make_unique<StatusItem>(m_services, [this](const QString &id) { openWindow(id); });
    m_statusItem->show();
    m_hasTray = m_trayAvailable && m_trayAvailable();
    if (!m_hasTray) {
        // No tray on this desktop: the tray's menu goes into the main window, so that the settings, the
        // pause window, the services and quitting stay within reach.
        m_windows->setMainWindowMenu(m_statusItem->menu());
    }
    m_delegate->applicationDidFinishLaunching();
}

void QUAVVigilexApp::hideMainWindowsAtLaunch()
{
    // Without a tray the main window is the only way in: it stays.
    if (m_hasTray) {
        m_windows->hideMainWindows();
    }
}

void QUAVVigilexApp::openWindow(const QString &id)
{
    m_windows->openWindow(id);
}

} // namespace vigilex
