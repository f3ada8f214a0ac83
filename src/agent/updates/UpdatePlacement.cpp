/*
 * Carries out the file steps of installing a downloaded update. A zip is extracted into a fresh
 * private folder, and the single top-level bundle is found and checked against the expected
 * identifier. That bundle is then either copied into a free destination, or swapped with the
 * installed copy after a backup is made. Each placement writes first under a hidden temporary name
 * in the target's own folder and only then renames or exchanges it, so the real name never shows a
 * partial copy. Copies and renames work relative to folder descriptors opened on the parent
 * folders.
 */
#include "agent/updates/UpdatePlacement.h"

#include "agent/LogCategories.h"
#include "agent/updates/BundleFiles.h"
#include "agent/updates/UpdateError.h"
#include "agent/updates/UpdateRules.h"
#include "core/AppLog.h"
#include "core/SafeFiles.h"
#include "core/SecureZip.h"
#include "platform/AppBundle.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace vigilex::UpdatePlacement {

// Splits at the last slash: "a/b" gives "a", "/x" gives "/", and a bare name with no slash gives
// ".".
QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QStringLiteral(".");
    }
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// With no slash, lastIndexOf returns -1, so mid(0) yields the whole path; "/a/b.app" gives
// "b.app".
QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Removes a private work folder of the staging area (blocking).
void removeWorkFolder(const QString &folder)
{
    // An empty path names no folder, so there is nothing to remove.
    if (folder.isEmpty()) {
        return;
    }
    // Errors are logged, not thrown: removal is cleanup that runs after the operation's result is
    // already decided.
    try {
        const UniqueFd parent = SafeFiles::openFolder(UpdatePlacement::parentOf(folder), false);
        SafeFiles::removeTree(parent.get(), UpdatePlacement::fileNameOf(folder));
    } catch (const FileSystemError &error) {
        logError(QStringLiteral("Could not remove the update folder ") + folder + QStringLiteral(": ") +
                     error.description(),
                 logcat::update);
    }
}

void extractZip(const QString &archive, const QString &extractionFolder)
{
    // mkdir fails when the folder already exists, which enforces the must-not-exist rule. errno is
    // saved at once, before anything else can change it.
    if (::mkdir(QFile::encodeName(extractionFolder).constData(), 0700) != 0) {
        const int code = errno;
        throw FileSystemError(QStringLiteral("Could not create the extraction folder: ") + qt_error_string(code), code);
    }
    // Archive refusals and file errors are both folded into extractionFailed, so callers see one
    // package failure while the log keeps the specific reason.
    try {
        const UniqueFd destination = SafeFiles::openFolder(extractionFolder, false);
        SecureZip::extractInto(archive, destination.get());
    } catch (const ArchiveError &error) {
        logError(QStringLiteral("Update archive refused: ") + error.description(), logcat::update);
        throw UpdateError(UpdateError::Kind::extractionFailed);
    } catch (const FileSystemError &error) {
        logError(QStringLiteral("Update archive not extracted: ") + error.description(), logcat::update);
        throw UpdateError(UpdateError::Kind::extractionFailed);
    }
}

QString findTopLevelBundle(const QString &folder)
{
    const UniqueFd fd = SafeFiles::openFolder(folder, false);
    QStringList bundles;
    for (const QString &name : SafeFiles::listFolder(fd.get())) {
        // Both tests must pass: a plain file named "X.app", or a folder without
        // Contents/Info.plist, is skipped.
        if (AppBundle::isBundleName(name) && BundleFiles::isBundleFolder(fd.get(), name)) {
            bundles.push_back(name);
        }
    }
    if (bundles.isEmpty()) {
        throw UpdateError(UpdateError::Kind::noAppInArchive);
    }
    if (bundles.size() > 1) {
        throw UpdateError(UpdateError::Kind::severalAppsInArchive);
    }
    return folder + QLatin1Char('/') + bundles.front();
}

BundleInfo inspectBundle(const QString &bundle, const QString &bundleId)
{
    if (!BundleFiles::isBundleFolder(bundle)) {
        throw UpdateError(UpdateError::Kind::noAppInArchive);
    }
    const auto info = AppBundle::readBundleInfo(bundle);
    if (!info) {
        throw UpdateError::refusedBecause(QStringLiteral("the Info.plist of the update package cannot be read"));
    }
    // A missing identifier compares as empty, so it cannot match a non-empty bundleId, and the
    // message then names "an app without identifier".
    if (info->bundleIdentifier.value_or(QString()) != bundleId) {
        throw UpdateError::refusedBecause(QStringLiteral("the update package holds ") +
                                          info->bundleIdentifier.value_or(QStringLiteral("an app without identifier")) +
                                          QStringLiteral(", not ") + bundleId);
    }
    return *info;
}

