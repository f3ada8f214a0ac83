/*
 * Builds the console's additions to the agent's services and lends them to views by reference. The
 * roster, catalogue, tick and actions are QObject children deleted with this object; the prompter,
 * choosers, opener and this-computer apps are held by unique_ptr. Wiring in the constructor makes
 * the catalogue follow the roster. The roster refreshes on pairing and on a photographer setting
 * change.
 */
#include "app/ConsoleContext.h"

#include "agent/AgentContext.h"
#include "agent/apps/FleetAppDirectory.h"
#include "agent/apps/ThisComputerApps.h"
#include "agent/heartbeat/VigilexHeartbeatManager.h"
#include "app/ServiceHost.h"
#include "console/base/ActionOwner.h"
#include "console/base/PageTick.h"
#include "console/kit/Choosers.h"
#include "console/kit/Prompter.h"
#include "console/roster/KnownAppCatalogue.h"
#include "console/roster/MachineRosterProvider.h"
#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"
#include "credentials/CredentialManager.h"
#include "fleet/FleetSecretManager.h"
#include "heartbeat/Heartbeat.h"

#include <QSysInfo>

namespace vigilex {

RosterMachine localRosterEntry(const AgentContext &context, const VigilexHeartbeatManager &heartbeat)
{
    RosterMachine entry;
    entry.serialNumber = context.serial;
    entry.displayName = QSysInfo::machineHostName();
    // A missing key yields an empty text, so an absent or blank code leaves locationCode unset; "
    // A12 " becomes "A12".
    const QString code = context.defaults().stringValue(FleetSettingsStore::eventCodeKey).value_or(QString()).trimmed();
    if (!code.isEmpty()) {
        entry.locationCode = code;
    }
    // With no heartbeat yet, lastCheckIn keeps its default value.
    if (const morvane::Heartbeat *beat = heartbeat.heartbeat()) {
        entry.lastCheckIn = beat->lastSuccessAt();
    }
    return entry;
}

// Members are built in declaration order, so m_appDirectory exists before the catalogue
// dereferences it. The roster's lambda captures services by reference, so the ServiceHost must
// outlive the roster.
ConsoleContext::ConsoleContext(ServiceHost &services, QObject *parent)
    : QObject(parent), m_services(services), m_prompter(std::make_unique<kit::MessageBoxPrompter>()),
      m_folderChooser(std::make_unique<kit::DesktopFolderChooser>()),
      m_fileChooser(std::make_unique<kit::DesktopFileChooser>()),
      m_fileOpener(std::make_unique<kit::DesktopFileOpener>()),
      m_appDirectory(new FleetAppDirectory(*services.context().fleet, *services.context().clock, this)),
      m_catalogue(new KnownAppCatalogue(*m_appDirectory, this)),
      m_roster(new MachineRosterProvider(
          *services.context().fleet, *services.context().clock,
          [&services] { return localRosterEntry(services.context(), services.heartbeatManager()); }, this)),
      m_tick(new view::PageTick(*services.context().clock, this)), m_actions(new view::ActionOwner(this)),
      m_thisComputerApps(std::make_unique<ThisComputerApps>(services.context()))
{
    m_roster->setNameOverrideStore(&services.context().defaults());
    // The fleet's app names: loaded with the roster's first refresh when the console opens, and after each one.
    m_catalogue->follow(*m_roster);
    // A console paired just now, or whose fleet account changed (a credentials file imported after launch),
    // reads the fleet at once, not at the next periodic refresh: what it asked before was refused.
    if (FleetSecretManager *secrets = services.context().secrets) {
        // The roster is the connection's context object, so the connection ends when the roster is
        // destroyed.
        connect(secrets, &FleetSecretManager::paired, m_roster, [roster = m_roster] { roster->refresh(); });
    }
    // Every defaults change reaches this lambda, but only the photographer key causes a refresh.
    connect(&services.context().defaults(), &UserDefaults::changed, m_roster, [roster = m_roster](const QString &key) {
        if (key == FleetSettingsStore::photographerKey) {
            roster->refresh();
        }
    });
}

// Defined here rather than in the header so the unique_ptr members of forward-declared kit types
// are destroyed where those types are complete.
ConsoleContext::~ConsoleContext() = default;

kit::Prompter &ConsoleContext::prompter() const
{
    return *m_prompter;
}

ViewEnvironment ConsoleContext::environment(std::function<void(const QString &id)> openWindow) const
{
    // The bundle holds references into this object and the ServiceHost, so it must not outlive
    // either; each call builds a fresh one with the given openWindow.
    return ViewEnvironment{
        .agent = m_services.context(),
        .appLock = m_services.appLock(),
        .policyEngine = m_services.policyEngine(),
        .updateService = m_services.updateService(),
        .systemMonitor = m_services.systemMonitor(),
        .alertService = m_services.alertService(),
        .folderRetention = m_services.folderRetention(),
        .shareMonitor = m_services.shareMonitor(),
        .systemPermissions = m_services.systemPermissions(),
        .heartbeat = m_services.heartbeatManager(),
        .credentials = m_services.heartbeatManager().credentials(),
        .roster = *m_roster,
        .appCatalogue = *m_catalogue,
        .thisComputerApps = *m_thisComputerApps,
        .prompter = *m_prompter,
        .folderChooser = *m_folderChooser,
        .fileChooser = *m_fileChooser,
        .fileOpener = *m_fileOpener,
        .tick = *m_tick,
        .actions = *m_actions,
        .openWindow = std::move(openWindow),
    };
}

} // namespace vigilex
