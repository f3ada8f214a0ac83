/*
 * Drives app updates for the agent. A periodic pass fetches the fleet's release list, scans
 * installed apps off the main thread, publishes the releases that apply, and then lets the
 * self-updater judge the agent's own build. A download runs once per bundle identifier under an
 * operation guard: it stages into a private per-operation folder, checks the HTTP answer and the
 * file size, installs, and removes the folder. The automatic policy walks the available updates
 * inside the update window, rechecking disk and busy state before each download. It remembers each
 * failure by release and window, so a failure is retried only in a later window or for another
 * release. Every coroutine rechecks a guarded pointer after each suspension before touching
 * members.
 */
#include "agent/updates/UpdateService.h"

#include "agent/BlockingWork.h"
#include "agent/LogCategories.h"
#include "agent/apps/AppWorkspace.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/permissions/SystemPermissions.h"
#include "agent/updates/BundleFiles.h"
#include "agent/updates/SelfUpdater.h"
#include "agent/updates/UpdateDownloader.h"
#include "agent/updates/UpdateError.h"
#include "agent/updates/UpdatePlacement.h"
#include "agent/updates/UpdateRules.h"
#include "agent/updates/UpdateServiceOperation.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "core/SafeFiles.h"
#include "fleet/FleetAPIClient.h"
#include "platform/AtomicFile.h"
#include "records/JsonValues.h"
#include "records/VersionRules.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <sys/stat.h>