QString defaultDestination(const QString &bundle, const QString &applicationsFolder, const QString &bundleId)
{
    const QString destination = applicationsFolder + QLatin1Char('/') + fileNameOf(bundle);
    struct stat info
    {
    };
    // lstat does not follow links, so a symbolic link at the destination counts as present; since
    // it is not a bundle folder, it is refused rather than written through. When nothing is there,
    // the path is free.
    if (::lstat(QFile::encodeName(destination).constData(), &info) != 0) {
        return destination;
    }
    // Only a bundle with the same identifier may already stand at the destination; its path is
    // returned as the place to put the new copy.
    const auto present =
        BundleFiles::isBundleFolder(destination) ? AppBundle::readBundleInfo(destination) : std::optional<BundleInfo>();
    if (!present || present->bundleIdentifier.value_or(QString()) != bundleId) {
        throw UpdateError::refusedBecause(destination + QStringLiteral(" belongs to another app and is left as it is"));
    }
    return destination;
}

void copyIntoPlace(const QString &bundle, const QString &destination)
{
    const UniqueFd source = SafeFiles::openFolder(parentOf(bundle), false);
    const UniqueFd target = SafeFiles::openFolder(parentOf(destination), false);
    const QString hidden = BundleFiles::temporaryName(QStringLiteral("new"));
    // The copy goes into the destination's own parent under a hidden name, so the following rename
    // stays within one folder.
    BundleFiles::copyTree(source.get(), fileNameOf(bundle), target.get(), hidden);
    try {
        SafeFiles::moveEntry(target.get(), hidden, target.get(), fileNameOf(destination));
    } catch (const FileSystemError &) {
        // A failed rename removes the hidden copy before the error is passed on, so no stray copy
        // is left behind.
        BundleFiles::removeQuietly(target.get(), hidden);
        throw;
    }
}

AppBackup backupAndReplace(const QString &newBundle, const QString &installed, const AppBackupStore &backups,
                           const QDateTime &now)
{
    const QString unknown = QStringLiteral("Unknown");
    const auto info = AppBundle::readBundleInfo(installed);
    AppBackup backup;
    // These are fallbacks for an unreadable Info.plist or a missing field: the identifier and name
    // come from the folder name without its extension, and the version and build become "Unknown".
    backup.bundleId =
        info && info->bundleIdentifier ? *info->bundleIdentifier : AppBundle::folderNameWithoutExtension(installed);
    backup.name = info && info->name ? *info->name : AppBundle::folderNameWithoutExtension(installed);
    backup.previousVersion = info && info->version ? *info->version : unknown;
    backup.previousBuild = info && info->build ? *info->build : unknown;
    backup.backupFileName = UpdateRules::backupFileName(installed, backup.previousVersion, backup.previousBuild);
    backup.originalPath = installed;
    backup.backedUpAt = now;

    const QString installedName = fileNameOf(installed);
    const UniqueFd parent = SafeFiles::openFolder(parentOf(installed), false);

    // 1. The backup copy.
    const UniqueFd backupFolder = SafeFiles::openFolder(backups.folder(), true);
    // An earlier backup with the same name (same bundle, version and build) is replaced, so
    // repeating an install keeps one copy instead of failing on an existing entry.
    BundleFiles::removeQuietly(backupFolder.get(), backup.backupFileName);
    BundleFiles::copyTree(parent.get(), installedName, backupFolder.get(), backup.backupFileName);

    // 2. The new copy beside the installed one, then the swap.
    const UniqueFd source = SafeFiles::openFolder(parentOf(newBundle), false);
    const QString hidden = BundleFiles::temporaryName(QStringLiteral("new"));
    BundleFiles::copyTree(source.get(), fileNameOf(newBundle), parent.get(), hidden);
    try {
        // After the exchange, the new bundle holds the installed name and the old one sits under
        // the hidden name.
        BundleFiles::exchange(parent.get(), hidden, installedName);
    } catch (const FileSystemError &) {
        // A failed exchange leaves the installed bundle untouched, so only the hidden new copy
        // needs removing.
        BundleFiles::removeQuietly(parent.get(), hidden);
        throw;
    }

    // 3. The old copy goes only now that the new one is in place.
    if (!BundleFiles::removeQuietly(parent.get(), hidden)) {
        logError(QStringLiteral("Could not remove the replaced copy of ") + installedName + QStringLiteral(" (") +
                     hidden + QStringLiteral(")"),
                 logcat::update);
    }
    // The backup is recorded only once the swap has happened, so the record never describes a
    // replacement that did not take place.
    backups.record(backup);
    return backup;
}

} // namespace vigilex::UpdatePlacement
