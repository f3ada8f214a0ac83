#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace vigilex {

// Names of payload backups in the backups folder.
//
// A backup is named by the whole standardized target path it was taken from, followed by "-" and the time
// in the pattern "yyyyMMdd-HHmmss" (local time): the path without its leading "/", with "%" written as
// "%25" and "/" as "%2F". "/Users/Shared/Kiosk/Config" backed up at 09:30:05 on 2 March 2026 becomes
// "Users%2FShared%2FKiosk%2FConfig-20260302-093005", so two folders with the same name in different places
// never share backups, and the names of one folder sort by time. A key that would make the name longer than a
// file name may be (255 bytes) is instead the shared folder's prefix, "#", the first 16 hexadecimal digits of
// the SHA-256 of the whole target path, "%2F" and as much of the path's end, encoded, as fits.
//
// Backups written by earlier versions were named by the folder's last component alone
// ("Config-20260302-093005"). Such a backup is still read (restored, and counted as the newest when it is)
// for a target with that last component, as long as no backup in the current form shows another target with
// the same last component; it is never pruned, because it cannot be told for certain whose it is.
namespace PayloadBackups {

// The date in the pattern "yyyyMMdd-HHmmss", in the local time zone, with plain digits.
QString timestampText(const QDateTime &date);

// The name that keys a target's backups (see above).
QString backupKey(const QString &targetPath);

// The backup name for `targetPath` taken at `date`.
QString backupFolderName(const QString &targetPath, const QDateTime &date);

// The target's backups among `names` (current form and readable earlier form), oldest first: by time, and
// at one time earlier-form names before current ones.
QStringList backupsOf(const QString &targetPath, const QStringList &names);

// The current-form backups of the target to remove so that `keep` of them remain: the oldest ones.
QStringList backupsToPrune(const QString &targetPath, const QStringList &names, int keep);

// The newest of the target's backups, or none.
std::optional<QString> newestBackup(const QString &targetPath, const QStringList &names);

} // namespace PayloadBackups
} // namespace vigilex
