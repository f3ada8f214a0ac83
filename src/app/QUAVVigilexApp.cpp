#include "app/QUAVVigilexApp.h"

#include "agent/commands/RemoteMessageController.h"
#include "agent/permissions/SystemPermissions.h"
#include "console/commands/RemoteMessagePanel.h"
#include "console/permissions/PermissionHelpWindow.h"
#include "core/FleetSettingsStore.h"
#include "platform/MainBundle.h"
#include "platform/PushSource.h"
#include "platform/linux/X11WindowState.h"

#include <QGuiApplication>

namespace vigilex {

namespace {

// The display connection the application's windows live on; null when the GUI does not run on X11.
xcb_connection_t *applicationX11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

QUAVVigilexApp::QUAVVigilexApp(ServiceHost &services, QString executablePath, QObject *parent)
    : QObject(parent), m_delegate(new AppDelegate(
                           services, [this] { hideMainWindowsAtLaunch(); },
                           executablePath.isEmpty() ? MainBundle::executablePath() : executablePath, this)),
      m_services(services), m_console(new ConsoleContext(services, this)),
      m_windows(new WindowRegistry(
          [this] { return m_console->environment([this](const QString &id) { openWindow(id); }); }, this)),
      m_windowState(std::make_unique<X11WindowState>(applicationX11Connection())),
      m_messagePanel(new RemoteMessagePanel(*m_windowState, this))
{
    m_services.context().settings->registerDefaults();
    m_services.messageController().setPresenter(m_messagePanel);
    m_services.systemPermissions().setSettingsOpener([this](const QString &anchor) { showPermissionHelp(anchor); });

    if (PushSource *push = m_services.pushSource()) {
        connect(push, &PushSource::didRegister, m_delegate, &AppDelegate::didRegisterForRemoteNotifications);
        connect(push, &PushSource::didFailToRegister, m_delegate,
                &AppDelegate::didFailToRegisterForRemoteNotifications);
        connect(push, &PushSource::didReceiveRemoteNotification, m_delegate,
                &AppDelegate::didReceiveRemoteNotification);
    }
}

QUAVVigilexApp::~QUAVVigilexApp()
{
    m_services.messageController().setPresenter(nullptr);
    m_services.systemPermissions().setSettingsOpener({});
    delete m_permissionHelp;
    // What uses something goes before it. First the windows, while the console they show is whole: a shown
    // window hides as it goes, its page stops and its sections draw once more from the roster and the app
    // catalogue. Then the tray icon (it reads the roster), the message panel (it keeps its window over the window
    // state, a member that goes after this body) and the console itself.
    delete m_windows;
    m_windows = nullptr;
    m_statusItem.reset();
    delete m_messagePanel;
    m_messagePanel = nullptr;
    delete m_console;
    m_console = nullptr;
}

void QUAVVigilexApp::showPermissionHelp(const QString &anchor)
{
    if (!m_permissionHelp) {
        m_permissionHelp = new PermissionHelpWindow(m_services.systemPermissions(), anchor);
    } else {
        m_permissionHelp->setAnchor(anchor);
    }
    m_permissionHelp->show();
    m_permissionHelp->raise();
    m_permissionHelp->activateWindow();
}

void QUAVVigilexApp::launch()
{
    // The window group opens its "main" window; the tray icon follows the services.
    openWindow(WindowId::main);
    m_statusItem =
        std::make_unique<StatusItem>(m_services, m_console->roster(), [this](const QString &id) { openWindow(id); });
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
