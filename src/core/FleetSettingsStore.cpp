/*
 * Reads and writes the program's settings straight through UserDefaults, with Clock supplying the
 * moment each mute is created or checked. Switches are read as Booleans or raw values. Mutes,
 * location rules, scheduled actions and the administrator message round-trip as compact JSON data
 * through the helpers at the top, which turn a missing, unparsable or undecodable value into none.
 * Every change reads the whole list, edits the copy and writes the whole list back, so calls see
 * each other's writes at once.
 */
#include "core/FleetSettingsStore.h"

#include <QJsonDocument>

#include <algorithm>

namespace vigilex {
namespace {

// The JSON document stored as data under `key`, or none when there is no data or it does not parse.
std::optional<QJsonDocument> storedDocument(const UserDefaults &defaults, const QString &key)
{
    const std::optional<QByteArray> data = defaults.dataValue(key);
    if (!data)
        return std::nullopt;
    // Any parse error, even on non-empty data, yields none rather than a partial document.
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

// The JSON array stored as data under `key`, or none when there is no data or it is not a JSON array.
std::optional<QJsonArray> storedArray(const UserDefaults &defaults, const QString &key)
{
    const std::optional<QJsonDocument> document = storedDocument(defaults, key);
    if (!document || !document->isArray())
        return std::nullopt;
    return document->array();
}

template<typename T> std::optional<std::vector<T>> decodeStoredList(const UserDefaults &defaults, const QString &key)
{
    const std::optional<QJsonArray> array = storedArray(defaults, key);
    if (!array)
        return std::nullopt;
    try {
        // A DecodingError from any element makes the whole result none, which callers turn into an
        // empty list.
        return decodeList<T>(*array, KeyStyle::File);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

template<typename T> void writeList(UserDefaults &defaults, const QString &key, const std::vector<T> &values)
{
    defaults.set(key, QJsonDocument(encodeList(values, KeyStyle::File)).toJson(QJsonDocument::Compact));
}

// A rule is worth keeping while it is muted at `now` or switches off at least one category; upsert
// and prune both drop rules that fail this.
bool keepsSomething(const LocationNotificationRule &rule, const QDateTime &now)
{
    return rule.isMuted(now) || !rule.disabledCategories.empty();
}

} // namespace

FleetSettingsStore::FleetSettingsStore(UserDefaults &defaults, Clock &clock) : m_defaults(defaults), m_clock(clock) {}

void FleetSettingsStore::registerDefaults()
{
    defaults().registerDefaults({
        {fleetReportingEnabledKey, true},
        {systemHealthReportingKey, true},
        {appStateReportingKey, true},
        {appManagementEnabledKey, true},
        {foregroundAppReportingKey, false},
        {sensitiveTelemetryEnabledKey, false},
        {remoteCommandsEnabledKey, true},
    });
}

bool FleetSettingsStore::absentIsTrue(const QString &key) const
{
    // An invalid QVariant counts as absent and reads true; a stored false still reads false.
    if (!defaults().object(key).isValid())
        return true;
    return defaults().boolValue(key);
}

bool FleetSettingsStore::autoStartServices() const
{
    return absentIsTrue(autoStartServicesKey);
}

bool FleetSettingsStore::autoRestartServices() const
{
    return absentIsTrue(autoRestartServicesKey);
}

bool FleetSettingsStore::keepAliveAgentEnabled() const
{
    return absentIsTrue(keepAliveAgentEnabledKey);
}

bool FleetSettingsStore::lowDataMode() const
{
    return defaults().boolValue(lowDataModeKey);
}

bool FleetSettingsStore::agentMode() const
{
    return defaults().boolValue(agentModeKey);
}

UpdateSearchScope FleetSettingsStore::updateSearchScope() const
{
    const QVariant value = defaults().object(updateSearchScopeKey);
    // Both the type and the text must match: a stored "entireMachine", a misspelling or a
    // non-string value all fall to entireMachine.
    if (value.typeId() == QMetaType::QString && value.toString() == rawValue(UpdateSearchScope::applicationsFolder))
        return UpdateSearchScope::applicationsFolder;
    return UpdateSearchScope::entireMachine;
}

void FleetSettingsStore::set(const QString &key, const QVariant &value)
{
    defaults().set(key, value);
}

// ---- Machine mutes ----

std::vector<AlertSuppression> FleetSettingsStore::suppressions()
{
    UserDefaults &store = defaults();
    // Presence of data decides the format: stored data that fails to decode yields an empty list
    // without trying the legacy form.
    if (store.dataValue(suppressionsKey))
        return decodeStoredList<AlertSuppression>(store, suppressionsKey).value_or(std::vector<AlertSuppression>{});

    // Only when the key holds no data is it tried as a string array.
    const std::optional<QStringList> legacy = store.stringArray(suppressionsKey);
    if (!legacy)
        return {};
    // The older form: a plain list of muted serials. Each becomes an indefinite mute starting now.
    const QDateTime createdAt = now();
    std::vector<AlertSuppression> migrated;
    migrated.reserve(static_cast<size_t>(legacy->size()));
    for (const QString &serial : *legacy)
        migrated.push_back(AlertSuppression{serial, AlertSuppression::Duration::indefinitely, createdAt});
    // The migrated list replaces the legacy value, so the next read takes the JSON path and these
    // mutes keep this first creation time.
    writeList(store, suppressionsKey, migrated);
    return migrated;
}

void FleetSettingsStore::setSuppressions(const std::vector<AlertSuppression> &suppressions)
{
    writeList(defaults(), suppressionsKey, suppressions);
}

void FleetSettingsStore::suppress(const QString &serial, AlertSuppression::Duration duration)
{
    std::vector<AlertSuppression> list = suppressions();
    // Removing every entry for the serial first keeps this method from adding a second mute for
    // it; a renewed mute restarts its clock and moves to the end.
    std::erase_if(list, [&](const AlertSuppression &entry) { return entry.serial == serial; });
    list.push_back(AlertSuppression{serial, duration, now()});
    setSuppressions(list);
}

void FleetSettingsStore::removeSuppression(const QString &serial)
{
    std::vector<AlertSuppression> list = suppressions();
    // Removes every mute for the serial, expired or not, and writes even when none matched.
    std::erase_if(list, [&](const AlertSuppression &entry) { return entry.serial == serial; });
    setSuppressions(list);
}

void FleetSettingsStore::pruneExpiredSuppressions()
{
    std::vector<AlertSuppression> list = suppressions();
    const QDateTime at = now();
    const size_t before = list.size();
    // Each entry is judged against the single instant taken above, and dropped when isInForce is
    // false at it.
    std::erase_if(list, [&](const AlertSuppression &entry) { return !entry.isInForce(at); });
    // Skipping the write when nothing expired leaves the stored data untouched.
    if (list.size() != before)
        setSuppressions(list);
}

QSet<QString> FleetSettingsStore::activeSuppressedSerials()
{
    const QDateTime at = now();
    QSet<QString> serials;
    // Through suppressions(), this read may also perform the one-time legacy migration write.
    for (const AlertSuppression &entry : suppressions()) {
        if (entry.isInForce(at))
            serials.insert(entry.serial);
    }
    return serials;
}

std::optional<AlertSuppression> FleetSettingsStore::activeSuppression(const QString &serial)
{
    const QDateTime at = now();
    // When several stored entries share the serial, the first one in force wins.
    for (const AlertSuppression &entry : suppressions()) {
        if (entry.serial == serial && entry.isInForce(at))
            return entry;
    }
    return std::nullopt;
}

// ---- Location rules ----

std::vector<LocationNotificationRule> FleetSettingsStore::locationRules() const
{
    return decodeStoredList<LocationNotificationRule>(defaults(), locationRulesKey)
        .value_or(std::vector<LocationNotificationRule>{});
}

void FleetSettingsStore::setLocationRules(const std::vector<LocationNotificationRule> &rules)
{
    writeList(defaults(), locationRulesKey, rules);
}

std::optional<LocationNotificationRule> FleetSettingsStore::locationRule(const QString &locationCode) const
{
    for (const LocationNotificationRule &rule : locationRules()) {
        if (rule.locationCode == locationCode)
            return rule;
    }
    return std::nullopt;
}

void FleetSettingsStore::upsertLocationRule(const LocationNotificationRule &rule)
{
    std::vector<LocationNotificationRule> rules = locationRules();
    std::erase_if(rules, [&](const LocationNotificationRule &r) { return r.locationCode == rule.locationCode; });
    // A rule that is neither muted at now nor disables any category is not appended, so the call
    // only erases the location's old rule and leaves it with none.
    if (keepsSomething(rule, now()))
        rules.push_back(rule);
    setLocationRules(rules);
}

void FleetSettingsStore::pruneExpiredLocationRules()
{
    const std::vector<LocationNotificationRule> before = locationRules();
    const QDateTime at = now();
    std::vector<LocationNotificationRule> after;
    after.reserve(before.size());
    // The rule is taken by value so its mute fields can be cleared on the copy before it is moved
    // into `after`.
    for (LocationNotificationRule rule : before) {
        // At exactly the expiry time the mute already counts as over; rules for which
        // muteExpiresAt gives none keep their mute fields.
        if (const std::optional<QDateTime> end = rule.muteExpiresAt(); end && at >= *end) {
            rule.mutedDuration.reset();
            rule.mutedAt.reset();
        }
        // Example: a rule whose timed mute has ended and which disables no categories is cleared
        // and then dropped; with one disabled category it stays, unmuted.
        if (keepsSomething(rule, at))
            after.push_back(std::move(rule));
    }
    // Comparing whole lists catches both cleared mutes and dropped rules, and avoids a write when
    // nothing changed.
    if (after != before)
        setLocationRules(after);
}

// ---- Scheduled actions ----

std::vector<ScheduledDeviceAction> FleetSettingsStore::scheduledActions() const
{
    return decodeStoredList<ScheduledDeviceAction>(defaults(), scheduledActionsKey)
        .value_or(std::vector<ScheduledDeviceAction>{});
}

void FleetSettingsStore::setScheduledActions(const std::vector<ScheduledDeviceAction> &actions)
{
    writeList(defaults(), scheduledActionsKey, actions);
}

void FleetSettingsStore::removeScheduledAction(const QUuid &id)
{
    std::vector<ScheduledDeviceAction> actions = scheduledActions();
    std::erase_if(actions, [&](const ScheduledDeviceAction &action) { return action.id == id; });
    setScheduledActions(actions);
}

// ---- Administrator message ----

QMap<QString, QString> FleetSettingsStore::pinnedVersions() const
{
    QMap<QString, QString> pins;
    const std::optional<QVariantMap> stored = defaults().dictionaryValue(pinnedVersionsKey);
    if (!stored)
        return pins;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        // A single non-text value empties the whole result, not just that entry.
        if (it.value().typeId() != QMetaType::QString)
            return {};
        pins.insert(it.key(), it.value().toString());
    }
    return pins;
}

void FleetSettingsStore::setPinnedVersions(const QMap<QString, QString> &pins)
{
    QVariantMap stored;
    for (auto it = pins.cbegin(); it != pins.cend(); ++it)
        stored.insert(it.key(), it.value());
    defaults().set(pinnedVersionsKey, stored);
}

std::optional<RemoteMessage> FleetSettingsStore::activeRemoteMessage() const
{
    const std::optional<QJsonDocument> document = storedDocument(defaults(), activeRemoteMessageKey);
    // A stored array or scalar, like undecodable data, reads as no message.
    if (!document || !document->isObject())
        return std::nullopt;
    try {
        return RemoteMessage::fromJson(document->object(), KeyStyle::File);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

void FleetSettingsStore::setActiveRemoteMessage(const std::optional<RemoteMessage> &message)
{
    if (!message) {
        // Removing the key rather than writing an empty value makes activeRemoteMessage find no
        // data and return none.
        defaults().remove(activeRemoteMessageKey);
        return;
    }
    defaults().set(activeRemoteMessageKey,
                   QJsonDocument(message->toJson(KeyStyle::File)).toJson(QJsonDocument::Compact));
}

} // namespace vigilex
