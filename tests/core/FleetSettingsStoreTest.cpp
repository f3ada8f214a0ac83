/*
 * Tests FleetSettingsStore over a UserDefaults stored as a JSON file in the temporary home, with a
 * FakeClock that moves only when a test moves it. Covers the agent switches and registered
 * defaults, parsing of the update search scope, the one-time migration of a legacy suppression
 * list, and tolerance of stored values that cannot be decoded. It also covers mute expiry and
 * pruning for suppressions and location rules, plus scheduled actions and the active remote
 * message. Pruning is checked through a QSignalSpy on UserDefaults::changed, so an unchanged list
 * must cause no write.
 */
#include "core/FleetSettingsStore.h"
#include "support/FakeClock.h"
#include "support/TestHome.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vigilex;
using Duration = AlertSuppression::Duration;

namespace {

// Members are initialised in declaration order: path before defaults, and both defaults and clock
// before store, which is built from them. Reordering these fields would hand the store objects
// that do not exist yet.
class FleetSettingsStoreTest : public test::HomeTest
{
protected:
    QString path = home.file(QStringLiteral("defaults.json"));
    UserDefaults defaults{path};
    test::FakeClock clock;
    FleetSettingsStore store{defaults, clock};

    // The only way time passes in these tests; e.g. advanceSeconds(3600) moves the fake clock one
    // hour on.
    void advanceSeconds(qint64 seconds) { clock.setNow(clock.now().addSecs(seconds)); }
    QByteArray stored(const QString &key) const { return defaults.dataValue(key).value_or(QByteArray("<none>")); }
};

// Builds a rule whose name is the code plus " Arena", e.g. "LAX" gives "LAX Arena", so equal codes
// always give equal names.
LocationNotificationRule rule(const QString &code, std::optional<Duration> duration, std::optional<QDateTime> mutedAt,
                              std::set<QString> categories)
{
    return LocationNotificationRule{code, code + QStringLiteral(" Arena"), duration, mutedAt, std::move(categories)};
}

} // namespace

TEST_F(FleetSettingsStoreTest, AgentSwitchesAreOnWhileAbsent)
{
    using Getter = bool (FleetSettingsStore::*)() const;
    // Each switch is paired with its getter through a member-function pointer, so one loop checks
    // all three.
    const std::vector<std::pair<QString, Getter>> switches = {
        {FleetSettingsStore::autoStartServicesKey, &FleetSettingsStore::autoStartServices},
        {FleetSettingsStore::autoRestartServicesKey, &FleetSettingsStore::autoRestartServices},
        {FleetSettingsStore::keepAliveAgentEnabledKey, &FleetSettingsStore::keepAliveAgentEnabled},
    };
    for (const auto &[key, getter] : switches) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE((store.*getter)());
        store.set(key, false);
        EXPECT_FALSE((store.*getter)());
        store.set(key, true);
        EXPECT_TRUE((store.*getter)());
        // Setting an invalid QVariant removes the key, and the getter then reads true again: an
        // absent switch counts as on.
        store.set(key, QVariant());
        EXPECT_FALSE(defaults.contains(key));
        EXPECT_TRUE((store.*getter)());
    }
}

TEST_F(FleetSettingsStoreTest, RegisteredSwitchDefaultsAreSeenButNeverWritten)
{
    // The registered values must show through boolValue while contains stays false, so they live
    // only in memory and never in the file.
    store.registerDefaults();
    const std::vector<std::pair<QString, bool>> expected = {
        {QStringLiteral("fleetReportingEnabled"), true},   {QStringLiteral("systemHealthReporting"), true},
        {QStringLiteral("appStateReporting"), true},       {QStringLiteral("appManagementEnabled"), true},
        {QStringLiteral("foregroundAppReporting"), false}, {QStringLiteral("sensitiveTelemetryEnabled"), false},
        {QStringLiteral("remoteCommandsEnabled"), true},
    };
    for (const auto &[key, value] : expected) {
        EXPECT_EQ(defaults.boolValue(key), value) << key.toStdString();
        EXPECT_FALSE(defaults.contains(key)) << key.toStdString();
    }
    // A user's choice overrides the registered value and persists; the registered ones never reach the file.
    store.set(QStringLiteral("foregroundAppReporting"), true);
    UserDefaults reloaded(path);
    EXPECT_TRUE(reloaded.boolValue(QStringLiteral("foregroundAppReporting")));
    // A UserDefaults freshly loaded from the file does not see the registered key at all, while
    // the user's explicit choice above did reach the file.
    EXPECT_FALSE(reloaded.object(QStringLiteral("fleetReportingEnabled")).isValid());
}

