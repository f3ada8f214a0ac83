/*
 * Tests for the rules that turn one device telemetry snapshot into the machine page's scout cards:
 * three gauge tiles, system rows, a battery row, an update line, network rows and an app-scout
 * block. Each test builds snapshots from wire-style JSON through snapshot(), the way the page
 * reads the server's reply. It then runs a table of cases under SCOPED_TRACE and compares texts,
 * tones and fractions. Update times are read against the shared fixed kNow.
 */
#include "console/machine/ScoutCardRules.h"

#include "ConsoleTestHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <functional>

namespace vigilex {
namespace {

using scoutcards::Tone;

using test::kNow;

// A snapshot read from wire JSON the way the page reads the server's reply.
DeviceTelemetrySnapshot snapshot(QJsonObject fields)
{
    // Every snapshot gets the same serial; insert replaces any serial a case might pass.
    fields.insert(QStringLiteral("serial"), QStringLiteral("C02"));
    return DeviceTelemetrySnapshot::fromJson(fields, KeyStyle::Wire);
}

// Compact JSON text, because list fields such as network_interfaces travel as JSON strings inside
// the snapshot, not as nested arrays.
QString jsonText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QJsonObject interface(const char *name, const char *type, const char *ip, bool active)
{
    return QJsonObject{{QStringLiteral("name"), QString::fromLatin1(name)},
                       {QStringLiteral("type"), QString::fromLatin1(type)},
                       {QStringLiteral("ip_address"), QString::fromLatin1(ip)},
                       {QStringLiteral("is_active"), active}};
}

// CPU is green up to 50, orange above 50 up to 80 and red above 80. Tones compare the unrounded
// value, so 80.4 reads "80%" yet is red. RAM is green up to 0.75, orange up to 0.9 and red above,
// so 15.2/20 = 0.76 is orange. Missing fields read as zero, a total of zero gives a fraction of 0
// rather than dividing, and a fraction over 1 is not clamped.
TEST(ScoutCardRulesTest, GaugeTilesColourByStrictThresholdsOnUnroundedValues)
{
    struct Case
    {
        const char *name;
        QJsonObject fields;
        int tile;
        QString percent;
        Tone tone;
        QString caption;
        double fraction;
    };
    const std::vector<Case> cases{
        {"everything missing: cpu", {}, 0, "0%", Tone::green, "0 cores", 0},
        {"everything missing: ram", {}, 1, "0%", Tone::green, "0.0 / 0.0 GB", 0},
        {"everything missing: disk", {}, 2, "0%", Tone::green, "0 GB free", 0},
        {"cpu 50 is green", {{"cpu_usage", 50}, {"cpu_cores", 8}}, 0, "50%", Tone::green, "8 cores", 0.5},
        {"cpu 50.01 is orange", {{"cpu_usage", 50.01}}, 0, "50%", Tone::orange, "0 cores", 0.5001},
        {"cpu 80 is orange", {{"cpu_usage", 80}}, 0, "80%", Tone::orange, "0 cores", 0.8},
        {"cpu 80.4 reads 80% in red", {{"cpu_usage", 80.4}}, 0, "80%", Tone::red, "0 cores", 0.804},
        {"cpu as numeric text", {{"cpu_usage", "37.2"}}, 0, "37%", Tone::green, "0 cores", 0.372},
        {"ram 15 of 20 (0.75) green",
         {{"ram_used_gb", 15}, {"ram_total_gb", 20}},
         1,
         "75%",
         Tone::green,
         "15.0 / 20.0 GB",
         0.75},
        {"ram 15.2 of 20 orange",
         {{"ram_used_gb", 15.2}, {"ram_total_gb", 20}},
         1,
         "76%",
         Tone::orange,
         "15.2 / 20.0 GB",
         0.76},
        {"ram 18 of 20 (0.9) orange",
         {{"ram_used_gb", 18}, {"ram_total_gb", 20}},
         1,
         "90%",
         Tone::orange,
         "18.0 / 20.0 GB",
         0.9},
        {"ram 18.2 of 20 red",
         {{"ram_used_gb", 18.2}, {"ram_total_gb", 20}},
         1,
         "91%",
         Tone::red,
         "18.2 / 20.0 GB",
         0.91},
        {"ram above its total: 125%, red",
         {{"ram_used_gb", 20}, {"ram_total_gb", 16}},
         1,
         "125%",
         Tone::red,
         "20.0 / 16.0 GB",
         1.25},
        {"ram total 0 with a used value",
         {{"ram_used_gb", 4}, {"ram_total_gb", 0}},
         1,
         "0%",
         Tone::green,
         "4.0 / 0.0 GB",
         0},
        {"disk nearly full",
         {{"disk_used_gb", 470}, {"disk_total_gb", 500}, {"disk_free_gb", 30.4}},
         2,
         "94%",
         Tone::red,
         "30 GB free",
         0.94},
        {"disk total 0", {{"disk_used_gb", 10}, {"disk_free_gb", 2}}, 2, "0%", Tone::green, "2 GB free", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Tiles always come in CPU, RAM, Disk order, whatever is missing.
        const std::vector<scoutcards::GaugeTile> tiles = scoutcards::gaugeTiles(snapshot(c.fields));
        ASSERT_EQ(tiles.size(), 3U);
        EXPECT_EQ(tiles[0].title, QStringLiteral("CPU"));
        EXPECT_EQ(tiles[1].title, QStringLiteral("RAM"));
        EXPECT_EQ(tiles[2].title, QStringLiteral("Disk"));
        const scoutcards::GaugeTile &tile = tiles[static_cast<size_t>(c.tile)];
        EXPECT_EQ(tile.percentText, c.percent);
        EXPECT_EQ(tile.tone, c.tone);
        EXPECT_EQ(tile.caption, c.caption);
        // Disk takes its fraction from used over total (470/500 = 0.94), while the caption rounds
        // the free value (30.4 to "30 GB free").
        EXPECT_NEAR(tile.fraction, c.fraction, 1e-9);
    }
}

// Thermal words are matched in lowercase only. Missing means "Nominal" in green, "normal" is
// green, "serious" is orange and "critical" is red. "Critical" is unmatched, so it is capitalised
// and orange, like any other word. Uptime under a day reads "Xh Ym"; from a day it reads "Xd Yh"
// and drops minutes, so 90060 s becomes "1d 1h". A battery below 20 is red, otherwise primary, and
// only a plug state of 1 counts as plugged in. Without a level there is no battery row.
TEST(ScoutCardRulesTest, DetailRowsThermalWordsBatteryAndTheUpdateLine)
{
    struct Case
    {
        const char *name;
        QJsonObject fields;
        QString uptime;
        QString thermal;
        Tone thermalTone;
        std::optional<scoutcards::BatteryRow> battery;
        QString updated;
    };
    const std::vector<Case> cases{
        {"nothing reported", {}, "0h 0m", "Nominal", Tone::green, std::nullopt, "Updated "},
        {"the agents' healthy word",
         {{"thermal_state", "normal"}},
         "0h 0m",
         "Normal",
         Tone::green,
         std::nullopt,
         "Updated "},
        {"serious", {{"thermal_state", "serious"}}, "0h 0m", "Serious", Tone::orange, std::nullopt, "Updated "},
        {"critical", {{"thermal_state", "critical"}}, "0h 0m", "Critical", Tone::red, std::nullopt, "Updated "},
        {"Critical capitalised",
         {{"thermal_state", "Critical"}},
         "0h 0m",
         "Critical",
         Tone::orange,
         std::nullopt,
         "Updated "},
        {"two words",
         {{"thermal_state", "very HOT\tnow"}},
         "0h 0m",
         "Very Hot\tNow",
         Tone::orange,
         std::nullopt,
         "Updated "},
        {"a second short of a day",
         {{"uptime_seconds", 86399}},
         "23h 59m",
         "Nominal",
         Tone::green,
         std::nullopt,
         "Updated "},
        {"a day", {{"uptime_seconds", 86400}}, "1d 0h", "Nominal", Tone::green, std::nullopt, "Updated "},
        {"a day, an hour and a minute",
         {{"uptime_seconds", 90060}},
         "1d 1h",
         "Nominal",
         Tone::green,
         std::nullopt,
         "Updated "},
        {"battery 19 is red",
         {{"battery_level", 19}},
         "0h 0m",
         "Nominal",
         Tone::green,
         scoutcards::BatteryRow{"19%", Tone::red, false},
         "Updated "},
        {"battery 20 plugged in",
         {{"battery_level", 20}, {"is_plugged_in", 1}},
         "0h 0m",
         "Nominal",
         Tone::green,
         scoutcards::BatteryRow{"20%", Tone::primary, true},
         "Updated "},
        {"battery 100, plug state 2",
         {{"battery_level", 100}, {"is_plugged_in", 2}},
         "0h 0m",
         "Nominal",
         Tone::green,
         scoutcards::BatteryRow{"100%", Tone::primary, false},
         "Updated "},
        {"plugged in without a level",
         {{"is_plugged_in", 1}},
         "0h 0m",
         "Nominal",
         Tone::green,
         std::nullopt,
         "Updated "},
        {"an ISO time is shown unchanged",
         {{"created_at", "2026-03-02T08:55:00Z"}},
         "0h 0m",
         "Nominal",
         Tone::green,
         std::nullopt,
         "Updated 2026-03-02T08:55:00Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceTelemetrySnapshot s = snapshot(c.fields);
        const std::vector<scoutcards::ValueRow> rows = scoutcards::systemRows(s);
        ASSERT_EQ(rows.size(), 4U);
        EXPECT_EQ(rows[0].label, QStringLiteral("Model"));
        EXPECT_EQ(rows[1].label, scoutcards::systemVersionLabel());
        // The uptime row is always primary; only the thermal row's tone varies.
        EXPECT_EQ(rows[2], (scoutcards::ValueRow{QStringLiteral("Uptime"), c.uptime, Tone::primary}));
        EXPECT_EQ(rows[3], (scoutcards::ValueRow{QStringLiteral("Thermal"), c.thermal, c.thermalTone}));
        const std::optional<scoutcards::BatteryRow> battery = scoutcards::batteryRow(s);
        ASSERT_EQ(battery.has_value(), c.battery.has_value());
        if (battery) {
            EXPECT_EQ(battery->level, c.battery->level);
            EXPECT_EQ(battery->tone, c.battery->tone);
            EXPECT_EQ(battery->pluggedIn, c.battery->pluggedIn);
        }
        // An ISO time is shown as it is, and a missing one leaves just "Updated ".
        EXPECT_EQ(scoutcards::updatedText(s, kNow), c.updated);
    }
    // A time of the server's pattern reads relative to now, past or to come.
    const QString ago = scoutcards::updatedText(snapshot({{"created_at", "2026-03-02 08:55:00"}}), kNow);
    EXPECT_TRUE(ago.startsWith(QStringLiteral("Updated 5 min"))) << ago.toStdString();
    const QString ahead = scoutcards::updatedText(snapshot({{"created_at", "2026-03-02 10:00:00"}}), kNow);
    EXPECT_TRUE(ahead.startsWith(QStringLiteral("Updated in 1 hr"))) << ahead.toStdString();
}

// Without local_ip there are no rows at all. Connection comes from the primary interface name and
// the SSID: en0 with an SSID gives "Wi-Fi (Venue)", en0 with no SSID or an empty one gives
// "Ethernet", bridge names give "Bridge", and a missing name gives "No network". Each active
// interface gets an indented row of type and address, and Wi-Fi adds the SSID in parentheses
// whenever the key is present, even empty. Mounts are joined with ", ".
TEST(ScoutCardRulesTest, NetworkRowsFollowTheAddressTheSsidAndTheActiveInterfaces)
{
    // en1 is inactive and gets no row; utun3 is active with an empty address and is still listed.
    const QString wifiAndVpn =
        jsonText({interface("en0", "Wi-Fi", "10.0.0.5", true), interface("en1", "Ethernet", "10.0.1.5", false),
                  interface("utun3", "VPN", "", true)});
    using Rows = std::vector<std::pair<QString, QString>>;
    struct Case
    {
        const char *name;
        QJsonObject fields;
        Rows rows;
    };
    const std::vector<Case> cases{
        {"no primary address: the empty line, whatever else is listed",
         {{"primary_interface", "en0"}, {"network_interfaces", wifiAndVpn}, {"network_mounts", "[\"//nas/a\"]"}},
         {}},
        {"ssid present",
         {{"local_ip", "10.0.0.5"},
          {"primary_interface", "en0"},
          {"wifi_ssid", "Venue"},
          {"network_interfaces", wifiAndVpn}},
         {{"Connection", "Wi-Fi (Venue)"},
          {"Primary IP", "10.0.0.5"},
          {"Interface", "en0"},
          {"  en0", "Wi-Fi (Venue) \u2014 10.0.0.5"},
          {"  utun3", "VPN \u2014 "}}},
        {"ssid absent",
         {{"local_ip", "10.0.0.5"}, {"primary_interface", "en0"}, {"network_interfaces", wifiAndVpn}},
         {{"Connection", "Ethernet"},
          {"Primary IP", "10.0.0.5"},
          {"Interface", "en0"},
          {"  en0", "Wi-Fi \u2014 10.0.0.5"},
          {"  utun3", "VPN \u2014 "}}},
        {"ssid present but empty",
         {{"local_ip", "10.0.0.5"},
          {"primary_interface", "en0"},
          {"wifi_ssid", ""},
          {"network_interfaces", wifiAndVpn}},
         {{"Connection", "Ethernet"},
          {"Primary IP", "10.0.0.5"},
          {"Interface", "en0"},
          {"  en0", "Wi-Fi () \u2014 10.0.0.5"},
          {"  utun3", "VPN \u2014 "}}},
        {"a bridge and two mounts",
         {{"local_ip", "192.168.2.1"},
          {"primary_interface", "bridge100"},
          {"network_mounts", "[\"//nas/Shared\",\"afp://files/Work\"]"}},
         {{"Connection", "Bridge"},
          {"Primary IP", "192.168.2.1"},
          {"Interface", "bridge100"},
          {"Mounts", "//nas/Shared, afp://files/Work"}}},
        {"a tunnel",
         {{"local_ip", "100.64.0.2"}, {"primary_interface", "utun3"}},
         {{"Connection", "utun3"}, {"Primary IP", "100.64.0.2"}, {"Interface", "utun3"}}},
        {"no interface name",
         {{"local_ip", "10.0.0.9"}},
         {{"Connection", "No network"}, {"Primary IP", "10.0.0.9"}, {"Interface", ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows;
        for (const scoutcards::ValueRow &row : scoutcards::networkRows(snapshot(c.fields))) {
            rows.emplace_back(row.label, row.value);
            // Every network row uses the primary tone.
            EXPECT_EQ(row.tone, Tone::primary);
        }
        EXPECT_EQ(rows, c.rows);
    }
}

// The active app comes only from foreground_app, and the address shows only with a front app and
// only when not empty. Hung apps are joined after "Hung: ". Running app names are the capitalised
// last dotted part, and a trailing dot gives an empty name. Running apps sent as objects produce
// no rows, and the empty state is shown only when nothing else is.
TEST(ScoutCardRulesTest, AppScoutBlocksAndRunningAppNames)
{
    struct Case
    {
        const char *name;
        QJsonObject fields;
        std::optional<QString> active;
        std::optional<QString> url;
        std::optional<QString> hung;
        std::vector<std::pair<QString, QString>> running;
        bool empty;
    };
    const std::vector<Case> cases{
        {"nothing reported", {}, std::nullopt, std::nullopt, std::nullopt, {}, true},
        {"an address without a front app is not activity",
         {{"browser_url", "https://example.com"}},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {},
         true},
        {"front app only", {{"foreground_app", "Safari"}}, "Safari", std::nullopt, std::nullopt, {}, false},
        {"front app with an empty address",
         {{"foreground_app", "Safari"}, {"browser_url", ""}},
         "Safari",
         std::nullopt,
         std::nullopt,
         {},
         false},
        {"front app with its address",
         {{"foreground_app", "Safari"}, {"browser_url", "https://a.example/x?y=1"}},
         "Safari",
         "https://a.example/x?y=1",
         std::nullopt,
         {},
         false},
        {"two hung apps", {{"hung_apps", "[\"A\",\"B\"]"}}, std::nullopt, std::nullopt, "Hung: A, B", {}, false},
        {"running apps, named by their last part",
         {{"running_apps", "[\"com.example.PhotoBooth\",\"finder\",\"com.example.\",\"org.x.big SCREEN app\"]"}},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {{"Photobooth", "com.example.PhotoBooth"},
          {"Finder", "finder"},
          {"", "com.example."},
          {"Big Screen App", "org.x.big SCREEN app"}},
         false},
        {"running apps as objects give no block",
         {{"running_apps", "[{\"bundle_id\":\"com.a\"}]"}},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const scoutcards::AppScout scout = scoutcards::appScout(snapshot(c.fields));
        EXPECT_EQ(scout.activeApp, c.active);
        EXPECT_EQ(scout.browserURL, c.url);
        EXPECT_EQ(scout.hungText, c.hung);
        std::vector<std::pair<QString, QString>> running;
        for (const scoutcards::RunningAppRow &row : scout.running) {
            running.emplace_back(row.name, row.bundleId);
        }
        EXPECT_EQ(running, c.running);
        // The count is the number of running rows as text, four here including the nameless one,
        // and absent when there are none.
        EXPECT_EQ(scout.runningCount,
                  c.running.empty() ? std::nullopt : std::optional<QString>(QString::number(c.running.size())));
        EXPECT_EQ(scout.showEmpty, c.empty);
    }
}

} // namespace
} // namespace vigilex
