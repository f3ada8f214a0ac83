// CommandPoller, part of it: the handlers of the commands that act at once (apps, versions, the inventory
// report and the message).

#include "agent/BlockingWork.h"
#include "agent/LogCategories.h"
#include "agent/apps/AppWorkspace.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/commands/CommandPoller.h"
#include "agent/commands/CommandPollerSupport.h"
#include "agent/commands/RemoteMessageController.h"
#include "agent/commands/UpdateCommands.h"
#include "agent/updates/UpdateService.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "core/FleetSettingsStore.h"
#include "fleet/FleetAPIClient.h"

namespace vigilex {

using namespace commands;

namespace {

// Parameter key read only by pinVersion, which needs it together with kBundleId before it stores a
// pin.
const QString kVersion = QStringLiteral("version");

// Shared failure answer for quitApp, launchApp, restartApp and updateApp, each of which returns it
// before doing anything else when kBundleId is absent.
CommandResult missingBundleId()
{
    return {false, QStringLiteral("Missing bundle_id parameter")};
}

// Shared answer when a bundle id is present but fails InstalledAppsDiscovery::isValidBundleId;
// pinVersion and unpinVersion return it.
CommandResult invalidBundleId()
{
    return {false, QStringLiteral("Invalid bundle_id")};
}

} // namespace

// Returns true once a terminate request has been sent and false for an invalid id or no running
// instance; true does not mean the app has exited. The id is validated before the workspace is
// asked for running applications.
bool CommandPoller::terminateApp(const QString &bundleId)
{
    if (!InstalledAppsDiscovery::isValidBundleId(bundleId)) {
        return false;
    }
    const AppWorkspace workspace(m_context.platform);
    const std::vector<RunningApp> running = workspace.runningApplications(bundleId);
    if (running.empty()) {
        return false;
    }
    // The polite request, to the first instance only; whatever the app makes of it, it was asked.
    workspace.processes()->terminate(running.front().process);
    return true;
}

// The id is taken by value because the coroutine keeps it across the co_await. The folder search
// runs as blocking work and the open happens after it; the QPointer tells whether the poller was
// destroyed meanwhile.
QCoro::Task<bool> CommandPoller::openApp(QString bundleId)
{
    const QPointer<CommandPoller> self(this);
    if (!InstalledAppsDiscovery::isValidBundleId(bundleId)) {
        co_return false;
    }
    const QStringList roots{m_context.paths.applications, m_context.paths.userApplications};
    // The lambda captures copies of roots and bundleId and builds its own discovery over an
    // AppWorkspace of nulls, so the blocking work touches no poller state.
    auto locate = runBlocking(
        [roots, bundleId] { return InstalledAppsDiscovery(roots, AppWorkspace(nullptr, nullptr)).findApp(bundleId); });
    const std::optional<FoundBundle> found = co_await std::move(locate);
    // One false covers both a poller destroyed during the search and an id found in neither
    // applications folder.
    if (!self || !found) {
        co_return false;
    }
    co_return AppWorkspace(m_context.platform).openApplication(found->path);
}

// Answers "Quit <id>" as soon as the request is sent; an invalid id and an app that is not running
// both end as "App not running", since terminateApp folds them into false.
CommandResult CommandPoller::quitApp(const Params &params)
{
    if (!params.contains(kBundleId)) {
        return missingBundleId();
    }
    const QString bundleId = params.value(kBundleId);
    if (terminateApp(bundleId)) {
        return {true, QStringLiteral("Quit ") + bundleId};
    }
    return {false, QStringLiteral("App not running: ") + bundleId};
}

// Example: bundle_id "a.b" found and opened gives (true, "Launched a.b"); an invalid id, no bundle
// found or a failed open all give "Failed to launch: a.b".
QCoro::Task<CommandResult> CommandPoller::launchApp(Params params)
{
    if (!params.contains(kBundleId)) {
        co_return missingBundleId();
    }
    const QString bundleId = params.value(kBundleId);
    const bool opened = co_await openApp(bundleId);
    if (opened) {
        co_return CommandResult{true, QStringLiteral("Launched ") + bundleId};
    }
    co_return CommandResult{false, QStringLiteral("Failed to launch: ") + bundleId};
}

// A running app is asked to terminate and reopened after a fixed two-second pause; when it was not
// running the handler just opens it, so a restart also works as a launch.
QCoro::Task<CommandResult> CommandPoller::restartApp(Params params)
{
    const QPointer<CommandPoller> self(this);
    if (!params.contains(kBundleId)) {
        co_return missingBundleId();
    }
    const QString bundleId = params.value(kBundleId);
    // Built up front because the destroyed-poller exit and the failed open give the same answer.
    const CommandResult failed{false, QStringLiteral("Failed to restart: ") + bundleId};
    if (terminateApp(bundleId)) {
        // The relaunch does not wait for the old instance to exit; an interrupted sleep is ignored.
        co_await m_clock.sleep(Seconds(2));
        // After the sleep the poller may be gone, and openApp would then reach a destroyed object.
        if (!self) {
            co_return failed;
        }
    }
    const bool opened = co_await openApp(bundleId);
    if (opened) {
        co_return CommandResult{true, QStringLiteral("Restarted ") + bundleId};
    }
    co_return failed;
}

// Looks the id up in the updates held now and downloads only the first entry with that id, under
// the policy built from the current pins; no entry gives "No update available for <id>".
QCoro::Task<CommandResult> CommandPoller::updateApp(Params params)
{
    if (!params.contains(kBundleId)) {
        co_return missingBundleId();
    }
    const QString bundleId = params.value(kBundleId);
    // m_updateCommands may be unset; without it no update is tried.
    UpdateCommands *updates = m_updateCommands;
    if (!updates) {
        co_return CommandResult{false, QStringLiteral("Update service not available")};
    }
    const std::vector<AvailableUpdate> available = updates->availableUpdates();
    for (const AvailableUpdate &update : available) {
        if (update.bundleId == bundleId) {
            // The download's own result is returned unchanged, so its text becomes the command's
            // result.
            const CommandResult result = co_await updates->download(update, updateRequestPolicy());
            co_return result;
        }
    }
    co_return CommandResult{false, QStringLiteral("No update available for ") + bundleId};
}

// Built from the settings' pins on every call, so a pin or unpin applies to the next download with
// no other step.
UpdatePolicy CommandPoller::updateRequestPolicy() const
{
    return UpdateService::updateRequestPolicy(m_context.settings->pinnedVersions());
}

// Copies the whole pin map, inserts or overwrites the id's entry and writes the map back. Example:
// pins {a: 1}, bundle_id b, version 2 give {a: 1, b: 2} and "Pinned b to v2". The version text is
// stored as given.
CommandResult CommandPoller::pinVersion(const Params &params)
{
    if (!params.contains(kBundleId) || !params.contains(kVersion)) {
        return {false, QStringLiteral("Missing bundle_id or version")};
    }
    const QString bundleId = params.value(kBundleId);
    if (!InstalledAppsDiscovery::isValidBundleId(bundleId)) {
        return invalidBundleId();
    }
    const QString version = params.value(kVersion);
    QMap<QString, QString> pins = m_context.settings->pinnedVersions();
    pins.insert(bundleId, version);
    m_context.settings->setPinnedVersions(pins);
    return {true, QStringLiteral("Pinned %1 to v%2").arg(bundleId, version)};
}

// Same copy and write-back as pinVersion; removing an id that was never pinned still writes the
// map and reports success.
CommandResult CommandPoller::unpinVersion(const Params &params)
{
    if (!params.contains(kBundleId)) {
        return {false, QStringLiteral("Missing bundle_id")};
    }
    const QString bundleId = params.value(kBundleId);
    if (!InstalledAppsDiscovery::isValidBundleId(bundleId)) {
        return invalidBundleId();
    }
    QMap<QString, QString> pins = m_context.settings->pinnedVersions();
    pins.remove(bundleId);
    m_context.settings->setPinnedVersions(pins);
    return {true, QStringLiteral("Unpinned ") + bundleId};
}

// The client and serial are read before the discovery wait. A failed upload is only logged: the
// command still succeeds with the count found, e.g. "Reported 12 installed apps".
QCoro::Task<CommandResult> CommandPoller::reportApps()
{
    FleetAPIClient *fleet = m_context.fleet;
    const QString machine = serial();
    const std::vector<InstalledApp> apps = co_await discoverApps(m_context);
    try {
        co_await fleet->reportInstalledApps(machine, InstalledAppsDiscovery::installedAppReports(apps));
    } catch (const std::exception &error) {
        logError(QStringLiteral("Installed app command report failed: ") + errorText(error), logcat::fleet);
    }
    co_return CommandResult{true, QStringLiteral("Reported %1 installed apps").arg(apps.size())};
}

// The message is built from the command id, params and the clock's now; the id travels with it so
// a later dismissal is reported against this command. An empty result is answered as a missing
// parameter.
CommandResult CommandPoller::showMessage(qint64 commandId, const Params &params)
{
    const std::optional<RemoteMessage> message = RemoteMessage::fromCommand(commandId, params, m_clock.now());
    if (!message) {
        return {false, QStringLiteral("Missing message parameter")};
    }
    // Parsing comes first, so bad parameters are reported even where no display exists.
    if (!m_messages) {
        return {false, QStringLiteral("Message display not available")};
    }
    m_messages->present(*message);
    return {true, message->dismissable ? QStringLiteral("Message displayed (dismissable)")
                                       : QStringLiteral("Message displayed (stays until cleared from the portal)")};
}

// Succeeds in every case; when a message is active, close() also removes its persisted copy, so it
// does not return after a restart.
CommandResult CommandPoller::clearMessage()
{
    if (!m_messages || !m_messages->activeMessage()) {
        return {true, QStringLiteral("No message was on screen")};
    }
    m_messages->close();
    logInfo(QStringLiteral("Admin message cleared remotely"), logcat::fleet);
    return {true, QStringLiteral("Message cleared")};
}

} // namespace vigilex