namespace vigilex {

namespace {

// The time each app gets to exit after a normal terminate request, and then after a forced one.
constexpr std::chrono::milliseconds kQuitWait{2000};
constexpr std::chrono::milliseconds kForceQuitWait{1000};

// The copy of `bundleId` the update service works on (see UpdateService::installedAppURL). Any thread.
std::optional<QString> locateIn(const QStringList &roots, const QString &bundleId, UpdateSearchScope scope)
{
    // An invalid identifier or an empty root list means there is nothing to search.
    if (!InstalledAppsDiscovery::isValidBundleId(bundleId) || roots.isEmpty()) {
        return std::nullopt;
    }
    const InstalledAppsDiscovery discovery(roots, AppWorkspace(nullptr, nullptr));
    std::optional<QString> path;
    // The application folders are searched first; only a miss there, with the machine-wide scope,
    // falls back to locating the app elsewhere.
    if (const auto found = discovery.scanApplicationsFolder(bundleId)) {
        path = found->path;
    } else if (scope == UpdateSearchScope::entireMachine) {
        const auto located = discovery.locateApp(bundleId);
        // A copy found outside the roots must not lie in a trash or developer folder, and its
        // Info.plist must name the same identifier before it is accepted.
        if (!located || UpdateRules::isExcludedAppPath(located->path)) {
            return std::nullopt;
        }
        const auto info = AppBundle::readBundleInfo(located->path);
        if (!info || info->bundleIdentifier != bundleId) {
            return std::nullopt;
        }
        path = located->path;
    }
    // Only a real bundle folder is an installed copy (a link named "*.app" is not replaced through).
    if (!path || !BundleFiles::isBundleFolder(*path)) {
        return std::nullopt;
    }
    return path;
}

std::vector<InstalledApp> installedAppsIn(const QStringList &roots, UpdateSearchScope scope)
{
    if (roots.isEmpty()) {
        return {};
    }
    const InstalledAppsDiscovery discovery(roots, AppWorkspace(nullptr, nullptr));
    std::vector<InstalledApp> apps = discovery.discoverInstalledAppsAsync();
    if (scope != UpdateSearchScope::entireMachine) {
        return apps;
    }
    // With the machine-wide scope, the second discovery adds only identifiers not already found in
    // the application folders, so those folders take precedence; excluded paths are dropped.
    QSet<QString> found;
    for (const InstalledApp &app : apps) {
        found.insert(app.bundleId);
    }
    for (InstalledApp &app : discovery.discoverInstalledApps()) {
        if (!found.contains(app.bundleId) && !UpdateRules::isExcludedAppPath(app.path)) {
            apps.push_back(std::move(app));
        }
    }
    return apps;
}

} // namespace

UpdateService::UpdateService(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock), m_task(new ServiceTask(this)),
      m_downloader(new UpdateDownloader(*context.clock, this)), m_selfUpdater(new SelfUpdater(context, *this, this))
{
    // The self-updater's signals are forwarded as the service's own, so observers need only this
    // object.
    connect(m_selfUpdater, &SelfUpdater::isSelfUpdatingChanged, this, &UpdateService::isSelfUpdatingChanged);
    connect(m_selfUpdater, &SelfUpdater::criticalUpdateHeldByPinChanged, this,
            &UpdateService::criticalUpdateHeldByPinChanged);
    connect(m_selfUpdater, &SelfUpdater::quitRequested, this, &UpdateService::quitRequested);
}

UpdateService::~UpdateService() = default;

void UpdateService::refreshBackupCount()
{
    QPointer<UpdateService> self(this);
    // Each refresh takes a new generation, and a load that finishes after a newer refresh has
    // started is dropped, so counts cannot arrive out of order.
    const quint64 generation = ++m_backupCountGeneration;
    const AppBackupStore store = backupStore();
    // The coroutine takes the guarded pointer and a copy of the store by value, because it may
    // outlive both this call and the service.
    [](QPointer<UpdateService> self, AppBackupStore store, quint64 generation) -> QCoro::Task<> {
        auto loading = runBlocking([store] { return static_cast<int>(store.load().size()); });
        const int count = co_await std::move(loading);
        // Nothing is emitted when the count is unchanged.
        if (!self || generation != self->m_backupCountGeneration || count == self->m_backupCount) {
            co_return;
        }
        self->m_backupCount = count;
        Q_EMIT self->backupsChanged();
    }(self, store, generation);
}

void UpdateService::start()
{
    refreshBackupCount();
    // The backup count is refreshed on every call, but the periodic task is started only once.
    if (m_task->exists()) {
        return;
    }
    m_task->start(m_clock, this, &UpdateService::pass);
}

void UpdateService::stop()
{
    m_task->cancel();
}

QCoro::Task<NextPass> UpdateService::pass(CancelToken token)
{
    QPointer<UpdateService> self(this);
    auto checking = checkForUpdates();
    co_await std::move(checking);
    // After cancellation or destruction, the self-update evaluation is skipped, though the regular
    // period is still returned.
    if (!self || token.isCancelled()) {
        co_return kCheckPeriod;
    }
    auto evaluating = m_selfUpdater->evaluateSelfUpdate(token);
    co_await std::move(evaluating);
    co_return kCheckPeriod;
}

// ---------------------------------------------------------------------------------------------------
// State

void UpdateService::setAvailableUpdates(const std::vector<AvailableUpdate> &updates)
{
    // Equal lists emit nothing, so repeated checks that change nothing do not notify observers.
    if (updates == m_availableUpdates) {
        return;
    }
    m_availableUpdates = updates;
    Q_EMIT availableUpdatesChanged();
}

const std::optional<AvailableUpdate> &UpdateService::criticalUpdateHeldByPin() const
{
    return m_selfUpdater->criticalUpdateHeldByPin();
}

bool UpdateService::isSelfUpdating() const
{
    return m_selfUpdater->isSelfUpdating();
}

void UpdateService::setPending(const QString &bundleId, const DownloadState &state)
{
    // insert replaces any earlier state for the bundle and always notifies.
    m_pendingInstalls.insert(bundleId, state);
    Q_EMIT pendingInstallsChanged();
}

void UpdateService::removePending(const QString &bundleId)
{
    if (m_pendingInstalls.remove(bundleId) > 0) {
        Q_EMIT pendingInstallsChanged();
    }
}

UpdateResult UpdateService::failPending(const QString &bundleId, const QString &message)
{
    // The failure is kept as the bundle's pending state, so observers see the message, and it is
    // also returned to the caller.
    setPending(bundleId, DownloadState::failed(message));
    return {false, message};
}

std::optional<QString> UpdateService::ownBundleId() const
{
    // An empty context identifier gives nothing, and nothing never equals a bundle identifier in
    // the comparisons with it.
    return m_context.bundleId.isEmpty() ? std::nullopt : std::optional(m_context.bundleId);
}

QStringList UpdateService::appRoots() const
{
    QStringList roots;
    // Empty roots are left out, so the list may have zero, one or two entries.
    for (const QString &root : {m_context.paths.applications, m_context.paths.userApplications}) {
        if (!root.isEmpty()) {
            roots.push_back(root);
        }
    }
    return roots;
}

QString UpdateService::makeOperationFolder() const
{
    const QString root = m_context.paths.updateStaging;
    // The staging root must exist as a private folder; a failure yields an empty path, which
    // callers treat as an error.
    if (root.isEmpty() || !ensurePrivateFolder(root)) {
        return QString();
    }
    const QString folder = root + QLatin1Char('/') + uuidText(QUuid::createUuid());
    // Each operation's folder gets a fresh UUID name and mode 0700; a failed mkdir also yields an
    // empty path.
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 ? folder : QString();
}

// The policy for admin-requested updates: admin-approved mode, a window from 1 to 5 on every day,
// and the given pins.
UpdatePolicy UpdateService::updateRequestPolicy(const QMap<QString, QString> &pins)
{
    UpdatePolicy policy;
    policy.mode = UpdatePolicy::UpdateMode::adminApproved;
    policy.windowStart = 1;
    policy.windowEnd = 5;
    policy.days = Weekdays::allDays();
    policy.pinnedVersions = pins;
    return policy;
}

// ---------------------------------------------------------------------------------------------------
// The check

QCoro::Task<> UpdateService::checkForUpdates()
{
    QPointer<UpdateService> self(this);
    AppUpdatesResponse response;
    try {
        auto fetching = m_context.fleet->fetchAppUpdates();
        response = co_await std::move(fetching);
    } catch (const std::exception &) {
        co_return; // the next pass asks again; the last good answer stays
    }
    if (!self) {
        co_return;
    }
    // The server list is published even if the scan below is then interrupted, and its signal
    // fires only when the list changed.
    if (m_latestServerUpdates != response.updates) {
        m_latestServerUpdates = response.updates;
        Q_EMIT latestServerUpdatesChanged();
    }
    // The roots and scope are captured by value on this thread, so the blocking scan touches no
    // members.
    auto scanning = runBlocking([roots = appRoots(), scope = m_context.settings->updateSearchScope()] {
        return installedAppsIn(roots, scope);
    });
    const std::vector<InstalledApp> installed = co_await std::move(scanning);
    if (!self) {
        co_return;
    }
    setAvailableUpdates(UpdateRules::computeAvailableUpdates(response.updates, installed, ownBundleId()));
    // The check time is recorded only when both the fetch and the scan completed with the service
    // alive.
    m_lastCheck = m_clock.now();
    Q_EMIT lastCheckChanged();
}

std::vector<InstalledApp> UpdateService::installedAppsForUpdateCheck() const
{
    // Runs the scan on the calling thread, unlike checkForUpdates, which moves it off the main
    // thread.
    return installedAppsIn(appRoots(), m_context.settings->updateSearchScope());
}

std::optional<QString> UpdateService::installedAppURL(const QString &bundleId, UpdateSearchScope scope) const
{
    return locateIn(appRoots(), bundleId, scope);
}

// ---------------------------------------------------------------------------------------------------
// App control

QCoro::Task<std::optional<QString>> UpdateService::locateInstalled(QString bundleId, UpdateSearchScope scope)
{
    // The search reads the disk, so it runs off the main thread with the roots and scope copied
    // in.
    auto locating = runBlocking([roots = appRoots(), bundleId, scope] { return locateIn(roots, bundleId, scope); });
    co_return co_await std::move(locating);
}

QCoro::Task<bool> UpdateService::quitApp(QString bundleId)
{
    QPointer<UpdateService> self(this);
    ProcessTable *processes = m_context.platform.processes;
    // Without a process table there is nothing to quit, which counts as success.
    if (!processes) {
        co_return true;
    }
    const std::vector<RunningApp> running = AppWorkspace(m_context.platform).runningApplications(bundleId);
    for (const RunningApp &app : running) {
        // All copies are asked to terminate before any wait, so they can exit in parallel; each
        // wait then lasts at most two seconds.
        processes->terminate(app.process);
    }
    for (const RunningApp &app : running) {
        auto waiting = processes->waitForExit(app.process, kQuitWait);
        co_await std::move(waiting);
        if (!self) {
            co_return false;
        }
    }
    std::vector<ProcessRef> stubborn;
    // Copies still alive get a forced terminate and a shorter wait. The result is true only when
    // none of those remain alive.
    for (const RunningApp &app : running) {
        if (processes->isAlive(app.process)) {
            processes->forceTerminate(app.process);
            stubborn.push_back(app.process);
        }
    }
    for (const ProcessRef &process : stubborn) {
        auto waiting = processes->waitForExit(process, kForceQuitWait);
        co_await std::move(waiting);
        if (!self) {
            co_return false;
        }
    }
    co_return std::none_of(stubborn.begin(), stubborn.end(),
                           [processes](const ProcessRef &process) { return processes->isAlive(process); });
}

QCoro::Task<> UpdateService::relaunch(QString bundleId)
{
    QPointer<UpdateService> self(this);
    // The path is looked up fresh with the current search scope, so the copy opened is whatever is
    // installed now.
    auto locating = locateInstalled(bundleId, m_context.settings->updateSearchScope());
    const std::optional<QString> path = co_await std::move(locating);
    if (!self || !path) {
        co_return;
    }
    AppWorkspace(m_context.platform).openApplication(*path); // a failed open is not the operation's failure
}

// ---------------------------------------------------------------------------------------------------
// Download

QCoro::Task<UpdateResult> UpdateService::download(AvailableUpdate update, UpdatePolicy policy)
{
    QPointer<UpdateService> self(this);
    const QString name = update.displayName();
    const QString bundleId = update.bundleId;
    // These refusals return before any pending state is set, so they leave pending installs
    // untouched.
    if (ownBundleId() == bundleId) {
        co_return UpdateResult{false, QStringLiteral("Vigilex can't replace itself while running — pin the version in "
                                                     "the admin portal to trigger a self-update")};
    }
    const QString urlText = update.downloadUrl.trimmed();
    if (urlText.isEmpty()) {
        co_return UpdateResult{false, QStringLiteral("No download URL configured for ") + name};
    }
    const std::optional<QUrl> url = UpdateRules::downloadURL(urlText);
    if (!url) {
        co_return UpdateResult{false, QStringLiteral("Invalid download URL for ") + name};
    }
    if (!UpdateRules::pinAllows(policy.pinnedVersions, update)) {
        co_return UpdateResult{false, QStringLiteral("Version ") + update.version +
                                          QStringLiteral(" not allowed — pinned to ") +
                                          numericVersion(policy.pinnedVersions.value(bundleId))};
    }
    // The guard below is a local that lives until the coroutine ends, on every return path that
    // follows.
    if (isOperationInProgress(bundleId)) {
        co_return UpdateResult{false, QStringLiteral("Update of ") + name + QStringLiteral(" already in progress")};
    }
    const OperationGuard guard(this, bundleId);
    // From here on, the pending state shows the download; every later failure replaces it through
    // failPending.
    setPending(bundleId, DownloadState::downloading(0));

    const QString folder = makeOperationFolder();
    if (folder.isEmpty()) {
        co_return failPending(bundleId,
                              QStringLiteral("Download failed: the private download folder could not be made"));
    }
    UpdateResult result;
    bool interrupted = false;
    {
        // A URL ending in "/pkg.zip" stages as "<uuid>.zip"; one without a usable extension stages
        // without one.
        const QString extension = UpdateRules::stagedFileExtension(*url);
        const QString staged = folder + QLatin1Char('/') + uuidText(QUuid::createUuid()) +
                               (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
        auto fetching = m_downloader->fetch(*url, staged);
        const UpdateDownloader::Outcome outcome = co_await std::move(fetching);
        // Destruction during the fetch is noted rather than returned at once, so the work folder
        // is still removed below.
        if (!self) {
            interrupted = true;
        } else if (outcome.transportFailed) {
            result = failPending(bundleId, QStringLiteral("Download failed: ") + outcome.errorText);
        } else if (outcome.status != 200) {
            // Only status 200 counts, so a 204 or 206 fails with its status in the message.
            result = failPending(bundleId, QStringLiteral("Download returned HTTP ") + QString::number(outcome.status));
        } else if (QString::fromLatin1(outcome.contentType).contains(QLatin1String("text/html"), Qt::CaseInsensitive)) {
            result = failPending(bundleId, QStringLiteral("Download URL returned a web page, not an app archive"));
        } else if (const qint64 size = QFileInfo(staged).size(); size < 1000) {
            result = failPending(bundleId, QStringLiteral("Downloaded file too small (") + QString::number(size) +
                                               QStringLiteral(" bytes) — likely not a valid archive"));
        } else {
            // The state turns to ready before the install, so observers see the staged file while
            // runInstall works on it.
            setPending(bundleId, DownloadState::readyToInstall(staged));
            auto installing = runInstall(bundleId, update.version, staged);
            result = co_await std::move(installing);
            interrupted = !self;
        }
    }
    // The folder is removed on every outcome that reaches this point, including failure and
    // interruption, and the removal runs off the main thread.
    auto removing = runBlocking([folder] { UpdatePlacement::removeWorkFolder(folder); });
    co_await std::move(removing);
    if (interrupted || !self) {
        co_return UpdateResult{false, QStringLiteral("Update of ") + name + QStringLiteral(" interrupted")};
    }
    // On success, every release of the bundle leaves the available list and the release id is
    // remembered, so the automatic policy skips it afterwards.
    if (result.success) {
        removePending(bundleId);
        std::vector<AvailableUpdate> remaining = m_availableUpdates;
        std::erase_if(remaining, [&](const AvailableUpdate &u) { return u.bundleId == bundleId; });
        setAvailableUpdates(remaining);
        m_verifiedReleases.insert(bundleId, update.id());
    }
    co_return result;
}

// ---------------------------------------------------------------------------------------------------
// The agent's own build

QCoro::Task<> UpdateService::evaluateSelfUpdate(CancelToken token)
{
    // Runs the same evaluation as the periodic pass, on demand.
    auto evaluating = m_selfUpdater->evaluateSelfUpdate(token);
    co_await std::move(evaluating);
}

QCoro::Task<ReleaseDownload> UpdateService::downloadRelease(QUrl url)
{
    QPointer<UpdateService> self(this);
    const QString root = m_context.paths.updateStaging;
    // Self-update downloads go straight into the staging root rather than a per-operation folder,
    // with a unique name per download.
    if (root.isEmpty() || !ensurePrivateFolder(root)) {
        co_return ReleaseDownload{ReleaseDownload::Outcome::TransferFailed,
                                  {},
                                  QStringLiteral("the private download folder could not be made"),
                                  0};
    }
    const QString file =
        root + QStringLiteral("/self-update-") + uuidText(QUuid::createUuid()) + QStringLiteral(".download");
    auto fetching = m_downloader->fetch(url, file);
    const UpdateDownloader::Outcome outcome = co_await std::move(fetching);
    ReleaseDownload result;
    // Without the service, only the error text is set and the outcome keeps its default.
    if (!self) {
        result.error = QStringLiteral("interrupted");
    } else if (outcome.transportFailed) {
        result.error = outcome.errorText;
    } else if (outcome.status != 200) {
        result.outcome = ReleaseDownload::Outcome::HttpStatus;
        result.status = outcome.status;
    } else if (QString::fromLatin1(outcome.contentType).contains(QLatin1String("text/html"), Qt::CaseInsensitive)) {
        result.outcome = ReleaseDownload::Outcome::WebPage;
        result.status = outcome.status;
    } else {
        result.outcome = ReleaseDownload::Outcome::Saved;
        result.status = outcome.status;
        result.filePath = file;
        co_return result;
    }
    // Every outcome except Saved removes whatever was written, since the downloader leaves files
    // to the caller.
    QFile::remove(file);
    co_return result;
}

std::optional<QString> UpdateService::verifyInstalledVersion(const std::optional<QString> &found,
                                                             const QString &expected) const
{
    return UpdateRules::verifyInstalledVersion(found, expected);
}

// ---------------------------------------------------------------------------------------------------
// Update policy

QCoro::Task<> UpdateService::applyUpdatePolicy(UpdatePolicy policy)
{
    QPointer<UpdateService> self(this);
    // Only the automatic mode installs by itself; other modes leave updates to commands.
    if (policy.mode != UpdatePolicy::UpdateMode::automatic) {
        co_return;
    }
    // The window's opening identifies this window, so failures recorded below are tied to it.
    const std::optional<QDateTime> opening = UpdateRules::currentWindowOpening(policy, m_clock.now().toLocalTime());
    if (!opening) {
        co_return;
    }
    // A bundle is busy when an operation runs for it, or when it has a pending state other than
    // failed, such as a download ready to install.
    const auto busy = [this](const QString &bundleId) {
        if (isOperationInProgress(bundleId)) {
            return true;
        }
        const auto state = m_pendingInstalls.constFind(bundleId);
        return state != m_pendingInstalls.constEnd() && state->kind != DownloadState::Kind::failed;
    };
    std::vector<AvailableUpdate> due;
    for (const AvailableUpdate &update : m_availableUpdates) {
        // Skipped here are the agent's own bundle, releases a pin forbids, busy bundles, and the
        // release last installed successfully for the bundle.
        if (ownBundleId() == update.bundleId || !UpdateRules::pinAllows(policy.pinnedVersions, update) ||
            busy(update.bundleId) || m_verifiedReleases.value(update.bundleId) == update.id()) {
            continue;
        }
        const auto failed = m_policyFailures.constFind(update.bundleId);
        // Suppose a release failed in the window that opened at 1:00. Later that night it is
        // skipped; the next night's opening differs, so it is tried again.
        if (failed != m_policyFailures.constEnd() && failed->releaseId == update.id() &&
            failed->windowOpening == *opening) {
            continue; // failed in this window: tried again in the next one, or for another release
        }
        due.push_back(update);
    }
    for (const AvailableUpdate &update : due) {
        // busy is checked again because earlier downloads in this loop suspended, and commands may
        // have started work in the meantime.
        if (busy(update.bundleId)) {
            continue;
        }
        // The copy on disk is read again just before: a command may have installed this release (or a
        // later one) since the list was made.
        auto locating = locateInstalled(update.bundleId, m_context.settings->updateSearchScope());
        const std::optional<QString> installedAt = co_await std::move(locating);
        if (!self) {
            co_return;
        }
        if (installedAt) {
            auto reading = runBlocking([path = *installedAt] { return AppBundle::readBundleInfo(path); });
            const std::optional<BundleInfo> installed = co_await std::move(reading);
            if (!self) {
                co_return;
            }
            // A copy on disk that is not older than the release is skipped; an unreadable or
            // versionless copy is still updated.
            if (installed && installed->version &&
                !isNewerRelease(update.version, update.build, *installed->version, installed->build)) {
                continue;
            }
        }
        // A third check, because the disk reads above also suspended.
        if (busy(update.bundleId)) {
            continue;
        }
        auto downloading = download(update, policy);
        const UpdateResult result = co_await std::move(downloading);
        if (!self) {
            co_return;
        }
        // A success clears the bundle's record; a failure is stored with the release id and this
        // window's opening.
        if (result.success) {
            m_policyFailures.remove(update.bundleId);
        } else {
            m_policyFailures.insert(update.bundleId, PolicyFailure{update.id(), *opening});
        }
    }
}

} // namespace vigilex
