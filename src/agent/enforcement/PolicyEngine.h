#pragma once

#include "agent/AgentContext.h"
#include "agent/ServiceTask.h"
#include "agent/apps/AppSnapshot.h"
#include "agent/enforcement/LogEntry.h"
#include "core/RecordFile.h"
#include "platform/Clock.h"
#include "records/DevicePolicy.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vigilex {

class AppSnapshotSource;
class FolderRetentionService;
class NetworkShareMonitor;
class UpdatePolicyApplier;

// Puts this machine's device policy into force.
//
// The policy in force comes from the local policy library ("policies.json", the first policy naming this
// serial), else from the cache of the last policy in force ("policy_cache.json"), and is replaced by the
// fleet server's answer at every sync. One loop task: an enforcement pass (keep-alive windows, the
// scheduled restart of the machine, the update hook, app restart rules), then a sync, then a sleep of 10
// seconds (120 in low-data mode). A local edit of the library holds the syncs off for 600 seconds.
// Enforcement can be paused for some minutes or without end.
//
// Both files live in Application Support and are written whole and atomically with property names as
// keys; the library pretty-printed, the cache compact. They are read leniently (a file that does not
// decode as a whole is an empty library or no cache), but a file that exists and cannot be read or
// decoded is moved aside as "<name>.corrupt-<time>", and logged, before anything is written over it.
//
// App restart rules never act on a measurement older than the engine's last restart of that app, count an
// app as hung only when two measurements in a row, both taken once the app was past its launch grace, say
// it does not respond, and never count an app still launching as hung.
//
// Main thread only. Every observable value notifies only on a real change; the log notifies at every line.
class PolicyEngine : public QObject
{
    Q_OBJECT
public:
    static constexpr Seconds passInterval{10};
    static constexpr Seconds lowDataPassInterval{120};
    // How long a local edit holds the server syncs off.
    static constexpr Seconds localEditHold{600};
    // The time of the last sync reaches the settings file at most this often (and when the program ends):
    // it changes at every pass, and losing up to a minute of it harms nothing.
    static constexpr Seconds syncTimeWriteInterval{60};
    // The warning before a scheduled restart of the machine.
    static constexpr int defaultRestartWarningSeconds = 120;
    // A due minute starts a warning only when the last one began more than this long ago.
    static constexpr Seconds scheduledRestartSpacing{120};
    // The pause between quitting an app and opening it again.
    static constexpr Seconds appRestartPause{2};
    // An interval restart waits this long after the engine's last restart of the app.
    static constexpr Seconds intervalRestartCooldown{120};
    // An app counts as still launching (never hung) for this long after its process started.
    static constexpr Seconds appLaunchGrace{60};
    // The longest pause: 100 years of minutes. Longer ones are refused (a pause without end exists).
    static constexpr qint64 maxPauseMinutes = qint64(100) * 366 * 24 * 60;

    static inline const QString policiesFileName = QStringLiteral("policies.json");
    static inline const QString cacheFileName = QStringLiteral("policy_cache.json");
    // What a failed open of an app says (the platform's launch tells only whether the app started).
    static inline const QString launchFailureDescription = QStringLiteral("The application could not be started");

    explicit PolicyEngine(const AgentContext &context, QObject *parent = nullptr);
    ~PolicyEngine() override;

    const QString &serial() const { return m_context.serial; }

    // --- wiring (the service host, before start) ---
    // The update hook of the pass; none: skipped silently. Must outlive the engine or be cleared.
    UpdatePolicyApplier *updateService() const { return m_updateService; }
    void setUpdateService(UpdatePolicyApplier *service);
    // The app snapshots of the app restart rules; none: no rule is evaluated. Must outlive the engine or be
    // cleared.
    AppSnapshotSource *systemMonitor() const { return m_systemMonitor; }
    void setSystemMonitor(AppSnapshotSource *monitor);
    FolderRetentionService *folderRetention() const;
    void setFolderRetention(FolderRetentionService *service);
    NetworkShareMonitor *shareMonitor() const;
    void setShareMonitor(NetworkShareMonitor *monitor);

