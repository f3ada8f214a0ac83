#pragma once

#include "agent/apps/InstalledApp.h"
#include "console/base/PageModel.h"
#include "console/base/TransientText.h"
#include "console/base/ViewRules.h"
#include "console/machine/NetworkEvents.h"
#include "console/machine/TrendSeries.h"
#include "fleet/FleetRecords.h"
#include "platform/CancelToken.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vigilex {

class Clock;
class FleetAPIClient;
class MachineLogsModel;
class MachineNotesModel;
class MachinePayloadsModel;

// What the restart-schedule sheet restarts: the whole machine (no bundle id) or one app.
struct RestartScheduleTarget
{
    std::optional<QString> bundleId;
    QString displayName;

    // The bundle id, or "computer" for the machine.
    QString identity() const { return bundleId.value_or(QStringLiteral("computer")); }
    bool operator==(const RestartScheduleTarget &) const = default;
};

// A telemetry history ready to be put in place: the samples as the server sent them and the network events
// derived from them once, and the trend charts' lines. Made on a worker (prepareHistory), applied on the main
// thread.
struct PreparedHistory
{
    std::vector<DeviceTelemetrySnapshot> samples;
    std::vector<NetworkEvent> events;
    trends::TrendSeries trends;
};

// The state, loads, commands and command follow-ups of one fleet machine's page. No widgets: the page and
// its sections bind to it and read its values when `changed` names their part.
//
// Loading: the page's loop (start(), view::PageModel) loads at its first pass the fleet status; for a remote
// machine its telemetry, history, notes, logs, reported apps and the fleet's update list; for this computer
// one scan of its applications, which ends the loop. A remote machine's page then passes every 15 seconds
// (latest telemetry, status, reported apps; the history and the update list on every fourth pass). stop()
// ends the loop (the page hid) and makes the replies still on their way stale; start() begins afresh.
//
// Every load numbers its requests and applies only the newest reply, so a slow reply never overwrites a
// newer one. Every coroutine guards the model after each wait, and every sleep takes a token the model
// cancels when it goes away: a model deleted mid-request sends nothing more.
//
// Command feedback: one page-level text (`commandFeedback`: a command's outcome, or a notice that clears
// itself after 6 seconds) and one text per app. Each per-app entry carries the number of the command that
// wrote it; a follow-up (the "Done" after the refresh passes, the clearing timers) acts only on the entry
// its own command wrote, so an older command's timer never removes or finishes a newer command's text.
class MachineDetailModel : public view::PageModel
{
    Q_OBJECT
public:
    enum Part : quint32 {
        StatusPart = 1U << 0,       // fleetStatus
        TelemetryPart = 1U << 1,    // telemetry, telemetryLoading
        HistoryPart = 1U << 2,      // telemetryHistory, networkEvents, trendSeries, chartHours
        RemoteAppsPart = 1U << 5,   // remoteInstalledApps
        UpdatesPart = 1U << 6,      // availableUpdates
        LocalAppsPart = 1U << 7,    // installedApps, isScanningApps, appFilter
        PageFeedbackPart = 1U << 8, // commandFeedback, isSendingCommand
        AppFeedbackPart = 1U << 9,  // appFeedback / appIsUpdate
        TabPart = 1U << 11,         // detailTab
        SchedulePart = 1U << 12,    // scheduledDate, restartScheduleDate/Target, the sending flags
        LockPart = 1U << 13,        // isLocked
    };
    Q_DECLARE_FLAGS(Parts, Part)

    enum class DetailTab { overview, software };
    enum class AppFilter { all, running, stopped };

    // The scan of this computer's applications (run once on this computer's page and on a rescan).
    using LocalAppScan = std::function<QCoro::Task<std::vector<InstalledApp>>()>;

    struct Services
    {
        FleetAPIClient &fleet;
        Clock &clock;
        // The serial number that stands for this computer (asked at every decision, never kept).
        std::function<QString()> thisComputerSerial;
        LocalAppScan localAppScan;
    };

