#pragma once

#include "agent/AgentContext.h"
#include "agent/ServiceTask.h"
#include "agent/commands/CommandResult.h"
#include "platform/Clock.h"
#include "records/CommandRecords.h"
#include "records/UpdateRecords.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vigilex {

class CommandTelemetry;
class PayloadDeployer;
class RemoteMessageController;
class UpdateCommands;

// Polls the fleet server for this machine's commands and carries them out. Two loop tasks: the command
// poll (at once, then every 30 seconds after a pass ends, 120 in low-data mode) and the schedule check
// (every 30 seconds, the first 30 seconds after start), which runs the settings' daily restart, scheduled
// updates and scheduled restarts.
//
// Every command, refused ones included, is answered with one result report (success flag and text).
// "restart" needs "remoteCommandsEnabled"; the app commands ("quit_app", "launch_app", "restart_app",
// "update_app") and the payload commands ("deploy_payload", "restore_payload_backup") need
// "appManagementEnabled". After a successful app command an installed-app report and a telemetry report
// follow one second later.
//
// One poll pass at a time: a poll asked for while a pass runs (pollNow(), or the loop) is merged into one
// further pass that follows it, so no command is fetched or run twice by passes side by side.
//
// Bundle identifiers from the server are only compared with identifiers read from the apps' Info.plist
// files (after InstalledAppsDiscovery::isValidBundleId); no path, argument or pattern is built from them.
// Main thread only; the log tool and app folder scans run on the thread pool.
class CommandPoller : public QObject
{
    Q_OBJECT
public:
    using Params = QMap<QString, QString>;

    // How long a restart waits for its result report to reach the server before the machine restarts.
    static constexpr Seconds kRestartReportWait{10};
    // The pause of the schedule-check loop.
    static constexpr Seconds kScheduleInterval{30};
    // Log text sent at most, in characters (the newest ones).
    static constexpr qsizetype kMaxLogCharacters = 50'000;

    explicit CommandPoller(const AgentContext &context, QObject *parent = nullptr);
    ~CommandPoller() override;

    const QString &serial() const { return m_context.serial; }

    // --- wiring (before start) ---
    // What the update commands use; none: they answer "Update service not available".
    UpdateCommands *updateCommands() const { return m_updateCommands; }
    void setUpdateCommands(UpdateCommands *updates) { m_updateCommands = updates; }
    // Fresh telemetry for the report after an app command; none: that report is left out.
    void setTelemetry(CommandTelemetry *telemetry) { m_telemetry = telemetry; }
    // The administrator message ("show_message", "clear_message").
    void setMessageController(RemoteMessageController *controller);
    // The payload commands' handler, owned by the poller (its app control is set by the owner).
    PayloadDeployer &payloadDeployer() const { return *m_payloads; }

    // --- loops ---

    // Nothing while the poll task exists; otherwise marks the poller as polling and starts both tasks.
    void start();
    // Cancels both tasks and clears the polling mark. A pass in progress ends at its next waiting point.
    void stop();
    bool isPolling() const { return m_isPolling; }
    ServiceTask *pollTask() const { return m_pollTask; }
    ServiceTask *scheduleTask() const { return m_scheduleTask; }

    // One command poll now (merged with a pass in progress, see above); completes when that poll is done.
    QCoro::Task<> pollNow();
    // How many poll passes have begun in this object's life.
    int pollCount() const { return m_pollCount; }
    // End of the most recent pass (also a skipped or failed one); none before the first.
    std::optional<QDateTime> lastPoll() const { return m_lastPoll; }
    // Name of the command most recently taken up; none before the first.
    std::optional<QString> lastCommand() const { return m_lastCommand; }

    // --- one command ---

    // Gate, handler, result report and, after a successful app command, the post-command reports.
    QCoro::Task<> execute(FleetCommand command);
    // The handler for the command's name (exact comparison); "Unknown command: <name>" for others. An
    // immediate "restart" is not carried out here (execute() reports first, then restarts).
    QCoro::Task<CommandResult> dispatch(qint64 commandId, QString command, Params params);
    // Sends one result report; a failure is logged and dropped.
    QCoro::Task<> reportResult(qint64 commandId, bool success, QString message);
    // The same, waiting at most `limit` for it (the report goes on after that); for work that ends this
    // program, which reports first.
    QCoro::Task<> reportWithin(qint64 commandId, bool success, QString message, Millis limit = kRestartReportWait);
    QCoro::Task<> postCommandAppReport();
    QCoro::Task<> postCommandTelemetryReport();

