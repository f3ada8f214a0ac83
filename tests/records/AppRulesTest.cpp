/*
 * Tests the restart and keep-alive rule records. These cover TimeWindow containment, and JSON
 * reading in the Wire (snake_case) and File (camelCase) key styles. They also cover defaults for
 * missing or null keys and lastScheduledRestart. That method finds the latest scheduled restart at
 * or before a given moment, using a rule's times and weekdays read as wall time in a given zone.
 */
#include "records/AppRules.h"

#include "RecordTestUtil.h"

using namespace vigilex;
using vigilex::test::expectDecodeFails;
using vigilex::test::jsonObject;
using Trigger = AppRestartRule::Trigger;

namespace {

TEST(TimeWindow, ContainsAcrossMidnightAndEmpty)
{
    struct Case
    {
        TimeWindow window;
        std::vector<std::pair<int, int>> inside;
        std::vector<std::pair<int, int>> outside;
    };
    // A default TimeWindow runs from 09:00 up to but not including 17:00. A start later than the
    // end wraps past midnight: 22:00–06:00 holds 00:00 and 05:59 but not 06:00. An equal start and
    // end holds no time at all, not the whole day.
    const Case cases[] = {
        {TimeWindow{}, {{9, 0}, {16, 59}}, {{17, 0}, {8, 59}}},
        {TimeWindow{QUuid(), 22, 0, 6, 0}, {{22, 0}, {23, 30}, {5, 59}, {0, 0}}, {{6, 0}, {21, 59}, {12, 0}}},
        {TimeWindow{QUuid(), 8, 0, 8, 0}, {}, {{8, 0}, {7, 59}, {8, 1}, {0, 0}, {23, 59}}},
    };
    for (const Case &c : cases) {
        for (const auto &[h, m] : c.inside) {
            EXPECT_TRUE(c.window.contains(h, m))
                << c.window.startHour << "-" << c.window.endHour << " " << h << ":" << m;
        }
        for (const auto &[h, m] : c.outside) {
            EXPECT_FALSE(c.window.contains(h, m))
                << c.window.startHour << "-" << c.window.endHour << " " << h << ":" << m;
        }
    }
    // Values far outside the day are accepted by the record and never overflow.
    const TimeWindow huge{QUuid(), std::numeric_limits<qint64>::min(), 0, std::numeric_limits<qint64>::max(), 0};
    // Noon lies between the extreme start and end, so the window holds it.
    EXPECT_TRUE(huge.contains(12, 0));
}

TEST(KeepAliveRule, NewValueAndStrictReading)
{
    // A default-built rule has this name and runs Monday to Friday.
    const KeepAliveRule fresh;
    EXPECT_EQ(fresh.name, "Keep Alive Rule");
    EXPECT_EQ(fresh.days, Weekdays::mondayToFriday());
    KeepAliveRule rule;
    rule.bundleIds = {"com.example.viewer"};
    rule.windows = {TimeWindow{}, TimeWindow{QUuid::createUuid(), 22, 0, 6, 0}};
    // Both key styles must round-trip, including a window that crosses midnight.
    for (KeyStyle style : {KeyStyle::Wire, KeyStyle::File}) {
        vigilex::test::expectRoundTrip(rule, style);
    }
    // Wire style writes the keys inside each window in snake_case too.
    EXPECT_TRUE(rule.toJson(KeyStyle::Wire)["windows"].toArray()[0].toObject().contains("start_hour"));
    QJsonObject json = rule.toJson(KeyStyle::Wire);
    json.remove("windows");
    // windows is required; without it Wire decoding fails and names the key.
    expectDecodeFails<KeepAliveRule>(json, KeyStyle::Wire, "windows");
    json = rule.toJson(KeyStyle::Wire);
    QJsonArray windows = json["windows"].toArray();
    QJsonObject window = windows[1].toObject();
    window.remove("end_minute");
    windows[1] = window;
    json["windows"] = windows;
    // A key missing inside an array element is reported as a path with its index and key.
    expectDecodeFails<KeepAliveRule>(json, KeyStyle::Wire, "windows[1].end_minute");
}

TEST(AppRestartRule, DefaultsAndOptionalKeys)
{
    // Two decodes of an empty object differ in id, so a missing id gets a new value each time.
    const auto a = AppRestartRule::fromJson(QJsonObject(), KeyStyle::Wire);
    const auto b = AppRestartRule::fromJson(QJsonObject(), KeyStyle::Wire);
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(a.bundleId.isEmpty());
    EXPECT_EQ(a.trigger, Trigger::interval);
    EXPECT_EQ(a.intervalHours, 4);
    EXPECT_TRUE(a.scheduledTimes.empty());
    EXPECT_EQ(a.days, Weekdays::allDays());
    EXPECT_TRUE(a.restartIfHung);
    EXPECT_EQ(a.maxMemoryMB, std::nullopt);

    // A null key falls back to its default: restartIfHung true, trigger interval. An unknown
    // trigger name or a fractional interval_hours fails decoding instead.
    EXPECT_TRUE(AppRestartRule::fromJson(jsonObject(R"({"restartIfHung":null})"), KeyStyle::File).restartIfHung);
    EXPECT_FALSE(AppRestartRule::fromJson(jsonObject(R"({"restartIfHung":false})"), KeyStyle::File).restartIfHung);
    EXPECT_EQ(AppRestartRule::fromJson(jsonObject(R"({"trigger":null})"), KeyStyle::File).trigger, Trigger::interval);
    expectDecodeFails<AppRestartRule>(jsonObject(R"({"trigger":"hourly"})"), KeyStyle::File, "trigger");
    expectDecodeFails<AppRestartRule>(jsonObject(R"({"interval_hours":4.5})"), KeyStyle::Wire, "interval_hours");

    AppRestartRule limited;
    limited.maxMemoryMB = 2048;
    limited.trigger = Trigger::scheduled;
    limited.scheduledTimes = {RestartTime{QUuid::createUuid(), 6, 0}};
    const QJsonObject wire = limited.toJson(KeyStyle::Wire);
    EXPECT_EQ(wire.value("max_memory_mb").toInteger(), 2048);
    EXPECT_EQ(wire.value("trigger").toString(), "scheduled");
    EXPECT_EQ(AppRestartRule::fromJson(wire, KeyStyle::Wire), limited);
    EXPECT_EQ(limited.toJson(KeyStyle::File).value("maxMemoryMB").toInteger(), 2048);
    const QJsonObject noLimit = AppRestartRule().toJson(KeyStyle::Wire);
    // Without a memory limit the Wire object holds seven keys; max_memory_mb is left out, not
    // written as null.
    EXPECT_EQ(noLimit.size(), 7);
    EXPECT_FALSE(noLimit.contains("max_memory_mb"));
    // Equal rules hash equally after a Wire round trip.
    EXPECT_EQ(qHash(limited), qHash(AppRestartRule::fromJson(wire, KeyStyle::Wire)));
}

// Builds a scheduled rule with a fresh id per time, keeping the times in the given order.
AppRestartRule scheduledRule(std::vector<std::pair<int, int>> times, Weekdays days)
{
    AppRestartRule rule;
    rule.trigger = Trigger::scheduled;
    rule.days = days;
    for (const auto &[h, m] : times) {
        rule.scheduledTimes.push_back(RestartTime{QUuid::createUuid(), h, m});
    }
    return rule;
}

QDateTime at(const QTimeZone &zone, int y, int mo, int d, int h, int mi)
{
    // Reads the date and time as wall time in zone and returns the same instant in UTC.
    return QDateTime(QDate(y, mo, d), QTime(h, mi), zone).toUTC();
}

TEST(AppRestartRule, LastScheduledRestart)
{
    const QTimeZone utc = QTimeZone::utc();
    // 2026-03-02 is a Monday.
    const auto weekdays0800 = scheduledRule({{8, 0}}, Weekdays::mondayToFriday());
    // Monday 07:00 is before that day's 08:00 and weekends are skipped, so the answer is Friday 27
    // February 08:00. At exactly 08:00 on Monday that day itself is returned, so the bound is
    // inclusive.
    EXPECT_EQ(weekdays0800.lastScheduledRestart(at(utc, 2026, 3, 2, 7, 0), utc), at(utc, 2026, 2, 27, 8, 0));
    EXPECT_EQ(weekdays0800.lastScheduledRestart(at(utc, 2026, 3, 2, 8, 0), utc), at(utc, 2026, 3, 2, 8, 0));

    const auto twice = scheduledRule({{6, 0}, {14, 0}}, Weekdays::allDays());
    EXPECT_EQ(twice.lastScheduledRestart(at(utc, 2026, 3, 4, 15, 0), utc), at(utc, 2026, 3, 4, 14, 0));
    EXPECT_EQ(twice.lastScheduledRestart(at(utc, 2026, 3, 4, 10, 0), utc), at(utc, 2026, 3, 4, 6, 0));
    // List order does not matter: the latest candidate wins.
    const auto reversed = scheduledRule({{14, 0}, {6, 0}}, Weekdays::allDays());
    EXPECT_EQ(reversed.lastScheduledRestart(at(utc, 2026, 3, 4, 15, 0), utc), at(utc, 2026, 3, 4, 14, 0));

    // Tuesdays only, asked on a Tuesday before the time: the Tuesday a week earlier is not examined.
    const auto tuesdays = scheduledRule({{9, 0}}, Weekdays::tuesday());
    EXPECT_EQ(tuesdays.lastScheduledRestart(at(utc, 2026, 3, 3, 8, 0), utc), std::nullopt);
    // Thirty minutes after the time, that same Tuesday's 09:00 is returned.
    EXPECT_EQ(tuesdays.lastScheduledRestart(at(utc, 2026, 3, 3, 9, 30), utc), at(utc, 2026, 3, 3, 9, 0));

    // Back over the start of a month and a year.
    const auto sundays = scheduledRule({{23, 0}}, Weekdays::sunday());
    // From Friday 2 January 2026 the search goes back across the year end to Sunday 28 December
    // 2025 at 23:00.
    EXPECT_EQ(sundays.lastScheduledRestart(at(utc, 2026, 1, 2, 12, 0), utc), at(utc, 2025, 12, 28, 23, 0));

    // No schedule at all.
    const QDateTime now = at(utc, 2026, 3, 4, 15, 0);
    EXPECT_EQ(AppRestartRule().lastScheduledRestart(now, utc), std::nullopt); // interval
    EXPECT_EQ(scheduledRule({}, Weekdays::allDays()).lastScheduledRestart(now, utc), std::nullopt);
    // An empty day set gives no moment even when times are listed.
    EXPECT_EQ(scheduledRule({{6, 0}}, Weekdays()).lastScheduledRestart(now, utc), std::nullopt);
    // Times outside the day never form a moment (no wrap into another day).
    EXPECT_EQ(scheduledRule({{25, 0}, {6, 75}}, Weekdays::allDays()).lastScheduledRestart(now, utc), std::nullopt);
}

TEST(AppRestartRule, LastScheduledRestartInTimeZones)
{
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone newYork("America/New_York");
    ASSERT_TRUE(berlin.isValid());
    ASSERT_TRUE(newYork.isValid());

    // Weekday 08:00 in Berlin, asked Monday 2026-03-30 07:00 CEST: the Friday before, still in CET.
    const auto weekdays0800 = scheduledRule({{8, 0}}, Weekdays::mondayToFriday());
    const auto friday = weekdays0800.lastScheduledRestart(at(berlin, 2026, 3, 30, 7, 0), berlin);
    // Friday 27 March at 08:00 CET is UTC+1, so 07:00 UTC; Berlin's clocks only move forward on
    // Sunday 29 March.
    EXPECT_EQ(friday, QDateTime(QDate(2026, 3, 27), QTime(7, 0), QTimeZone::utc()));
    // The same moment read in New York is Monday 01:00 there: its Friday 08:00 EDT.
    EXPECT_EQ(weekdays0800.lastScheduledRestart(at(berlin, 2026, 3, 30, 7, 0), newYork),
              QDateTime(QDate(2026, 3, 27), QTime(12, 0), QTimeZone::utc()));

    // 02:30 does not exist on 2026-03-29 in Berlin: the restart lands at 03:30 CEST, not on the day before.
    const auto daily0230 = scheduledRule({{2, 30}}, Weekdays::allDays());
    // At 04:00 CEST on the change day, the skipped 02:30 moves forward to 03:30 CEST, which is
    // 01:30 UTC. At 03:15 CEST that moved time has not come yet, so the answer is the day before
    // at 02:30 CET, also 01:30 UTC.
    EXPECT_EQ(daily0230.lastScheduledRestart(at(berlin, 2026, 3, 29, 4, 0), berlin),
              QDateTime(QDate(2026, 3, 29), QTime(1, 30), QTimeZone::utc()));
    EXPECT_EQ(daily0230.lastScheduledRestart(at(berlin, 2026, 3, 29, 3, 15), berlin),
              QDateTime(QDate(2026, 3, 28), QTime(1, 30), QTimeZone::utc()));
    // Same in New York (2026-03-08).
    EXPECT_EQ(daily0230.lastScheduledRestart(QDateTime(QDate(2026, 3, 8), QTime(9, 0), QTimeZone::utc()), newYork),
              QDateTime(QDate(2026, 3, 8), QTime(7, 30), QTimeZone::utc()));

    // 01:30 occurs twice on 2026-11-01 in New York: one of the two, at 01:30 wall time, never after now.
    const auto daily0130 = scheduledRule({{1, 30}}, Weekdays::allDays());
    // 08:00 UTC on 1 November is 03:00 EST, after both 01:30 EDT (05:30 UTC) and 01:30 EST (06:30
    // UTC); the checks below accept either one.
    const QDateTime afterBoth = QDateTime(QDate(2026, 11, 1), QTime(8, 0), QTimeZone::utc());
    const auto repeated = daily0130.lastScheduledRestart(afterBoth, newYork);
    ASSERT_TRUE(repeated.has_value());
    EXPECT_EQ(repeated->toTimeZone(newYork).time(), QTime(1, 30));
    EXPECT_EQ(repeated->toTimeZone(newYork).date(), QDate(2026, 11, 1));
    EXPECT_LE(*repeated, afterBoth);
    // Every day in a week that spans a change gives 01:30 local time.
    for (int day = 1; day <= 7; ++day) {
        // Noon UTC is 07:00 or 08:00 in New York, after 01:30 local on each day from 1 to 7
        // November, so each answer falls on that same local day.
        const QDateTime now = QDateTime(QDate(2026, 11, day), QTime(12, 0), QTimeZone::utc());
        const auto last = daily0130.lastScheduledRestart(now, newYork);
        ASSERT_TRUE(last.has_value()) << day;
        EXPECT_EQ(last->toTimeZone(newYork).date(), QDate(2026, 11, day));
        EXPECT_EQ(last->toTimeZone(newYork).time(), QTime(1, 30));
    }
}

} // namespace