    // --- observable state ---
    const std::optional<DevicePolicy> &activePolicy() const { return m_activePolicy; }
    // Start of the latest enforcement pass that ran with a policy.
    const std::optional<QDateTime> &lastCheck() const { return m_lastCheck; }
    // Time of the latest successful policy fetch (with or without a policy for this machine).
    const std::optional<QDateTime> &lastSync() const { return m_lastSync; }
    // The enforcement log, oldest first, at most 101 lines; in memory only.
    const QList<LogEntry> &log() const { return m_log; }
    bool isPaused() const { return m_isPaused; }
    // End of a timed pause.
    const std::optional<QDateTime> &pauseResumeAt() const { return m_pauseResumeAt; }
    // When a pending scheduled restart of the machine will be carried out; none when none is pending.
    const std::optional<QDateTime> &pendingRestartAt() const { return m_pendingRestartAt; }
    int restartWarningSeconds() const { return m_restartWarningSeconds; }
    // When the engine last finished restarting each app (by bundle identifier).
    const QMap<QString, QDateTime> &lastAppRestarts() const { return m_lastAppRestarts; }
    // End of the local-edit hold; none until the first local edit.
    const std::optional<QDateTime> &localEditAuthorityUntil() const { return m_localEditAuthorityUntil; }
    // The observed loop task.
    ServiceTask *task() const { return m_task; }
    bool hasRestartWarningTask() const { return m_restartWarningToken.has_value(); }
    bool hasResumeTask() const { return m_resumeToken.has_value(); }

    // --- life cycle ---
    // Nothing while the task exists; otherwise loads the policy files and starts the loop (first pass at
    // once, on the next turn of the event loop).
    void start();
    // Cancels and clears the loop task.
    void stop();

    // --- the policy files ---
    // The support folder (Application Support), created when missing (a failure shows in the file work).
    QString supportDirectory() const;
    QString policiesFilePath() const;
    QString cacheFilePath() const;
    // The library file and the cache file (RecordFile: a damaged file is kept aside before it is replaced).
    RecordFile<std::vector<DevicePolicy>> libraryFile() const;
    RecordFile<DevicePolicy> cacheFile() const;
    // The library as the files hold it: empty when the file is missing or does not decode as a whole.
    std::vector<DevicePolicy> loadPolicies() const;
    // The library read for editing in the console.
    struct LibraryRead
    {
        std::vector<DevicePolicy> policies;
        // Set when the file exists but could not be read or decoded: what became of it, in a sentence for
        // the user. The file was then moved aside (logged), so that the empty list an editor starts from
        // never replaces it unseen.
        std::optional<QString> problem;
    };
    LibraryRead loadPoliciesForEditing();
    // The cached policy; none when the file is missing or does not decode as one policy.
    std::optional<DevicePolicy> loadCache() const;
    // Writes the library (pretty-printed), first moving an unreadable old file aside. Changes no engine
    // state. Returns whether the file was written; a failure is logged ("policy").
    bool savePolicies(const std::vector<DevicePolicy> &policies);
    // Writes the cache (compact) the same way.
    bool saveCache(const DevicePolicy &policy);
    // After a console edit of the library: reloads the files and holds the syncs off for 600 seconds.
    void noteLocalEdit();
    // Chooses and applies the policy in force: the first library policy naming this serial (then cached),
    // else the cached policy, else none. The library was read again: libraryChanged() follows.
    void loadFromDisk();
    // Hands the policy's clean-up rules and shares (empty lists without a policy) to their services.
    void applySideEffects();
    // Appends a line to the enforcement log.
    void log(const QString &message);