    // --- handlers ---

    CommandResult quitApp(const Params &params);
    QCoro::Task<CommandResult> launchApp(Params params);
    QCoro::Task<CommandResult> restartApp(Params params);
    QCoro::Task<CommandResult> updateApp(Params params);
    CommandResult pinVersion(const Params &params);
    CommandResult unpinVersion(const Params &params);
    QCoro::Task<CommandResult> reportApps();
    CommandResult showMessage(qint64 commandId, const Params &params);
    CommandResult clearMessage();
    QCoro::Task<CommandResult> collectLogs(Params params);

    // Asks the first running instance of the app to quit; whether one was found.
    bool terminateApp(const QString &bundleId);
    // Opens the installed app with this identifier; whether it was opened.
    QCoro::Task<bool> openApp(QString bundleId);
    // The update request of "update_app" and scheduled updates: approved by the administrator, any day,
    // with the stored pins.
    UpdatePolicy updateRequestPolicy() const;

    // --- scheduling ---

    // For "restart" and "restart_app": none when the command is to run now; otherwise the answer (the
    // action recorded, or the date refused).
    std::optional<CommandResult> scheduleIfRequested(const QString &command, const Params &params);
    CommandResult scheduleUpdate(const Params &params);
    void checkSettingsRestartSchedule();
    QCoro::Task<> runScheduledUpdates();
    QCoro::Task<> runDueScheduledActions();

    // A date in the internet date-and-time form: "YYYY-MM-DDTHH:MM:SS" followed by "Z" or an offset
    // ("+HH:MM" or "+HHMM"); nothing for any other text (fractions or a missing zone included).
    static std::optional<QDateTime> parseScheduledAt(const QString &text);

    // --- log collection ---

    // The recent log as text (see collectLogs), or "Failed to collect logs: <error>" when the tool could
    // not be started. Blocking: runs on the thread pool.
    static QString readLogs(RecentLogReader *reader, const std::optional<QString> &bundleId);
    // Standard output as UTF-8 text (empty when it is not valid UTF-8), cut to its last kMaxLogCharacters.
    static QString logText(const QByteArray &output);

Q_SIGNALS:
    void pollingChanged(bool polling);
    void pollStarted();
    void lastPollChanged();
    void lastCommandChanged();
    // Every asked-for poll has been carried out.
    void pollsSettled();

private:
    QCoro::Task<> poll();
    QCoro::Task<> pollPass();
    // One poll, then the pause before the next (read afresh each time).
    QCoro::Task<NextPass> pollLoopPass(CancelToken token);
    // The settings' daily restart, scheduled updates and due scheduled actions.
    QCoro::Task<NextPass> schedulePass(CancelToken token);
    // Reports an immediate restart's result (waiting at most kRestartReportWait), then restarts.
    QCoro::Task<> restartAfterReport(qint64 commandId, QString successText);
    void setPolling(bool polling);
    void setLastPoll(const QDateTime &when);
    void setLastCommand(const QString &command);
    bool setting(const QString &key) const;

    const AgentContext &m_context;
    Clock &m_clock;
    UpdateCommands *m_updateCommands = nullptr;
    CommandTelemetry *m_telemetry = nullptr;
    QPointer<RemoteMessageController> m_messages;
    PayloadDeployer *m_payloads;
    bool m_isPolling = false;
    int m_pollCount = 0;
    bool m_passRunning = false;
    bool m_pollAgain = false;
    // Cancelled when the running pass and the ones merged into it have ended, or when the poller goes:
    // what the polls merged into them wait for.
    CancelToken m_passesSettled;
    std::optional<QDateTime> m_lastPoll;
    std::optional<QString> m_lastCommand;
    ServiceTask *m_pollTask;
    ServiceTask *m_scheduleTask;
};

} // namespace vigilex
