/*
 * Tests the pure helpers behind the machine page's trend charts. A fixed UTC day supplies the
 * expected times, and wire-style telemetry snapshots feed buildTrendSeries. The tests check the
 * series it builds, the step shaping and per-column thinning applied to the points, and the axis
 * and time-range choices. The network samples carry their interfaces as JSON text, so the tests
 * also cover text that does not parse.
 */
#include "console/machine/TrendSeries.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace vigilex {
namespace {

using Points = QVector<QPointF>;

// Milliseconds since the epoch, in UTC, for a time on the one fixed day. These values are the x
// coordinates that the trend points are expected to carry.
qint64 msAt(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute, second), QTimeZone::utc()).toMSecsSinceEpoch();
}

// `fields` is taken by value, so adding the fixed serial and `created_at` never changes the
// caller's object. Wire key style matches what the server sends.
DeviceTelemetrySnapshot trendSample(const QString &createdAt, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("serial"), QStringLiteral("C02"));
    fields.insert(QStringLiteral("created_at"), createdAt);
    return DeviceTelemetrySnapshot::fromJson(fields, KeyStyle::Wire);
}

// `network_interfaces` travels as a JSON string, not as an array, so the list is serialised
// compactly. Names count up as if0, if1 and so on, and only type and activity vary.
QString interfaces(std::initializer_list<std::pair<const char *, bool>> typesAndActive)
{
    QJsonArray list;
    int n = 0;
    for (const auto &[type, active] : typesAndActive) {
        list.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("if%1").arg(n++)},
                                {QStringLiteral("type"), QString::fromLatin1(type)},
                                {QStringLiteral("ip_address"), QStringLiteral("10.0.0.1")},
                                {QStringLiteral("is_active"), active}});
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// Only the exact "yyyy-MM-dd HH:mm:ss" form is read, always as UTC. A 'T' separator, any zone
// suffix, fractions, single-digit fields, trailing spaces, impossible dates such as 29 February
// 2025 and out-of-range fields all give nullopt.
TEST(TrendSeriesTest, OnlyTheServersExactTimePatternReadsAsUtc)
{
    struct Case
    {
        const char *text;
        std::optional<qint64> ms;
    };
    const std::vector<Case> cases{
        {"2026-03-02 08:55:07", msAt(8, 55, 7)},
        {"1970-01-01 00:00:00", 0},
        {"2024-02-29 23:59:59", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), QTimeZone::utc()).toMSecsSinceEpoch()},
        {"2026-03-02T08:55:07", std::nullopt},
        {"2026-03-02 08:55:07Z", std::nullopt},
        {"2026-03-02 08:55:07+01:00", std::nullopt},
        {"2026-03-02 08:55:07.5", std::nullopt},
        {"2026-03-02 8:55:07", std::nullopt},
        {"2026-3-02 08:55:07 ", std::nullopt},
        {"2025-02-29 08:00:00", std::nullopt},
        {"2026-13-01 08:00:00", std::nullopt},
        {"2026-03-02 24:00:00", std::nullopt},
        {"2026-03-02 23:60:00", std::nullopt},
        {"2026-03-02 23:00:60", std::nullopt},
        {"2026-03-02 0a:00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Comparing optionals makes a nullopt result equal only to a nullopt expectation. A number
        // never matches an expected failure.
        EXPECT_EQ(trends::parseTelemetryTimestamp(QString::fromLatin1(c.text)), c.ms);
    }
}

