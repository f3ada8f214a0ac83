#pragma once

#include "agent/AgentContext.h"
#include "agent/ServiceTask.h"
#include "agent/apps/InstalledApp.h"
#include "agent/enforcement/UpdatePolicyApplier.h"
#include "agent/updates/AppBackups.h"
#include "agent/updates/SelfUpdateSupport.h"
#include "core/FleetSettingsStore.h"
#include "platform/CancelToken.h"
#include "platform/Clock.h"
#include "records/UpdateRecords.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vigilex {

class SelfUpdater;
class UpdateDownloader;
struct RunningApp;

// The answer of an update operation: a success flag and the message shown to the user or reported to the
// fleet server as the command's result.
struct UpdateResult
{
    bool success = false;
    QString message;
    bool operator==(const UpdateResult &) const = default;
};

// Keeps the maker's applications and the agent itself up to date: the update check against the fleet server
// every 300 seconds, each followed by the agent's self-update evaluation (SelfUpdater, which reaches the
// service through SelfUpdateSupport), the download and install of an application update, backups and
// revert, and the application of a device policy's update window. Lives on the main thread; file, archive
// and scan work runs on the thread pool.
//
// One operation per application: while a download, install or revert of a bundle identifier runs, another
// one of the same identifier is refused with "Update of <name> already in progress" and changes nothing.
//
// Where apps live: bundles "<Name>.app/Contents/…" under the app roots of the context's paths (the
// applications folder first, then the user's); a bundle identifier is looked up there, trash folders
// excluded. Backups are kept in the context's appBackups folder; every download and install works in a
// private folder of its own under updateStaging, removed whatever the outcome.
class UpdateService : public QObject, public UpdatePolicyApplier, public SelfUpdateSupport
{
    Q_OBJECT
public:
    // What is under way for one application, or how it last failed.
    struct DownloadState
    {
        enum class Kind { downloading, readyToInstall, failed, installing };
        Kind kind = Kind::downloading;
        double progress = 0; // downloading
        QString file;        // readyToInstall: the staged package
        QString message;     // failed

        static DownloadState downloading(double progress) { return {Kind::downloading, progress, {}, {}}; }
        static DownloadState readyToInstall(const QString &file) { return {Kind::readyToInstall, 0, file, {}}; }
        static DownloadState failed(const QString &message) { return {Kind::failed, 0, {}, message}; }
        static DownloadState installing() { return {Kind::installing, 0, {}, {}}; }
        bool operator==(const DownloadState &) const = default;
    };

    static constexpr Seconds kCheckPeriod{300};

    explicit UpdateService(const AgentContext &context, QObject *parent = nullptr);
    ~UpdateService() override;

    // Nothing while the task exists; otherwise starts the update loop: a pass at once, then one 300 s after
    // each pass ended; a pass is the update check followed by the self-update evaluation.
    void start();
    // Cancels and clears the loop task.
    void stop();
    // The observed loop task.
    ServiceTask *task() const { return m_task; }

    // --- observed state ---

    // Updates from the last check for which an older installed copy was found, in the server's order; the
    // agent's own release is never among them.
    const std::vector<AvailableUpdate> &availableUpdates() const { return m_availableUpdates; }
    void setAvailableUpdates(const std::vector<AvailableUpdate> &updates);
    // Per bundle identifier, the download or install under way, or the last failure.
    const QMap<QString, DownloadState> &pendingInstalls() const { return m_pendingInstalls; }
    // The end of the last check that reached and understood the server.
    std::optional<QDateTime> lastCheck() const { return m_lastCheck; }
    // The server's whole list at the last successful check; none before the first.
    std::optional<std::vector<AvailableUpdate>> latestServerUpdates() const override { return m_latestServerUpdates; }
    // The newest critical release of the agent held back by its pin, and whether a self-update runs (both
    // the self-update's).
    const std::optional<AvailableUpdate> &criticalUpdateHeldByPin() const;
    bool isSelfUpdating() const;

    // Whether a download, install or revert of the bundle identifier is under way.
    bool isOperationInProgress(const QString &bundleId) const { return m_operations.contains(bundleId); }

    // --- the check ---

    // Fetches "app_updates", finds the installed copies and sets latestServerUpdates, availableUpdates and
    // lastCheck. Any failure leaves all three as they were.
    QCoro::Task<> checkForUpdates();
    // The maker's apps found under the applications folder, then (scope entireMachine) those found in the
    // other app roots whose identifier was not found there and whose path is not excluded. Blocking.
    std::vector<InstalledApp> installedAppsForUpdateCheck() const;
    // Where `bundleId` is installed: the newest copy under the applications folder, else (scope
    // entireMachine) the copy in the other app roots, unless its path is excluded or its Info.plist does not
    // name exactly that identifier. Blocking (a walk of the roots).
    std::optional<QString> installedAppURL(const QString &bundleId, UpdateSearchScope scope) const;

    // --- the operations the console, the command poller and the policy engine call ---

