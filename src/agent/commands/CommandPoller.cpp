/*
 * Fetches this machine's pending fleet commands and carries them out one by one, with one poll
 * pass at a time. poll() raises m_passRunning and repeats pollPass() while m_pollAgain is set;
 * polls that arrive meanwhile raise m_pollAgain and wait on the m_passesSettled token, which is
 * cancelled and replaced when the loop ends. execute() gates each command on the settings,
 * dispatches it by name and reports its result, and a successful app command is followed by an app
 * report and a telemetry report. Each coroutine holds a QPointer to the poller and returns at once
 * when the poller has been destroyed across a wait.
 */
#include "agent/commands/CommandPoller.h"

#include "agent/BlockingWork.h"
#include "agent/LogCategories.h"
#include "agent/apps/AppWorkspace.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/commands/CommandPollerSupport.h"
#include "agent/commands/CommandTelemetry.h"
#include "agent/commands/RemoteMessageController.h"
#include "agent/payloads/PayloadDeployer.h"
#include "agent/telemetry/SystemMonitor.h"
#include "agent/updates/UpdateService.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "core/FleetSettingsStore.h"
#include "fleet/FleetAPIClient.h"
#include "platform/MachineRestart.h"

#include <utility>

namespace vigilex {

using namespace commands;

namespace {

// Sends one result report and then gives `sent`, whatever became of the report or the poller.
QCoro::Task<> reportAndSignal(QPointer<CommandPoller> self, qint64 commandId, bool success, QString message,
                              std::shared_ptr<OneAnswer> sent)
{
    // Without a poller no report goes out, yet `sent` is still given below for the wait in
    // reportWithin().
    if (self) {
        co_await self->reportResult(commandId, success, message);
    }
    sent->give(true);
}

} // namespace

CommandPoller::CommandPoller(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock), m_payloads(new PayloadDeployer(context, this)),
      m_pollTask(new ServiceTask(this)), m_scheduleTask(new ServiceTask(this))
{
}

CommandPoller::~CommandPoller()
{
    // Polls merged into a pass in progress end with the poller (on the next turn, once it is gone): that
    // pass stops at its next waiting point and never reaches its end.
    m_passesSettled.cancel();
}

// --- wiring --------------------------------------------------------------------------------------------------

void CommandPoller::setMessageController(RemoteMessageController *controller)
{
    m_messages = controller;
}

// --- loops ---------------------------------------------------------------------------------------------------

void CommandPoller::start()
{
    // An existing poll task means start() already ran, so a second call neither restarts the loops
    // nor emits pollingChanged again.
    if (m_pollTask->exists()) {
        return;
    }
    setPolling(true);
    // Started with no first delay, unlike the schedule task below, so the first poll comes at
    // once; every later pause is the value pollLoopPass() returns.
    m_pollTask->start(m_clock, this, &CommandPoller::pollLoopPass);
    // The schedule loop sleeps first: no check runs at start. The interval is the same in low-data mode.
    m_scheduleTask->cancel();
    m_scheduleTask->start(m_clock, this, &CommandPoller::schedulePass, kScheduleInterval);
}

void CommandPoller::stop()
{
    m_pollTask->cancel();
    m_scheduleTask->cancel();
    setPolling(false);
}

QCoro::Task<NextPass> CommandPoller::pollLoopPass(CancelToken)
{
    const QPointer<CommandPoller> self(this);
    co_await poll();
    // A destroyed poller returns no next pass instead of reading the settings through a dead
    // object.
    if (!self) {
        co_return std::nullopt;
    }
    // Read afresh before every sleep.
    co_return m_context.settings->lowDataMode() ? Seconds(120) : Seconds(30);
}

QCoro::Task<NextPass> CommandPoller::schedulePass(CancelToken)
{
    const QPointer<CommandPoller> self(this);
    // The daily-restart check runs first and synchronously; scheduled updates and then due actions
    // follow, with a lifetime check between the two waits.
    checkSettingsRestartSchedule();
    co_await runScheduledUpdates();
    if (!self) {
        co_return std::nullopt;
    }
    co_await runDueScheduledActions();
    co_return kScheduleInterval;
}

QCoro::Task<> CommandPoller::pollNow()
{
    // Goes through poll(), so a pollNow() during a pass merges with it like a loop poll.
    co_await poll();
}

QCoro::Task<> CommandPoller::poll()
{
    const QPointer<CommandPoller> self(this);
    if (m_passRunning) {
        // Merged into the pass that follows the running one; done when that has ended, or when the poller
        // has gone. The wait is on a token of its own, never on this object, whose end it may outlive.
        m_pollAgain = true;
        // A copy taken now: the member is swapped for a fresh token when the loop ends, and it is
        // this copy's token that the ending loop cancels.
        const CancelToken settled = m_passesSettled;
        co_await untilCancelled(settled);
        co_return;
    }
    m_passRunning = true;
    // Example: pass A runs; two pollNow() calls arrive during it, set m_pollAgain and wait; when A
    // ends the loop runs one more pass B, not two, then cancels the token both wait on.
    do {
        m_pollAgain = false;
        // A pass that throws ends here: the flag above must come down, or no pass would ever run again.
        std::optional<QString> failure;
        try {
            co_await pollPass();
        } catch (const std::exception &error) {
            failure = errorText(error);
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        // A destroyed poller returns before logging or lowering the flags, leaving its waiters to
        // the destructor's cancel.
        if (!self) {
            co_return;
        }
        if (failure) {
            logError(QStringLiteral("Command poll failed: ") + *failure, logcat::fleet);
        }
    } while (m_pollAgain);
    // The flag comes down before the waiters are woken, so a caller that polls again at once
    // starts a new pass rather than merging into a finished one.
    m_passRunning = false;
    std::exchange(m_passesSettled, CancelToken()).cancel();
    Q_EMIT pollsSettled();
}

QCoro::Task<> CommandPoller::pollPass()
{
    const QPointer<CommandPoller> self(this);
    ++m_pollCount;
    Q_EMIT pollStarted();
    // With fleet reporting off nothing is fetched, yet the pass is still counted and stamps
    // lastPoll, so to observers a skipped pass ends like any other.
    if (!setting(FleetSettingsStore::fleetReportingEnabledKey)) {
        setLastPoll(m_clock.now());
        co_return;
    }
    FleetPendingCommands pending;
    // A failed fetch is logged and stamps lastPoll here; it does not reach poll()'s catch.
    try {
        pending = co_await m_context.fleet->pollCommands(serial());
    } catch (const std::exception &error) {
        if (!self) {
            co_return;
        }
        setLastPoll(m_clock.now());
        logError(QStringLiteral("Command poll failed: ") + errorText(error), logcat::fleet);
        co_return;
    }
    if (!self) {
        co_return;
    }
    // Commands run one after another in the server's order; each is recorded as lastCommand before
    // it runs, and a destroyed poller drops the rest.
    for (const FleetCommand &command : pending.commands) {
        setLastCommand(command.command);
        co_await execute(command);
        if (!self) {
            co_return;
        }
    }
    setLastPoll(m_clock.now());
}

// --- one command ---------------------------------------------------------------------------------------------

QCoro::Task<> CommandPoller::execute(FleetCommand command)
{
    const QPointer<CommandPoller> self(this);
    const qint64 id = command.id;
    const QString name = command.command;
    // Absent params become an empty map, so every handler receives a map.
    const Params params = command.params.value_or(Params());

    // Gates come before any handler: a refused command gets one failure report and nothing else
    // runs.
    if (name == kRestart && !setting(FleetSettingsStore::remoteCommandsEnabledKey)) {
        co_await reportResult(id, false, QStringLiteral("Remote restart disabled on this machine"));
        co_return;
    }
    if ((isAppCommand(name) || isPayloadCommand(name)) && !setting(FleetSettingsStore::appManagementEnabledKey)) {
        co_await reportResult(id, false, QStringLiteral("App management disabled on this machine"));
        co_return;
    }
    // "restart" is handled here, not in dispatch(): an immediate restart must report before it
    // restarts, while a scheduled one answers with the schedule's result.
    if (name == kRestart) {
        const std::optional<CommandResult> scheduled = scheduleIfRequested(name, params);
        if (scheduled) {
            co_await reportResult(id, scheduled->success, scheduled->message);
        } else {
            // Restarting ends this program: the result goes out first.
            co_await restartAfterReport(id, QStringLiteral("Restart initiated"));
        }
        co_return;
    }

    const CommandResult result = co_await dispatch(id, name, params);
    if (!self) {
        co_return;
    }
    co_await reportResult(id, result.success, result.message);
    // Only a successful app command goes on to the follow-up reports; payload and other commands
    // stop after their result.
    if (!self || !isAppCommand(name) || !result.success) {
        co_return;
    }
    // An interrupted sleep does not stop what follows.
    co_await m_clock.sleep(Seconds(1));
    if (!self) {
        co_return;
    }
    co_await postCommandAppReport();
    if (!self) {
        co_return;
    }
    co_await postCommandTelemetryReport();
}

QCoro::Task<CommandResult> CommandPoller::dispatch(qint64 commandId, QString command, Params params)
{
    const QPointer<CommandPoller> self(this);
    // Reached only when dispatch() is called directly, as execute() takes "restart" itself; here
    // an immediate restart runs with no report before it.
    if (command == kRestart) {
        if (const std::optional<CommandResult> scheduled = scheduleIfRequested(command, params)) {
            co_return *scheduled;
        }
        co_return co_await restartMachine(m_context.platform.restarter);
    }
    if (command == QLatin1String("quit_app")) {
        co_return quitApp(params);
    }
    if (command == QLatin1String("launch_app")) {
        co_return co_await launchApp(params);
    }
    if (command == QLatin1String("restart_app")) {
        if (const std::optional<CommandResult> scheduled = scheduleIfRequested(command, params)) {
            co_return *scheduled;
        }
        co_return co_await restartApp(params);
    }
    if (command == QLatin1String("update_app")) {
        co_return co_await updateApp(params);
    }
    if (command == QLatin1String("schedule_update")) {
        co_return scheduleUpdate(params);
    }
    if (command == QLatin1String("pin_version")) {
        co_return pinVersion(params);
    }
    if (command == QLatin1String("unpin_version")) {
        co_return unpinVersion(params);
    }
    if (command == QLatin1String("collect_logs")) {
        co_return co_await collectLogs(params);
    }
    if (command == QLatin1String("report_apps")) {
        co_return co_await reportApps();
    }
    if (command == QLatin1String("show_message")) {
        co_return showMessage(commandId, params);
    }
    if (command == QLatin1String("clear_message")) {
        co_return clearMessage();
    }
    // Payload commands are rebuilt as a FleetCommand for the deployer, and of its answer only the
    // success flag and text are kept.
    if (isPayloadCommand(command)) {
        FleetCommand payloadCommand{commandId, command, params};
        const PayloadCommandResult result = co_await m_payloads->run(payloadCommand);
        co_return CommandResult{result.success, result.message};
    }
    co_return CommandResult{false, QStringLiteral("Unknown command: ") + command};
}

QCoro::Task<> CommandPoller::reportResult(qint64 commandId, bool success, QString message)
{
    // Taken before the wait: the poller may be gone after it.
    FleetAPIClient *fleet = m_context.fleet;
    // Only std::exception is caught; a failed report is logged and not retried.
    try {
        co_await fleet->reportCommandResult(commandId, success, message);
    } catch (const std::exception &error) {
        logError(QStringLiteral("Command result report failed: ") + errorText(error), logcat::fleet);
    }
}

QCoro::Task<> CommandPoller::reportWithin(qint64 commandId, bool success, QString message, Millis limit)
{
    const auto sent = std::make_shared<OneAnswer>();
    // Started without being awaited, so the report goes on past `limit`; the shared `sent` is held
    // by both sides. Example: with kRestartReportWait, a server answering in 3 seconds ends the
    // wait at 3, while one that hangs ends it at 10 with the report still pending.
    reportAndSignal(QPointer<CommandPoller>(this), commandId, success, message, sent);
    co_await awaitAnswer(m_clock, limit, sent);
}

QCoro::Task<> CommandPoller::restartAfterReport(qint64 commandId, QString successText)
{
    const QPointer<CommandPoller> self(this);
    MachineRestarter *restarter = m_context.platform.restarter;
    // No restarter on this platform: one failure report and no restart.
    if (!restarter) {
        co_await reportResult(commandId, false, kRestartUnavailable);
        co_return;
    }
    // A restart the system refuses up front is one failed result, never a success corrected afterwards.
    const std::optional<QString> refused = co_await restarter->refusal();
    if (!self) {
        co_return;
    }
    if (refused) {
        logError(QStringLiteral("Restart failed: ") + *refused, logcat::fleet);
        co_await reportResult(commandId, false, *refused);
        co_return;
    }
    // Waits at most 10 seconds so that a slow server cannot hold off the restart.
    co_await reportWithin(commandId, true, successText, kRestartReportWait);
    if (!self) {
        co_return;
    }
    const RestartResult result = co_await restarter->restart();
    if (!self || result.success) {
        co_return;
    }
    // The success reported above did not come true: the refusal follows as the command's result.
    logError(QStringLiteral("Restart failed: ") + result.message, logcat::fleet);
    co_await reportResult(commandId, false, result.message);
}

QCoro::Task<> CommandPoller::postCommandAppReport()
{
    const QPointer<CommandPoller> self(this);
    FleetAPIClient *fleet = m_context.fleet;
    const QString machine = serial();
    const std::vector<InstalledApp> apps = co_await discoverApps(m_context);
    if (!self) {
        co_return;
    }
    // A failed upload is only logged; the command's result has already gone out.
    try {
        co_await fleet->reportInstalledApps(machine, InstalledAppsDiscovery::installedAppReports(apps));
    } catch (const std::exception &error) {
        logError(QStringLiteral("Post-command app report failed: ") + errorText(error), logcat::fleet);
    }
}

QCoro::Task<> CommandPoller::postCommandTelemetryReport()
{
    const QPointer<CommandPoller> self(this);
    // Without a telemetry source the follow-up report is left out, and nothing is logged.
    if (!m_telemetry) {
        co_return;
    }
    FleetAPIClient *fleet = m_context.fleet;
    const QJsonObject payload = co_await m_telemetry->freshTelemetryPayload(serial());
    if (!self) {
        co_return;
    }
    try {
        co_await fleet->reportTelemetry(payload);
    } catch (const std::exception &error) {
        logError(QStringLiteral("Post-command telemetry report failed: ") + errorText(error), logcat::fleet);
    }
}

// --- state ---------------------------------------------------------------------------------------------------

bool CommandPoller::setting(const QString &key) const
{
    // Read at each call, so a settings change applies from the next command on.
    return m_context.defaults().boolValue(key);
}

void CommandPoller::setPolling(bool polling)
{
    // Emits only on a real change: start() after start(), or stop() after stop(), sends nothing.
    if (m_isPolling == polling) {
        return;
    }
    m_isPolling = polling;
    Q_EMIT pollingChanged(polling);
}

void CommandPoller::setLastPoll(const QDateTime &when)
{
    // An equal time leaves lastPollChanged unsent.
    if (m_lastPoll == when) {
        return;
    }
    m_lastPoll = when;
    Q_EMIT lastPollChanged();
}

void CommandPoller::setLastCommand(const QString &command)
{
    // The same command name twice in a row leaves lastCommandChanged unsent.
    if (m_lastCommand == command) {
        return;
    }
    m_lastCommand = command;
    Q_EMIT lastCommandChanged();
}

} // namespace vigilex
