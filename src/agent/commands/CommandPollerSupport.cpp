/*
 * Helpers for the command poller's handlers: sorting command names, asking for a machine restart,
 * and listing installed apps with their running state. discoverApps reads the running bundle ids
 * first, scans the application folders as blocking work, then marks each app running when its id
 * is in that set.
 */
#include "agent/commands/CommandPollerSupport.h"

#include "agent/BlockingWork.h"
#include "agent/apps/AppWorkspace.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/payloads/PayloadDeployer.h"
#include "core/DescribedError.h"
#include "fleet/APIError.h"
#include "platform/MachineRestart.h"

namespace vigilex::commands {

bool isAppCommand(const QString &command)
{
    // kRestartApp is matched through the shared constant, the other three names as literals here.
    return command == QLatin1String("quit_app") || command == QLatin1String("launch_app") || command == kRestartApp ||
           command == QLatin1String("update_app");
}

bool isPayloadCommand(const QString &command)
{
    return PayloadDeployer::handles(command);
}

QCoro::Task<CommandResult> restartMachine(MachineRestarter *restarter)
{
    if (!restarter) {
        co_return CommandResult{false, kRestartUnavailable};
    }
    // The restarter's flag and text pass through unchanged.
    const RestartResult result = co_await restarter->restart();
    co_return CommandResult{result.success, result.message};
}

QCoro::Task<std::vector<InstalledApp>> discoverApps(const AgentContext &context)
{
    const QSet<QString> running = AppWorkspace(context.platform).runningBundleIds();
    const QStringList roots{context.paths.applications, context.paths.userApplications};
    auto scan = runBlocking([roots] {
        // No process table off the main thread: the running set is applied below.
        return InstalledAppsDiscovery(roots, AppWorkspace(nullptr, nullptr)).discoverInstalledApps();
    });
    std::vector<InstalledApp> apps = co_await std::move(scan);
    for (InstalledApp &app : apps) {
        app.isRunning = running.contains(app.bundleId);
    }
    co_return apps;
}

} // namespace vigilex::commands
