/*
 * Drives telemetryAlerts through table cases and checks each alert's severity, category, title,
 * message, serial, timestamp and id. A second test checks the order the rules fire in when all of
 * them trip at once. Each case starts from a default-constructed TelemetryReading and
 * AlertThresholds, and its lambda changes only the fields under test, so an empty expected list
 * means the defaults plus that change raise nothing. Separate tests pin the alerttext number
 * helpers, the raw string forms of categories and severities, and the throttle key AlertService
 * builds from them.
 */
#include "AlertTestSupport.h"

#include "agent/alerts/TelemetryRules.h"

#include <QTimeZone>

#include <cmath>
#include <functional>
#include <limits>

namespace vigilex {
namespace {

using test::kGiB;
using S = VigilexAlert::Severity;
using C = VigilexAlert::Category;
using Thermal = TelemetryReading::ThermalState;

// Fixed serial and clock, so every alert can be checked for carrying exactly the values passed in.
const QString kSerial = QStringLiteral("C02RULES");
const QDateTime kNow = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
// Em dash with a space on each side, spliced into the expected messages.
const QString kDash = QStringLiteral(" \u2014 ");

// One expected alert; serial, timestamp and id are checked the same way in every case, so they are
// not listed here.
struct Expected
{
    S severity;
    C category;
    QString title;
    QString message;
};

// Builds an app entry from name, pid, memory in MB and whether it is responding, in that order.
TelemetryReading::App app(const char *name, qint32 pid, double memoryMB, bool responding)
{
    return {QString::fromUtf8(name), pid, memoryMB, responding};
}

TEST(TelemetryRules, EachRuleAtAndAroundItsEdges)
{
    static constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    static constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char *name;
        // Mutates the fresh reading and thresholds for this case; expected lists alerts in the
        // order telemetryAlerts returns them.
        std::function<void(TelemetryReading &, AlertThresholds &)> set;
        std::vector<Expected> expected;
    };
    // The disk messages imply a 500 GB total from test::diskReading. At 0.804 full, 98.0 GB is
    // left and the text reads 80%. At 0.90, 50.0 GB is left and it is still a warning. At 0.934,
    // 33.0 GB is left, the text reads 93% and the alert turns critical. Percentages are truncated,
    // not rounded.
    const std::vector<Case> cases = {
        {"nothing measured yet: zero totals",
         [](TelemetryReading &r, AlertThresholds &) {
             // The totals stay zero, and even with used and free amounts set the expected list is
             // empty.
             r.diskUsed = 100;
             r.diskFree = 0;
             r.ramUsed = 5;
         },
         {}},
        {"disk 80.4 % full",
         [](TelemetryReading &r, AlertThresholds &) { r = test::diskReading(0.804); },
         {{S::warning, C::disk, "Disk Space Low", "Storage is 80% full (98.0 GB free)"}}},
        {"disk exactly 80 % full", [](TelemetryReading &r, AlertThresholds &) { r = test::diskReading(0.80); }, {}},
        {"disk exactly 90 % full is still a warning",
         [](TelemetryReading &r, AlertThresholds &) { r = test::diskReading(0.90); },
         {{S::warning, C::disk, "Disk Space Low", "Storage is 90% full (50.0 GB free)"}}},
        {"disk 93.4 % full",
         [](TelemetryReading &r, AlertThresholds &) { r = test::diskReading(0.934); },
         {{S::critical, C::disk, "Disk Almost Full", "Storage is 93% full (33.0 GB free of 500.0 GB)"}}},
        {"RAM 90.625 % used",
         [](TelemetryReading &r, AlertThresholds &) { r = test::memoryReading(0.90625); },
         {{S::warning, C::memory, "High Memory Usage", "RAM at 90%" + kDash + "14.5 GB of 16.0 GB"}}},
        {"RAM exactly 85 % used",
         [](TelemetryReading &r, AlertThresholds &) {
             // 17 of 20 GiB is exactly 0.85 and raises nothing. A share of 0.90625 (14.5 of 16 GB)
             // warns as 90%, and 0.9990234375 turns critical while its text shows 16.0 GB.
             r.ramTotal = 20 * kGiB;
             r.ramUsed = 17 * kGiB;
         },
         {}},
        {"RAM 99.9 % used",
         [](TelemetryReading &r, AlertThresholds &) { r = test::memoryReading(0.9990234375); },
         {{S::critical, C::memory, "Sustained Memory Usage 99%",
           "RAM pressure is critical" + kDash + "16.0 GB of 16.0 GB used"}}},
        {"CPU exactly 90.0", [](TelemetryReading &r, AlertThresholds &) { r.cpuUsage = 90.0; }, {}},
        {"CPU 90.5",
         [](TelemetryReading &r, AlertThresholds &) {
             // 90.5 crosses the edge that 90.0 does not, yet shows as 90 because the number is
             // truncated; the core count appears in the text.
             r.cpuUsage = 90.5;
             r.cpuCoreCount = 8;
         },
         {{S::warning, C::cpu, "High CPU Usage", "CPU at 90% across 8 cores"}}},
        {"CPU not a number", [](TelemetryReading &r, AlertThresholds &) { r.cpuUsage = nan; }, {}},
        {"CPU infinite", [](TelemetryReading &r, AlertThresholds &) { r.cpuUsage = inf; }, {}},
        {"thermal fair", [](TelemetryReading &r, AlertThresholds &) { r.thermalState = Thermal::fair; }, {}},
        {"thermal serious",
         [](TelemetryReading &r, AlertThresholds &) { r.thermalState = Thermal::serious; },
         {{S::warning, C::thermal, "Serious Thermal Warning",
           "Machine is running hot" + kDash + "performance may be reduced"}}},
        {"thermal critical",
         [](TelemetryReading &r, AlertThresholds &) { r.thermalState = Thermal::critical; },
         {{S::critical, C::thermal, "Critical Thermal State",
           "Machine is thermal throttling" + kDash + "performance severely degraded"}}},
        {"thermal alerts off",
         [](TelemetryReading &r, AlertThresholds &t) {
             // A critical state with thermalSerious off yields nothing, so this one switch
             // silences both thermal levels.
             r.thermalState = Thermal::critical;
             t.thermalSerious = false;
         },
         {}},
        {"two hung apps of three, in the monitor's order",
         [](TelemetryReading &r, AlertThresholds &) {
             // Only the two unresponsive apps alert, in list order. 512.9 MB shows as 512MB and
             // 0.5 as 0MB, and the literal %1 in the third name must come through unchanged rather
             // than being filled in.
             r.apps = {app("Safari", 4242, 512.9, false), app("Mail", 7, 80, true), app("%1 Capture", 99, 0.5, false)};
         },
         {{S::critical, C::appHung, "Safari Not Responding", "Safari (PID 4242) is hung" + kDash + "using 512MB RAM"},
          {S::critical, C::appHung, "%1 Capture Not Responding",
           "%1 Capture (PID 99) is hung" + kDash + "using 0MB RAM"}}},
        {"a hung app with an unknown memory figure",
         [](TelemetryReading &r, AlertThresholds &) { r.apps = {app("Safari", 1, nan, false)}; },
         {}},
        {"hung-app detection off",
         [](TelemetryReading &r, AlertThresholds &t) {
             // With hungAppDetection off, even an unresponsive app raises nothing.
             r.apps = {app("Safari", 1, 10, false)};
             t.hungAppDetection = false;
         },
         {}},
        {"uptime 6.99 days", [](TelemetryReading &r, AlertThresholds &) { r.uptimeSeconds = 6.99 * 86400; }, {}},
        {"uptime 7.0 days",
         [](TelemetryReading &r, AlertThresholds &) { r.uptimeSeconds = 7.0 * 86400; },
         {{S::info, C::uptime, "Extended Uptime", "Machine has been running for 7 days without a restart"}}},
        {"uptime not a number", [](TelemetryReading &r, AlertThresholds &) { r.uptimeSeconds = nan; }, {}},
        {"uptime infinite", [](TelemetryReading &r, AlertThresholds &) { r.uptimeSeconds = inf; }, {}},
        {"battery 9 % without a plug state", [](TelemetryReading &r, AlertThresholds &) { r.batteryLevel = 9; }, {}},
        {"battery 9 % on battery power",
         [](TelemetryReading &r, AlertThresholds &) {
             // A critical battery alert needs both a level of 9 or less and isPluggedIn explicitly
             // false. The neighbouring cases each drop one condition, and the last case sets the
             // plug state with no level.
             r.batteryLevel = 9;
             r.isPluggedIn = false;
         },
         {{S::critical, C::battery, "Battery Critical", "Battery at 9% and not plugged in"}}},
        {"battery 10 % on battery power",
         [](TelemetryReading &r, AlertThresholds &) {
             r.batteryLevel = 10;
             r.isPluggedIn = false;
         },
         {}},
        {"battery 9 % plugged in",
         [](TelemetryReading &r, AlertThresholds &) {
             r.batteryLevel = 9;
             r.isPluggedIn = true;
         },
         {}},
        {"no battery", [](TelemetryReading &r, AlertThresholds &) { r.isPluggedIn = false; }, {}},
    };
    // Fresh reading and thresholds for each case, so no setting leaks from one case into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TelemetryReading reading;
        AlertThresholds thresholds;
        c.set(reading, thresholds);
        const QList<VigilexAlert> alerts = telemetryAlerts(reading, thresholds, kSerial, kNow);
        // ASSERT ends this case before the loop could index past a shorter list.
        ASSERT_EQ(static_cast<size_t>(alerts.size()), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const VigilexAlert &alert = alerts.at(static_cast<qsizetype>(i));
            EXPECT_EQ(alert.severity, c.expected[i].severity);
            EXPECT_EQ(alert.category, c.expected[i].category);
            EXPECT_EQ(alert.title, c.expected[i].title);
            EXPECT_EQ(alert.message, c.expected[i].message);
            EXPECT_EQ(alert.serial, kSerial);
            EXPECT_EQ(alert.timestamp, kNow);
            // Ids are generated, so only their presence is checked here; the next test covers
            // their being new.
            EXPECT_FALSE(alert.id.isNull());
        }
    }
}

