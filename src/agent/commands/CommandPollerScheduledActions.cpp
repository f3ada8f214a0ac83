// CommandPoller, part of it: work due later (restarts and app restarts with a "scheduled_at", scheduled
// updates and the settings' daily restart).

#include "agent/LogCategories.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/commands/CommandPoller.h"
#include "agent/commands/CommandPollerSupport.h"
#include "agent/commands/RemoteMessageController.h"
#include "agent/commands/UpdateCommands.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "core/LocalScheduledRestart.h"
#include "platform/MachineRestart.h"
#include "records/JsonValues.h"
#include "records/ServerTime.h"
#include "records/Weekdays.h"

#include <QTimeZone>

namespace vigilex {

using namespace commands;

namespace {

// Reports the settings' restart (waiting a bounded time), then restarts; a refusal is logged and reported.
QCoro::Task<> runSettingsRestart(QPointer<CommandPoller> self, MachineRestarter *restarter)
{
    // Each wait below can outlive the poller, so self is checked at the start and after every
    // co_await.
    if (!self) {
        co_return;
    }
    // Without a restarter the refusal check is skipped; restartMachine then answers
    // kRestartUnavailable, which is logged and reported as a failure.
    if (restarter) {
        const std::optional<QString> refused = co_await restarter->refusal();
        if (!self) {
            co_return;
        }
        // A refusal ends the flow before anything is reported as executed; like every report in
        // this file it uses command id 0.
        if (refused) {
            logError(QStringLiteral("Scheduled restart failed: ") + *refused, logcat::fleet);
            co_await self->reportResult(0, false, *refused);
            co_return;
        }
    }
    // Success is reported before the restart is asked for, because a restart can end this program
    // before a later report goes out.
    co_await self->reportWithin(0, true, QStringLiteral("Scheduled restart executed"));
    if (!self) {
        co_return;
    }
    const CommandResult result = co_await restartMachine(restarter);
    if (!self || result.success) {
        co_return;
    }
    logError(QStringLiteral("Scheduled restart failed: ") + result.message, logcat::fleet);
    co_await self->reportResult(0, false, result.message);
}

} // namespace

// A null result makes each caller refuse the command.
std::optional<QDateTime> CommandPoller::parseScheduledAt(const QString &text)
{
    return parseInternetTime(text);
}

// Returns nullopt when the command should run now: no scheduled_at, or a time at or before now.
// Otherwise it refuses the params or appends an action with a fresh id to the settings list for
// runDueScheduledActions. Example: restart_app, bundle_id a.b, a future time gives "Scheduled
// restart_app for a.b for <date>".
std::optional<CommandResult> CommandPoller::scheduleIfRequested(const QString &command, const Params &params)
{
    if (!params.contains(kScheduledAt)) {
        return std::nullopt;
    }
    const std::optional<QDateTime> at = parseScheduledAt(params.value(kScheduledAt));
    if (!at) {
        return CommandResult{false, QStringLiteral("Invalid scheduled_at date \u2014 use ISO8601")};
    }
    // A time at or before now is not an error: the command runs at once, so the bundle_id check
    // below applies only to deferred actions.
    if (*at <= m_clock.now()) {
        return std::nullopt;
    }
    if (command == kRestartApp && !params.contains(kBundleId)) {
        return CommandResult{false, QStringLiteral("Missing bundle_id parameter")};
    }
    ScheduledDeviceAction action;
    action.id = QUuid::createUuid();
    action.command = command;
    if (params.contains(kBundleId)) {
        action.bundleId = params.value(kBundleId);
    }
    action.at = *at;
    // Copy, append, write back: the settings list is replaced as a whole.
    std::vector<ScheduledDeviceAction> actions = m_context.settings->scheduledActions();
    actions.push_back(action);
    m_context.settings->setScheduledActions(actions);

    const QString bundlePart = action.bundleId ? QStringLiteral(" for ") + *action.bundleId : QString();
    const QString when = RemoteMessageController::dateText(*at);
    logInfo(QStringLiteral("Scheduled ") + command + bundlePart + QStringLiteral(" at ") + when, logcat::fleet);
    return CommandResult{true, QStringLiteral("Scheduled ") + command + bundlePart + QStringLiteral(" for ") + when};
}

// Stores only a due time, as seconds since 1970, under a per-bundle key; runScheduledUpdates later
// matches it against the available updates. Scheduling the same id again writes the same key.
CommandResult CommandPoller::scheduleUpdate(const Params &params)
{
    if (!params.contains(kBundleId) || !params.contains(kScheduledAt)) {
        return {false, QStringLiteral("Missing bundle_id or scheduled_at")};
    }
    const QString bundleId = params.value(kBundleId);
    const QString scheduledAt = params.value(kScheduledAt);
    const std::optional<QDateTime> at = parseScheduledAt(scheduledAt);
    // The date is checked before the id, so a command wrong in both reports the date.
    if (!at) {
        return {false, QStringLiteral("Invalid scheduled_at date")};
    }
    if (!InstalledAppsDiscovery::isValidBundleId(bundleId)) {
        return {false, QStringLiteral("Invalid bundle_id")};
    }
    // A past date is stored too: it runs at the next pass of the schedule loop.
    m_context.settings->set(FleetSettingsStore::scheduledUpdateKey(bundleId), secondsSince1970(*at));
    return {true, QStringLiteral("Update scheduled for %1 at %2").arg(bundleId, scheduledAt)};
}

// Fires only in the configured local minute of a configured day, and not within 120 seconds of the
// last stamp. Example: schedule 03:00, checks at 03:00:10 and 03:00:40; the first stores the
// stamp, the second sees a 30-second gap and returns.
void CommandPoller::checkSettingsRestartSchedule()
{
    UserDefaults &defaults = m_context.defaults();
    // Read with the settings window's defaults: the time it shows is the time that fires.
    const LocalScheduledRestart schedule = LocalScheduledRestart::read(defaults);
    if (!schedule.enabled) {
        return;
    }
    const QDateTime now = m_clock.now();
    const QDateTime local = now.toLocalTime();
    if (!schedule.days.containsDate(local.date()) || local.time().hour() != schedule.hour ||
        local.time().minute() != schedule.minute) {
        return;
    }
    const double nowSeconds = secondsSince1970(now);
    if (nowSeconds - defaults.doubleValue(FleetSettingsStore::lastScheduledRestartKey) <= 120) {
        return;
    }
    // Stored before anything else happens: the rest of that minute is blocked whatever follows.
    defaults.set(FleetSettingsStore::lastScheduledRestartKey, nowSeconds);
    // Its own task, not awaited by the schedule loop.
    runSettingsRestart(QPointer<CommandPoller>(this), m_context.platform.restarter);
}

// Only updates offered now are considered, so a scheduled id with no available update keeps its
// key for later passes. A due value not above zero, or still in the future, is skipped; each
// result is reported with id 0 and a "Scheduled: " prefix.
QCoro::Task<> CommandPoller::runScheduledUpdates()
{
    const QPointer<CommandPoller> self(this);
    UpdateCommands *updates = m_updateCommands;
    if (!updates) {
        co_return;
    }
    const std::vector<AvailableUpdate> available = updates->availableUpdates();
    for (const AvailableUpdate &update : available) {
        const QString key = FleetSettingsStore::scheduledUpdateKey(update.bundleId);
        UserDefaults &defaults = m_context.defaults();
        const double due = defaults.doubleValue(key);
        if (!(due > 0) || due > secondsSince1970(m_clock.now())) {
            continue;
        }
        // Removed before the download: a failed scheduled update is not tried again.
        defaults.remove(key);
        const CommandResult result = co_await updates->download(update, updateRequestPolicy());
        if (!self) {
            co_return;
        }
        co_await reportResult(0, result.success, QStringLiteral("Scheduled: ") + result.message);
        if (!self) {
            co_return;
        }
    }
}

// Iterates a copy taken at the start, so removals do not disturb the loop; each due action is
// removed by id, then run and awaited before the next. The restart results are not reported from
// here.
QCoro::Task<> CommandPoller::runDueScheduledActions()
{
    const QPointer<CommandPoller> self(this);
    const std::vector<ScheduledDeviceAction> actions = m_context.settings->scheduledActions();
    for (const ScheduledDeviceAction &action : actions) {
        if (action.at > m_clock.now()) {
            continue;
        }
        // Removed before it runs, so a restart that ends this program does not come back.
        m_context.settings->removeScheduledAction(action.id);
        if (action.command == kRestart) {
            logInfo(QStringLiteral("Executing scheduled computer restart"), logcat::fleet);
            co_await restartMachine(m_context.platform.restarter);
        } else if (action.command == kRestartApp) {
            // Already removed from the list, a restart_app without a bundle id is dropped rather
            // than run.
            if (!action.bundleId) {
                continue;
            }
            logInfo(QStringLiteral("Executing scheduled restart of ") + *action.bundleId, logcat::fleet);
            const Params params{{kBundleId, *action.bundleId}};
            co_await restartApp(params);
        } else {
            logError(QStringLiteral("Unknown scheduled action ") + action.command + QStringLiteral(" dropped"),
                     logcat::fleet);
        }
        // Checked after each action: a restart can outlast the poller.
        if (!self) {
            co_return;
        }
    }
}

} // namespace vigilex
