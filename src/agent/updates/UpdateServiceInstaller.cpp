// The update service's installer: installing a downloaded package (with a backup of the copy it replaces),
// the backups and their manifest, and the revert to a backup. The check, download, self-update and policy
// are in UpdateService.cpp.

#include "agent/updates/UpdateService.h"

#include "agent/BlockingWork.h"
#include "agent/LogCategories.h"
#include "agent/apps/AppWorkspace.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/permissions/SystemPermissions.h"
#include "agent/updates/BundleFiles.h"
#include "agent/updates/UpdateError.h"
#include "agent/updates/UpdatePlacement.h"
#include "agent/updates/UpdateRules.h"
#include "agent/updates/UpdateServiceOperation.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "core/SafeFiles.h"
#include "records/JsonValues.h"
#include "records/VersionRules.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <sys/stat.h>

namespace vigilex {

namespace {

// Tells whether an install failure came from a permission refusal: either the error is one itself,
// or it is a FileSystemError whose errno is a permission denial; any other exception type gives
// false.
bool isDenial(const std::exception &error)
{
    if (isPermissionDenial(error)) {
        return true;
    }
    const auto *files = dynamic_cast<const FileSystemError *>(&error);
    return files && isPermissionDenialErrno(files->code());
}

// What an install found before it touched anything.
struct PreparedInstall
{
    QString bundle;      // the unpacked bundle
    // Either the path of the copy found installed or, for a new install, the default place derived
    // from the applications folder.
    QString destination; // where it goes
};

// How runInstall treats the package, chosen from its file extension or a trailing slash; diskImage
// and unsupported are both refused, but at different stages.
enum class PackageFormat { zip, bundle, diskImage, unsupported };

// Checks the bundle a revert puts back and the place it goes; a refusal text, or nothing.
std::optional<QString> checkRevert(const AppBackup &backup, const QString &backupsFolder, const QStringList &roots)
{
    const QString &bundleId = backup.bundleId;
    const QString &name = backup.backupFileName;
    // The backup file name must be one plain bundle name inside the backups folder: no slash and
    // no leading dot (which also rules out "." and hidden names), so joining it to the folder
    // cannot reach outside it.
    const bool plainName = !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String("..") &&
                           !name.startsWith(QLatin1Char('.')) && AppBundle::isBundleName(name);
    if (!plainName) {
        return QStringLiteral("Revert refused: the backup record of ") + bundleId + QStringLiteral(" is not valid");
    }
    const QString backupPath = backupsFolder + QLatin1Char('/') + name;
    // A missing file is reported before the identity check, and Info.plist is only read when the
    // backup is a bundle folder; anything else counts as not holding the identifier.
    if (!SafeFiles::pathExists(backupPath)) {
        return QStringLiteral("Backup file missing");
    }
    const auto backupInfo =
        BundleFiles::isBundleFolder(backupPath) ? AppBundle::readBundleInfo(backupPath) : std::optional<BundleInfo>();
    if (!backupInfo || backupInfo->bundleIdentifier != bundleId) {
        return QStringLiteral("Revert refused: the backup ") + name + QStringLiteral(" does not hold ") + bundleId;
    }

    // The target is the path the bundle was backed up from; it must be absolute, end in a visible
    // bundle name and not be on the excluded list.
    const QString &target = backup.originalPath;
    const QString notAppLocation =
        QStringLiteral("Revert refused: ") + target + QStringLiteral(" is not an app location of this machine");
    const QString targetName = UpdatePlacement::fileNameOf(target);
    if (!target.startsWith(QLatin1Char('/')) || !AppBundle::isBundleName(targetName) ||
        targetName.startsWith(QLatin1Char('.')) || UpdateRules::isExcludedAppPath(target)) {
        return notAppLocation;
    }
    // Comparing the parent with its resolved path refuses any parent that is not already
    // canonical; e.g. "/apps/../tmp/X.app" has the parent "/apps/../tmp", which resolves to "/tmp"
    // and so differs from its text.
    const auto parent = SafeFiles::realPath(UpdatePlacement::parentOf(target));
    if (!parent || UpdatePlacement::parentOf(target) != *parent) {
        return notAppLocation; // not canonical: "..", "." or a link on the way
    }
    // Each app root is resolved too, so a root reached through a link still matches; a root that
    // cannot be resolved matches nothing.
    const bool inRoots = std::any_of(roots.begin(), roots.end(), [&](const QString &root) {
        const auto real = SafeFiles::realPath(root);
        return real && SafeFiles::isSameOrInside(*parent, *real);
    });
    if (!inRoots) {
        return notAppLocation;
    }
    // An existing target must be a bundle of the same identifier; a missing target is allowed, and
    // restoreBackup then moves the copy in.
    if (SafeFiles::pathExists(target)) {
        const auto present =
            BundleFiles::isBundleFolder(target) ? AppBundle::readBundleInfo(target) : std::optional<BundleInfo>();
        if (!present || present->bundleIdentifier != bundleId) {
            return QStringLiteral("Revert refused: ") + target + QStringLiteral(" holds another app");
        }
    }
    // No refusal text means the revert may go ahead.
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
    // The copy goes to a hidden temporary name first, so the target name never holds a partial
    // copy; if the copy throws, the exception leaves before the target is touched.
    BundleFiles::copyTree(backups.get(), backupName, parent.get(), hidden);
    try {
        if (SafeFiles::entryExists(parent.get(), targetName)) {
            // After the exchange the hidden name holds the copy that was installed, which is why
            // it is removed at the end.
            BundleFiles::exchange(parent.get(), hidden, targetName);
        } else {
            SafeFiles::moveEntry(parent.get(), hidden, parent.get(), targetName);
            // Nothing was replaced, so there is no old copy to remove.
            return;
        }
    } catch (const FileSystemError &) {
        // On a failed swap or move the hidden copy is dropped and the error rethrown, so the
        // caller turns it into its failure text.
        BundleFiles::removeQuietly(parent.get(), hidden);
        throw;
    }
    // A replaced copy that cannot be removed is only logged: the restored bundle is already in
    // place, so the revert still counts as done.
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
    // A name with a slash, a leading dot or no bundle form is refused at once; the result then
    // carries no path and the reason as its text.
    if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')) || !AppBundle::isBundleName(name)) {
        return {std::nullopt, QStringLiteral("the backup name ") + name + QStringLiteral(" is not one bundle name")};
    }
    try {
        const UniqueFd source = SafeFiles::openFolder(UpdatePlacement::parentOf(bundlePath), false);
        const UniqueFd folder = SafeFiles::openFolder(store.backupsDirectory(), true);
        const QString hidden = BundleFiles::temporaryName(QStringLiteral("backup"));
        BundleFiles::copyTree(source.get(), UpdatePlacement::fileNameOf(bundlePath), folder.get(), hidden);
        try {
            // When an earlier backup holds the name, the exchange puts the new copy under it and
            // the old one under the hidden name, which is removed right away.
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
    // The manifest entry is written only after the copy is in place, from the running-bundle
    // backup's fields and the checked name.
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
    // The path joins the store's folder and the name; the message stays empty on success.
    return {store.folder() + QLatin1Char('/') + name, {}};
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Install

QCoro::Task<UpdateResult> UpdateService::install(QString bundleId, QString version, QString package)
{
    // The busy check comes before the guard, so a second call for the same identifier returns at
    // once and changes neither the pending state nor the running install.
    if (isOperationInProgress(bundleId)) {
        co_return UpdateResult{false, QStringLiteral("Update of ") + bundleId + QStringLiteral(" already in progress")};
    }
    // The guard lives until runInstall's result is returned, so it spans every await of the
    // install, early returns included.
    const OperationGuard guard(this, bundleId);
    auto installing = runInstall(bundleId, version, package);
    co_return co_await std::move(installing);
}

QCoro::Task<UpdateResult> UpdateService::runInstall(QString bundleId, QString version, QString package)
{
    // The service can be destroyed while this coroutine is suspended; self is then null, and after
    // each await the function returns the interrupted result without touching members.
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
    // No copy found means a new install: the destination is then derived, and the success text
    // says Installed rather than Updated.
    const bool newInstall = !installed;
    // Whether the app runs is read before anything changes, so only an app that was running gets
    // quit and relaunched.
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

    // A permission refusal clears the confirmed app-management setting and gets a text telling
    // what access to give; any other error is reported through errorText.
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
        // Runs on the thread pool with copies of everything it needs; any problem is thrown and
        // reaches the catch below through the await.
        auto preparing = runBlocking([format, package, work, bundleId, version, installed,
                                      applications = m_context.paths.applications]() -> PreparedInstall {
            QString bundle;
            switch (format) {
            case PackageFormat::zip: {
                // Each extraction gets a unique subfolder of the work folder; the top-level bundle
                // found there is what gets installed.
                const QString extracted = work + QStringLiteral("/extracted_") + uuidText(QUuid::createUuid());
                UpdatePlacement::extractZip(package, extracted);
                bundle = UpdatePlacement::findTopLevelBundle(extracted);
                break;
            }
            case PackageFormat::bundle:
                bundle = package;
                // Trailing slashes are dropped but a lone "/" is kept, e.g. "/tmp/X.app//" becomes
                // "/tmp/X.app".
                while (bundle.size() > 1 && bundle.endsWith(QLatin1Char('/'))) {
                    bundle.chop(1);
                }
                break;
            case PackageFormat::diskImage:
            case PackageFormat::unsupported:
                // A disk image is refused only here, as a mount failure, so its text passes
                // through failureText like other errors.
                throw UpdateError(UpdateError::Kind::dmgMountFailed);
            }
            const BundleInfo info = UpdatePlacement::inspectBundle(bundle, bundleId);
            // A returned problem text means the versions disagree; the refusal is rebuilt from
            // numeric versions and tells a package showing no version apart from one holding
            // another version.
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
            // An update lands where the app was found; only a new install derives a place from the
            // applications folder.
            const QString destination =
                installed ? *installed : UpdatePlacement::defaultDestination(bundle, applications, bundleId);
            return PreparedInstall{bundle, destination};
        });
        try {
            prepared = co_await std::move(preparing);
        } catch (const std::exception &error) {
            // When the service is gone nothing is recorded; the interrupted result is returned
            // further down.
            if (self) {
                result = failPending(bundleId, failureText(error));
            }
        }

        // 4. Quit, then place.
        if (self && prepared) {
            // The app is quit only after the package was unpacked and checked, so a bad package
            // never stops a running app.
            if (wasRunning) {
                // Set before the attempt, so the app is relaunched below even when only some of
                // its processes quit.
                quit = true;
                auto quitting = quitApp(bundleId);
                const bool allQuit = co_await std::move(quitting);
                if (self && !allQuit) {
                    result = failPending(bundleId, QStringLiteral("Install failed: ") + bundleId +
                                                       QStringLiteral(" did not quit; nothing was replaced"));
                    // Dropping the prepared install skips placement; the work folder is still
                    // removed and the app relaunched.
                    prepared.reset();
                }
            }
        }
        if (self && prepared) {
            // An existing destination is backed up and replaced, stamped with the clock's current
            // time; a missing one is copied into place without a backup.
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
    // The work folder is removed whatever happened above, also when the service is gone.
    auto removing = runBlocking([work] { UpdatePlacement::removeWorkFolder(work); });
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
    // Every earlier failure left placedAt empty, and result already holds its text.
    if (!placedAt) {
        co_return result;
    }

    // 6. The package has served; the placed version is checked.
    if (QFileInfo(package).isFile()) {
        // Only a package file such as a downloaded zip is deleted; a bundle folder given as the
        // package stays.
        QFile::remove(package);
    }
    // The version is read back from the placed bundle, so the result reports what is installed
    // rather than what the package claimed.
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
    // E.g. bundle B and version 2.1: a new install answers "Installed B 2.1", an update "Updated B
    // to 2.1".
    co_return UpdateResult{true, newInstall ? QStringLiteral("Installed ") + bundleId + QLatin1Char(' ') + version
                                            : QStringLiteral("Updated ") + bundleId + QStringLiteral(" to ") + version};
}

// ---------------------------------------------------------------------------------------------------
// Backups and revert

AppBackupStore UpdateService::backupStore() const
{
    // A new store on each call, built only from the context's backups path, so it can be copied
    // into thread-pool work.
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
    // The agent's own bundle is refused before the manifest is read.
    if (ownBundleId() == bundleId) {
        co_return UpdateResult{false, QStringLiteral("Vigilex can't revert itself while running")};
    }
    const AppBackupStore store = backupStore();
    // The manifest is read on the thread pool; the first entry with the identifier is the one
    // restored.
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
    // The busy check follows the lookup, so an app without a backup gets "No backup found" even
    // while busy; the busy text uses the name from the record.
    if (isOperationInProgress(bundleId)) {
        co_return UpdateResult{false,
                               QStringLiteral("Update of ") + backup.name + QStringLiteral(" already in progress")};
    }
    const OperationGuard guard(this, bundleId);

    // The checks touch the file system, so they run off the main thread, with the app roots taken
    // beforehand on the main thread.
    auto checking = runBlocking(
        [backup, folder = store.folder(), roots = appRoots()] { return checkRevert(backup, folder, roots); });
    const std::optional<QString> refusal = co_await std::move(checking);
    if (!self) {
        co_return interrupted();
    }
    if (refusal) {
        co_return UpdateResult{false, *refusal};
    }

    // The app is quit only after every check passed.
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
    // A restore failure is kept rather than returned, so a running app is still relaunched before
    // the result.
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
        // After a successful restore the manifest entry and the used backup copy are removed; a
        // copy that cannot be removed is only logged and the revert still succeeds.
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
        // Forgetting the verified release lets the update policy install that release again on a
        // later pass.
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
    // The success text gives the backup's previous version in numeric form.
    co_return UpdateResult{true, QStringLiteral("Reverted ") + backup.name + QStringLiteral(" to ") +
                                     numericVersion(backup.previousVersion)};
}

// Runs archiveBundle on the thread pool with a fresh store and returns its result unchanged;
// unlike install and revert, no operation guard is taken here.
QCoro::Task<BackupResult> UpdateService::archiveRunningBundle(QString bundlePath, RunningBundleBackup backup)
{
    auto archiving =
        runBlocking([store = backupStore(), bundlePath, backup] { return archiveBundle(store, bundlePath, backup); });
    co_return co_await std::move(archiving);
}

} // namespace vigilex