TEST(TelemetryRules, AllRulesInTheirOrderEachWithANewId)
{
    // Every rule trips at once: 95% disk, 7 of 8 GiB RAM, 99% CPU, serious heat, a hung app, 30
    // days up and 3% battery off the plug.
    TelemetryReading reading = test::diskReading(0.95);
    reading.ramTotal = 8 * kGiB;
    reading.ramUsed = 7 * kGiB;
    reading.cpuUsage = 99;
    reading.thermalState = Thermal::serious;
    reading.apps = {app("Safari", 1, 1, false)};
    reading.uptimeSeconds = 30 * 86400;
    reading.batteryLevel = 3;
    reading.isPluggedIn = false;

    // Default thresholds, passed as {}, let all seven rules fire for this reading.
    const QList<VigilexAlert> first = telemetryAlerts(reading, {}, kSerial, kNow);
    QList<C> order;
    for (const VigilexAlert &alert : first) {
        order.append(alert.category);
    }
    EXPECT_EQ(order, (QList<C>{C::disk, C::memory, C::cpu, C::thermal, C::appHung, C::uptime, C::battery}));
    // Running the same input twice must give equal titles but different ids, so ids are not
    // derived from the alert's content.
    const QList<VigilexAlert> second = telemetryAlerts(reading, {}, kSerial, kNow);
    for (qsizetype i = 0; i < first.size(); ++i) {
        EXPECT_NE(first.at(i).id, second.at(i).id);
        EXPECT_EQ(first.at(i).title, second.at(i).title);
    }
}