TEST_F(FleetSettingsStoreTest, UpdateSearchScopeIsApplicationsFolderOnlyForItsExactRawValue)
{
    // Only the exact string "applicationsFolder" selects applicationsFolder. Case variants, an
    // empty string, a number and a list holding that string all fall back to entireMachine, as
    // does an absent value.
    const std::vector<std::pair<QVariant, UpdateSearchScope>> cases = {
        {QVariant(), UpdateSearchScope::entireMachine},
        {QStringLiteral("applicationsFolder"), UpdateSearchScope::applicationsFolder},
        {QStringLiteral("ApplicationsFolder"), UpdateSearchScope::entireMachine},
        {QStringLiteral("applicationsfolder"), UpdateSearchScope::entireMachine},
        {QStringLiteral("entireMachine"), UpdateSearchScope::entireMachine},
        {QStringLiteral(""), UpdateSearchScope::entireMachine},
        {1, UpdateSearchScope::entireMachine},
        {QVariantList{QStringLiteral("applicationsFolder")}, UpdateSearchScope::entireMachine},
    };
    for (const auto &[value, scope] : cases) {
        SCOPED_TRACE(value.toString().toStdString());
        store.set(FleetSettingsStore::updateSearchScopeKey, value);
        EXPECT_EQ(store.updateSearchScope(), scope);
    }
    EXPECT_EQ(rawValue(UpdateSearchScope::entireMachine), QStringLiteral("entireMachine"));
    // The scope has exactly two cases, the two used above.
    EXPECT_EQ(allCases<UpdateSearchScope>().size(), 2u);
}

TEST_F(FleetSettingsStoreTest, LegacySerialListMigratesOnceToIndefiniteMutes)
{
    // The legacy form is a plain list of serial strings rather than JSON data.
    defaults.set(FleetSettingsStore::suppressionsKey, QStringList{QStringLiteral("C02B"), QStringLiteral("C02A")});
    clock.setNow(clock.now().addMSecs(987)); // a time with a fraction survives the stored form
    const QDateTime migratedAt = clock.now();

    // The first read migrates: each serial becomes an indefinite mute created at the current clock
    // time, in the stored order, and the list is rewritten as JSON bytes.
    const std::vector<AlertSuppression> first = store.suppressions();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], (AlertSuppression{QStringLiteral("C02B"), Duration::indefinitely, migratedAt}));
    EXPECT_EQ(first[1], (AlertSuppression{QStringLiteral("C02A"), Duration::indefinitely, migratedAt}));
    ASSERT_TRUE(defaults.dataValue(FleetSettingsStore::suppressionsKey).has_value()) << "rewritten as JSON data";

    // Moving the clock 500 s means a second migration would stamp a different createdAt and break
    // the equality, so equal lists show that the data was decoded.
    advanceSeconds(500);
    EXPECT_EQ(store.suppressions(), first) << "the second read decodes the migrated list unchanged";
    // A UserDefaults reloaded from the file holds the same bytes, so the migrated form was saved,
    // not just kept in memory.
    EXPECT_EQ(UserDefaults(path).dataValue(FleetSettingsStore::suppressionsKey),
              defaults.dataValue(FleetSettingsStore::suppressionsKey));
}

TEST_F(FleetSettingsStoreTest, AnEmptyLegacyListBecomesAnEmptyJsonList)
{
    defaults.set(FleetSettingsStore::suppressionsKey, QStringList{});
    EXPECT_TRUE(store.suppressions().empty());
    // An empty legacy list is still rewritten, as the two bytes "[]".
    EXPECT_EQ(stored(FleetSettingsStore::suppressionsKey), QByteArray("[]"));
}

