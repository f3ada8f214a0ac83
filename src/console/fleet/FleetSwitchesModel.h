#pragma once

#include "console/base/TransientText.h"
#include "core/FleetSettingsStore.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vigilex {

class AppLock;
class Clock;
class SystemMonitor;

// The fleet management page's switches: copied from the user defaults when the page is made, changed
// freely, and written back only by saveAndApplyScoutSettings().
struct FleetSwitches
{
    bool fleetEnabled = true;
    bool healthEnabled = true;
    bool appStateEnabled = true;
    bool appMgmtEnabled = true;
    bool activityEnabled = false;
    bool sensitiveTelemetryEnabled = false;
    bool restartEnabled = true;
    UpdateSearchScope updateScope = UpdateSearchScope::entireMachine;
    bool operator==(const FleetSwitches &) const = default;

    static FleetSwitches read(const FleetSettingsStore &store);
};

// The switches' page state and the save action. Which sections stand on the page follows from it. While the
// console is locked the switches are read-only: nothing changes and nothing is saved or deployed.
class FleetSwitchesModel : public QObject
{
    Q_OBJECT
public:
    FleetSwitchesModel(FleetSettingsStore &store, SystemMonitor &monitor, AppLock &lock, Clock &clock,
                       QObject *parent = nullptr);

    const FleetSwitches &switches() const { return m_switches; }
    std::optional<QString> saveStatus() const
    {
        return m_saveStatus.isEmpty() ? std::nullopt : std::optional<QString>(m_saveStatus.text());
    }

    // While the console is locked.
    bool isReadOnly() const;

    // The master switch: turning it on turns "System Scout", "App Scout", "App management" and "Remote
    // restart" on again; turning it off changes nothing else. Nothing is written.
    void setFleetEnabled(bool on);
    // Every other switch and the scope.
    void setSwitches(const FleetSwitches &switches);

    // The scouts, field ops, save and payload sections stand on the page while the master switch is on.
    bool showsFleetSections() const { return m_switches.fleetEnabled; }
    // "Disable Scout Reporting" stands while the page's master switch is off and the stored one is on.
    bool showsDisableButton() const;

    // Writes the seven switches and the scope; with the master switch on, refreshes the system figures and
    // sends the telemetry and installed-app reports (each only if its switch is on). The status line
    // shows for 5 seconds after the last save.
    void saveAndApplyScoutSettings();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> report();

    FleetSettingsStore &m_store;
    SystemMonitor &m_monitor;
    AppLock &m_lock;
    FleetSwitches m_switches;
    view::TransientText m_saveStatus;
};

} // namespace vigilex