    // --- the loop's work ---
    // One exchange with the fleet server (skipped during the local-edit hold).
    QCoro::Task<> syncPolicy();
    // One enforcement pass.
    QCoro::Task<> enforce();
    // Opens one keep-alive app and logs the outcome.
    QCoro::Task<> launchApp(QString bundleId, QString ruleName);
    // Starts the restart warning when the schedule is due at this hour, minute and calendar weekday
    // (1 = Sunday).
    void checkScheduledRestart(const RestartSchedule &schedule, int hour, int minute, int weekday);
    // "Postpone": cancels the pending restart (logged also when none is pending).
    void cancelPendingRestart();
    // Evaluates the rules and restarts, one after the other, the running apps whose rule fires.
    QCoro::Task<> applyAppRestartRules(std::vector<AppRestartRule> rules);
    // Quits every instance of the app, waits 2 seconds and opens it again, logging each step.
    QCoro::Task<> restartApp(QString bundleId, QString reason);

    // --- the library on the fleet server ---
    // Uploads and deletes of library policies run through one queue, one request at a time, in the order
    // they were asked for, so a delete never races a deploy.
    struct DeployOutcome
    {
        int deployed = 0;
        int failed = 0;
        // Policies left out because a delete asked for after the deploy began withdrew them.
        int skipped = 0;
    };
    // Uploads each policy in order (POST "policy"), skipping those withdrawn by a delete meanwhile. `done`
    // runs on the main thread at the end (never when the engine is gone); errors are counted, not logged.
    void deployPolicies(std::vector<DevicePolicy> policies, std::function<void(DeployOutcome)> done);
    // Deletes each policy on the server in order (DELETE "policy"). Their ids are withdrawn at once: a deploy
    // that is queued or running skips them. Each failure is logged; `done` gets the ids whose delete failed.
    void deletePolicies(std::vector<DevicePolicy> batch, std::function<void(QList<QUuid> failed)> done);
    // Whether an upload or delete is queued or running.
    bool hasFleetWork() const { return m_fleetJobRunning || !m_fleetJobs.empty(); }

    // --- pause ---
    enum class PauseUnit { minutes, hours, days };
    // Whole minutes (rounded down) of a pause of `amount` units; none when the amount is not finite,
    // negative, or longer than maxPauseMinutes.
    static std::optional<qint64> pauseMinutes(double amount, PauseUnit unit = PauseUnit::minutes);
    // Pauses for `minutes` (none: without end), replacing any earlier pause. Negative minutes, or more
    // than maxPauseMinutes, are refused (false, logged, nothing changes).
    bool pause(std::optional<qint64> minutes);
    void resume();
    // Time left in a timed pause: "<m>m" below an hour, else "<h>h <m>m"; none when not paused or
    // paused without end.
    std::optional<QString> pauseRemainingText() const;

    // The reason texts of app restarts.
    static QString memoryReason(double memoryMB, qint64 limitMB);
    static QString scheduledReason(const QDateTime &moment, const QTimeZone &zone);
    static QString intervalReason(qint64 runningHours, qint64 limitHours);

Q_SIGNALS:
    void activePolicyChanged();
    void lastCheckChanged();
    void lastSyncChanged();
    void logChanged();
    void pausedChanged(bool paused);
    void pauseResumeAtChanged();
    void pendingRestartAtChanged();
    void lastAppRestartsChanged();
    void localEditAuthorityUntilChanged();
    void restartWarningTaskChanged();
    void resumeTaskChanged();
    // The library file was read again (at start, after a console edit, after an import that replaced it):
    // whoever shows or edits the library reads it again, so that a list held in memory never writes an
    // older library over the new one.
    void libraryChanged();

private:
    // A run of measurements in which an app did not respond.
    struct HungWatch
    {
        qint32 pid = 0;
        QDateTime firstTakenAt;
    };

