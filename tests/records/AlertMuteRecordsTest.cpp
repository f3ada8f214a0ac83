/*
 * Tests machine mutes (AlertSuppression) and per-location notification rules against the fixed
 * clock kNow. The tests cover whether a mute is in force, its remaining-time text, category
 * filtering, and JSON coding in the File key style. Each machine mute is built back from kNow by
 * an age, so its remaining time is its duration minus that age.
 */
#include "records/AlertMuteRecords.h"

#include "RecordTestUtil.h"

using namespace vigilex;
using vigilex::test::jsonObject;
using D = AlertSuppression::Duration;

namespace {

const QDateTime kNow = vigilex::test::utc(2026, 3, 2, 12);

TEST(AlertMuteRecords, MachineMuteBoundariesAndTexts)
{
    struct Case
    {
        D duration;
        qint64 ageMs;
        bool inForce;
        const char *text;
    };
    // oneHour at age 3,540,000 ms leaves 60 s, shown as 1 min left. At 3,599,500 ms or exactly
    // 3,600,000 ms under a minute remains and the mute still holds, so the end instant counts as
    // in force; one millisecond more is Expired. For twentyFourHours an age of 1h55m leaves 22h
    // 5m, and 30 s leaves 23h59m30s, shown as 23h 59m, so seconds are cut off.
    const Case cases[] = {
        {D::oneHour, 3'599'500, true, "< 1 min left"},
        {D::oneHour, 3'600'000, true, "< 1 min left"},
        {D::oneHour, 3'601'000, false, "Expired"},
        {D::oneHour, 3'600'001, false, "Expired"},
        {D::oneHour, 0, true, "1h 0m left"},
        {D::oneHour, 60'000, true, "59 min left"},
        {D::oneHour, 3'540'000, true, "1 min left"},
        {D::twentyFourHours, (3600 + 55 * 60) * 1000LL, true, "22h 5m left"},
        {D::twentyFourHours, (23 * 3600 + 30 * 60) * 1000LL, true, "30 min left"},
        {D::twentyFourHours, 30'000, true, "23h 59m left"},
        {D::twentyFourHours, 86'401'000, false, "Expired"},
        {D::untilRecovery, 400LL * 86'400'000, true, "Until recovery"},
        {D::indefinitely, 400LL * 86'400'000, true, "Muted indefinitely"},
    };
    for (const Case &c : cases) {
        // The serial is fixed; only duration and creation time vary per case.
        const AlertSuppression mute{"C02X", c.duration, kNow.addMSecs(-c.ageMs)};
        EXPECT_EQ(mute.isInForce(kNow), c.inForce) << c.ageMs;
        EXPECT_EQ(mute.remainingText(kNow), QString::fromLatin1(c.text)) << c.ageMs;
    }
}

TEST(AlertMuteRecords, LocationMuteEndsAtItsExpiry)
{
    LocationNotificationRule rule{"LOC1", "Pier", D::oneHour, kNow, {}};
    EXPECT_EQ(rule.muteExpiresAt(), kNow.addSecs(3600));
    EXPECT_TRUE(rule.isMuted(kNow.addMSecs(3'599'999)));
    EXPECT_EQ(rule.statusText(kNow.addMSecs(3'599'999)), "< 1 min left");
    EXPECT_EQ(rule.statusText(kNow.addSecs(5 * 60)), "55 min left");
    // Unlike a machine mute, a location mute is over at its expiry instant: at exactly 3600 s it
    // is no longer muted and has no status text.
    EXPECT_FALSE(rule.isMuted(kNow.addSecs(3600)));
    EXPECT_EQ(rule.statusText(kNow.addSecs(3600)), std::nullopt);

    rule.mutedDuration = D::twentyFourHours;
    // 90 s into a 24-hour mute leaves 23h58m30s, shown as 23h 58m.
    EXPECT_EQ(rule.statusText(kNow.addSecs(90)), "23h 58m left");

    rule.mutedDuration = D::indefinitely;
    EXPECT_EQ(rule.muteExpiresAt(), std::nullopt);
    EXPECT_TRUE(rule.isMuted(kNow.addYears(3)));
    // An indefinite location mute uses its own text, not the machine mute's.
    EXPECT_EQ(rule.statusText(kNow), "Muted until turned back on");

    rule.mutedAt.reset(); // a duration without a start is not a mute
    EXPECT_FALSE(rule.isMuted(kNow));
    EXPECT_EQ(rule.statusText(kNow), std::nullopt);
}

TEST(AlertMuteRecords, LocationRuleAllowsCategories)
{
    LocationNotificationRule rule{"LOC1", "Pier", std::nullopt, std::nullopt, {"cpu"}};
    EXPECT_TRUE(rule.allows("memory", kNow));
    EXPECT_FALSE(rule.allows("cpu", kNow));
    rule.mutedDuration = D::oneHour;
    rule.mutedAt = kNow;
    // While muted, every category is blocked, not only the disabled one.
    for (const char *category : {"disk", "memory", "cpu", "network"}) {
        EXPECT_FALSE(rule.allows(category, kNow.addSecs(10))) << category;
    }
    EXPECT_TRUE(rule.allows("memory", kNow.addSecs(3600)));
}

TEST(AlertMuteRecords, Coding)
{
    // allCases lists exactly these four durations, in this order.
    EXPECT_EQ(allCases<D>(), (std::vector<D>{D::oneHour, D::twentyFourHours, D::untilRecovery, D::indefinitely}));
    const AlertSuppression mute{"C02X", D::twentyFourHours, kNow.addMSecs(123)};
    const QJsonObject json = mute.toJson(KeyStyle::File);
    EXPECT_EQ(json.value("duration").toString(), "24_hours");
    // QJsonObject keys come back sorted, so this fixes the exact key set.
    EXPECT_EQ(json.keys(), (QStringList{"createdAt", "duration", "serial"}));
    vigilex::test::expectRoundTrip(mute, KeyStyle::File);
    QJsonObject bad = json;
    bad["duration"] = "2_hours";
    // An unknown duration string fails decoding, and the failure names the key.
    vigilex::test::expectDecodeFails<AlertSuppression>(bad, KeyStyle::File, "duration");
    bad = json;
    bad.remove("createdAt");
    vigilex::test::expectDecodeFails<AlertSuppression>(bad, KeyStyle::File, "createdAt");

    const auto rule = LocationNotificationRule::fromJson(
        jsonObject(
            R"({"locationCode":"L","locationName":"Pier","mutedDuration":null,"disabledCategories":["cpu","disk"]})"),
        KeyStyle::File);
    // A null mutedDuration decodes as absent, as does a missing mutedAt.
    EXPECT_EQ(rule.mutedDuration, std::nullopt);
    EXPECT_EQ(rule.mutedAt, std::nullopt);
    EXPECT_EQ(rule.disabledCategories, (std::set<QString>{"cpu", "disk"}));
    const QJsonObject ruleJson = rule.toJson(KeyStyle::File);
    // Absent optionals are left out when encoding rather than written as null.
    EXPECT_FALSE(ruleJson.contains("mutedDuration"));
    EXPECT_FALSE(ruleJson.contains("mutedAt"));
    vigilex::test::expectRoundTrip(LocationNotificationRule{"L", "Pier", D::oneHour, kNow, {}}, KeyStyle::File);
    // disabledCategories is required, and an element of the wrong type is reported with its index.
    vigilex::test::expectDecodeFails<LocationNotificationRule>(
        jsonObject(R"({"locationCode":"L","locationName":"Pier"})"), KeyStyle::File, "disabledCategories");
    vigilex::test::expectDecodeFails<LocationNotificationRule>(
        jsonObject(R"({"locationCode":"L","locationName":"Pier","disabledCategories":["cpu",3]})"), KeyStyle::File,
        "disabledCategories[1]");
}

} // namespace
