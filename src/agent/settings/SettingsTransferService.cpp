/*
 * Exports and imports the agent's settings as one JSON file. snapshot gathers the preferences from
 * user defaults and the settings store, the policy library file, the retention rules and the
 * monitored shares; encode writes them as indented JSON, and decode reads them back, turning any
 * malformed part into a single notASettingsFile error. The tables of JSON keys, user-defaults keys
 * and member pointers drive the encoding, decoding and writing of preferences, so a preference
 * added to a table is carried by all three. importSnapshot writes the policies (only in replace
 * mode), then the rules, then the shares, putting earlier files back when a later write fails.
 * After that it removes the passwords of shares no longer in use, writes the preferences and
 * returns a summary.
 */
#include "agent/settings/SettingsTransferService.h"

#include "agent/AgentContext.h"
#include "agent/LogCategories.h"
#include "agent/enforcement/FolderRetentionService.h"
#include "agent/enforcement/NetworkShareMonitor.h"
#include "agent/enforcement/PolicyEngine.h"
#include "core/AppLock.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "core/KeychainStore.h"
#include "core/LocalScheduledRestart.h"
#include "core/RecordFile.h"
#include "core/UserDefaults.h"
#include "fleet/FleetSecretManager.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimeZone>

namespace vigilex {
namespace {

using Snapshot = SettingsTransferService::SettingsSnapshot;
using Preferences = SettingsTransferService::Preferences;
using TransferError = SettingsTransferService::TransferError;

// The boolean preferences: JSON key, user-defaults key, member. Sidebar flags read as true while absent.
struct BoolPreference
{
    const char *jsonKey;
    // A reference to a FleetSettingsStore key, so that the tables share the store's key strings.
    const QString &defaultsKey;
    // A pointer to a member of Preferences, so one loop can read or set any flag through
    // preferences.*member.
    std::optional<bool> Preferences::*member;
};

// The nine sidebar flags, in the order of the file's table.
const BoolPreference kSidebarFlags[] = {
    {"workflowShowSoftware", FleetSettingsStore::workflowShowSoftwareKey, &Preferences::workflowShowSoftware},
    {"workflowShowUpdates", FleetSettingsStore::workflowShowUpdatesKey, &Preferences::workflowShowUpdates},
    {"workflowShowInstalledApps", FleetSettingsStore::workflowShowInstalledAppsKey,
     &Preferences::workflowShowInstalledApps},
    {"workflowShowPolicies", FleetSettingsStore::workflowShowPoliciesKey, &Preferences::workflowShowPolicies},
    {"workflowShowPolicyManager", FleetSettingsStore::workflowShowPolicyManagerKey,
     &Preferences::workflowShowPolicyManager},
    {"workflowShowEnforcementLog", FleetSettingsStore::workflowShowEnforcementLogKey,
     &Preferences::workflowShowEnforcementLog},
    {"workflowShowFolderCleanup", FleetSettingsStore::workflowShowFolderCleanupKey,
     &Preferences::workflowShowFolderCleanup},
    {"workflowShowNetworkShares", FleetSettingsStore::workflowShowNetworkSharesKey,
     &Preferences::workflowShowNetworkShares},
    {"workflowShowFleetManagement", FleetSettingsStore::workflowShowFleetManagementKey,
     &Preferences::workflowShowFleetManagement},
};

// Every boolean preference with its user-defaults key, in the file's table order.
const BoolPreference kBooleans[] = {
    {"lowDataMode", FleetSettingsStore::lowDataModeKey, &Preferences::lowDataMode},
    kSidebarFlags[0],
    kSidebarFlags[1],
    kSidebarFlags[2],
    kSidebarFlags[3],
    kSidebarFlags[4],
    kSidebarFlags[5],
    kSidebarFlags[6],
    kSidebarFlags[7],
    kSidebarFlags[8],
    {"hideWindowAtLaunch", FleetSettingsStore::hideWindowAtLaunchKey, &Preferences::hideWindowAtLaunch},
    {"autoStartServices", FleetSettingsStore::autoStartServicesKey, &Preferences::autoStartServices},
    {"autoRestartServices", FleetSettingsStore::autoRestartServicesKey, &Preferences::autoRestartServices},
    {"scheduledRestartEnabled", FleetSettingsStore::scheduledRestartEnabledKey, &Preferences::scheduledRestartEnabled},
    {"autoLockOnLaunch", FleetSettingsStore::autoLockOnLaunchKey, &Preferences::autoLockOnLaunch},
};

// The same shape for the string preferences.
struct TextPreference
{
    const char *jsonKey;
    const QString &defaultsKey;
    std::optional<QString> Preferences::*member;
};

// The order matters: writePreferences picks photographer and eventcode as kTexts[1] and kTexts[2]
// and writes alertScope on its own.
const TextPreference kTexts[] = {
    {"alertScope", FleetSettingsStore::alertScopeKey, &Preferences::alertScope},
    {"photographer", FleetSettingsStore::photographerKey, &Preferences::photographer},
    {"eventcode", FleetSettingsStore::eventCodeKey, &Preferences::eventcode},
};

// The restart time and days, with the range a reader can use.
struct IntegerPreference
{
    const char *jsonKey;
    const QString &defaultsKey;
    std::optional<qint64> Preferences::*member;
    // Both bounds are inclusive. impossiblePreferences flags a value below minimum or above
    // maximum, so an hour of 24 is flagged and an hour of 23 is not.
    qint64 minimum;
    qint64 maximum;
};

// The upper bound of the days is Weekdays::allDays().rawValue, and the lower bound is 0.
const IntegerPreference kIntegers[] = {
    {"scheduledRestartHour", FleetSettingsStore::scheduledRestartHourKey, &Preferences::scheduledRestartHour, 0, 23},
    {"scheduledRestartMinute", FleetSettingsStore::scheduledRestartMinuteKey, &Preferences::scheduledRestartMinute, 0,
     59},
    {"scheduledRestartDays", FleetSettingsStore::scheduledRestartDaysKey, &Preferences::scheduledRestartDays, 0,
     Weekdays::allDays().rawValue},
};

// Kept outside the tables because its value is a nested object of strings, not a single scalar.
const QLatin1String kPinnedVersions("pinnedVersions");

// Any reason to refuse a file; caught once and reported as "not a settings file".
struct Refused
{
};

// Turns a table's Latin-1 key into the QString that QJsonObject lookups take.
QString key(const char *jsonKey)
{
    return QString::fromLatin1(jsonKey);
}

// Absent and null members read as absent.
bool isAbsent(const QJsonObject &object, const QString &name)
{
    // For example, {"lowDataMode": null} reads the same as a file without lowDataMode: decode
    // skips it instead of refusing it.
    const QJsonValue value = object.value(name);
    return value.isUndefined() || value.isNull();
}

// Writes only the preferences that are present. An absent optional leaves no key, so
// decodePreferences reads it back as absent and the round trip keeps the difference.
QJsonObject encodePreferences(const Preferences &preferences)
{
    QJsonObject object;
    for (const BoolPreference &entry : kBooleans) {
        if (const std::optional<bool> &value = preferences.*entry.member) {
            object.insert(key(entry.jsonKey), *value);
        }
    }
    for (const TextPreference &entry : kTexts) {
        if (const std::optional<QString> &value = preferences.*entry.member) {
            object.insert(key(entry.jsonKey), *value);
        }
    }
    for (const IntegerPreference &entry : kIntegers) {
        if (const std::optional<qint64> &value = preferences.*entry.member) {
            object.insert(key(entry.jsonKey), *value);
        }
    }
    // The pinned versions become a nested object that maps each name to its version string.
    if (preferences.pinnedVersions) {
        QJsonObject pins;
        for (auto it = preferences.pinnedVersions->cbegin(); it != preferences.pinnedVersions->cend(); ++it) {
            pins.insert(it.key(), it.value());
        }
        object.insert(kPinnedVersions, pins);
    }
    return object;
}

// A present member of the wrong type refuses the whole file. For example, "lowDataMode": "yes"
// throws Refused. Keys that are in no table are never looked at.
Preferences decodePreferences(const QJsonObject &object)
{
    Preferences preferences;
    for (const BoolPreference &entry : kBooleans) {
        if (isAbsent(object, key(entry.jsonKey))) {
            continue;
        }
        const QJsonValue value = object.value(key(entry.jsonKey));
        if (!value.isBool()) {
            throw Refused{};
        }
        preferences.*entry.member = value.toBool();
    }
    for (const TextPreference &entry : kTexts) {
        if (isAbsent(object, key(entry.jsonKey))) {
            continue;
        }
        const QJsonValue value = object.value(key(entry.jsonKey));
        if (!value.isString()) {
            throw Refused{};
        }
        preferences.*entry.member = value.toString();
    }
    for (const IntegerPreference &entry : kIntegers) {
        if (isAbsent(object, key(entry.jsonKey))) {
            continue;
        }
        // Whole numbers only. The range is not checked here; importSnapshot drops out-of-range
        // values later and reports them.
        const std::optional<qint64> number = wholeNumber(object.value(key(entry.jsonKey)));
        if (!number) {
            throw Refused{};
        }
        preferences.*entry.member = *number;
    }
    if (!isAbsent(object, kPinnedVersions)) {
        const QJsonValue value = object.value(kPinnedVersions);
        // Every pin value must be a string. A single number among the pins refuses the file.
        if (!value.isObject()) {
            throw Refused{};
        }
        QMap<QString, QString> pins;
        const QJsonObject pinObject = value.toObject();
        for (auto it = pinObject.constBegin(); it != pinObject.constEnd(); ++it) {
            if (!it.value().isString()) {
                throw Refused{};
            }
            pins.insert(it.key(), it.value().toString());
        }
        preferences.pinnedVersions = pins;
    }
    return preferences;
}

// Each record is written in the file key style, in vector order.
template<typename Record> QJsonArray encodeList(const std::vector<Record> &records)
{
    QJsonArray array;
    for (const Record &record : records) {
        array.append(record.toJson(KeyStyle::File));
    }
    return array;
}

// A required array whose every element the record's own reader accepts.
template<typename Record> std::vector<Record> decodeList(const QJsonObject &object, const QString &name)
{
    // The three lists are required. A missing member or a non-array refuses the file, unlike the
    // preference members, which may be absent.
    const QJsonValue value = object.value(name);
    if (!value.isArray()) {
        throw Refused{};
    }
    std::vector<Record> records;
    const QJsonArray array = value.toArray();
    records.reserve(static_cast<size_t>(array.size()));
    for (const QJsonValue &element : array) {
        if (!element.isObject()) {
            throw Refused{};
        }
        // A record reader's DecodingError becomes Refused, so the caller sees one kind of failure
        // for any malformed record.
        try {
            records.push_back(Record::fromJson(element.toObject(), KeyStyle::File, name));
        } catch (const DecodingError &) {
            throw Refused{};
        }
    }
    return records;
}

// Returns none for an absent or null member and refuses any other non-string value.
std::optional<QString> optionalText(const QJsonObject &object, const QString &name)
{
    if (isAbsent(object, name)) {
        return std::nullopt;
    }
    const QJsonValue value = object.value(name);
    if (!value.isString()) {
        throw Refused{};
    }
    return value.toString();
}

// The policy library as its file holds it: none for a missing file; throws for one that exists and cannot
// be read or decoded.
std::vector<DevicePolicy> readPolicyLibrary(const PolicyEngine &engine)
{
    const RecordFile<std::vector<DevicePolicy>> library = engine.libraryFile();
    RecordFile<std::vector<DevicePolicy>>::Read read = library.read();
    // Only a damaged file throws. A read with no value gives an empty list, so the export of a new
    // install holds "policies": [].
    if (read.state == RecordFileBase::State::Damaged) {
        throw TransferError(TransferError::Kind::policiesUnreadable,
                            library.fileName() + QStringLiteral(" could not be read"));
    }
    return std::move(read.value).value_or(std::vector<DevicePolicy>{});
}

// Puts a file back as it was before an import began: its old bytes, or no file.
void restoreFile(const QString &path, const FileReadResult &before)
{
    // Starts as true: a file that was missing before and is still missing needs nothing done.
    bool restored = true;
    // The old bytes go back through an atomic write, so a half-written file never replaces them.
    if (before.status == FileReadResult::Status::Ok) {
        restored = writeFileAtomically(path, before.data);
    } else if (QFile::exists(path)) {
        // Missing before, or unreadable and since moved aside by the writer.
        restored = QFile::remove(path);
    }
    // A failure here is only logged, because the caller throws its own error right after.
    if (!restored) {
        logError(QStringLiteral("Could not put %1 back after a failed import").arg(QFileInfo(path).fileName()),
                 logcat::settings);
    }
}

// The message names only the file, not its full path.
TransferError notWritten(const QString &path)
{
    return TransferError(TransferError::Kind::notWritten,
                         QFileInfo(path).fileName() + QStringLiteral(" could not be written"));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

SettingsTransferService::TransferError::TransferError(Kind kind, const QString &description)
    : DescribedError(description), m_kind(kind)
{
}

// The description is the kind's fixed text.
SettingsTransferService::TransferError::TransferError(Kind kind) : TransferError(kind, text(kind)) {}

QString SettingsTransferService::TransferError::text(Kind kind)
{
    switch (kind) {
    case Kind::unreadableFile:
        return QStringLiteral("The file could not be read.");
    case Kind::notASettingsFile:
        return QStringLiteral("This isn't a QUAV Vigilex settings file.");
    case Kind::fileTooLarge:
        return QStringLiteral("The file is too large to be a QUAV Vigilex settings file.");
    case Kind::policiesUnreadable:
        return QStringLiteral("policies.json could not be read");
    case Kind::notWritten:
        return QStringLiteral("The file could not be written.");
    case Kind::preferencesNotSaved:
        return QStringLiteral("the preferences could not be saved (policies, cleanup rules and network shares were "
                              "imported)");
    }
    // Reached only for a value outside the listed kinds; gives an empty text.
    return QString();
}

// ---------------------------------------------------------------------------------------------------------
// Preferences

SettingsTransferService::Preferences SettingsTransferService::readPreferences(const AgentContext &agent)
{
    const UserDefaults &defaults = agent.defaults();
    Preferences preferences;
    preferences.lowDataMode = defaults.boolValue(FleetSettingsStore::lowDataModeKey);
    // With nothing stored, the alert scope reads as "photographer", so an export always carries a
    // scope.
    preferences.alertScope =
        defaults.stringValue(FleetSettingsStore::alertScopeKey).value_or(QStringLiteral("photographer"));
    preferences.photographer = defaults.stringValue(FleetSettingsStore::photographerKey);
    preferences.eventcode = defaults.stringValue(FleetSettingsStore::eventCodeKey);
    for (const BoolPreference &flag : kSidebarFlags) {
        // A sidebar flag counts as shown unless its key holds a stored value. A missing key gives
        // true, not the false that boolValue would give.
        preferences.*flag.member =
            defaults.object(flag.defaultsKey).isValid() ? defaults.boolValue(flag.defaultsKey) : true;
    }
    preferences.hideWindowAtLaunch = defaults.boolValue(FleetSettingsStore::hideWindowAtLaunchKey);
    // These two come from the settings store's accessors, not from raw user-defaults keys.
    preferences.autoStartServices = agent.settings->autoStartServices();
    preferences.autoRestartServices = agent.settings->autoRestartServices();
    // The restart is read as one record; its days are exported as their raw value.
    const LocalScheduledRestart restart = LocalScheduledRestart::read(defaults);
    preferences.scheduledRestartEnabled = restart.enabled;
    preferences.scheduledRestartHour = restart.hour;
    preferences.scheduledRestartMinute = restart.minute;
    preferences.scheduledRestartDays = restart.days.rawValue;
    preferences.autoLockOnLaunch = defaults.boolValue(FleetSettingsStore::autoLockOnLaunchKey);
    preferences.pinnedVersions = agent.settings->pinnedVersions();
    return preferences;
}

bool SettingsTransferService::writePreferences(const AgentContext &agent, const Preferences &preferences)
{
    UserDefaults &defaults = agent.defaults();
    bool written = true;
    // set is evaluated before the &&, so every key is still tried after an earlier failure, and
    // written ends false if any set failed.
    const auto store = [&](const QString &defaultsKey, const QVariant &value) {
        written = defaults.set(defaultsKey, value) && written;
    };
    // Only present values are written. An absent preference leaves the stored value as it is.
    for (const BoolPreference &entry : kBooleans) {
        if (const std::optional<bool> &value = preferences.*entry.member) {
            store(entry.defaultsKey, *value);
        }
    }
    // The alert scope is stored as it is, even when empty, unlike the two texts below.
    if (preferences.alertScope) {
        store(FleetSettingsStore::alertScopeKey, *preferences.alertScope);
    }
    // An empty account or location code is no account or location code.
    for (const TextPreference &entry : {kTexts[1], kTexts[2]}) {
        if (const std::optional<QString> &value = preferences.*entry.member) {
            // An empty text is passed as a null QVariant instead of an empty string.
            store(entry.defaultsKey, value->isEmpty() ? QVariant() : QVariant(*value));
        }
    }
    for (const IntegerPreference &entry : kIntegers) {
        if (const std::optional<qint64> &value = preferences.*entry.member) {
            store(entry.defaultsKey, *value);
        }
    }
    if (preferences.pinnedVersions) {
        QVariantMap pins;
        for (auto it = preferences.pinnedVersions->cbegin(); it != preferences.pinnedVersions->cend(); ++it) {
            pins.insert(it.key(), it.value());
        }
        // Stored as a QVariantMap under the pinned-versions key.
        store(FleetSettingsStore::pinnedVersionsKey, pins);
    }
    return written;
}

// Names the JSON keys of out-of-range integers, in table order. For example, hour 25 and minute 30
// give ["scheduledRestartHour"].
QStringList SettingsTransferService::impossiblePreferences(const Preferences &preferences)
{
    QStringList names;
    for (const IntegerPreference &entry : kIntegers) {
        const std::optional<qint64> &value = preferences.*entry.member;
        if (value && (*value < entry.minimum || *value > entry.maximum)) {
            names << key(entry.jsonKey);
        }
    }
    return names;
}

// ---------------------------------------------------------------------------------------------------------
// Export

SettingsTransferService::SettingsSnapshot SettingsTransferService::snapshot(const Services &services)
{
    SettingsSnapshot snapshot;
    // Whole seconds: the file holds no more, so a read-back snapshot equals this one.
    snapshot.exportedAt = QDateTime::fromSecsSinceEpoch(services.agent.clock->now().toSecsSinceEpoch(), Qt::UTC);
    // An empty version leaves appVersion unset, so the file has no "appVersion" key.
    if (!services.agent.appVersion.isEmpty()) {
        snapshot.appVersion = services.agent.appVersion;
    }
    snapshot.preferences = readPreferences(services.agent);
    // Throws policiesUnreadable for a damaged library, so no export is written without its
    // policies.
    snapshot.policies = readPolicyLibrary(services.policyEngine);
    snapshot.retentionRules = services.folderRetention.rules();
    const QList<MonitoredShare> &shares = services.shareMonitor.shares();
    // Copies the monitor's QList into the snapshot's vector.
    snapshot.monitoredShares.assign(shares.begin(), shares.end());
    return snapshot;
}

QByteArray SettingsTransferService::exportSnapshot(const Services &services)
{
    return encode(snapshot(services));
}

QByteArray SettingsTransferService::encode(const SettingsSnapshot &snapshot)
{
    // QJsonObject keeps its members sorted by key.
    QJsonObject object;
    // Always written; decode refuses a file without it.
    object.insert(QStringLiteral("formatVersion"), snapshot.formatVersion);
    if (snapshot.exportedAt) {
        // Cut to whole seconds again, since a snapshot built elsewhere may carry milliseconds.
        const QDateTime whole = QDateTime::fromSecsSinceEpoch(snapshot.exportedAt->toSecsSinceEpoch(), Qt::UTC);
        object.insert(QStringLiteral("exportedAt"), whole.toString(Qt::ISODate));
    }
    if (snapshot.appVersion) {
        object.insert(QStringLiteral("appVersion"), *snapshot.appVersion);
    }
    object.insert(QStringLiteral("preferences"), encodePreferences(snapshot.preferences));
    object.insert(QStringLiteral("policies"), encodeList(snapshot.policies));
    object.insert(QStringLiteral("retentionRules"), encodeList(snapshot.retentionRules));
    object.insert(QStringLiteral("monitoredShares"), encodeList(snapshot.monitoredShares));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

SettingsTransferService::SettingsSnapshot SettingsTransferService::decode(const QByteArray &bytes)
{
    // Every Refused thrown here or in a helper becomes notASettingsFile. Other exceptions pass
    // through unchanged.
    try {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
        // Invalid JSON, or a top level that is not an object (an array, say), is refused.
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            throw Refused{};
        }
        const QJsonObject object = document.object();
        SettingsSnapshot snapshot;
        // Required, and it must be a whole number; its value is not compared with anything here.
        const std::optional<qint64> version = wholeNumber(object.value(QStringLiteral("formatVersion")));
        if (!version) {
            throw Refused{};
        }
        snapshot.formatVersion = *version;
        if (const std::optional<QString> text = optionalText(object, QStringLiteral("exportedAt"))) {
            // A text that is not an ISO date is refused. A valid one is kept in UTC.
            const QDateTime date = QDateTime::fromString(*text, Qt::ISODate);
            if (!date.isValid()) {
                throw Refused{};
            }
            snapshot.exportedAt = date.toUTC();
        }
        snapshot.appVersion = optionalText(object, QStringLiteral("appVersion"));
        const QJsonValue preferences = object.value(QStringLiteral("preferences"));
        // The preferences object is required, even when it is empty.
        if (!preferences.isObject()) {
            throw Refused{};
        }
        snapshot.preferences = decodePreferences(preferences.toObject());
        snapshot.policies = decodeList<DevicePolicy>(object, QStringLiteral("policies"));
        snapshot.retentionRules = decodeList<RetentionRule>(object, QStringLiteral("retentionRules"));
        snapshot.monitoredShares = decodeList<MonitoredShare>(object, QStringLiteral("monitoredShares"));
        return snapshot;
    } catch (const Refused &) {
        throw TransferError(TransferError::Kind::notASettingsFile);
    }
}

void SettingsTransferService::writeExportFile(const QString &path, const QByteArray &bytes)
{
    QString error;
    // The file is created readable and writable by its owner only.
    if (!writeFileAtomically(path, bytes, &error, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        logError(QStringLiteral("Could not write the settings file: ") + error, logcat::settings);
        // The detailed error goes only to the log; the thrown error names just the file.
        throw TransferError(TransferError::Kind::notWritten,
                            QFileInfo(path).fileName() + QStringLiteral(" could not be written"));
    }
}

QByteArray SettingsTransferService::readImportFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw TransferError(TransferError::Kind::unreadableFile);
    }
    // One byte more than the limit tells a file at the limit from a larger one, whatever size() claims.
    const QByteArray bytes = file.read(maximumFileSize + 1);
    // With a limit of N, reading N+1 bytes from a larger file gives N+1 > N and fails; a file of
    // exactly N bytes passes.
    if (bytes.size() > maximumFileSize) {
        throw TransferError(TransferError::Kind::fileTooLarge);
    }
    // Checked after the size, so a file that is both too large and failing reports its size.
    if (file.error() != QFileDevice::NoError) {
        throw TransferError(TransferError::Kind::unreadableFile);
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------------------
// Import

QString SettingsTransferService::importSnapshot(const SettingsSnapshot &snapshot, const Services &services,
                                                PolicyPart policyPart)
{
    const bool replacePolicies = policyPart == PolicyPart::replace;
    PolicyEngine &engine = services.policyEngine;
    FolderRetentionService &retention = services.folderRetention;
    NetworkShareMonitor &monitor = services.shareMonitor;
    UserDefaults &defaults = services.agent.defaults();

    // Captured before any change: the account for the pairing check, and the shares and rules for
    // later cleanup and rollback.
    const std::optional<QString> accountBefore = defaults.stringValue(FleetSettingsStore::photographerKey);
    const QList<MonitoredShare> sharesBefore = monitor.shares();
    const std::vector<RetentionRule> rulesBefore = retention.rules();

    // The three files, all or none: each later failure puts the earlier files back.
    const QString policiesPath = engine.policiesFilePath();
    // The policy file's bytes are read even when the policies are kept; restorePolicies ignores
    // them in that case.
    const FileReadResult policiesFileBefore = readWholeFile(policiesPath);
    // In keep mode the library is not written and the policies are left untouched.
    if (replacePolicies && !engine.savePolicies(snapshot.policies)) {
        throw notWritten(policiesPath);
    }
    // Puts the policy library back as it was, when this import replaced it.
    const auto restorePolicies = [&] {
        if (replacePolicies) {
            restoreFile(policiesPath, policiesFileBefore);
        }
    };
    const QString rulesPath = retention.rulesFilePath();
    const FileReadResult rulesFileBefore = readWholeFile(rulesPath);
    // The rules are set in memory before the save. On failure both the memory and the file go back
    // to their old state.
    retention.setRules(snapshot.retentionRules);
    if (!retention.saveRules()) {
        retention.setRules(rulesBefore);
        // Rollback runs backwards: the rules first, then the policies.
        restoreFile(rulesPath, rulesFileBefore);
        restorePolicies();
        throw notWritten(rulesPath);
    }
    // Written here, in the monitor's own form, so that a failed write is known before anything depends on it;
    // the monitor then takes the shares from the file.
    const QString sharesPath = monitor.sharesFilePath();
    if (!monitor.sharesFile().write(
            QList<MonitoredShare>(snapshot.monitoredShares.begin(), snapshot.monitoredShares.end()))) {
        // The shares write failed, so the rules and the policies are put back before the throw.
        retention.setRules(rulesBefore);
        restoreFile(rulesPath, rulesFileBefore);
        restorePolicies();
        throw notWritten(sharesPath);
    }
    // The monitor reloads from the file just written. The engine reloads only when its library was
    // replaced.
    monitor.loadShares();
    if (replacePolicies) {
        engine.loadFromDisk();
    }

    // Passwords of shares that are gone, now that the new shares are saved. A password stays while any
    // share that may be mounted with it remains: one of the file, of its policies or of the policy in force.
    QSet<QUuid> stillUsed;
    for (const MonitoredShare &share : snapshot.monitoredShares) {
        stillUsed.insert(share.id);
    }
    // In keep mode, the engine's current library supplies the policies whose shares keep their
    // passwords.
    for (const DevicePolicy &policy : replacePolicies ? snapshot.policies : engine.loadPolicies()) {
        for (const MonitoredShare &share : policy.monitoredShares) {
            stillUsed.insert(share.id);
        }
    }
    if (const std::optional<DevicePolicy> &active = engine.activePolicy()) {
        for (const MonitoredShare &share : active->monitoredShares) {
            stillUsed.insert(share.id);
        }
    }
    // Only shares present before the import are checked. A password is removed only when its id is
    // in none of the three sources.
    for (const MonitoredShare &share : sharesBefore) {
        if (!stillUsed.contains(share.id)) {
            services.agent.keychain->remove(NetworkShareMonitor::passwordKey(share.id));
        }
    }

    // Then the preferences, without values no reader could use.
    const QStringList impossible = impossiblePreferences(snapshot.preferences);
    Preferences preferences = snapshot.preferences;
    // Out-of-range integers are cleared to none, so writePreferences leaves their stored values
    // alone; their names go into the summary.
    for (const IntegerPreference &entry : kIntegers) {
        if (impossible.contains(key(entry.jsonKey))) {
            preferences.*entry.member = std::nullopt;
        }
    }
    const bool preferencesWritten = writePreferences(services.agent, preferences);

    // A new account is paired afresh: the old account's pairing flags must not stand for it.
    const QString accountAfter = defaults.stringValue(FleetSettingsStore::photographerKey).value_or(QString());
    if (accountBefore && !accountBefore->isEmpty() && *accountBefore != accountAfter && services.agent.secrets) {
        services.agent.secrets->clearFlags();
    }
    // Thrown only after the files and the pairing flags are settled. The files are not rolled
    // back, which the error's text states.
    if (!preferencesWritten) {
        throw TransferError(TransferError::Kind::preferencesNotSaved);
    }

    // For example, in keep mode with 3 rules and 1 share this gives "Imported 3 cleanup rules, 1
    // network shares. " followed by policiesKeptText.
    QString summary = replacePolicies ? QStringLiteral("Imported %1 policies, %2 cleanup rules, %3 network shares.")
                                            .arg(snapshot.policies.size())
                                            .arg(snapshot.retentionRules.size())
                                            .arg(snapshot.monitoredShares.size())
                                      : QStringLiteral("Imported %1 cleanup rules, %2 network shares. ")
                                                .arg(snapshot.retentionRules.size())
                                                .arg(snapshot.monitoredShares.size()) +
                                            policiesKeptText;
    // Appends the names from impossiblePreferences, joined with commas.
    if (!impossible.isEmpty()) {
        summary += QStringLiteral(" Not imported (impossible values): %1.").arg(impossible.join(QStringLiteral(", ")));
    }
    return summary;
}

} // namespace vigilex