    // Fixed timings.
    static constexpr int kPollSeconds = 15;
    static constexpr int kDoneClearSeconds = 3;
    static constexpr int kErrorClearSeconds = 8;
    static constexpr int kPageFeedbackSeconds = 6;
    static constexpr int kLatestTelemetryHours = 1;
    static constexpr int kRefreshDelaysSeconds[] = {2, 5, 8, 12};

    MachineDetailModel(RosterMachine machine, Services services, QObject *parent = nullptr);
    ~MachineDetailModel() override;

    // The time now, on the page's clock.
    QDateTime now() const;

    // --- inputs ---
    const RosterMachine &machine() const { return m_machine; }
    const QString &serial() const { return m_machine.serialNumber; }
    // Whether the machine is this computer: its serial equals this computer's, character for character.
    bool isThisComputer() const;
    // The fleet client the page and its sections load and send through.
    FleetAPIClient &fleet() const { return m_fleet; }

    // --- the sections' models ---
    MachineNotesModel &notesModel() const { return *m_notesModel; }
    MachineLogsModel &logsModel() const { return *m_logsModel; }
    MachinePayloadsModel &payloadsModel() const { return *m_payloadsModel; }

    // --- the load task: start() and stop() of view::PageModel ---
    bool isPolling() const { return isRunning(); }
    // Passes of the 15-second loop so far (0 before the first).
    int passCount() const { return m_passes; }

    // --- loaders (each never throws and ends after storing its outcome) ---
    QCoro::Task<> loadFleetStatus();
    QCoro::Task<> loadTelemetry();
    QCoro::Task<> loadTelemetryHistory();
    QCoro::Task<> loadRemoteInstalledApps();
    QCoro::Task<> loadAvailableUpdates();
    QCoro::Task<> scanLocalApps();

    // The samples of a "device_telemetry" body, in the server's order. A sample that does not read is left
    // out and the others kept; throws APIError (serverError) when the body itself does not read.
    static std::vector<DeviceTelemetrySnapshot> readTelemetry(const QByteArray &body);
    // The worker half of a history load: reads a "device_telemetry" body (readTelemetry), derives its
    // network events and builds the trend lines.
    static PreparedHistory prepareHistory(const QByteArray &body);
    // The main-thread half: puts a prepared history in place (the benchmark measures this).
    void applyHistory(PreparedHistory history);
    // Puts an update list in place and indexes it by bundle id.
    void applyAvailableUpdates(std::vector<AvailableUpdate> updates);

    // --- state ---
    const std::optional<FleetDeviceStatus> &fleetStatus() const { return m_fleetStatus; }
    const std::optional<DeviceTelemetrySnapshot> &telemetry() const { return m_telemetry; }
    bool telemetryLoading() const { return m_telemetryLoading; }
    const std::vector<DeviceTelemetrySnapshot> &telemetryHistory() const { return m_history; }
    // deriveNetworkEvents over telemetryHistory, worked out once per arrival.
    const std::vector<NetworkEvent> &networkEvents() const { return m_events; }
    // The trend charts' lines of telemetryHistory, built once per arrival.
    const trends::TrendSeries &trendSeries() const { return m_trends; }
    // Counts the histories put in place, so that views redraw only for a new one.
    quint64 historyVersion() const { return m_historyVersion; }
    // Whether a history load has ended (with a history, an empty one or a failure).
    bool hasLoadedHistory() const { return m_historyLoaded; }
    int chartHours() const { return m_chartHours; }
    // Sets the chart range and reloads the history; a history that arrives afterwards is put in place only
    // when it was asked for this range.
    void setChartHours(int hours);
    const std::vector<RemoteInstalledApp> &remoteInstalledApps() const { return m_remoteApps; }
    const std::vector<AvailableUpdate> &availableUpdates() const { return m_updates; }
    const std::vector<InstalledApp> &installedApps() const { return m_localApps; }
    bool isScanningApps() const { return m_isScanningApps; }
    // Whether a scan of this computer's apps has finished (its result, maybe none, is installedApps()).
    bool hasScannedApps() const { return m_hasScannedApps; }
    AppFilter appFilter() const { return m_appFilter; }
    void setAppFilter(AppFilter filter);
    DetailTab detailTab() const { return m_detailTab; }
    void setDetailTab(DetailTab tab);
    // The tab shown: the Software tab only on a remote machine's page.
    DetailTab shownTab() const;