    QCoro::Task<NextPass> runPass(CancelToken token);
    static QCoro::Task<> restartWarning(QPointer<PolicyEngine> self, Clock *clock, Millis warning, CancelToken token);
    static QCoro::Task<> restartMachine(QPointer<PolicyEngine> self, MachineRestarter *restarter);
    static QCoro::Task<> resumeLater(QPointer<PolicyEngine> self, Clock *clock, Millis delay, CancelToken token);
    // The bundle of the app with this identifier (looked up under the app roots on a worker thread;
    // identifiers that are not well formed are never looked up).
    QCoro::Task<std::optional<QString>> locateBundle(QString bundleId) const;
    // The app's snapshot in the reading, unless the reading is older than the engine's last restart of it.
    std::optional<AppSnapshot> usableSnapshot(const QString &bundleId, const std::vector<AppSnapshot> &snapshots,
                                              const std::optional<QDateTime> &takenAt) const;
    // Whether the snapshot confirms a hung app (see the class comment); keeps the hung watch up to date.
    bool confirmsHung(const QString &bundleId, const std::optional<AppSnapshot> &snapshot,
                      const std::optional<QDateTime> &takenAt);
    using FleetJob = std::function<QCoro::Task<>()>;
    void enqueueFleetJob(FleetJob job);
    static QCoro::Task<> runFleetJobs(QPointer<PolicyEngine> self);
    QCoro::Task<> runDeploy(std::vector<DevicePolicy> policies, std::function<void(DeployOutcome)> done);
    QCoro::Task<> runDelete(std::vector<DevicePolicy> batch, std::function<void(QList<QUuid>)> done);
    // Writes a policy file, moving an unreadable or undecodable old one aside first.
    QTimeZone zone() const { return QTimeZone::systemTimeZone(); }

    void setActivePolicy(std::optional<DevicePolicy> policy);
    void setLastCheck(std::optional<QDateTime> date);
    void setLastSync(std::optional<QDateTime> date);
    void setPaused(bool paused);
    void setPauseResumeAt(std::optional<QDateTime> date);
    void setPendingRestartAt(std::optional<QDateTime> date);
    void setLocalEditAuthorityUntil(std::optional<QDateTime> date);
    void setRestartWarningToken(std::optional<CancelToken> token);
    void setResumeToken(std::optional<CancelToken> token);

    const AgentContext &m_context;
    Clock &m_clock;
    UpdatePolicyApplier *m_updateService = nullptr;
    AppSnapshotSource *m_systemMonitor = nullptr;
    QPointer<FolderRetentionService> m_folderRetention;
    QPointer<NetworkShareMonitor> m_shareMonitor;

    std::optional<DevicePolicy> m_activePolicy;
    std::optional<QDateTime> m_lastCheck;
    std::optional<QDateTime> m_lastSync;
    // When the sync time was last written to the file, and the policy the cache file was last written with
    // (a sync that fetches the same policy again writes neither).
    std::optional<QDateTime> m_syncTimeWrittenAt;
    std::optional<DevicePolicy> m_cacheWritten;
    QList<LogEntry> m_log;
    bool m_isPaused = false;
    std::optional<QDateTime> m_pauseResumeAt;
    std::optional<QDateTime> m_pendingRestartAt;
    int m_restartWarningSeconds = defaultRestartWarningSeconds;
    QMap<QString, QDateTime> m_lastAppRestarts;
    std::optional<QDateTime> m_localEditAuthorityUntil;
    std::optional<CancelToken> m_restartWarningToken;
    std::optional<CancelToken> m_resumeToken;
    QHash<QString, HungWatch> m_hungWatch;

    // Policies removed from the library while fetches are in flight (numbered, so that each fetch sees
    // only the removals made after it began); cleared when no fetch is in flight.
    int m_fetchesInFlight = 0;
    quint64 m_removalCount = 0;
    QList<std::pair<quint64, QUuid>> m_removedDuringFetch;

    // The fleet queue, and the ids that deletes asked for and not yet finished have withdrawn (counted, as
    // two deletes may name one id).
    std::deque<FleetJob> m_fleetJobs;
    bool m_fleetJobRunning = false;
    QHash<QUuid, int> m_withdrawnIds;

    ServiceTask *m_task;
};

} // namespace vigilex
