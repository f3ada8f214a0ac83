/*
 * Keeps the backups manifest as a file of JSON records. encode and decode turn the list into bytes
 * and back, and load and save reach the file through a RecordFile built from those two functions.
 * record and removeRecords each do a read, change and rewrite under one process-wide mutex, so two
 * changes cannot interleave and lose one of them. No list is cached between calls: each call reads
 * or rewrites the whole file.
 */
#include "agent/updates/AppBackups.h"

#include "agent/LogCategories.h"
#include "core/AppLog.h"
#include "core/RecordFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <mutex>

namespace vigilex {

namespace {

const QString kManifestName = QStringLiteral("manifest.json");

// A function-local static: one mutex, created on first use, shared by every store whatever its
// folder.
std::mutex &manifestMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The manifest at `path`, a damaged one kept aside before it is replaced.
RecordFile<std::vector<AppBackup>> manifestFile(const QString &path)
{
    return {path, logcat::update, &AppBackupStore::decode, &AppBackupStore::encode,
            QStringLiteral("Backup manifest was unreadable; moved aside to %3")};
}

} // namespace

AppBackupStore::AppBackupStore(QString folder) : m_folder(std::move(folder)) {}

QString AppBackupStore::backupsDirectory() const
{
    // The result of mkpath is ignored, so a folder that cannot be made shows up only when the
    // later file read or write fails.
    QDir().mkpath(m_folder);
    return m_folder;
}

QString AppBackupStore::manifestPath() const
{
    return m_folder + QLatin1Char('/') + kManifestName;
}

QByteArray AppBackupStore::encode(const std::vector<AppBackup> &backups)
{
    QJsonArray array;
    for (const AppBackup &backup : backups) {
        array.append(backup.toJson(KeyStyle::File));
    }
    QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Indented);
    // Outside strings the pretty form holds no "/", so this escapes exactly the slashes inside them.
    bytes.replace('/', QByteArrayLiteral("\\/"));
    return bytes;
}

std::optional<std::vector<AppBackup>> AppBackupStore::decode(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    try {
        // decodeList throws when an element lacks a key or has the wrong type. Catching here turns
        // one bad element into no list at all, rather than a shortened one.
        return decodeList<AppBackup>(document.array(), KeyStyle::File);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::vector<AppBackup> AppBackupStore::load() const
{
    // The folder is made first so that a later save into it can succeed. A missing manifest reads
    // as the empty list given to valueOr.
    backupsDirectory();
    return manifestFile(manifestPath()).valueOr({});
}

bool AppBackupStore::save(const std::vector<AppBackup> &backups) const
{
    backupsDirectory();
    return manifestFile(manifestPath()).write(backups);
}

bool AppBackupStore::record(const AppBackup &backup) const
{
    // The lock spans both load and save. Without it, two concurrent record calls could each load
    // the old list, and the second save would drop the first one's backup.
    const std::lock_guard lock(manifestMutex());
    std::vector<AppBackup> backups = load();
    // Erasing by bundle identifier before appending keeps at most one record per bundle and moves
    // a replaced bundle to the end. For example, [A, B] with a new A becomes [B, A].
    std::erase_if(backups, [&](const AppBackup &b) { return b.bundleId == backup.bundleId; });
    backups.push_back(backup);
    return save(backups);
}

bool AppBackupStore::removeRecords(const QString &bundleId) const
{
    const std::lock_guard lock(manifestMutex());
    std::vector<AppBackup> backups = load();
    std::erase_if(backups, [&](const AppBackup &b) { return b.bundleId == bundleId; });
    return save(backups);
}

} // namespace vigilex
