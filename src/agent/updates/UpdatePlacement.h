#pragma once

#include "agent/updates/AppBackups.h"
#include "platform/AppBundle.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vigilex {

// Unpacking an update package and putting its application bundle in place. Every function blocks (file
// copies, archives): call them off the main thread. Failures throw UpdateError (the package) or
// FileSystemError (the file system, with its error number, so permission denials can be told apart).
//
// This system has no disk images, no quarantine attributes and no code signatures: a disk image fails as
// "Failed to mount DMG", nothing is stripped, and a bundle's integrity rests on the download's transport
// and the identity and version checks made before anything is replaced.
namespace UpdatePlacement {

// Extracts a zip archive into `extractionFolder`, which is created private (0700) and must not exist.
// Escaping, linked, device, pipe and set-id entries are refused by the secure extraction; any refusal or
// damage throws extractionFailed (the archive library's reason is logged).
void extractZip(const QString &archive, const QString &extractionFolder);

// The one application bundle at the top level of `folder`: an entry named "*.app" (case-sensitive) that
// is a folder holding "Contents/Info.plist". Throws noAppInArchive when there is none (bundles in
// subfolders and files named "*.app" do not count) and severalAppsInArchive when there are several.
QString findTopLevelBundle(const QString &folder);

// The bundle's Info.plist digest; throws noAppInArchive when `bundle` is not a bundle folder, and refuses
// (UpdateError::refused) a bundle whose identifier is not `bundleId`.
BundleInfo inspectBundle(const QString &bundle, const QString &bundleId);

// Where a new copy goes when no installed copy was found: "<applicationsFolder>/<bundle file name>".
// Refuses when something already lies there that is not a bundle of `bundleId` (another app's bundle, a
// plain file): such an entry is never replaced.
QString defaultDestination(const QString &bundle, const QString &applicationsFolder, const QString &bundleId);

// Copies the bundle to `destination`, where nothing may be: beside it under a hidden name first, then
// renamed into place (a half-copied bundle never appears under the real name).
void copyIntoPlace(const QString &bundle, const QString &destination);

// Replaces the installed bundle by a copy of `newBundle`, keeping a backup:
//  1. the installed bundle is copied into the backups folder under backupFileName() of its Info.plist
//     texts (an earlier copy of that name is removed first); a failure here leaves everything as it was;
//  2. the new bundle is copied beside the installed one under a hidden name and the two are swapped, so
//     the app is never missing; a failure leaves the installed bundle as it was;
//  3. the old bundle, now under the hidden name, is removed; the backup is recorded in the manifest
//     (a manifest failure is logged, the replacement stands).
// Returns the recorded backup.
AppBackup backupAndReplace(const QString &newBundle, const QString &installed, const AppBackupStore &backups,
                           const QDateTime &now);

// The last path component, the path before it (for "/x" the parent is "/").
QString parentOf(const QString &path);
QString fileNameOf(const QString &path);
// Removes a private work folder of the staging area; a failure is logged (blocking).
void removeWorkFolder(const QString &folder);

} // namespace UpdatePlacement
} // namespace vigilex