TEST(TelemetryRules, NumberForms)
{
    // wholePercent truncates the fraction: 0.934 gives 93, and 0.999 gives 99, not 100.
    EXPECT_EQ(alerttext::wholePercent(0.934), QStringLiteral("93"));
    EXPECT_EQ(alerttext::wholePercent(0.999), QStringLiteral("99"));
    EXPECT_EQ(alerttext::wholeNumber(90.99), QStringLiteral("90"));
    // -0.5 prints as 0, and 1e20 prints in full digits with no exponent.
    EXPECT_EQ(alerttext::wholeNumber(-0.5), QStringLiteral("0"));
    EXPECT_EQ(alerttext::wholeNumber(1e20), QStringLiteral("100000000000000000000"));
    // size divides bytes by 2^30 and shows one decimal place, even for zero.
    EXPECT_EQ(alerttext::size(1.5 * kGiB), QStringLiteral("1.5 GB"));
    EXPECT_EQ(alerttext::size(0), QStringLiteral("0.0 GB"));
}

TEST(AlertRecords, RawValuesAndTheListOfCategories)
{
    // Raw values are the snake_case wire strings, and parsing them is exact: the camelCase name or
    // a capitalised severity yields nullopt.
    EXPECT_EQ(VigilexAlert::rawValue(C::appHung), QStringLiteral("app_hung"));
    EXPECT_EQ(VigilexAlert::categoryFromRawValue(QStringLiteral("app_hung")), C::appHung);
    EXPECT_EQ(VigilexAlert::categoryFromRawValue(QStringLiteral("appHung")), std::nullopt);
    EXPECT_EQ(VigilexAlert::severityFromRawValue(QStringLiteral("critical")), S::critical);
    EXPECT_EQ(VigilexAlert::severityFromRawValue(QStringLiteral("Critical")), std::nullopt);
    // allCategories gives nine categories in this order; offline and network are not among the
    // seven the test above sees from the telemetry rules.
    QStringList raw;
    for (C category : VigilexAlert::allCategories()) {
        raw.append(VigilexAlert::rawValue(category));
    }
    EXPECT_EQ(raw.join(QLatin1Char(' ')),
              QStringLiteral("disk memory cpu thermal app_hung uptime battery offline network"));
    VigilexAlert alert;
    alert.category = C::appHung;
    alert.severity = S::critical;
    // throttleKey joins the raw category and the severity with an underscore.
    EXPECT_EQ(AlertService::throttleKey(alert), QStringLiteral("app_hung_critical"));
}

} // namespace
} // namespace vigilex
