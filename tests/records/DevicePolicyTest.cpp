/*
 * Checks DevicePolicy and DevicePolicyResponse: the defaults produced from an empty object, round
 * trips in both the Wire (snake_case) and File (camelCase) key styles, equality and qHash over
 * nested records, and decode failures with their full key paths. samplePolicy builds one policy
 * whose rule, share and serial lists each hold at least one entry, some of them
 * default-constructed, so the nested encoders and decoders are all exercised. The tests copy that
 * policy and change one field at a time, or remove one JSON key, to see what changes.
 */
#include "records/DevicePolicy.h"

#include "RecordTestUtil.h"

#include <functional>

using namespace vigilex;
using vigilex::test::expectDecodeFails;
using vigilex::test::jsonObject;

namespace {

DevicePolicy samplePolicy()
{
    DevicePolicy policy;
    policy.name = "Venue Macs";
    // The fields are enabled, hour, minute and days; here the schedule is enabled at 4:30 on
    // Monday to Friday.
    policy.restartSchedule = RestartSchedule{true, 4, 30, Weekdays::mondayToFriday()};
    KeepAliveRule keep;
    keep.bundleIds = {"com.example.viewer"};
    // A default window is listed next to an explicit one running from hour 22 to hour 6, past
    // midnight.
    keep.windows = {TimeWindow{}, TimeWindow{QUuid::createUuid(), 22, 0, 6, 0}};
    policy.keepAliveRules = {keep};
    AppRestartRule restart;
    restart.bundleId = "com.example.viewer";
    restart.trigger = AppRestartRule::Trigger::scheduled;
    restart.scheduledTimes = {RestartTime{}, RestartTime{QUuid::createUuid(), 14, 15}};
    restart.maxMemoryMB = 2048;
    // A default-constructed rule is included so that its default values must also survive the
    // round trip.
    policy.appRestartRules = {restart, AppRestartRule{}};
    policy.updatePolicy.mode = UpdatePolicy::UpdateMode::automatic;
    // The key is in mixed case; the hash test later inserts a differently cased key and expects a
    // change, so keys are compared exactly.
    policy.updatePolicy.pinnedVersions = {{"com.Example.Viewer", "2.1"}};
    RetentionRule retention;
    retention.folderPath = "/Users/Shared/Drop";
    retention.fileFilter = RetentionFileFilter::videos;
    policy.retentionRules = {retention};
    MonitoredShare share;
    share.address = "smb://nas01/Photos";
    policy.monitoredShares = {share};
    policy.assignedSerials = {"C02X1", "C02X2"};
    return policy;
}

TEST(DevicePolicy, EmptyObjectGivesANewPolicy)
{
    // Decoding two empty objects must give different ids, because each decode with no "id" creates
    // a fresh UUID.
    const auto a = DevicePolicy::fromJson(QJsonObject(), KeyStyle::Wire);
    const auto b = DevicePolicy::fromJson(QJsonObject(), KeyStyle::Wire);
    EXPECT_NE(a.id, b.id);
    DevicePolicy expected;
    // The generated id is copied into the expected value, so that every other field can be
    // compared with a default-constructed policy.
    expected.id = a.id;
    EXPECT_EQ(a, expected);
    EXPECT_EQ(a.name, "New Policy");
    EXPECT_EQ(a.restartSchedule, (RestartSchedule{false, 1, 0, Weekdays::allDays()}));
    EXPECT_TRUE(a.keepAliveRules.empty() && a.appRestartRules.empty() && a.retentionRules.empty() &&
                a.monitoredShares.empty() && a.assignedSerials.isEmpty());
    EXPECT_EQ(a.updatePolicy, UpdatePolicy());
    // QJsonObject::keys returns its keys sorted, and all nine keys are written even when their
    // lists are empty.
    EXPECT_EQ(a.toJson(KeyStyle::Wire).keys(),
              (QStringList{"app_restart_rules", "assigned_serials", "id", "keep_alive_rules", "monitored_shares",
                           "name", "restart_schedule", "retention_rules", "update_policy"}));
    EXPECT_EQ(a.toJson(KeyStyle::File).size(), 9);
}

TEST(DevicePolicy, RoundTripsInBothKeyForms)
{
    const DevicePolicy policy = samplePolicy();
    for (KeyStyle style : {KeyStyle::Wire, KeyStyle::File}) {
        vigilex::test::expectRoundTrip(policy, style);
    }
    const QJsonObject wire = policy.toJson(KeyStyle::Wire);
    const QJsonObject restart = wire["app_restart_rules"].toArray()[0].toObject();
    EXPECT_EQ(restart.value("max_memory_mb").toInteger(), 2048);
    EXPECT_EQ(restart.value("scheduled_times").toArray()[1].toObject().value("minute").toInteger(), 15);
    // An update window start of 1 comes from the UpdatePolicy default.
    EXPECT_EQ(wire["update_policy"].toObject().value("window_start").toInteger(), 1);
    EXPECT_TRUE(wire["update_policy"].toObject().value("pinned_versions").toObject().contains("com.Example.Viewer"));
    // The weekday set is written as a single integer, not as a list.
    EXPECT_EQ(wire["restart_schedule"].toObject().value("days").toInteger(), 62);
    EXPECT_TRUE(policy.toJson(KeyStyle::File)["keepAliveRules"]
                    .toArray()[0]
                    .toObject()["windows"]
                    .toArray()[0]
                    .toObject()
                    .contains("startHour"));
    // The wire form is not the file form: file keys read as wire keys are unknown and leave the defaults.
    EXPECT_TRUE(DevicePolicy::fromJson(policy.toJson(KeyStyle::File), KeyStyle::Wire).keepAliveRules.empty());

    DevicePolicy other = policy;
    other.id = QUuid::createUuid();
    EXPECT_NE(other, policy);
    // A wire round trip must reproduce the hash as well as the value.
    EXPECT_EQ(qHash(policy), qHash(DevicePolicy::fromJson(wire, KeyStyle::Wire)));
}

TEST(DevicePolicy, HashFollowsNestedFields)
{
    const DevicePolicy policy = samplePolicy();
    const size_t base = qHash(policy);
    // Each change reaches a field nested one or two records deep.
    const std::function<void(DevicePolicy &)> changes[] = {
        [](DevicePolicy &p) { p.restartSchedule.minute += 1; },
        [](DevicePolicy &p) { p.updatePolicy.pinnedVersions.insert("com.example.Viewer", "2.0"); },
        [](DevicePolicy &p) { p.keepAliveRules.push_back(KeepAliveRule{}); },
        [](DevicePolicy &p) { p.assignedSerials.append("C02NEW"); },
        [](DevicePolicy &p) { p.monitoredShares.push_back(MonitoredShare{}); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        DevicePolicy changed = policy;
        changes[i](changed);
        EXPECT_NE(changed, policy) << i;
        EXPECT_NE(qHash(changed), base) << i;
    }
    // An absent memory limit hashes apart from a limit of 0.
    AppRestartRule unlimited;
    AppRestartRule zero = unlimited;
    zero.maxMemoryMB = 0;
    EXPECT_NE(qHash(unlimited), qHash(zero));
}

TEST(DevicePolicy, ReadingFailures)
{
    // A null name is treated like a missing one and gives the default, while a name of the wrong
    // type fails.
    EXPECT_EQ(DevicePolicy::fromJson(jsonObject(R"({"name":null})"), KeyStyle::File).name, "New Policy");
    expectDecodeFails<DevicePolicy>(jsonObject(R"({"name":5})"), KeyStyle::File, "name");
    // An empty nested object fails on its own required key, so the schedule is all-or-nothing.
    expectDecodeFails<DevicePolicy>(jsonObject(R"({"restartSchedule":{}})"), KeyStyle::File, "restartSchedule.enabled");
    expectDecodeFails<DevicePolicy>(jsonObject(R"({"restart_schedule":{"enabled":true,"hour":1,"minute":0}})"),
                                    KeyStyle::Wire, "restart_schedule.days");

    // A nested failure names its full key path and fails the whole policy.
    QJsonObject wire = samplePolicy().toJson(KeyStyle::Wire);
    QJsonArray rules = wire["app_restart_rules"].toArray();
    QJsonObject rule = rules[0].toObject();
    QJsonArray times = rule["scheduled_times"].toArray();
    QJsonObject time = times[1].toObject();
    // Removing only the id of the second scheduled time must fail the entire policy; each JSON
    // level is copied out, changed and written back because QJsonObject and QJsonArray hold
    // values, not references.
    time.remove("id");
    times[1] = time;
    rule["scheduled_times"] = times;
    rules[0] = rule;
    wire["app_restart_rules"] = rules;
    expectDecodeFails<DevicePolicy>(wire, KeyStyle::Wire, "app_restart_rules[0].scheduled_times[1].id");

    wire = samplePolicy().toJson(KeyStyle::Wire);
    QJsonObject update = wire["update_policy"].toObject();
    // A mode string outside the known enum names fails rather than falling back to a default mode.
    update["mode"] = "never";
    wire["update_policy"] = update;
    expectDecodeFails<DevicePolicy>(wire, KeyStyle::Wire, "update_policy.mode");
}

TEST(DevicePolicyResponse, NoPolicyAssigned)
{
    // A missing policy and an explicit null both decode to no policy.
    EXPECT_EQ(DevicePolicyResponse::fromJson(QJsonObject(), KeyStyle::Wire).policy, std::nullopt);
    EXPECT_EQ(DevicePolicyResponse::fromJson(jsonObject(R"({"policy":null})"), KeyStyle::Wire).policy, std::nullopt);
    // When there is no policy, the "policy" key is left out entirely.
    EXPECT_TRUE(DevicePolicyResponse().toJson(KeyStyle::Wire).isEmpty());
    const DevicePolicyResponse held{samplePolicy()};
    vigilex::test::expectRoundTrip(held, KeyStyle::Wire);
    // A value of the wrong JSON type under "policy" fails even though null is accepted.
    expectDecodeFails<DevicePolicyResponse>(jsonObject(R"({"policy":[]})"), KeyStyle::Wire, "policy");
}

} // namespace
