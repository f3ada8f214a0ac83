/*
 * Keeps a working copy of this computer's fleet switches, read from the stored settings. The page
 * edits the copy in memory, and saveAndApplyScoutSettings writes it back. Edits and saves are
 * ignored while the app lock is locked. changed fires on edits, saves, lock changes and
 * save-message changes.
 */
#include "console/fleet/FleetSwitchesModel.h"

#include "agent/telemetry/SystemMonitor.h"
#include "core/AppLock.h"
#include "core/UserDefaults.h"

#include <QPointer>

#include <chrono>

namespace vigilex {

// Field and key names differ: health reads the system health key, activity reads the foreground
// app key and restart reads the remote commands key. The save pairs them the same way.
FleetSwitches FleetSwitches::read(const FleetSettingsStore &store)
{
    const UserDefaults &d = store.defaults();
    FleetSwitches s;
    s.fleetEnabled = d.boolValue(FleetSettingsStore::fleetReportingEnabledKey);
    s.healthEnabled = d.boolValue(FleetSettingsStore::systemHealthReportingKey);
    s.appStateEnabled = d.boolValue(FleetSettingsStore::appStateReportingKey);
    s.appMgmtEnabled = d.boolValue(FleetSettingsStore::appManagementEnabledKey);
    s.activityEnabled = d.boolValue(FleetSettingsStore::foregroundAppReportingKey);
    s.sensitiveTelemetryEnabled = d.boolValue(FleetSettingsStore::sensitiveTelemetryEnabledKey);
    s.restartEnabled = d.boolValue(FleetSettingsStore::remoteCommandsEnabledKey);
    s.updateScope = store.updateSearchScope();
    return s;
}

FleetSwitchesModel::FleetSwitchesModel(FleetSettingsStore &store, SystemMonitor &monitor, AppLock &lock, Clock &clock,
                                       QObject *parent)
    : QObject(parent), m_store(store), m_monitor(monitor), m_lock(lock), m_switches(FleetSwitches::read(store)),
      m_saveStatus(clock, std::chrono::seconds(5))
{
    connect(&m_saveStatus, &view::TransientText::changed, this, &FleetSwitchesModel::changed);
    connect(&m_lock, &AppLock::isLockedChanged, this, &FleetSwitchesModel::changed);
}

bool FleetSwitchesModel::isReadOnly() const
{
    return m_lock.isLocked();
}

void FleetSwitchesModel::setFleetEnabled(bool on)
{
    // Calls made while locked or with an unchanged value do nothing and emit nothing.
    if (isReadOnly() || on == m_switches.fleetEnabled) {
        return;
    }
    m_switches.fleetEnabled = on;
    // Turning reporting on ticks the system, app, app management and restart switches but leaves
    // Activity Scout and Sensitive Context as they were, keeping them opt-in. Turning it off
    // changes nothing else.
    if (on) {
        m_switches.healthEnabled = true;
        m_switches.appStateEnabled = true;
        m_switches.appMgmtEnabled = true;
        m_switches.restartEnabled = true;
    }
    Q_EMIT changed();
}

void FleetSwitchesModel::setSwitches(const FleetSwitches &switches)
{
    if (isReadOnly()) {
        return;
    }
    FleetSwitches next = switches;
    // fleetEnabled is kept from the model, so only setFleetEnabled can change the master switch.
    next.fleetEnabled = m_switches.fleetEnabled;
    if (!(next == m_switches)) {
        m_switches = next;
        Q_EMIT changed();
    }
}

bool FleetSwitchesModel::showsDisableButton() const
{
    // True when the edited master switch is off but the stored one is on, for example after
    // unticking the master toggle before saving.
    return !m_switches.fleetEnabled && m_store.defaults().boolValue(FleetSettingsStore::fleetReportingEnabledKey);
}

void FleetSwitchesModel::saveAndApplyScoutSettings()
{
    if (isReadOnly()) {
        return;
    }
    UserDefaults &d = m_store.defaults();
    d.set(FleetSettingsStore::fleetReportingEnabledKey, m_switches.fleetEnabled);
    d.set(FleetSettingsStore::systemHealthReportingKey, m_switches.healthEnabled);
    d.set(FleetSettingsStore::appStateReportingKey, m_switches.appStateEnabled);
    d.set(FleetSettingsStore::appManagementEnabledKey, m_switches.appMgmtEnabled);
    d.set(FleetSettingsStore::foregroundAppReportingKey, m_switches.activityEnabled);
    d.set(FleetSettingsStore::sensitiveTelemetryEnabledKey, m_switches.sensitiveTelemetryEnabled);
    d.set(FleetSettingsStore::remoteCommandsEnabledKey, m_switches.restartEnabled);
    // The scope is stored as the string entireMachine or applicationsFolder.
    d.set(FleetSettingsStore::updateSearchScopeKey, m_switches.updateScope == UpdateSearchScope::entireMachine
                                                        ? QStringLiteral("entireMachine")
                                                        : QStringLiteral("applicationsFolder"));
    if (m_switches.fleetEnabled) {
        m_monitor.refresh();
        // report is started without being awaited; the status text is shown while it runs.
        report();
        m_saveStatus.show(QStringLiteral("Saved — scouts deployed"));
    } else {
        m_saveStatus.show(QStringLiteral("Scout reporting disabled"));
    }
    Q_EMIT changed();
}

QCoro::Task<> FleetSwitchesModel::report()
{
    // The reports belong to the system monitor, which outlives the page (and is checked after each wait).
    QPointer<SystemMonitor> monitor(&m_monitor);
    monitor->refresh();
    co_await monitor->reportTelemetry();
    // A monitor destroyed during the wait ends the report before the installed apps are sent.
    if (!monitor) {
        co_return;
    }
    co_await monitor->reportInstalledApps();
}

} // namespace vigilex
