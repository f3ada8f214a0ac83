#include "agent/updates/UpdateService.h"

#include "agent/BlockingWork.h"
#include "agent/apps/AppWorkspace.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/updates/BundleFiles.h"
#include "agent/updates/UpdateError.h"
#include "agent/updates/UpdatePlacement.h"
#include "agent/updates/UpdateRules.h"
#include "core/AppLog.h"
#include "core/SafeFiles.h"
#include "fleet/FleetAPIClient.h"
#include "records/VersionRules.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <sys/stat.h>

namespace vigilex {

namespace {

const QString kCategory = QStringLiteral("update");
constexpr std::chrono::milliseconds kQuitWait{2000};
constexpr std::chrono::milliseconds kForceQuitWait{1000};

bool exists(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The error's text as the install and revert messages show it.
QString describe(const std::exception &error)
{
    if (const auto *update = dynamic_cast<const UpdateError *>(&error)) {
        return update->description();
    }
    if (const auto *files = dynamic_cast<const FileSystemError *>(&error)) {
        return files->description();
    }
    return QString::fromUtf8(error.what());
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
    if (!exists(backupPath)) {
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
    if (exists(target)) {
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
        logError(QStringLiteral("Could not remove the replaced copy of ") + targetName, kCategory);
    }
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
        }
    }
    OperationGuard(const OperationGuard &) = delete;
    OperationGuard &operator=(const OperationGuard &) = delete;

private:
    QPointer<UpdateService> m_service;
    QString m_bundleId;
};

UpdateService::UpdateService(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock), m_task(new ServiceTask(this))
{
}

UpdateService::~UpdateService() = default;

void UpdateService::start()
{
    if (m_task->exists()) {
        return;
    }
    m_task->startPeriodic(m_clock, this, &UpdateService::pass);
}

QCoro::Task<Millis> UpdateService::pass(CancelToken)
{
    auto checking = checkForUpdates();
    co_await std::move(checking);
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

void UpdateService::setCriticalUpdateHeldByPin(const std::optional<AvailableUpdate> &update)
{
    if (update == m_criticalUpdateHeldByPin) {
        return;
    }
    m_criticalUpdateHeldByPin = update;
    Q_EMIT criticalUpdateHeldByPinChanged();
}

void UpdateService::setIsSelfUpdating(bool updating)
{
    if (updating == m_isSelfUpdating) {
        return;
    }
    m_isSelfUpdating = updating;
    Q_EMIT isSelfUpdatingChanged();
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
        failure = QStringLiteral("Revert failed: ") + describe(error);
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
                         kCategory);
            }
        });
        co_await std::move(consuming);
        if (!self) {
            co_return interrupted();
        }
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

} // namespace vigilex