TEST_F(FleetSettingsStoreTest, UndecodableListsReadAsEmptyAndStayUntouched)
{
    // The clock time in the numeric form the createdAt field takes, so only the duration strings
    // make the list below bad.
    const double created = referenceSeconds(clock.now());
    const QByteArray badDuration = QStringLiteral(R"([{"serial":"A","duration":"1_hour","createdAt":%1},)"
                                                  R"({"serial":"B","duration":"2_hours","createdAt":%1}])")
                                       .arg(created)
                                       .toUtf8();
    // Each case stores one bad value under one key. The bad values are: unknown durations, bytes
    // that are not JSON, an object where a list belongs, a plain string instead of data, a rule
    // missing fields, a number as a rule, and an id that is not a UUID. Every reader must then
    // give an empty result.
    const std::vector<std::pair<QString, QVariant>> cases = {
        {FleetSettingsStore::suppressionsKey, badDuration},
        {FleetSettingsStore::suppressionsKey, QByteArray("not json")},
        {FleetSettingsStore::suppressionsKey, QByteArray(R"({"serial":"A"})")},
        {FleetSettingsStore::suppressionsKey, QStringLiteral("a plain string")},
        {FleetSettingsStore::locationRulesKey, QByteArray(R"([{"locationCode":"X","locationName":"Y"}])")},
        {FleetSettingsStore::locationRulesKey, QByteArray("[1]")},
        {FleetSettingsStore::scheduledActionsKey, QByteArray(R"([{"id":"nope","command":"restart","at":1}])")},
    };
    for (const auto &[key, value] : cases) {
        SCOPED_TRACE(key.toStdString() + " " + value.toByteArray().toStdString());
        defaults.set(key, value);
        EXPECT_TRUE(store.suppressions().empty());
        EXPECT_TRUE(store.activeSuppressedSerials().isEmpty());
        store.pruneExpiredSuppressions();
        EXPECT_TRUE(store.locationRules().empty());
        store.pruneExpiredLocationRules();
        EXPECT_TRUE(store.scheduledActions().empty());
        // Pruning must not treat the bad value as an empty list and write that back; the stored
        // object has to equal what was set.
        EXPECT_EQ(defaults.object(key), value) << "reading and pruning leave a bad value as it is";
        // Cleared so the next case starts with just its own bad key.
        defaults.remove(key);
    }
}

TEST_F(FleetSettingsStoreTest, MutingAgainReplacesTheMuteAndMovesItToTheEnd)
{
    store.suppress(QStringLiteral("A"), Duration::oneHour);
    store.suppress(QStringLiteral("B"), Duration::untilRecovery);
    advanceSeconds(120);
    // Muting "A" again after 120 s drops its first entry and appends a new one created at the
    // later time.
    store.suppress(QStringLiteral("A"), Duration::oneHour);

    const std::vector<AlertSuppression> list = store.suppressions();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].serial, QStringLiteral("B"));
    EXPECT_EQ(list[1], (AlertSuppression{QStringLiteral("A"), Duration::oneHour, clock.now()}));

    store.removeSuppression(QStringLiteral("B"));
    // Removing a serial that has no entry changes nothing.
    store.removeSuppression(QStringLiteral("nobody"));
    ASSERT_EQ(store.suppressions().size(), 1u);
    EXPECT_EQ(store.suppressions()[0].serial, QStringLiteral("A"));
}

TEST_F(FleetSettingsStoreTest, OneHourMuteEndsAfterMoreThan3600Seconds)
{
    store.suppress(QStringLiteral("HOUR"), Duration::oneHour);
    store.suppress(QStringLiteral("DAY"), Duration::twentyFourHours);
    store.suppress(QStringLiteral("EVER"), Duration::indefinitely);
    store.suppress(QStringLiteral("RECOVER"), Duration::untilRecovery);
    // The spy starts after the four mutes, so it counts only writes caused by pruning.
    QSignalSpy writes(&defaults, &UserDefaults::changed);

    // At exactly 3600 s the one-hour mute is still active; only time past the hour ends it, as the
    // next step shows.
    advanceSeconds(3600);
    EXPECT_TRUE(store.activeSuppression(QStringLiteral("HOUR")).has_value());
    // All four count, since neither "indefinitely" nor "untilRecovery" ends with time.
    EXPECT_EQ(store.activeSuppressedSerials().size(), 4);
    const QByteArray before = stored(FleetSettingsStore::suppressionsKey);
    store.pruneExpiredSuppressions();
    EXPECT_EQ(writes.count(), 0) << "nothing expired: nothing written";
    EXPECT_EQ(stored(FleetSettingsStore::suppressionsKey), before);

    advanceSeconds(1);
    EXPECT_FALSE(store.activeSuppression(QStringLiteral("HOUR")).has_value());
    EXPECT_EQ(store.activeSuppressedSerials(),
              (QSet<QString>{QStringLiteral("DAY"), QStringLiteral("EVER"), QStringLiteral("RECOVER")}));
    EXPECT_EQ(store.suppressions().size(), 4u) << "reading does not prune";
    // Only HOUR has run out, so pruning removes that one entry and writes once.
    store.pruneExpiredSuppressions();
    EXPECT_EQ(writes.count(), 1);
    const std::vector<AlertSuppression> left = store.suppressions();
    ASSERT_EQ(left.size(), 3u);
    // Pruning keeps the order of the entries that remain, so DAY, the second one muted, is now
    // first.
    EXPECT_EQ(left[0].serial, QStringLiteral("DAY"));

    // Thirty days later the 24-hour mute is long over, leaving only the two mutes that have no
    // time limit.
    advanceSeconds(86400 * 30);
    store.pruneExpiredSuppressions();
    EXPECT_EQ(store.activeSuppressedSerials(), (QSet<QString>{QStringLiteral("EVER"), QStringLiteral("RECOVER")}));
}

