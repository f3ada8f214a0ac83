/*
 * Checks the dashboard's text helpers, which turn byte counts, percentages, snapshots, alerts,
 * policies and timestamps into display strings, Tone colours and bar fills without building any
 * widget. Each test feeds a helper its edge inputs (zero, negative, overflowing, NaN, missing,
 * exactly on a threshold and just past it) and compares the whole result. The cases pin down that
 * thresholds compare strictly, that colours follow unrounded values, and that a value with no
 * meaning reads "—" or "Never" rather than a bogus number.
 */
#include "console/dashboard/DashboardTexts.h"
#include "agent/alerts/VigilexAlert.h"
#include "agent/apps/AppSnapshot.h"
#include "agent/telemetry/SystemSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vigilex {
namespace {

using namespace dashboard;
// 2^30 bytes. The storage texts print "GB" from this unit, so 500 * GiB reads "500.0 GB".
constexpr qint64 GiB = 1073741824;

TEST(DashboardTexts, StorageFiguresAtTheirEdges)
{
    // One storage input and everything expected from it: the used text, the bar tone, the tone of
    // the available figure and the low-disk warning.
    struct Case
    {
        const char *what;
        qint64 total, used, free;
        QString usedText;
        Tone bar;
        Tone available;
        bool warning;
    };
    // A hundredth of the total's byte count as a multiple, so "exactly 0.9" is exact: 900 of 1000
    // GiB gives a ratio of precisely 0.9.
    const qint64 tenthOfTotal = 100 * GiB;
    // Both thresholds are strict. A ratio of exactly 0.75 stays green and one byte more turns
    // orange; exactly 0.9 stays orange and one byte more turns red, which also turns the available
    // figure red and raises the warning. A negative total reads like a zero one.
    const std::vector<Case> cases{
        {"no total", 0, 0, 0, "0.0 GB / 0.0 GB", Tone::green, Tone::green, false},
        {"half", 1000 * GiB, 500 * GiB, 500 * GiB, "500.0 GB / 1000.0 GB", Tone::green, Tone::green, false},
        {"exactly 0.75", 4 * GiB, 3 * GiB, GiB, "3.0 GB / 4.0 GB", Tone::green, Tone::green, false},
        {"above 0.75", 4 * GiB, 3 * GiB + 1, GiB, "3.0 GB / 4.0 GB", Tone::orange, Tone::green, false},
        {"exactly 0.9", 10 * tenthOfTotal, 9 * tenthOfTotal, tenthOfTotal, "900.0 GB / 1000.0 GB", Tone::orange,
         Tone::green, false},
        {"one byte over 0.9", 10 * tenthOfTotal, 9 * tenthOfTotal + 1, tenthOfTotal, "900.0 GB / 1000.0 GB", Tone::red,
         Tone::red, true},
        {"negative total", -5, 3, 0, "0.0 GB / 0.0 GB", Tone::green, Tone::green, false},
    };
    for (const Case &c : cases) {
        const StorageFigures figures = storageFigures(c.total, c.used, c.free);
        EXPECT_EQ(figures.used, c.usedText) << c.what;
        EXPECT_EQ(figures.bar.tone, c.bar) << c.what;
        EXPECT_EQ(figures.available.tone, c.available) << c.what;
        EXPECT_EQ(figures.lowDiskSpace, c.warning) << c.what;
        EXPECT_GE(figures.bar.value, 0.0) << c.what;
        EXPECT_LE(figures.bar.value, 1.0) << c.what;
    }
    // A zero total gives an empty bar instead of dividing 0 by 0.
    EXPECT_EQ(storageFigures(0, 0, 0).bar.value, 0.0);
    // One byte used of the largest total is a ratio near zero, so the bar stays green with no
    // overflow in the ratio.
    EXPECT_EQ(storageFigures(std::numeric_limits<qint64>::max(), 1, 0).bar.tone, Tone::green);
}

TEST(DashboardTexts, MemoryFiguresUseDecimalUnitsAndTheSameColourForBarAndPressure)
{
    const dashboard::MemoryFigures none = memoryFigures(0, 0);
    EXPECT_EQ(none.bar, (Bar{0, Tone::green}));
    EXPECT_EQ(none.pressure, (Figure{QStringLiteral("0%"), Tone::green}));

    // Memory uses decimal units: 16'000'000'000 bytes reads "16 GB". 15 of 16 is 93.75%, shown as
    // "94%", and that pressure turns both the figure and the bar red.
    const dashboard::MemoryFigures busy = memoryFigures(16'000'000'000ULL, 15'000'000'000ULL);
    EXPECT_EQ(busy.used, QStringLiteral("15 GB / 16 GB"));
    EXPECT_EQ(busy.pressure, (Figure{QStringLiteral("94%"), Tone::red}));
    EXPECT_EQ(busy.bar.tone, Tone::red);

    // A count past what a signed byte count holds is no figure, never a wrapped negative.
    const dashboard::MemoryFigures huge = memoryFigures(std::numeric_limits<quint64>::max(), 1);
    EXPECT_FALSE(huge.used.contains(QLatin1Char('-'))) << huge.used.toStdString();
    EXPECT_EQ(huge.bar.tone, Tone::green);
}

TEST(DashboardTexts, GaugesOfThisComputer)
{
    SystemSnapshot s;
    // Before the monitor's first pass: every gauge 0%, CPU in the primary colour, the others green.
    auto gauges = systemGauges(s);
    EXPECT_EQ(gauges[0], (Gauge{"CPU", 0, "0%", Tone::primary, "0 cores"}));
    EXPECT_EQ(gauges[1], (Gauge{"RAM", 0, "0%", Tone::green, "0 bytes"}));
    EXPECT_EQ(gauges[2], (Gauge{"Disk", 0, "0%", Tone::green, "0.0 GB free"}));

    // CPU thresholds are strict: 50 stays primary while 50.5 is orange, and 80 stays orange while
    // 80.5 is red.
    const std::vector<std::pair<double, Tone>> cpu{
        {50, Tone::primary}, {50.5, Tone::orange}, {80, Tone::orange}, {80.5, Tone::red}, {250, Tone::red}};
    for (const auto &[usage, tone] : cpu) {
        s.cpuUsage = usage;
        EXPECT_EQ(systemGauges(s)[0].tone, tone) << usage;
    }
    // The fill is capped at a full gauge (1.0) while the centre still prints the real 250%.
    s.cpuUsage = 250; // past 100: a full gauge with its own number
    EXPECT_EQ(systemGauges(s)[0].value, 1.0);
    EXPECT_EQ(systemGauges(s)[0].centre, QStringLiteral("250%"));
    // A NaN reading shows "—" and an empty gauge rather than a nonsense percentage.
    s.cpuUsage = std::nan("");
    EXPECT_EQ(systemGauges(s)[0].centre, QStringLiteral("—"));
    EXPECT_EQ(systemGauges(s)[0].value, 0.0);

    // Even with a zero disk total, the subtitle still reports the free bytes: 3 * GiB reads "3.0
    // GB free".
    s.diskTotal = 0;
    s.diskFree = 3 * GiB;
    EXPECT_EQ(systemGauges(s)[2].subtitle, QStringLiteral("3.0 GB free"));
}

TEST(DashboardTexts, ScoutReportRows)
{
    SystemSnapshot s;
    EXPECT_EQ(thermalRow(s), (StatusRow{"Thermal", "Normal", Tone::green}));
    s.thermalState = ThermalState::serious;
    EXPECT_EQ(thermalRow(s).value, QStringLiteral("Serious"));
    EXPECT_EQ(thermalRow(s).tone, Tone::orange);

    EXPECT_EQ(enforcementRow(true, true), (StatusRow{"Enforcement", "Paused", Tone::orange}));
    EXPECT_EQ(enforcementRow(false, true), (StatusRow{"Enforcement", "Running", Tone::green}));
    EXPECT_EQ(enforcementRow(false, false), (StatusRow{"Enforcement", "No Policy", Tone::secondary}));
    EXPECT_EQ(alertsRow(1), (StatusRow{"Alerts", "1 active", Tone::red}));
    EXPECT_EQ(alertsRow(0), (StatusRow{"Alerts", "None", Tone::green}));

    // With no batteryLevel there is no battery row at all, whether or not isPluggedIn is known.
    EXPECT_FALSE(batteryRow(s)); // no battery, even when the power state is known
    s.isPluggedIn = true;
    EXPECT_FALSE(batteryRow(s));
    // A level of 20 is primary and 19 is red, so the low-battery colour starts below 20. The third
    // field follows isPluggedIn, and an unset value reads as false.
    s.batteryLevel = 20;
    EXPECT_EQ(batteryRow(s), (BatteryRow{"20%", Tone::primary, true}));
    s.batteryLevel = 19;
    s.isPluggedIn.reset();
    EXPECT_EQ(batteryRow(s), (BatteryRow{"19%", Tone::red, false}));
    EXPECT_EQ(checkInAccessibleLabel(ReportingHealth::unknown),
              QStringLiteral("This Computer check-in: No check-in yet"));
    // A figure is read with its label; before it has a value, the label alone.
    EXPECT_EQ(figureAccessibleName(QStringLiteral("Used"), QStringLiteral("12.3 GB / 99.0 GB")),
              QStringLiteral("Used: 12.3 GB / 99.0 GB"));
    // An empty value yields the bare label with no trailing colon.
    EXPECT_EQ(figureAccessibleName(QStringLiteral("Enforcement"), QString()), QStringLiteral("Enforcement"));
}

TEST(DashboardTexts, RunningAppsAndBadges)
{
    // A fixed instant so the uptime text is exact: launched 3 hours 5 minutes earlier, the row
    // reads "3h 5m".
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    AppSnapshot tether;
    tether.bundleId = QStringLiteral("com.morvane.QUAV-Tether");
    tether.name = QStringLiteral("Tether <b>Pro</b>");
    // 80.4 prints as "80%" but is red because the colour uses the unrounded value, which is past
    // 80. The hung copy with exactly 80 is orange. 511.9 MB prints as "511MB", so the fraction is
    // dropped, not rounded.
    tether.cpuPercent = 80.4;
    tether.memoryMB = 511.9;
    tether.launchDate = now.addSecs(-3 * 3600 - 5 * 60);
    AppSnapshot hung = tether;
    hung.bundleId = QStringLiteral("com.morvane.QUAV-Kiosk");
    hung.isResponding = false;
    hung.cpuPercent = 80;
    // NaN memory and a missing launch date both read "—".
    hung.memoryMB = std::nan("");
    hung.launchDate.reset();
    AppSnapshot idle = tether;
    idle.cpuPercent = 50;

    const std::vector<AppRow> rows = runningAppRows({tether, hung, idle}, now);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, QStringLiteral("Tether <b>Pro</b>")); // as it is: the widget shows it as plain text
    EXPECT_EQ(rows[0].cpu, (Figure{"80%", Tone::red}));           // colour from the unrounded value
    EXPECT_EQ(rows[0].ram, QStringLiteral("511MB"));
    EXPECT_EQ(rows[0].up, QStringLiteral("3h 5m"));
    EXPECT_FALSE(rows[1].responding);
    EXPECT_EQ(rows[1].cpu.tone, Tone::orange);
    EXPECT_EQ(rows[1].ram, QStringLiteral("—"));
    EXPECT_EQ(rows[1].up, QStringLiteral("—"));
    EXPECT_EQ(rows[2].cpu.tone, Tone::primary);
    EXPECT_TRUE(runningAppRows({}, now).empty());

