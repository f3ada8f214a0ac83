#pragma once

#include "core/FleetSettingsStore.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vigilex {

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

// The switches' page state and the save action. Which sections stand on the page follows from it.
class FleetSwitchesModel : public QObject
{
    Q_OBJECT
public:
    FleetSwitchesModel(FleetSettingsStore &store, SystemMonitor &monitor, Clock &clock, QObject *parent = nullptr);

    const FleetSwitches &switches() const { return m_switches; }
    const std::optional<QString> &saveStatus() const { return m_saveStatus; }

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
    // shows for 5 seconds; a later save's line is never cleared by an earlier save's timer.
    void saveAndApplyScoutSettings();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> report();
    QCoro::Task<> clearStatusLater(quint64 generation);

    FleetSettingsStore &m_store;
    SystemMonitor &m_monitor;
    Clock &m_clock;
    FleetSwitches m_switches;
    std::optional<QString> m_saveStatus;
    quint64 m_saveGeneration = 0;
};

} // namespace vigilex
