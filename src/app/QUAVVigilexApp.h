#pragma once

#include "app/AppDelegate.h"
#include "app/ConsoleContext.h"
#include "app/ServiceHost.h"
#include "app/StatusItem.h"
#include "app/WindowRegistry.h"
#include "console/permissions/PermissionHelpWindow.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace vigilex {

class RemoteMessagePanel;
class WindowState;

// The application: owns the delegate, the window registry and the tray icon over the one ServiceHost.
// Creating it creates every service (none started) and registers the settings' defaults; launch() opens
// the main window and the tray icon and does the delegate's launch work.
class QUAVVigilexApp : public QObject
{
    Q_OBJECT
public:
    explicit QUAVVigilexApp(ServiceHost &services, QString executablePath = {}, QObject *parent = nullptr);
    ~QUAVVigilexApp() override;

    void launch();
    // How the application learns whether the desktop shows tray icons (asked once, at launch).
    void setTrayAvailability(std::function<bool()> trayAvailable) { m_trayAvailable = std::move(trayAvailable); }
    // Whether launch() found a tray; without one the tray's menu is the main window's menu.
    bool hasTray() const { return m_hasTray; }
    // Opens (or brings forward) the window with this id: "main", "settings" or "pause-enforcement".
    void openWindow(const QString &id);

    ServiceHost &services() const { return m_services; }
    AppDelegate &delegate() const { return *m_delegate; }
    WindowRegistry &windows() const { return *m_windows; }
    // The console's additions to the services: roster, app catalogue, prompter, choosers.
    ConsoleContext &console() const { return *m_console; }
    StatusItem *statusItem() const { return m_statusItem.get(); }
    // Where the administrator's messages appear.
    RemoteMessagePanel *messagePanel() const { return m_messagePanel; }
    // Opens (or brings forward) the help for the grant the anchor names.
    void showPermissionHelp(const QString &anchor);
    PermissionHelpWindow *permissionHelp() const { return m_permissionHelp; }

private:
    void hideMainWindowsAtLaunch();

    AppDelegate *m_delegate;
    ServiceHost &m_services;
    ConsoleContext *m_console;
    WindowRegistry *m_windows;
    std::unique_ptr<StatusItem> m_statusItem;
    std::unique_ptr<WindowState> m_windowState;
    RemoteMessagePanel *m_messagePanel;
    QPointer<PermissionHelpWindow> m_permissionHelp;
    std::function<bool()> m_trayAvailable = &StatusItem::trayAvailable;
    bool m_hasTray = false;
};

} // namespace vigilex