TEST(TrendSeriesTest, LinesKeepTheHistoryOrderSkipUnreadableTimesAndCountActiveInterfacesByExactKind)
{
    // The samples at 08:59 ('T') and 08:57 (offset) cannot be read. They still count as snapshots
    // but add no points, so each line gets three points.
    const std::vector<DeviceTelemetrySnapshot> history{
        // Newest first, as the server sends them.
        trendSample(
            QStringLiteral("2026-03-02 09:00:00"),
            {{"cpu_usage", 130},
             {"ram_used_gb", 4},
             {"ram_total_gb", 16},
             {"disk_used_gb", 100},
             {"disk_total_gb", 400},
             {"network_interfaces",
              interfaces({{"Wi-Fi", true}, {"wi-fi", true}, {"Ethernet", true}, {"", true}, {"Wi-Fi", false}})}}),
        trendSample(QStringLiteral("2026-03-02T08:59:00"), {{"cpu_usage", 99}}),
        trendSample(
            QStringLiteral("2026-03-02 08:58:00"),
            {{"cpu_usage", 12.5}, {"ram_used_gb", 8}, {"disk_used_gb", 50}, {"network_interfaces", "not json"}}),
        trendSample(QStringLiteral("2026-03-02 08:57:00+00:00"), {{"cpu_usage", 98}}),
        trendSample(QStringLiteral("2026-03-02 08:56:00"), {{"network_interfaces", interfaces({{"Wi-Fi", false}})}}),
    };
    const trends::TrendSeries series = trends::buildTrendSeries(history);
    EXPECT_EQ(series.snapshotCount, 5);
    EXPECT_TRUE(series.hasEnoughSnapshots());
    // The first and last times come only from readable samples: 08:56 is the oldest readable one
    // and 09:00 the newest.
    EXPECT_EQ(series.firstTime, msAt(8, 56));
    EXPECT_EQ(series.lastTime, msAt(9, 0));

    const double t0 = double(msAt(9, 0));
    const double t2 = double(msAt(8, 58));
    const double t4 = double(msAt(8, 56));
    ASSERT_EQ(series.scout.size(), 3U);
    EXPECT_EQ(series.scout[0].name, QStringLiteral("CPU"));
    // A CPU value of 130 passes through unclamped, and the 08:56 sample has no cpu_usage, so it
    // plots as 0.
    EXPECT_EQ(series.scout[0].points, (Points{{t0, 130}, {t2, 12.5}, {t4, 0}}));
    EXPECT_EQ(series.scout[1].name, QStringLiteral("RAM"));
    // RAM at 09:00 is 4 of 16 GB, which is 25. At 08:58, 8 GB used with no total gives 0 instead
    // of a ratio. Disk follows the same rule: 100/400 is 25, and 50 with no total gives 0.
    EXPECT_EQ(series.scout[1].points, (Points{{t0, 25}, {t2, 0}, {t4, 0}}));
    EXPECT_EQ(series.scout[2].name, QStringLiteral("Disk"));
    EXPECT_EQ(series.scout[2].points, (Points{{t0, 25}, {t2, 0}, {t4, 0}}));

    ASSERT_EQ(series.network.size(), 3U);
    EXPECT_EQ(series.network[0].name, QStringLiteral("Wi-Fi"));
    // Of the four active interfaces at 09:00, only type "Wi-Fi" in exact case counts as Wi-Fi.
    // "wi-fi", "Ethernet" and the empty type make Ethernet 3, and Total 4 counts all active ones.
    // The inactive Wi-Fi counts nowhere, and "not json" gives 0.
    EXPECT_EQ(series.network[0].points, (Points{{t0, 1}, {t2, 0}, {t4, 0}}));
    EXPECT_EQ(series.network[1].name, QStringLiteral("Ethernet"));
    EXPECT_EQ(series.network[1].points, (Points{{t0, 3}, {t2, 0}, {t4, 0}}));
    EXPECT_EQ(series.network[2].name, QStringLiteral("Total"));
    EXPECT_EQ(series.network[2].points, (Points{{t0, 4}, {t2, 0}, {t4, 0}}));

    // Charts show for more than one snapshot, even when no time reads.
    const trends::TrendSeries unreadable = trends::buildTrendSeries(
        {trendSample(QStringLiteral("2026-03-02T08:00:00Z")), trendSample(QStringLiteral("yesterday"))});
    // Whether charts show depends only on the snapshot count being above one. It does not depend
    // on how many times could be read, so both lines exist here but hold no points.
    EXPECT_TRUE(unreadable.hasEnoughSnapshots());
    EXPECT_TRUE(unreadable.scout[0].points.isEmpty());
    EXPECT_TRUE(unreadable.network[2].points.isEmpty());
    EXPECT_FALSE(trends::buildTrendSeries({trendSample(QStringLiteral("2026-03-02 08:00:00"))}).hasEnoughSnapshots());
}

