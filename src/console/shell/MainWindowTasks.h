#pragma once

#include "agent/permissions/SystemPermissions.h"
#include "console/base/ViewEnvironment.h"
#include "console/kit/Prompter.h"
#include "core/ServiceLoop.h"
#include "platform/Clock.h"
#include "records/AlertReport.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace vigilex {

// The permissions alert of the main window's first opening in a run, from the two grants' statuses:
// a button for each grant that is missing (App Management first), then "Later" (the cancel button).
kit::AlertRequest permissionsAlert(SystemPermissions::Status appManagement, SystemPermissions::Status fullDiskAccess);

// How many fleet alert records still need attention on machines other than `serial`
// (isUnacknowledgedForeignAlert).
int countFleetAlerts(const std::vector<FleetAlert> &records, const QString &serial);

// The main window's three background tasks on the injected clock, started when the window comes on
// screen and stopped when it hides:
//  - the permissions prompt: once per run (SystemPermissions::launchAskCompleted), 2 s after the first
//    opening, a check of both grants and, while the window is shown and a grant is missing, the alert;
//  - the roster loop: every 1200 s (the first 1200 s after opening) a roster refresh, then the alert
//    service's offline check over the roster's machines with a threshold of 2 hours;
//  - the fleet-alert count: at once and every 15 s after each pass, the fleet's 50 latest alerts counted
//    with countFleetAlerts for this machine's serial and handed to `onFleetAlertCount` (0 when the fetch
//    fails). A change of the fleet account or a new pairing counts again at once.
class MainWindowTasks : public QObject
{
    Q_OBJECT
public:
    static constexpr Seconds permissionsDelay{2};
    static constexpr Seconds rosterInterval{1200};
    static constexpr Seconds fleetAlertInterval{15};
    static constexpr double offlineThresholdHours = 2.0;
    static constexpr int fleetAlertLimit = 50;

    // `window`: the widget the alert is shown over.
    MainWindowTasks(ViewEnvironment environment, QWidget *window, std::function<void(int)> onFleetAlertCount,
                    QObject *parent = nullptr);
    ~MainWindowTasks() override;

    void start();
    void stop();
    bool isRunning() const { return m_running; }

    const ServiceLoop &permissionsTask() const { return *m_permissionsTask; }
    const ServiceLoop &rosterLoop() const { return *m_rosterLoop; }
    const ServiceLoop &fleetAlertLoop() const { return *m_fleetAlertLoop; }

private:
    void askForPermissions();
    void startFleetAlertLoop();
    void fleetAccountChanged();

    ViewEnvironment m_environment;
    QPointer<QWidget> m_window;
    std::function<void(int)> m_onFleetAlertCount;
    ServiceLoop *m_permissionsTask;
    ServiceLoop *m_rosterLoop;
    ServiceLoop *m_fleetAlertLoop;
    bool m_running = false;
};

} // namespace vigilex