    // --- updates ---
    // The first entry of the update list for this bundle id (exact) that is newer than the installed
    // version and build (an empty build counts as none); none otherwise.
    std::optional<AvailableUpdate> newerAvailableUpdate(const QString &bundleId, const QString &version,
                                                        const std::optional<QString> &build) const;
    // The reported apps that have a newer entry, in their order.
    std::vector<RemoteInstalledApp> appsWithUpdates() const;

    // --- page-level command feedback ---
    bool isSendingCommand() const { return m_isSendingCommand; }
    std::optional<QString> commandFeedback() const;
    // Whether the page feedback reports a failure (kept with the text, never read from it).
    bool commandFeedbackFailed() const;
    enum class FeedbackKind { success, failure };
    // Shows `text` as the page feedback for 6 seconds, unless a newer text replaces it first; returns after
    // those 6 seconds.
    QCoro::Task<> showCommandFeedback(QString text, FeedbackKind kind = FeedbackKind::success);
    // Queues "restart" for the machine now.
    QCoro::Task<> sendRestartNow();

    // --- per-app command feedback ---
    std::optional<QString> appFeedback(const QString &bundleId) const;
    bool appIsUpdate(const QString &bundleId) const;
    // An entry that neither begins with "Error" nor is "Done".
    bool isAppCommandInFlight(const QString &bundleId) const;
    // Queues "quit_app", "launch_app" or "restart_app" for one app.
    QCoro::Task<> sendAppCommand(QString bundleId, QString command);
    // Queues "update_app" for one app.
    QCoro::Task<> sendUpdateCommand(QString bundleId);
    // Sends the updates one after another in a task of its own; returns at once.
    void updateAll(const std::vector<RemoteInstalledApp> &apps);
    // The follow-ups (started by the senders; public for the sections that send their own commands).
    QCoro::Task<> refreshAfterCommand();
    QCoro::Task<> finishAppCommand(QString bundleId, quint64 command);
    QCoro::Task<> clearAppFeedbackLater(QString bundleId, quint64 command);
    // Writes an app's feedback as a new command's and returns the command's number (for the sections'
    // own commands, such as pinning a version).
    quint64 beginAppFeedback(const QString &bundleId, const QString &text, std::optional<bool> isUpdate);
    // Replaces the text of that command's entry (nothing when a newer command wrote the entry since).
    void setAppFeedback(const QString &bundleId, quint64 command, const QString &text);

    // --- scheduling ---
    const QDateTime &scheduledDate() const { return m_scheduledDate; }
    void setScheduledDate(const QDateTime &date);
    // Whether "Schedule" of the update sheet may be pressed: no scheduling request runs and the date lies
    // after now.
    bool canScheduleUpdate() const;
    bool isSchedulingUpdate() const { return m_isSchedulingUpdate; }
    // Queues "schedule_update" at scheduledDate (an internet date-time in UTC with "Z"). Checks again at the
    // press: refused (false, nothing sent) while a request runs or when the date is not after now.
    QCoro::Task<bool> scheduleUpdate(QString bundleId);

    const std::optional<RestartScheduleTarget> &restartScheduleTarget() const { return m_restartTarget; }
    const QDateTime &restartScheduleDate() const { return m_restartDate; }
    // Opens the restart-schedule sheet for a target, its date set to now plus an hour.
    void beginRestartSchedule(RestartScheduleTarget target);
    void endRestartSchedule();
    void setRestartScheduleDate(const QDateTime &date);
    // Whether the restart sheet's "Schedule" may be pressed: no page command runs, the date is after now.
    bool canScheduleRestart() const;
    // Queues "restart" (machine) or "restart_app" (app) at restartScheduleDate; the same checks as above.
    QCoro::Task<bool> scheduleRestart();

