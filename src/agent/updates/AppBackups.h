#pragma once

#include "records/JsonKit.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vigilex {

// One backup of an application bundle, made before an update replaced it. Stored in "manifest.json" of the
// backups folder under its property names; every key is required when read.
struct AppBackup
{
    QString bundleId;
    QString name;
    QString previousVersion; // the copy's "CFBundleShortVersionString", or "Unknown"
    QString previousBuild;   // its "CFBundleVersion", or "Unknown"
    QString backupFileName;  // the copy inside the backups folder
    QString originalPath;    // where the copy was taken from and a revert puts it back
    QDateTime backedUpAt;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("bundleId", self.bundleId);
        io("name", self.name);
        io("previousVersion", self.previousVersion);
        io("previousBuild", self.previousBuild);
        io("backupFileName", self.backupFileName);
        io("originalPath", self.originalPath);
        io("backedUpAt", self.backedUpAt);
    }
    VIGILEX_RECORD_CODING(AppBackup)
};

// The backups folder ($XDG_DATA_HOME/QUAVVigilex/Backups) and its manifest: one JSON array of AppBackup,
// in recording order, at most one element per bundle identifier. Nothing is kept in memory: every read
// reads the file and every change rewrites it whole and atomically. Blocking: call off the main thread.
// Changes (record, removeRecords) are serialised within the program.
class AppBackupStore
{
public:
    explicit AppBackupStore(QString folder);

    const QString &folder() const { return m_folder; }
    // Creates the folder (with its parents) when missing, then returns it, whether or not that worked.
    QString backupsDirectory() const;
    QString manifestPath() const;

    // The manifest's records; a missing, unreadable or undecodable manifest (one bad element included)
    // reads as an empty list.
    std::vector<AppBackup> load() const;
    // Rewrites the manifest. A manifest that exists but cannot be read or decoded is first moved aside
    // ("manifest.json.corrupt-<time>"), and nothing is written when that fails. Failures are logged;
    // returns whether the list was written.
    bool save(const std::vector<AppBackup> &backups) const;
    // Drops the records of the backup's bundle identifier and appends the backup.
    bool record(const AppBackup &backup) const;
    // Drops the records of the bundle identifier (the others keep their order).
    bool removeRecords(const QString &bundleId) const;

    // The manifest's bytes: pretty-printed, "/" written as "\/".
    static QByteArray encode(const std::vector<AppBackup> &backups);
    // Nothing when the bytes are not a JSON array of complete records.
    static std::optional<std::vector<AppBackup>> decode(const QByteArray &bytes);

private:
    QString m_folder;
};

} // namespace vigilex