    // Downloads the release's package, checks it and installs it (see install()). Only the policy's pins are
    // read. Refused: the agent's own app, an empty or refused URL, a version other than the pinned one, an
    // operation of the same app under way.
    QCoro::Task<UpdateResult> download(AvailableUpdate update, UpdatePolicy policy);
    // Installs a package lying on disk ("zip", a bundle folder; a disk image cannot be mounted here): the
    // format is checked and the package unpacked and its bundle's identity and version inspected before the
    // app is quit; then the app's processes are quit, the bundle placed (with a backup when it replaces the
    // installed copy), the app relaunched when it was running (also after every failure that follows the
    // quit) and the installed version verified.
    QCoro::Task<UpdateResult> install(QString bundleId, QString version, QString package);
    // Puts the app back to its last backup, quitting and relaunching it when it runs.
    QCoro::Task<UpdateResult> revert(QString bundleId);
    // In automatic mode and inside the update window (local time), downloads and installs each available
    // update in turn, except the agent's own, versions a pin forbids, apps with an operation under way and
    // releases that failed in the current window or were verified as installed before. Returns at once
    // when there is nothing to do.
    QCoro::Task<> applyUpdatePolicy(UpdatePolicy policy) override;

    // --- the agent's own build ---

    // The self-update evaluation of one pass of the loop (see SelfUpdater::evaluateSelfUpdate).
    QCoro::Task<> evaluateSelfUpdate(CancelToken token = {});
    SelfUpdater &selfUpdater() const { return *m_selfUpdater; }

    // What the self-update uses of the service: the release download (through the packages' downloader,
    // into a new file of the staging folder), the install's version check, and the backup of the running
    // bundle into the backups folder with its manifest entry.
    QCoro::Task<ReleaseDownload> downloadRelease(QUrl url) override;
    std::optional<QString> verifyInstalledVersion(const std::optional<QString> &found,
                                                  const QString &expected) const override;
    QCoro::Task<BackupResult> archiveRunningBundle(QString bundlePath, RunningBundleBackup backup) override;

    // The policy a remote update request hands to download(): adminApproved, window 1 to 5, every day, the
    // given pins.
    static UpdatePolicy updateRequestPolicy(const QMap<QString, QString> &pins);

    // --- backups ---

    AppBackupStore backupStore() const;
    // The backups folder, created when missing.
    QString backupsDirectory() const;
    std::vector<AppBackup> loadBackupManifest() const;
    // How many apps have a backup, as the manifest said when it was last read: at start and after every
    // install and revert (read off the main thread; backupsChanged when the count changes).
    int backupCount() const { return m_backupCount; }
    void refreshBackupCount();
    bool saveBackupManifest(const std::vector<AppBackup> &backups) const;

Q_SIGNALS:
    void availableUpdatesChanged();
    void pendingInstallsChanged();
    void lastCheckChanged();
    void latestServerUpdatesChanged();
    void criticalUpdateHeldByPinChanged();
    void backupsChanged();
    void isSelfUpdatingChanged();
    // A self-update has handed over to the swap script, which waits for the agent to end: quit now.
    void quitRequested();

private:
    class OperationGuard;
    struct PolicyFailure
    {
        QString releaseId;
        QDateTime windowOpening;
    };

    QCoro::Task<NextPass> pass(CancelToken token);
    QCoro::Task<UpdateResult> runInstall(QString bundleId, QString version, QString package);
    // Quits every process of the app (polite request, then forced for those still alive); false when one
    // survives.
    QCoro::Task<bool> quitApp(QString bundleId);
    // Opens the app where it is installed now (scope from the settings); nothing when it is not found.
    QCoro::Task<> relaunch(QString bundleId);
    QCoro::Task<std::optional<QString>> locateInstalled(QString bundleId, UpdateSearchScope scope);

    void setPending(const QString &bundleId, const DownloadState &state);
    void removePending(const QString &bundleId);
    UpdateResult failPending(const QString &bundleId, const QString &message);
    std::optional<QString> ownBundleId() const;
    QStringList appRoots() const;
    // A new private folder under the staging folder; empty when it cannot be made.
    QString makeOperationFolder() const;

    const AgentContext &m_context;
    Clock &m_clock;
    ServiceTask *m_task;
    UpdateDownloader *m_downloader;
    SelfUpdater *m_selfUpdater;

    std::vector<AvailableUpdate> m_availableUpdates;
    int m_backupCount = 0;
    quint64 m_backupCountGeneration = 0;
    QMap<QString, DownloadState> m_pendingInstalls;
    std::optional<QDateTime> m_lastCheck;
    std::optional<std::vector<AvailableUpdate>> m_latestServerUpdates;

    QSet<QString> m_operations;
    // Policy application memory: a release that failed in a window, and releases verified as installed.
    QHash<QString, PolicyFailure> m_policyFailures;
    QHash<QString, QString> m_verifiedReleases;
};

} // namespace vigilex
