#pragma once

#include "agent/permissions/SystemPermissions.h"
#include "console/base/ReportingHealth.h"
#include "console/shell/MenuBarView.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

class QSystemTrayIcon;

namespace vigilex {

class MachineRosterProvider;
class ServiceHost;

// The tray icon's symbol and colour (first match wins): a missing grant (App Management or Full Disk
// Access not granted) gives the orange triangle whatever the health; otherwise the health's symbol in its
// status colour (unknown keeps the shield).
struct StatusIconChoice
{
    QString symbolName;
    QColor color;
    bool operator==(const StatusIconChoice &) const = default;
};
StatusIconChoice statusIconChoice(SystemPermissions::Status appManagement, SystemPermissions::Status fullDiskAccess,
                                  ReportingHealth health);

// The tray image: makeStatusItemImage of the choice (or the plain symbol when that gives none), with the
// alert count painted into its corner when above 0. A null image only for a symbol nobody knows. The
// painted badge reads "99+" above 99: a tray icon is 16 to 64 pixels, and more digits cannot be read in
// its corner. The tooltip and the menu carry the whole number.
QImage statusIconImage(const StatusIconChoice &choice, qsizetype alertCount, int pixelSize = 64);

// The tray icon of the choice and count: statusIconImage at 16, 22, 24, 32, 48 and 64 pixels, each drawn
// when it is first asked for (a desktop without a tray never draws any); other sizes are drawn as asked, up
// to 64 pixels. A null icon for a symbol nobody knows.
QIcon statusIcon(const StatusIconChoice &choice, qsizetype alertCount);

// "QUAV Vigilex — This Computer: <health label>", then " — <n> active alert(s)" when n is above 0, n in full.
QString statusToolTip(ReportingHealth health, qsizetype alertCount);

// The tray icon with its menu. Follows the host's health and started flag, the permissions and the alert
// count; the menu is drawn afresh each time it opens and whenever the alerts, the pause, the permissions, the
// services or the roster change. The roster (the console's) gives the menu's fleet lines; when the menu opens
// and no refresh of it succeeded within the main window's roster period, it is refreshed (the lines follow
// when the reply is in), so the fleet lines stay current while no console window is open.
class StatusItem : public QObject
{
    Q_OBJECT
public:
    StatusItem(ServiceHost &host, MachineRosterProvider &roster, std::function<void(const QString &id)> openWindow,
               QObject *parent = nullptr);
    ~StatusItem() override;

    void show();
    // Whether the desktop shows tray icons at all.
    static bool trayAvailable();
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    MenuBarView *menu() const { return m_menu; }
    const StatusIconChoice &currentChoice() const { return m_choice; }
    qsizetype currentAlertCount() const { return m_alertCount; }
    QString toolTip() const;

    // Redraws the icon and tooltip from the current state.
    void refresh();
    // Gives the menu its current inputs.
    void refreshMenu();

private:
    ServiceHost &m_host;
    std::function<void(const QString &)> m_openWindow;
    MenuBarView::Inputs menuInputs();
    void menuAboutToShow();

    MachineRosterProvider &m_roster;
    QSystemTrayIcon *m_tray;
    MenuBarView *m_menu;
    StatusIconChoice m_choice;
    qsizetype m_alertCount = -1;
};

} // namespace vigilex
