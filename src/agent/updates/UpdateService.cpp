#include "agent/updates/UpdateService.h"

#include "agent/BlockingWork.h"
#include "agent/LogCategories.h"
#include "agent/apps/AppWorkspace.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/telemetry/SystemPermissions.h"
#include "agent/updates/BundleFiles.h"
#include "agent/updates/SelfUpdater.h"
#include "agent/updates/UpdateDownloader.h"
#include "agent/updates/UpdateError.h"
#include "agent/updates/UpdatePlacement.h"
#include "agent/updates/UpdateRules.h"
#include "core/AppLog.h"
#include "core/AtomicFile.h"
#include "core/DescribedError.h"
#include "core/SafeFiles.h"
#include "fleet/FleetAPIClient.h"
#include "records/JsonValues.h"
#include "records/VersionRules.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <sys/stat.h>

namespace vigilex {

namespace {

constexpr std::chrono::milliseconds kQuitWait{2000};
constexpr std::chrono::milliseconds kForceQuitWait{1000};

bool isDenial(const std::exception &error)
{
    if (isPermissionDenial(error)) {
        return true;
    }
    const auto *files = dynamic_cast<const FileSystemError *>(&error);
    return files && isPermissionDenialErrno(files->code());
}

// The copy of `bundleId` the update service works on (see UpdateService::installedAppURL). Any thread.
std::optional<QString> locateIn(const QStringList &roots, const QString &bundleId, UpdateSearchScope scope)
{
    if (!InstalledAppsDiscovery::isValidBundleId(bundleId) || roots.isEmpty()) {
        return std::nullopt;
    }
    const InstalledAppsDiscovery discovery(roots, AppWorkspace(nullptr, nullptr));
    std::optional<QString> path;
    if (const auto found = discovery.scanApplicationsFolder(bundleId)) {
        path = found->path;
    } else if (scope == UpdateSearchScope::entireMachine) {
        const auto located = discovery.locateApp(bundleId);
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

// Removes a private work folder of the staging area (blocking).
void removeWorkFolder(const QString &folder)
{
    if (folder.isEmpty()) {
        return;
    }
    try {
        const UniqueFd parent = SafeFiles::openFolder(UpdatePlacement::parentOf(folder), false);
        SafeFiles::removeTree(parent.get(), UpdatePlacement::fileNameOf(folder));
    } catch (const FileSystemError &error) {
        logError(QStringLiteral("Could not remove the update folder ") + folder + QStringLiteral(": ") +
                     error.description(),
                 logcat::update);
    }
}

// What an install found before it touched anything.
struct PreparedInstall
{
    QString bundle;      // the unpacked bundle
    QString destination; // where it goes
};

enum class PackageFormat { zip, bundle, diskImage, unsupported };

// Checks the bundle a revert puts back and the place it goes; a refusal text, or nothing.
std::optional<QString> checkRevert(const AppBackup &backup, const QString &backupsFolder, const QStringList &roots)
{
    const QString &bundleId = backup.bundleId;
    const QString &name = backup.backupFileName;
    const bool plainName = !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String("..") &&
                           !name.startsWith(QLatin1Char('.')) && AppBundle::isBundleName(name);
    if (!plainName) {
        return QStringLiteral("Revert refused: the backup record of ") + bundleId + QStringLiteral(" is not valid");
    }
    const QString backupPath = backupsFolder + QLatin1Char('/') + name;
    if (!SafeFiles::pathExists(backupPath)) {
        return QStringLiteral("Backup file missing");
    }
    const auto backupInfo =
        BundleFiles::isBundleFolder(backupPath) ? AppBundle::readBundleInfo(backupPath) : std::optional<BundleInfo>();
    if (!backupInfo || backupInfo->bundleIdentifier != bundleId) {
        return QStringLiteral("Revert refused: the backup ") + name + QStringLiteral(" does not hold ") + bundleId;
    }

    const QString &target = backup.originalPath;
    const QString notAppLocation =
        QStringLiteral("Revert refused: ") + target + QStringLiteral(" is not an app location of this machine");
    const QString targetName = UpdatePlacement::fileNameOf(target);
    if (!target.startsWith(QLatin1Char('/')) || !AppBundle::isBundleName(targetName) ||
        targetName.startsWith(QLatin1Char('.')) || UpdateRules::isExcludedAppPath(target)) {
        return notAppLocation;
    }
    const auto parent = SafeFiles::realPath(UpdatePlacement::parentOf(target));
    if (!parent || UpdatePlacement::parentOf(target) != *parent) {
        return notAppLocation; // not canonical: "..", "." or a link on the way
    }
    const bool inRoots = std::any_of(roots.begin(), roots.end(), [&](const QString &root) {
        const auto real = SafeFiles::realPath(root);
        return real && SafeFiles::isSameOrInside(*parent, *real);
    });
    if (!inRoots) {
        return notAppLocation;
    }
    if (SafeFiles::pathExists(target)) {
        const auto present =
            BundleFiles::isBundleFolder(target) ? AppBundle::readBundleInfo(target) : std::optional<BundleInfo>();
        if (!present || present->bundleIdentifier != bundleId) {
            return QStringLiteral("Revert refused: ") + target + QStringLiteral(" holds another app");
        }
    }
    return std::nullopt;
}

// Puts a copy of the backup at its original place: copied beside it under a hidden name, then swapped with
// the installed copy (or moved in when there is none), the replaced copy removed last.
void restoreBackup(const QString &backupsFolder, const QString &backupName, const QString &target)
{
    const UniqueFd backups = SafeFiles::openFolder(backupsFolder, false);
    const UniqueFd parent = SafeFiles::openFolder(UpdatePlacement::parentOf(target), false);
    const QString targetName = UpdatePlacement::fileNameOf(target);
    const QString hidden = BundleFiles::temporaryName(QStringLiteral("revert"));
    BundleFiles::copyTree(backups.get(), backupName, parent.get(), hidden);
    try {
        if (SafeFiles::entryExists(parent.get(), targetName)) {
            BundleFiles::exchange(parent.get(), hidden, targetName);
        } else {
            SafeFiles::moveEntry(parent.get(), hidden, parent.get(), targetName);
            return;
        }
    } catch (const FileSystemError &) {
        BundleFiles::removeQuietly(parent.get(), hidden);
        throw;
    }
    if (!BundleFiles::removeQuietly(parent.get(), hidden)) {
        logError(QStringLiteral("Could not remove the replaced copy of ") + targetName, logcat::update);
    }
}

// Copies the running bundle into the backups folder as `backup.backupFileName` (beside it under a hidden
// name first, then swapped with or moved to that name, so a half copy never carries it) and records it in
// the manifest in place of the bundle identifier's earlier entry (blocking).
BackupResult archiveBundle(const AppBackupStore &store, const QString &bundlePath, const RunningBundleBackup &backup)
{
    const QString &name = backup.backupFileName;
    if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')) || !AppBundle::isBundleName(name)) {
        return {std::nullopt, QStringLiteral("the backup name ") + name + QStringLiteral(" is not one bundle name")};
    }
    try {
        const UniqueFd source = SafeFiles::openFolder(UpdatePlacement::parentOf(bundlePath), false);
        const UniqueFd folder = SafeFiles::openFolder(store.backupsDirectory(), true);
        const QString hidden = BundleFiles::temporaryName(QStringLiteral("backup"));
        BundleFiles::copyTree(source.get(), UpdatePlacement::fileNameOf(bundlePath), folder.get(), hidden);
        try {
            if (SafeFiles::entryExists(folder.get(), name)) {
                BundleFiles::exchange(folder.get(), hidden, name);
                BundleFiles::removeQuietly(folder.get(), hidden);
            } else {
                SafeFiles::moveEntry(folder.get(), hidden, folder.get(), name);
            }
        } catch (const FileSystemError &) {
            BundleFiles::removeQuietly(folder.get(), hidden);
            throw;
        }
    } catch (const FileSystemError &error) {
        return {std::nullopt, error.description()};
    } catch (const std::exception &error) {
        return {std::nullopt, QString::fromUtf8(error.what())};
    }
    AppBackup record;
    record.bundleId = backup.bundleId;
    record.name = backup.name;
    record.previousVersion = backup.previousVersion;
    record.previousBuild = backup.previousBuild;
    record.backupFileName = name;
    record.originalPath = backup.originalPath;
    record.backedUpAt = backup.backedUpAt;
    // The copy is what a rollback needs; a manifest that cannot be written is logged by the store.
    store.record(record);
    return {store.folder() + QLatin1Char('/') + name, {}};
}

} // namespace

// Marks one bundle identifier busy for as long as it lives.
class UpdateService::OperationGuard
{
public:
    OperationGuard(UpdateService *service, QString bundleId) : m_service(service), m_bundleId(std::move(bundleId))
    {
        m_service->m_operations.insert(m_bundleId);
    }
    ~OperationGuard()
    {
        if (m_service) {
            m_service->m_operations.remove(m_bundleId);
            // An install or revert may have added or used a backup.
            m_service->refreshBackupCount();
        }
    }
    OperationGuard(const OperationGuard &) = delete;
    OperationGuard &operator=(const OperationGuard &) = delete;

private:
    QPointer<UpdateService> m_service;
    QString m_bundleId;
};

UpdateService::UpdateService(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock), m_task(new ServiceTask(this)),
      m_downloader(new UpdateDownloader(*context.clock, this)), m_selfUpdater(new SelfUpdater(context, *this, this))
{
    connect(m_selfUpdater, &SelfUpdater::isSelfUpdatingChanged, this, &UpdateService::isSelfUpdatingChanged);
    connect(m_selfUpdater, &SelfUpdater::criticalUpdateHeldByPinChanged, this,
            &UpdateService::criticalUpdateHeldByPinChanged);
    connect(m_selfUpdater, &SelfUpdater::quitRequested, this, &UpdateService::quitRequested);
}

UpdateService::~UpdateService() = default;

void UpdateService::refreshBackupCount()
{
    QPointer<UpdateService> self(this);
    const quint64 generation = ++m_backupCountGeneration;
    const AppBackupStore store = backupStore();
    [](QPointer<UpdateService> self, AppBackupStore store, quint64 generation) -> QCoro::Task<> {
        auto loading = runBlocking([store] { return static_cast<int>(store.load().size()); });
        const int count = co_await std::move(loading);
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
    if (m_task->exists()) {
        return;
    }
    m_task->startPeriodic(m_clock, this, &UpdateService::pass);
}

QCoro::Task<Millis> UpdateService::pass(CancelToken token)
{
    QPointer<UpdateService> self(this);
    auto checking = checkForUpdates();
    co_await std::move(checking);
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
    setPending(bundleId, DownloadState::failed(message));
    return {false, message};
}

std::optional<QString> UpdateService::ownBundleId() const
{
    return m_context.bundleId.isEmpty() ? std::nullopt : std::optional(m_context.bundleId);
}

QStringList UpdateService::appRoots() const
{
    QStringList roots;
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
    if (root.isEmpty() || !ensurePrivateFolder(root)) {
        return QString();
    }
    const QString folder = root + QLatin1Char('/') + uuidText(QUuid::createUuid());
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 ? folder : QString();
}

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
    if (m_latestServerUpdates != response.updates) {
        m_latestServerUpdates = response.updates;
        Q_EMIT latestServerUpdatesChanged();
    }
    auto scanning = runBlocking([roots = appRoots(), scope = m_context.settings->updateSearchScope()] {
        return installedAppsIn(roots, scope);
    });
    const std::vector<InstalledApp> installed = co_await std::move(scanning);
    if (!self) {
        co_return;
    }
    setAvailableUpdates(UpdateRules::computeAvailableUpdates(response.updates, installed, ownBundleId()));
    m_lastCheck = m_clock.now();
    Q_EMIT lastCheckChanged();
}

std::vector<InstalledApp> UpdateService::installedAppsForUpdateCheck() const
{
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
    auto locating = runBlocking([roots = appRoots(), bundleId, scope] { return locateIn(roots, bundleId, scope); });
    co_return co_await std::move(locating);
}

QCoro::Task<bool> UpdateService::quitApp(QString bundleId)
{
    QPointer<UpdateService> self(this);
    ProcessTable *processes = m_context.platform.processes;
    if (!processes) {
        co_return true;
    }
    const std::vector<RunningApp> running = AppWorkspace(m_context.platform).runningApplications(bundleId);
    for (const RunningApp &app : running) {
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
    if (isOperationInProgress(bundleId)) {
        co_return UpdateResult{false, QStringLiteral("Update of ") + name + QStringLiteral(" already in progress")};
    }
    const OperationGuard guard(this, bundleId);
    setPending(bundleId, DownloadState::downloading(0));

    const QString folder = makeOperationFolder();
    if (folder.isEmpty()) {
        co_return failPending(bundleId,
                              QStringLiteral("Download failed: the private download folder could not be made"));
    }
    UpdateResult result;
    bool interrupted = false;
    {
        const QString extension = UpdateRules::stagedFileExtension(*url);
        const QString staged = folder + QLatin1Char('/') + uuidText(QUuid::createUuid()) +
                               (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
        auto fetching = m_downloader->fetch(*url, staged);
        const UpdateDownloader::Outcome outcome = co_await std::move(fetching);
        if (!self) {
            interrupted = true;
        } else if (outcome.transportFailed) {
            result = failPending(bundleId, QStringLiteral("Download failed: ") + outcome.errorText);
        } else if (outcome.status != 200) {
            result = failPending(bundleId, QStringLiteral("Download returned HTTP ") + QString::number(outcome.status));
        } else if (QString::fromLatin1(outcome.contentType).contains(QLatin1String("text/html"), Qt::CaseInsensitive)) {
            result = failPending(bundleId, QStringLiteral("Download URL returned a web page, not an app archive"));
        } else if (const qint64 size = QFileInfo(staged).size(); size < 1000) {
            result = failPending(bundleId, QStringLiteral("Downloaded file too small (") + QString::number(size) +
                                               QStringLiteral(" bytes) — likely not a valid archive"));
        } else {
            setPending(bundleId, DownloadState::readyToInstall(staged));
            auto installing = runInstall(bundleId, update.version, staged);
            result = co_await std::move(installing);
            interrupted = !self;
        }
    }
    auto removing = runBlocking([folder] { removeWorkFolder(folder); });
    co_await std::move(removing);
    if (interrupted || !self) {
        co_return UpdateResult{false, QStringLiteral("Update of ") + name + QStringLiteral(" interrupted")};
    }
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
// Install

QCoro::Task<UpdateResult> UpdateService::install(QString bundleId, QString version, QString package)
{
    if (isOperationInProgress(bundleId)) {
        co_return UpdateResult{false, QStringLiteral("Update of ") + bundleId + QStringLiteral(" already in progress")};
    }
    const OperationGuard guard(this, bundleId);
    auto installing = runInstall(bundleId, version, package);
    co_return co_await std::move(installing);
}

QCoro::Task<UpdateResult> UpdateService::runInstall(QString bundleId, QString version, QString package)
{
    QPointer<UpdateService> self(this);
    const auto interrupted = [&bundleId] {
        return UpdateResult{false, QStringLiteral("Install of ") + bundleId + QStringLiteral(" interrupted")};
    };
    setPending(bundleId, DownloadState::installing());

    // 1. Where the app is, and whether it runs.
    const UpdateSearchScope scope = m_context.settings->updateSearchScope();
    auto locating = locateInstalled(bundleId, scope);
    const std::optional<QString> installed = co_await std::move(locating);
    if (!self) {
        co_return interrupted();
    }
    const bool newInstall = !installed;
    const bool wasRunning = AppWorkspace(m_context.platform).isRunning(bundleId);

    // 2. The format, before anything else happens.
    const QString extension = QFileInfo(package).suffix().toLower();
    PackageFormat format = PackageFormat::unsupported;
    if (extension == QLatin1String("zip")) {
        format = PackageFormat::zip;
    } else if (extension == QLatin1String("app") || package.endsWith(QLatin1Char('/'))) {
        format = PackageFormat::bundle;
    } else if (extension == QLatin1String("dmg")) {
        format = PackageFormat::diskImage;
    }
    if (format == PackageFormat::unsupported) {
        co_return failPending(bundleId, QStringLiteral("Unsupported update format: .") + extension);
    }

    const auto failureText = [this, &bundleId](const std::exception &error) {
        if (isDenial(error)) {
            m_context.settings->set(FleetSettingsStore::appManagementConfirmedKey, false);
            return QStringLiteral("Install failed: Linux blocked Vigilex from replacing ") + bundleId +
                   QStringLiteral(". On that machine, give the account that runs QUAV Vigilex write access to the app "
                                  "and its folder, then retry.");
        }
        return QStringLiteral("Install failed: ") + errorText(error);
    };

    // 3. Unpacked and inspected while the app still runs.
    const QString work = makeOperationFolder();
    if (work.isEmpty()) {
        co_return failPending(bundleId, QStringLiteral("Install failed: the private work folder could not be made"));
    }
    UpdateResult result;
    bool quit = false;
    std::optional<QString> placedAt;
    {
        std::optional<PreparedInstall> prepared;
        auto preparing = runBlocking([format, package, work, bundleId, version, installed,
                                      applications = m_context.paths.applications]() -> PreparedInstall {
            QString bundle;
            switch (format) {
            case PackageFormat::zip: {
                const QString extracted = work + QStringLiteral("/extracted_") + uuidText(QUuid::createUuid());
                UpdatePlacement::extractZip(package, extracted);
                bundle = UpdatePlacement::findTopLevelBundle(extracted);
                break;
            }
            case PackageFormat::bundle:
                bundle = package;
                while (bundle.size() > 1 && bundle.endsWith(QLatin1Char('/'))) {
                    bundle.chop(1);
                }
                break;
            case PackageFormat::diskImage:
            case PackageFormat::unsupported:
                throw UpdateError(UpdateError::Kind::dmgMountFailed);
            }
            const BundleInfo info = UpdatePlacement::inspectBundle(bundle, bundleId);
            if (UpdateRules::verifyInstalledVersion(info.version, version)) {
                const QString expected = numericVersion(version);
                const QString held = info.version ? numericVersion(*info.version) : QString();
                throw UpdateError::refusedBecause(
                    held.trimmed().isEmpty()
                        ? QStringLiteral(
                              "the app in the update package shows no version, so it can't be confirmed as ") +
                              expected
                        : QStringLiteral("the update package holds version ") + held + QStringLiteral(", not ") +
                              expected);
            }
            const QString destination =
                installed ? *installed : UpdatePlacement::defaultDestination(bundle, applications, bundleId);
            return PreparedInstall{bundle, destination};
        });
        try {
            prepared = co_await std::move(preparing);
        } catch (const std::exception &error) {
            if (self) {
                result = failPending(bundleId, failureText(error));
            }
        }

        // 4. Quit, then place.
        if (self && prepared) {
            if (wasRunning) {
                quit = true;
                auto quitting = quitApp(bundleId);
                const bool allQuit = co_await std::move(quitting);
                if (self && !allQuit) {
                    result = failPending(bundleId, QStringLiteral("Install failed: ") + bundleId +
                                                       QStringLiteral(" did not quit; nothing was replaced"));
                    prepared.reset();
                }
            }
        }
        if (self && prepared) {
            auto placing = runBlocking([prepared = *prepared, backups = backupStore(), now = m_clock.now()] {
                if (SafeFiles::pathExists(prepared.destination)) {
                    UpdatePlacement::backupAndReplace(prepared.bundle, prepared.destination, backups, now);
                } else {
                    UpdatePlacement::copyIntoPlace(prepared.bundle, prepared.destination);
                }
                return prepared.destination;
            });
            try {
                placedAt = co_await std::move(placing);
            } catch (const std::exception &error) {
                if (self) {
                    result = failPending(bundleId, failureText(error));
                }
            }
        }
    }
    auto removing = runBlocking([work] { removeWorkFolder(work); });
    co_await std::move(removing);
    if (!self) {
        co_return interrupted();
    }

    // 5. The app runs again, whatever happened after it was quit.
    if (quit) {
        auto reopening = relaunch(bundleId);
        co_await std::move(reopening);
        if (!self) {
            co_return interrupted();
        }
    }
    if (!placedAt) {
        co_return result;
    }

    // 6. The package has served; the placed version is checked.
    if (QFileInfo(package).isFile()) {
        QFile::remove(package);
    }
    auto reading = runBlocking([placed = *placedAt] { return AppBundle::readBundleInfo(placed); });
    const std::optional<BundleInfo> placedInfo = co_await std::move(reading);
    if (!self) {
        co_return interrupted();
    }
    const std::optional<QString> problem =
        UpdateRules::verifyInstalledVersion(placedInfo ? placedInfo->version : std::nullopt, version);
    if (problem) {
        co_return failPending(bundleId, *problem);
    }
    co_return UpdateResult{true, newInstall ? QStringLiteral("Installed ") + bundleId + QLatin1Char(' ') + version
                                            : QStringLiteral("Updated ") + bundleId + QStringLiteral(" to ") + version};
}

// ---------------------------------------------------------------------------------------------------
// Backups and revert

AppBackupStore UpdateService::backupStore() const
{
    return AppBackupStore(m_context.paths.appBackups);
}

QString UpdateService::backupsDirectory() const
{
    return backupStore().backupsDirectory();
}

std::vector<AppBackup> UpdateService::loadBackupManifest() const
{
    return backupStore().load();
}

bool UpdateService::saveBackupManifest(const std::vector<AppBackup> &backups) const
{
    return backupStore().save(backups);
}

QCoro::Task<UpdateResult> UpdateService::revert(QString bundleId)
{
    QPointer<UpdateService> self(this);
    const auto interrupted = [&bundleId] {
        return UpdateResult{false, QStringLiteral("Revert of ") + bundleId + QStringLiteral(" interrupted")};
    };
    if (ownBundleId() == bundleId) {
        co_return UpdateResult{false, QStringLiteral("Vigilex can't revert itself while running")};
    }
    const AppBackupStore store = backupStore();
    auto loading = runBlocking([store] { return store.load(); });
    const std::vector<AppBackup> backups = co_await std::move(loading);
    if (!self) {
        co_return interrupted();
    }
    const auto found =
        std::find_if(backups.begin(), backups.end(), [&](const AppBackup &b) { return b.bundleId == bundleId; });
    if (found == backups.end()) {
        co_return UpdateResult{false, QStringLiteral("No backup found for ") + bundleId};
    }
    const AppBackup backup = *found;
    if (isOperationInProgress(bundleId)) {
        co_return UpdateResult{false,
                               QStringLiteral("Update of ") + backup.name + QStringLiteral(" already in progress")};
    }
    const OperationGuard guard(this, bundleId);

    auto checking = runBlocking(
        [backup, folder = store.folder(), roots = appRoots()] { return checkRevert(backup, folder, roots); });
    const std::optional<QString> refusal = co_await std::move(checking);
    if (!self) {
        co_return interrupted();
    }
    if (refusal) {
        co_return UpdateResult{false, *refusal};
    }

    const bool wasRunning = AppWorkspace(m_context.platform).isRunning(bundleId);
    if (wasRunning) {
        auto quitting = quitApp(bundleId);
        const bool allQuit = co_await std::move(quitting);
        if (!self) {
            co_return interrupted();
        }
        if (!allQuit) {
            auto reopening = relaunch(bundleId);
            co_await std::move(reopening);
            co_return UpdateResult{false, QStringLiteral("Revert failed: ") + backup.name +
                                              QStringLiteral(" did not quit; nothing was replaced")};
        }
    }

    std::optional<QString> failure;
    auto restoring =
        runBlocking([store, backup] { restoreBackup(store.folder(), backup.backupFileName, backup.originalPath); });
    try {
        co_await std::move(restoring);
    } catch (const std::exception &error) {
        failure = QStringLiteral("Revert failed: ") + errorText(error);
    }
    if (!self) {
        co_return interrupted();
    }
    if (!failure) {
        auto consuming = runBlocking([store, backup] {
            store.removeRecords(backup.bundleId);
            try {
                const UniqueFd folder = SafeFiles::openFolder(store.folder(), false);
                SafeFiles::removeTree(folder.get(), backup.backupFileName);
            } catch (const FileSystemError &error) {
                logError(QStringLiteral("Could not remove the used backup ") + backup.backupFileName +
                             QStringLiteral(": ") + error.description(),
                         logcat::update);
            }
        });
        co_await std::move(consuming);
        if (!self) {
            co_return interrupted();
        }
        m_verifiedReleases.remove(bundleId);
    }
    // The app runs again: restored, or as it was when the copy failed.
    if (wasRunning) {
        auto reopening = relaunch(bundleId);
        co_await std::move(reopening);
        if (!self) {
            co_return interrupted();
        }
    }
    if (failure) {
        co_return UpdateResult{false, *failure};
    }
    co_return UpdateResult{true, QStringLiteral("Reverted ") + backup.name + QStringLiteral(" to ") +
                                     numericVersion(backup.previousVersion)};
}

// ---------------------------------------------------------------------------------------------------
// The agent's own build

QCoro::Task<> UpdateService::evaluateSelfUpdate(CancelToken token)
{
    auto evaluating = m_selfUpdater->evaluateSelfUpdate(token);
    co_await std::move(evaluating);
}

QCoro::Task<ReleaseDownload> UpdateService::downloadRelease(QUrl url)
{
    QPointer<UpdateService> self(this);
    const QString root = m_context.paths.updateStaging;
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
    QFile::remove(file);
    co_return result;
}

std::optional<QString> UpdateService::verifyInstalledVersion(const std::optional<QString> &found,
                                                             const QString &expected) const
{
    return UpdateRules::verifyInstalledVersion(found, expected);
}

QCoro::Task<BackupResult> UpdateService::archiveRunningBundle(QString bundlePath, RunningBundleBackup backup)
{
    auto archiving =
        runBlocking([store = backupStore(), bundlePath, backup] { return archiveBundle(store, bundlePath, backup); });
    co_return co_await std::move(archiving);
}

// ---------------------------------------------------------------------------------------------------
// Update policy

QCoro::Task<> UpdateService::applyUpdatePolicy(UpdatePolicy policy)
{
    QPointer<UpdateService> self(this);
    if (policy.mode != UpdatePolicy::UpdateMode::automatic) {
        co_return;
    }
    const std::optional<QDateTime> opening = UpdateRules::currentWindowOpening(policy, m_clock.now().toLocalTime());
    if (!opening) {
        co_return;
    }
    const auto busy = [this](const QString &bundleId) {
        if (isOperationInProgress(bundleId)) {
            return true;
        }
        const auto state = m_pendingInstalls.constFind(bundleId);
        return state != m_pendingInstalls.constEnd() && state->kind != DownloadState::Kind::failed;
    };
    std::vector<AvailableUpdate> due;
    for (const AvailableUpdate &update : m_availableUpdates) {
        if (ownBundleId() == update.bundleId || !UpdateRules::pinAllows(policy.pinnedVersions, update) ||
            busy(update.bundleId) || m_verifiedReleases.value(update.bundleId) == update.id()) {
            continue;
        }
        const auto failed = m_policyFailures.constFind(update.bundleId);
        if (failed != m_policyFailures.constEnd() && failed->releaseId == update.id() &&
            failed->windowOpening == *opening) {
            continue; // failed in this window: tried again in the next one, or for another release
        }
        due.push_back(update);
    }
    for (const AvailableUpdate &update : due) {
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
            if (installed && installed->version &&
                !isNewerRelease(update.version, update.build, *installed->version, installed->build)) {
                continue;
            }
        }
        if (busy(update.bundleId)) {
            continue;
        }
        auto downloading = download(update, policy);
        const UpdateResult result = co_await std::move(downloading);
        if (!self) {
            co_return;
        }
        if (result.success) {
            m_policyFailures.remove(update.bundleId);
        } else {
            m_policyFailures.insert(update.bundleId, PolicyFailure{update.id(), *opening});
        }
    }
}

} // namespace vigilex