TEST_F(FleetSettingsStoreTest, ActiveSuppressionSkipsARunOutEntryOfTheSameSerial)
{
    const QDateTime now = clock.now();
    // Two entries share serial "A". The first began 4000 s ago with a one-hour limit, so it ended
    // 400 s ago. The second began 10 s ago and lasts 24 hours, so the lookup must pass over the
    // first and return the second.
    store.setSuppressions({
        {QStringLiteral("A"), Duration::oneHour, now.addSecs(-4000)},
        {QStringLiteral("A"), Duration::twentyFourHours, now.addSecs(-10)},
    });
    const auto active = store.activeSuppression(QStringLiteral("A"));
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->duration, Duration::twentyFourHours);
    EXPECT_FALSE(store.activeSuppression(QStringLiteral("a")).has_value()) << "serials compare exactly";
}

TEST_F(FleetSettingsStoreTest, UpsertReplacesMovesOrRemovesALocationRule)
{
    const QDateTime now = clock.now();
    // Upserting a code that already has a rule replaces that rule and moves it to the end. Here
    // the order goes LAX, SFO and then SFO, LAX after the third call.
    store.upsertLocationRule(rule(QStringLiteral("LAX"), Duration::oneHour, now, {}));
    store.upsertLocationRule(rule(QStringLiteral("SFO"), std::nullopt, std::nullopt, {QStringLiteral("cpu")}));
    // The replacing rule has no mute, so the earlier one-hour mute of LAX is gone rather than
    // merged.
    store.upsertLocationRule(rule(QStringLiteral("LAX"), std::nullopt, std::nullopt, {QStringLiteral("disk")}));

    std::vector<LocationNotificationRule> rules = store.locationRules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].locationCode, QStringLiteral("SFO"));
    EXPECT_EQ(rules[1], rule(QStringLiteral("LAX"), std::nullopt, std::nullopt, {QStringLiteral("disk")}));
    EXPECT_EQ(store.locationRule(QStringLiteral("LAX")), rules[1]);
    EXPECT_FALSE(store.locationRule(QStringLiteral("JFK")).has_value());

    // Neither muted nor any category off: the location's rule goes.
    store.upsertLocationRule(rule(QStringLiteral("SFO"), std::nullopt, std::nullopt, {}));
    // A mute whose hour is already over does not count as muted either.
    store.upsertLocationRule(rule(QStringLiteral("LAX"), Duration::oneHour, now.addSecs(-3600), {}));
    // Both upserts left rules that are neither muted nor have a category turned off, so no rule
    // remains.
    EXPECT_TRUE(store.locationRules().empty());

    // Stored JSON leaves out the absent optionals.
    store.upsertLocationRule(rule(QStringLiteral("ORD"), std::nullopt, std::nullopt, {QStringLiteral("cpu")}));
    // Reads the stored bytes as JSON directly, so the check is on the stored form and not on
    // decoded values.
    const QJsonObject object =
        QJsonDocument::fromJson(stored(FleetSettingsStore::locationRulesKey)).array()[0].toObject();
    EXPECT_FALSE(object.contains(QStringLiteral("mutedDuration")));
    EXPECT_FALSE(object.contains(QStringLiteral("mutedAt")));
    EXPECT_EQ(object.value(QStringLiteral("locationCode")).toString(), QStringLiteral("ORD"));
}

