/*
 * Checks the telemetry and fleet status records. The tests cover the DeviceTelemetrySnapshot
 * defaults, its lenient reading of numbers and flags, and the app, mount and interface lists it
 * receives as JSON text and parses into separate decoded fields. They also cover its uptime and
 * connection display helpers and the strict decoding of FleetDeviceStatus. snapshotFrom decodes
 * Wire-style JSON text and is used by most of the snapshot tests. Table cases are spliced one at a
 * time into a minimal object that carries only the required serial, so the outcome of each value
 * is checked on its own.
 */
#include "records/DeviceStatusRecords.h"

#include "RecordTestUtil.h"

using namespace vigilex;
using vigilex::test::expectDecodeFails;
using vigilex::test::jsonObject;

namespace {

DeviceTelemetrySnapshot snapshotFrom(const char *json)
{
    return DeviceTelemetrySnapshot::fromJson(jsonObject(json), KeyStyle::Wire);
}

TEST(DeviceTelemetrySnapshot, OnlySerialGivesTheDefaults)
{
    const auto s = snapshotFrom(R"({"serial":"C02X"})");
    // Every numeric field defaults to zero when its key is missing.
    for (double d : {s.diskTotalGb, s.diskUsedGb, s.diskFreeGb, s.ramTotalGb, s.ramUsedGb, s.cpuUsage}) {
        EXPECT_EQ(d, 0.0);
    }
    EXPECT_EQ(s.cpuCores, 0);
    EXPECT_EQ(s.uptimeSeconds, 0);
    EXPECT_EQ(s.thermalState, "nominal");
    for (const QString &text :
         {s.osVersion, s.model, s.foregroundApp, s.foregroundBundleId, s.primaryInterface, s.localIP, s.createdAt}) {
        EXPECT_TRUE(text.isEmpty());
    }
    EXPECT_EQ(s.batteryLevel, std::nullopt);
    EXPECT_EQ(s.isPluggedIn, std::nullopt);
    EXPECT_EQ(s.browserURL, std::nullopt);
    EXPECT_EQ(s.wifiSSID, std::nullopt);
    for (const QString &list : {s.hungApps, s.runningApps, s.networkInterfaces, s.networkMounts}) {
        // A missing list field defaults to the text "[]", not to an empty string.
        EXPECT_EQ(list, "[]");
    }
    EXPECT_TRUE(s.decodedHungApps.isEmpty() && s.decodedRunningApps.isEmpty() && s.decodedNetworkMounts.isEmpty());
    EXPECT_TRUE(s.decodedNetworkInterfaces.empty());
    // With zero uptime and no interface or SSID, the display helpers still return text rather than
    // empty strings.
    EXPECT_EQ(s.uptimeText(), "0h 0m");
    EXPECT_EQ(s.connectionLabel(), "No network");

    const QJsonObject written = s.toJson(KeyStyle::Wire);
    EXPECT_EQ(written.size(), 21); // 25 keys less the four empty optionals
    EXPECT_EQ(written.value("thermal_state").toString(), "nominal");
    // Decoded lists are derived from the text fields and are never written out.
    EXPECT_FALSE(written.contains("decoded_hung_apps"));
}

TEST(DeviceTelemetrySnapshot, LenientNumbers)
{
    struct Case
    {
        const char *json;
        double cpu;
    };
    // A number or a string is read only when the whole text parses as a finite double. The
    // accepted forms include exponents, a leading "+" or ".", and hex floats, so "0x1p4" gives 16.
    // Units, padding, empty text, inf, NaN, overflow such as 1e999, a comma decimal point, doubled
    // signs, booleans, null and arrays all give 0.
    const Case doubles[] = {
        {"12.5", 12.5},  {R"("12.5")", 12.5}, {R"("12.5%")", 0}, {R"(" 12.5")", 0},  {R"("12.5 ")", 0},
        {R"("")", 0},    {R"("-3e2")", -300}, {R"("+.5")", 0.5}, {R"("0x1p4")", 16}, {R"("-0X1.8p1")", -3},
        {R"("inf")", 0}, {R"("NaN")", 0},     {R"("1e999")", 0}, {"true", 0},        {"null", 0},
        {R"("1,5")", 0}, {R"("--1")", 0},     {R"("+-1")", 0},   {"[1]", 0},
    };
    for (const Case &c : doubles) {
        // The raw case text is spliced into the object, so the JSON type under test is exactly as
        // written in the table.
        const QByteArray json = QByteArray(R"({"serial":"S","cpu_usage":)") + c.json + "}";
        EXPECT_EQ(snapshotFrom(json.constData()).cpuUsage, c.cpu) << c.json;
    }

    struct IntCase
    {
        const char *json;
        qint64 uptime;
        std::optional<qint64> battery;
    };
    // Integers accept only an optional sign and ASCII digits within the qint64 range. Fractions,
    // even "3600.0", exponents, padding, a lone sign, one past the maximum, booleans and null all
    // fail. On failure uptime falls back to 0 and the optional battery level falls back to empty.
    const IntCase integers[] = {
        {"3600", 3600, 3600},
        {R"("3600")", 3600, 3600},
        {R"("+7")", 7, 7},
        {R"("-7")", -7, -7},
        {"3600.5", 0, std::nullopt},
        {R"("3600.0")", 0, std::nullopt},
        {R"("1e3")", 0, std::nullopt},
        {R"(" 85")", 0, std::nullopt},
        {R"("")", 0, std::nullopt},
        {R"("-")", 0, std::nullopt},
        {"1e19", 0, std::nullopt},
        {R"("9223372036854775807")", std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
        {R"("-9223372036854775808")", std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min()},
        {R"("9223372036854775808")", 0, std::nullopt},
        {R"("٣")", 0, std::nullopt}, // non-ASCII digits are not digits here
        {"true", 0, std::nullopt},
        {"null", 0, std::nullopt},
    };
    for (const IntCase &c : integers) {
        const QByteArray json =
            QByteArray(R"({"serial":"S","uptime_seconds":)") + c.json + R"(,"battery_level":)" + c.json + "}";
        const auto s = snapshotFrom(json.constData());
        EXPECT_EQ(s.uptimeSeconds, c.uptime) << c.json;
        EXPECT_EQ(s.batteryLevel, c.battery) << c.json;
    }
}

TEST(DeviceTelemetrySnapshot, PluggedInFlagReadsAsANumber)
{
    // JSON booleans become 1 and 0, digit text is read as a number, and other text or null leaves
    // the flag empty.
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        {"true", 1},
        {"false", 0},
        {"1", 1},
        {"0", 0},
        {R"("1")", 1},
        {R"("yes")", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto &[json, expected] : cases) {
        const QByteArray text = QByteArray(R"({"serial":"S","is_plugged_in":)") + json + "}";
        EXPECT_EQ(snapshotFrom(text.constData()).isPluggedIn, expected) << json;
    }
}

TEST(DeviceTelemetrySnapshot, ListsInsideText)
{
    // List fields hold JSON text. Text that does not parse is kept as it is, and its decoded list
    // is left empty.
    auto s = snapshotFrom(R"({"serial":"S","hung_apps":"not json","running_apps":"[{\"a\":1}]",
        "network_mounts":"[\"/Volumes/Photos\"]",
        "network_interfaces":"[{\"name\":\"en0\",\"type\":\"ethernet\",\"ip_address\":\"10.0.0.2\",\"is_active\":true},
                               {\"name\":\"en1\",\"type\":\"wifi\",\"is_active\":false}]"})");
    EXPECT_EQ(s.hungApps, "not json");
    EXPECT_TRUE(s.decodedHungApps.isEmpty());
    // The running-apps entry is an object rather than a string, so nothing is decoded for it.
    EXPECT_TRUE(s.decodedRunningApps.isEmpty());
    EXPECT_EQ(s.decodedNetworkMounts, QStringList{"/Volumes/Photos"});
    // An interface reported without its address (sensitive telemetry off) keeps the list.
    ASSERT_EQ(s.decodedNetworkInterfaces.size(), 2u);
    EXPECT_EQ(s.decodedNetworkInterfaces[0], (DecodedNetworkInterface{"en0", "ethernet", "10.0.0.2", true}));
    // A missing ip_address becomes an empty string, while a missing is_active is handled
    // differently below.
    EXPECT_EQ(s.decodedNetworkInterfaces[1], (DecodedNetworkInterface{"en1", "wifi", "", false}));
    vigilex::test::expectRoundTrip(s, KeyStyle::Wire);

    // One interface without "is_active" empties the decoded list and nothing else.
    s = snapshotFrom(R"({"serial":"S","model":"Mac14,3",
        "network_interfaces":"[{\"name\":\"en0\",\"type\":\"ethernet\",\"ip_address\":\"10.0.0.2\"}]"})");
    EXPECT_TRUE(s.decodedNetworkInterfaces.empty());
    // The failed interface list leaves the other fields of the snapshot intact.
    EXPECT_EQ(s.model, "Mac14,3");

    // A real JSON array where text is expected fails the snapshot and the whole reply; so does a number model.
    expectDecodeFails<DeviceTelemetryResponse>(
        jsonObject(R"({"telemetry":[{"serial":"A"},{"serial":"B","hung_apps":["x"]}]})"), KeyStyle::Wire,
        "telemetry[1].hung_apps");
    expectDecodeFails<DeviceTelemetrySnapshot>(jsonObject(R"({"serial":"A","model":5})"), KeyStyle::Wire, "model");
    // serial is the one key a snapshot must have.
    expectDecodeFails<DeviceTelemetrySnapshot>(jsonObject(R"({"model":"x"})"), KeyStyle::Wire, "serial");
}

TEST(DeviceTelemetrySnapshot, RoundTripsInBothKeyForms)
{
    // Numeric text such as "500" and "8" is read leniently, and running_apps text is parsed into
    // decodedRunningApps.
    auto s = snapshotFrom(R"({"serial":"S","disk_total_gb":"500","cpu_usage":12.25,"cpu_cores":"8","battery_level":85,
        "is_plugged_in":true,"browser_url":"https://x","wifi_ssid":"Venue","created_at":"2026-03-02 09:00:00",
        "running_apps":"[\"Photos\"]"})");
    EXPECT_EQ(s.diskTotalGb, 500.0);
    EXPECT_EQ(s.cpuCores, 8);
    EXPECT_EQ(s.decodedRunningApps, QStringList{"Photos"});
    for (KeyStyle style : {KeyStyle::Wire, KeyStyle::File}) {
        vigilex::test::expectRoundTrip(s, style);
    }
    // File keys keep the property's own capitals, so the key is browserURL, while Wire uses
    // snake_case such as wifi_ssid.
    EXPECT_TRUE(s.toJson(KeyStyle::File).contains("browserURL"));
    EXPECT_TRUE(s.toJson(KeyStyle::Wire).contains("wifi_ssid"));
}

TEST(DeviceTelemetrySnapshot, UptimeTextAndConnectionLabel)
{
    DeviceTelemetrySnapshot s;
    // Under one day the text shows hours and minutes; from 86400 seconds on it shows days and
    // hours and drops the minutes. For example 86400 + 3600 + 60 gives "1d 1h".
    const std::pair<qint64, const char *> uptimes[] = {
        {0, "0h 0m"},
        {3599, "0h 59m"},
        {86399, "23h 59m"},
        {86400, "1d 0h"},
        {86400 + 3600 + 60, "1d 1h"},
        {10 * 86400 + 5 * 3600, "10d 5h"},
    };
    for (const auto &[seconds, text] : uptimes) {
        s.uptimeSeconds = seconds;
        EXPECT_EQ(s.uptimeText(), text) << seconds;
    }

    struct Case
    {
        std::optional<QString> ssid;
        QString interface;
        const char *label;
    };
    // A non-empty SSID always gives "Wi-Fi (ssid)", whatever the interface, but an empty SSID
    // counts as none. Otherwise en0 shows as Ethernet and bridge100 as Bridge, other names such as
    // utun3 and En0 are shown unchanged (so the match is case-sensitive), and no interface gives
    // "No network".
    const Case labels[] = {
        {QString(), "en0", "Ethernet"},      {std::nullopt, "bridge100", "Bridge"}, {std::nullopt, "utun3", "utun3"},
        {"Venue", "utun3", "Wi-Fi (Venue)"}, {"Venue", "", "Wi-Fi (Venue)"},        {std::nullopt, "En0", "En0"},
        {std::nullopt, "", "No network"},
    };
    for (const Case &c : labels) {
        s.wifiSSID = c.ssid;
        s.primaryInterface = c.interface;
        EXPECT_EQ(s.connectionLabel(), c.label) << c.interface.toStdString();
    }
}

TEST(FleetDeviceStatus, ReadsStrictly)
{
    // Telemetry values of mixed JSON types are each held as an AnyCodable under their key.
    const auto status = FleetDeviceStatus::fromJson(jsonObject(R"({"serial":"S","apps":[
        {"app":"Scout","status":"online","consecutive_misses":0,"uptime_90d":99.5,"app_version":"2.1",
         "telemetry":{"disk":"ok","n":3,"x":1.5,"up":true,"nested":{"a":1},"list":[1],"none":null}}]})"),
                                                    KeyStyle::Wire);
    ASSERT_EQ(status.apps.size(), 1u);
    const FleetAppStatus &app = status.apps[0];
    EXPECT_EQ(app.uptime90d, 99.5);
    EXPECT_EQ(app.appVersion, "2.1");
    // An optional key that is absent stays empty and does not fail the strict decode.
    EXPECT_EQ(app.eventcode, std::nullopt);
    ASSERT_TRUE(app.telemetry.has_value());
    EXPECT_EQ(app.telemetry->value("n").value, (AnyCodable{qint64(3)}.value));
    // A nested object, an array and null inside telemetry are each held as an empty string, as
    // AnyCodable does on its own.
    for (const char *empty : {"nested", "list", "none"}) {
        EXPECT_EQ(app.telemetry->value(empty).value, (AnyCodable{QString()}.value)) << empty;
    }
    vigilex::test::expectRoundTrip(status, KeyStyle::Wire);
    // The wire key keeps the digits in uptime_90d.
    EXPECT_TRUE(status.toJson(KeyStyle::Wire)["apps"].toArray()[0].toObject().contains("uptime_90d"));

    // consecutive_misses is required in every app entry, and a missing one is reported with its
    // index.
    expectDecodeFails<FleetDeviceStatus>(
        jsonObject(
            R"({"serial":"S","apps":[{"app":"A","status":"s","consecutive_misses":0},{"app":"B","status":"s"}]})"),
        KeyStyle::Wire, "apps[1].consecutive_misses");
    // telemetry must be a JSON object when present; an array fails.
    expectDecodeFails<FleetDeviceStatus>(
        jsonObject(R"({"serial":"S","apps":[{"app":"A","status":"s","consecutive_misses":0,"telemetry":[1]}]})"),
        KeyStyle::Wire, "apps[0].telemetry");
}

} // namespace