    // A zero count gives an empty badge, which is no badge at all.
    EXPECT_EQ(hungBadge(0), QString());
    EXPECT_EQ(hungBadge(1), QStringLiteral("1 hung"));
    EXPECT_EQ(alertsBadge(0), QString());
    EXPECT_EQ(alertsBadge(12), QStringLiteral("12"));
}

TEST(DashboardTexts, AlertsListShowsFourAndCountsTheRest)
{
    // Builds count alerts whose first is critical, second info and the rest warning, so
    // alertsList(alerts(2)) covers both icon cases.
    auto alerts = [](int count) {
        QList<VigilexAlert> list;
        for (int i = 0; i < count; ++i) {
            VigilexAlert alert;
            alert.title = QStringLiteral("Alert %1").arg(i);
            alert.severity = i == 0 ? VigilexAlert::Severity::critical
                                    : (i == 1 ? VigilexAlert::Severity::info : VigilexAlert::Severity::warning);
            list << alert;
        }
        return list;
    };
    // Each tuple is (alert count, rows shown, overflow text). At most four rows are shown: 12
    // alerts give 4 rows and "+8 more".
    const std::vector<std::tuple<int, size_t, QString>> cases{
        {0, 0, QString()}, {4, 4, QString()}, {5, 4, QStringLiteral("+1 more")}, {12, 4, QStringLiteral("+8 more")}};
    for (const auto &[count, rows, more] : cases) {
        const AlertsList list = alertsList(alerts(count));
        EXPECT_EQ(list.rows.size(), rows) << count;
        EXPECT_EQ(list.more, more) << count;
    }
    const AlertsList list = alertsList(alerts(2));
    EXPECT_EQ(list.rows[0].symbol, QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(list.rows[0].tone, Tone::red);
    EXPECT_EQ(list.rows[1].symbol, QStringLiteral("exclamationmark.circle.fill")); // info looks like a warning
    EXPECT_EQ(list.rows[1].tone, Tone::orange);
}

TEST(DashboardTexts, PolicyUpdatesAndFleetSummaries)
{
    // No policy means no summary: the optional comes back empty.
    EXPECT_FALSE(policySummary(std::nullopt, true, QStringLiteral("1h 15m")));
    DevicePolicy policy;
    policy.name = QStringLiteral("Venue & Booths");
    policy.keepAliveRules.resize(1);
    policy.updatePolicy.mode = UpdatePolicy::UpdateMode::localAllowed;
    // Five rows in order: name, state, two rule counts, update mode. Paused reads orange with the
    // remaining time in parentheses; with no time the note is empty, and when not paused the dot
    // is green.
    const auto paused = *policySummary(policy, true, QStringLiteral("1h 15m remaining"));
    ASSERT_EQ(paused.size(), 5u);
    EXPECT_EQ(paused[0].value, QStringLiteral("Venue & Booths"));
    EXPECT_EQ(paused[1].value, QStringLiteral("Paused"));
    EXPECT_EQ(paused[1].dot, Tone::orange);
    EXPECT_EQ(paused[1].note, QStringLiteral("(1h 15m remaining)"));
    EXPECT_EQ(paused[2].value, QStringLiteral("1 rules"));
    EXPECT_EQ(paused[3].value, QStringLiteral("0 rules"));
    EXPECT_EQ(paused[4].value, QStringLiteral("Local Allowed"));
    const auto untilResumed = *policySummary(policy, true, std::nullopt);
    EXPECT_EQ(untilResumed[1].note, QString());
    EXPECT_EQ((*policySummary(policy, false, QStringLiteral("x")))[1].dot, Tone::green);

    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    UpdatesInput none;
    // Nothing available is a single green "0 updates" row.
    auto rows = updatesSummary(none, now);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value, QStringLiteral("0 updates"));
    EXPECT_EQ(rows[0].tone, Tone::green);

    UpdatesInput some;
    AvailableUpdate update;
    update.bundleId = QStringLiteral("com.morvane.QUAV-Tether");
    update.version = QStringLiteral("2.1");
    some.available = {update};
    some.backups = 1;
    some.lastCheck = now.addSecs(-300);
    AvailableUpdate held = update;
    held.version = QStringLiteral("3.0");
    held.critical = true;
    // A pinned critical update adds a "Vigilex" row between Available and Last Checked. Once the
    // same update is also available, row 1 becomes a red "Critical" count.
    some.heldByPin = held;
    rows = updatesSummary(some, now);
    ASSERT_EQ(rows.size(), 4u); // Available, Vigilex, Last Checked, Backups — no Critical row
    EXPECT_EQ(rows[0].value, QStringLiteral("1 update"));
    EXPECT_EQ(rows[0].tone, Tone::orange);
    EXPECT_EQ(rows[1].label, QStringLiteral("Vigilex"));
    EXPECT_EQ(rows[1].value, QStringLiteral("Critical v3.0 held by pin"));
    EXPECT_EQ(rows[2].value, QStringLiteral("5 minutes ago"));
    EXPECT_EQ(rows[3].value, QStringLiteral("1 app"));
    some.available.push_back(held);
    EXPECT_EQ(updatesSummary(some, now)[1], (SummaryRow{"Critical", "1 update", Tone::red, {}, {}}));

    const double nowSeconds = static_cast<double>(now.toSecsSinceEpoch());
    // Five minutes since sync is green, fifteen is orange, and a future time reads "in 1 minute".
    // Unset, zero and NaN all read "Never" in secondary.
    const std::vector<std::tuple<std::optional<double>, QString, Tone>> syncs{
        {nowSeconds - 300, QStringLiteral("5 minutes ago"), Tone::green},
        {nowSeconds - 900, QStringLiteral("15 minutes ago"), Tone::orange},
        {nowSeconds + 60, QStringLiteral("in 1 minute"), Tone::green},
        {std::nullopt, QStringLiteral("Never"), Tone::secondary},
        {0.0, QStringLiteral("Never"), Tone::secondary},
        {std::nan(""), QStringLiteral("Never"), Tone::secondary},
    };
    for (const auto &[sync, text, tone] : syncs) {
        const auto fleet = fleetSummary(20, sync, 0, now);
        EXPECT_EQ(fleet[1].value, text);
        EXPECT_EQ(fleet[1].tone, tone) << text.toStdString();
    }
    // Three offline machines make the Offline row red; none leaves it green.
    const auto fleet = fleetSummary(20, std::nullopt, 3, now);
    EXPECT_EQ(fleet[0].value, QStringLiteral("20"));
    EXPECT_EQ(fleet[2], (SummaryRow{"Offline", "3", Tone::red, {}, {}}));
    EXPECT_EQ(fleetSummary(0, std::nullopt, 0, now)[2].tone, Tone::green);
}

} // namespace
} // namespace vigilex
