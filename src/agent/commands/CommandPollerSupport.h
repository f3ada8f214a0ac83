#pragma once

// Helpers shared by the command poller's source files.

#include "agent/AgentContext.h"
#include "agent/LogCategories.h"
#include "agent/apps/InstalledApp.h"
#include "agent/commands/CommandResult.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <vector>

namespace vigilex {

class MachineRestarter;

namespace commands {

inline const QString kRestart = QStringLiteral("restart");
inline const QString kRestartApp = QStringLiteral("restart_app");
inline const QString kBundleId = QStringLiteral("bundle_id");
inline const QString kScheduledAt = QStringLiteral("scheduled_at");
// The answer when no restart can be asked for.
inline const QString kRestartUnavailable = QStringLiteral("Failed to create restart script");

// "quit_app", "launch_app", "restart_app", "update_app".
bool isAppCommand(const QString &command);
// "deploy_payload", "restore_payload_backup".
bool isPayloadCommand(const QString &command);

// Asks the restarter to restart the machine; (false, kRestartUnavailable) without one.
QCoro::Task<CommandResult> restartMachine(MachineRestarter *restarter);

// The maker's installed apps (as InstalledAppsDiscovery::discoverInstalledApps), the folders scanned on the
// thread pool and the running set read here, on the main thread.
QCoro::Task<std::vector<InstalledApp>> discoverApps(const AgentContext &context);

} // namespace commands
} // namespace vigilex