TEST(TrendSeriesTest, StepsHoldEachLevelUntilTheLaterSampleInEitherOrder)
{
    struct Case
    {
        const char *name;
        Points in;
        Points out;
    };
    // Each level is held until the next sample's x: a point (next x, previous y) goes before each
    // later sample, so n points become 2n−1. For oldest first: (1,1), then (2,1) and (2,3), then
    // (3,3) and (3,2).
    const std::vector<Case> cases{
        {"none", {}, {}},
        {"one", {{1, 5}}, {{1, 5}}},
        {"oldest first", {{1, 1}, {2, 3}, {3, 2}}, {{1, 1}, {2, 1}, {2, 3}, {3, 3}, {3, 2}}},
        {"newest first", {{3, 2}, {2, 3}, {1, 1}}, {{3, 2}, {3, 3}, {2, 3}, {2, 1}, {1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trends::steps(c.in), c.out);
    }
}

TEST(TrendSeriesTest, ThinningPerPixelColumnKeepsEveryColumnsExtremesInOrder)
{
    // Up to twice the columns: unchanged.
    Points few;
    for (int i = 0; i < 20; ++i) {
        few.append({double(i), double(i % 3)});
    }
    // Twenty points fit within twice ten columns, so they come back unchanged. Zero columns also
    // returns the input as it is.
    EXPECT_EQ(trends::thinned(few, 0, 19, 10), few);
    EXPECT_EQ(trends::thinned(few, 0, 19, 0), few);

    // A week of minutes, flat but for one spike up and one down, into 100 columns, in both time orders.
    Points week;
    for (int i = 0; i < 10080; ++i) {
        // There are 10080 minutes, one week, with y cycling through 20 to 24. A spike to 97 sits
        // at minute 4321 and a dip to −3 at minute 777.
        const double y = i == 4321 ? 97 : i == 777 ? -3 : 20 + (i % 5);
        week.append({double(i) * 60'000, y});
    }
    for (const bool newestFirst : {false, true}) {
        SCOPED_TRACE(newestFirst ? "newest first" : "oldest first");
        Points points = week;
        if (newestFirst) {
            std::reverse(points.begin(), points.end());
        }
        const Points thin = trends::thinned(points, 0, 10079.0 * 60'000, 100);
        // The result must have at least one point per column and at most two per column plus two
        // more.
        EXPECT_LE(thin.size(), 202);
        EXPECT_GE(thin.size(), 100);
        const auto byY = [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); };
        EXPECT_EQ(std::max_element(thin.begin(), thin.end(), byY)->y(), 97);
        EXPECT_EQ(std::max_element(thin.begin(), thin.end(), byY)->x(), 4321.0 * 60'000);
        EXPECT_EQ(std::min_element(thin.begin(), thin.end(), byY)->y(), -3);
        // The first and last points stay, and the order of the input is kept.
        EXPECT_EQ(thin.front(), points.front());
        EXPECT_EQ(thin.back(), points.back());
        EXPECT_TRUE(std::is_sorted(thin.begin(), thin.end(), [&](const QPointF &a, const QPointF &b) {
            return newestFirst ? a.x() > b.x() : a.x() < b.x();
        }));
        // Every column keeps its own low and high: 20 and 24 appear all along.
        int columnsWithBoth = 0;
        for (int column = 0; column < 100; ++column) {
            bool low = false;
            bool high = false;
            for (const QPointF &p : thin) {
                // The column is the point's fraction of the range times 100. The final point,
                // whose x equals the range end, would compute to 100, so it is folded into column
                // 99.
                if (int(p.x() / (10079.0 * 60'000) * 100) == column || (column == 99 && p.x() == 10079.0 * 60000)) {
                    low = low || p.y() <= 20;
                    high = high || p.y() >= 24;
                }
            }
            columnsWithBoth += low && high ? 1 : 0;
        }
        // Every one of the 100 columns still has a point at the cycle's low and one at its high.
        // This shows that thinning keeps each column's extremes, not just the overall ones.
        EXPECT_EQ(columnsWithBoth, 100);
    }
}

TEST(TrendSeriesTest, AxesAndRangeChoices)
{
    // Ranges up to 24 hours label the axis with clock times, and the week range labels it with
    // dates.
    EXPECT_EQ(trends::timeAxisFormat(1), QStringLiteral("HH:mm"));
    EXPECT_EQ(trends::timeAxisFormat(24), QStringLiteral("HH:mm"));
    EXPECT_EQ(trends::timeAxisFormat(168), QStringLiteral("MMM d"));
    EXPECT_EQ(trends::timeAxisTickCount(24), 7);
    EXPECT_EQ(trends::timeAxisTickCount(168), 8);

    struct Case
    {
        double max;
        double axisMax;
        int ticks;
    };
    // The count axis top is rounded up to a tidy value: 7 becomes 10 and 12 becomes 15. The tick
    // count includes zero, so 15 gives 0, 5, 10, 15, which is 4 ticks. A maximum of 0 or NaN still
    // gives a top of 1, so the axis never has zero height.
    for (const Case &c : std::vector<Case>{{0, 1, 2},
                                           {1, 1, 2},
                                           {2, 2, 3},
                                           {3, 3, 4},
                                           {4, 4, 3},
                                           {7, 10, 3},
                                           {12, 15, 4},
                                           {100, 100, 3},
                                           {std::numeric_limits<double>::quiet_NaN(), 1, 2}}) {
        SCOPED_TRACE(c.max);
        const trends::CountAxis axis = trends::countAxis(c.max);
        EXPECT_EQ(axis.max, c.axisMax);
        EXPECT_EQ(axis.tickCount, c.ticks);
    }

    std::vector<std::pair<QString, int>> choices;
    for (const trends::RangeChoice &choice : trends::rangeChoices()) {
        choices.emplace_back(choice.label, choice.hours);
    }
    // The choices come in this order. rangeIndex returns a choice's position for its hours, or −1
    // when no choice offers those hours, as with 48.
    EXPECT_EQ(choices, (std::vector<std::pair<QString, int>>{{"1h", 1}, {"6h", 6}, {"24h", 24}, {"7d", 168}}));
    EXPECT_EQ(trends::rangeIndex(168), 3);
    EXPECT_EQ(trends::rangeIndex(24), 2);
    EXPECT_EQ(trends::rangeIndex(48), -1);
}

} // namespace
} // namespace vigilex