TEST_F(FleetSettingsStoreTest, PruningEndsTimedLocationMutesAndDropsEmptyRules)
{
    const QDateTime t = clock.now();
    // KEEP has a one-hour mute and two categories, DROP a one-hour mute and no categories, and
    // EVER an indefinite mute and no categories.
    store.setLocationRules({
        rule(QStringLiteral("KEEP"), Duration::oneHour, t, {QStringLiteral("cpu"), QStringLiteral("disk")}),
        rule(QStringLiteral("DROP"), Duration::oneHour, t, {}),
        rule(QStringLiteral("EVER"), Duration::indefinitely, t, {}),
    });
    QSignalSpy writes(&defaults, &UserDefaults::changed);

    // One millisecond before the hour ends, no mute has expired, so pruning must not write.
    clock.setNow(t.addMSecs(3'600'000 - 1));
    store.pruneExpiredLocationRules();
    EXPECT_EQ(writes.count(), 0) << "nothing changed: nothing written";

    // At exactly 3600 s the location mutes have ended, matching the rule above that a mute set
    // 3600 s ago is no longer muted.
    clock.setNow(t.addSecs(3600));
    store.pruneExpiredLocationRules();
    EXPECT_EQ(writes.count(), 1);
    const std::vector<LocationNotificationRule> rules = store.locationRules();
    ASSERT_EQ(rules.size(), 2u);
    // KEEP loses its mute fields but keeps its categories, DROP has nothing left and goes, and
    // EVER stays muted.
    EXPECT_EQ(rules[0], rule(QStringLiteral("KEEP"), std::nullopt, std::nullopt,
                             {QStringLiteral("cpu"), QStringLiteral("disk")}));
    EXPECT_EQ(rules[1].locationCode, QStringLiteral("EVER"));
    EXPECT_TRUE(rules[1].isMuted(clock.now()));

    // A second prune with nothing to change must leave the write count at one.
    store.pruneExpiredLocationRules();
    EXPECT_EQ(writes.count(), 1);
}

TEST_F(FleetSettingsStoreTest, ScheduledActionsRoundTripAndRemoveById)
{
    const QDateTime at = clock.now().addSecs(7200);
    // The restart action targets no application (nullopt); the quit action carries an application
    // identifier.
    ScheduledDeviceAction restart{QUuid::createUuid(), QStringLiteral("restart"), std::nullopt, at};
    ScheduledDeviceAction quit{QUuid::createUuid(), QStringLiteral("quit_app"), QStringLiteral("com.example.App"), at};
    // Repeated actions are stored as given, duplicates included.
    store.setScheduledActions({restart, quit, restart});
    EXPECT_EQ(store.scheduledActions(), (std::vector<ScheduledDeviceAction>{restart, quit, restart}));

    // Removing by id drops every entry with that id, so both copies of restart go.
    store.removeScheduledAction(restart.id);
    EXPECT_EQ(store.scheduledActions(), (std::vector<ScheduledDeviceAction>{quit}));
    // An id that matches nothing leaves the list as it was.
    store.removeScheduledAction(QUuid::createUuid());
    EXPECT_EQ(store.scheduledActions(), (std::vector<ScheduledDeviceAction>{quit}));
    // The stored JSON writes the id in upper case without braces.
    EXPECT_TRUE(stored(FleetSettingsStore::scheduledActionsKey)
                    .contains(quit.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
}

TEST_F(FleetSettingsStoreTest, ActiveRemoteMessageIsStoredReadAndRemoved)
{
    EXPECT_FALSE(store.activeRemoteMessage().has_value());
    const RemoteMessage message{42, QStringLiteral("Heads up"), QStringLiteral("Doors open at 6"), false, clock.now()};
    store.setActiveRemoteMessage(message);
    EXPECT_EQ(store.activeRemoteMessage(), message);
    UserDefaults reloaded(path);
    // A second store over a reloaded UserDefaults reads the same message, so the message reached
    // the file.
    EXPECT_EQ(FleetSettingsStore(reloaded, clock).activeRemoteMessage(), message);

    // Setting nullopt removes the key rather than storing an empty value.
    store.setActiveRemoteMessage(std::nullopt);
    EXPECT_FALSE(defaults.contains(FleetSettingsStore::activeRemoteMessageKey));
    EXPECT_FALSE(store.activeRemoteMessage().has_value());

    // A stored object with only a string commandId does not decode, so no message is reported.
    defaults.set(FleetSettingsStore::activeRemoteMessageKey, QByteArray(R"({"commandId":"x"})"));
    EXPECT_FALSE(store.activeRemoteMessage().has_value());
}