    // --- the sections' commands: payloads, pinning ---
    // Whether the console is locked: every command below, the restarts and the app commands are refused
    // (nothing sent) while it is. Unset: never locked.
    void setLockCheck(std::function<bool()> isLocked) { m_isLocked = std::move(isLocked); }
    bool isLocked() const { return m_isLocked && m_isLocked(); }
    // The console locked or unlocked (the page forwards the lock's signal).
    void noteLockChanged() { notify(Parts(LockPart) | SchedulePart); }
    // Queues a page-level command (refused while locked or while another runs); a queued reply shows
    // `queuedPrefix`, the command's id and ")".
    QCoro::Task<> queuePageCommand(QString command, QMap<QString, QString> params, QString queuedPrefix);
    // Queues "pin_version" for one app at its installed version.
    QCoro::Task<> pinCurrentVersion(QString bundleId, QString version);

Q_SIGNALS:
    void changed(MachineDetailModel::Parts parts);

protected:
    QCoro::Task<NextPass> pass(CancelToken token) override;
    void started() override;
    void stopped() override;

private:
    struct AppEntry
    {
        QString text;
        bool isUpdate = false;
        quint64 command = 0;
    };

    QCoro::Task<NextPass> firstPass(CancelToken token);
    void invalidateLoads();
    QCoro::Task<> sendAppCommandAs(QString bundleId, QString command, bool isUpdate);
    QCoro::Task<> updateAllTask(std::vector<QString> bundleIds);
    void startDetached(QCoro::Task<> task);
    void notify(Parts parts) { Q_EMIT changed(parts); }
    // Starts a page-level command: sending, no feedback.
    void beginPageCommand();
    // Ends it with its outcome.
    void endPageCommand(const QString &text, bool failed);
    void removeAppEntry(const QString &bundleId, quint64 command);
    template<typename T> bool setField(T &field, T value, Parts part);

    RosterMachine m_machine;
    FleetAPIClient &m_fleet;
    std::function<QString()> m_thisComputerSerial;
    LocalAppScan m_localAppScan;
    // Cancelled when the model goes away: every sleep of the follow-ups takes it.
    CancelToken m_lifetime;
    bool m_firstPassDone = false;
    int m_passes = 0;

    std::optional<FleetDeviceStatus> m_fleetStatus;
    std::optional<DeviceTelemetrySnapshot> m_telemetry;
    bool m_telemetryLoading = false;
    std::vector<DeviceTelemetrySnapshot> m_history;
    std::vector<NetworkEvent> m_events;
    trends::TrendSeries m_trends;
    quint64 m_historyVersion = 0;
    bool m_historyLoaded = false;
    int m_chartHours = 24;
    std::vector<RemoteInstalledApp> m_remoteApps;
    std::vector<AvailableUpdate> m_updates;
    QHash<QString, std::vector<size_t>> m_updatesByBundleId;
    std::vector<InstalledApp> m_localApps;
    bool m_isScanningApps = false;
    bool m_hasScannedApps = false;
    AppFilter m_appFilter = AppFilter::all;
    DetailTab m_detailTab = DetailTab::overview;

    bool m_isSendingCommand = false;
    // A command's outcome, standing until the next command; and the notices that clear themselves.
    std::optional<QString> m_commandOutcome;
    bool m_commandOutcomeFailed = false;
    view::TransientText *m_notice;
    MachineNotesModel *m_notesModel;
    MachineLogsModel *m_logsModel;
    MachinePayloadsModel *m_payloadsModel;
    std::function<bool()> m_isLocked;
    QHash<QString, AppEntry> m_appEntries;
    quint64 m_appCommands = 0;

    QDateTime m_scheduledDate;
    bool m_isSchedulingUpdate = false;
    std::optional<RestartScheduleTarget> m_restartTarget;
    QDateTime m_restartDate;

    view::RequestGeneration m_statusRequests;
    view::RequestGeneration m_telemetryRequests;
    view::RequestGeneration m_historyRequests;
    view::RequestGeneration m_remoteAppsRequests;
    view::RequestGeneration m_updatesRequests;
    view::RequestGeneration m_scanRequests;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MachineDetailModel::Parts)

} // namespace vigilex
