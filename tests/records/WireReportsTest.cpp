// The reports agents send and the console reads back: the thermal state's one table, the telemetry report's
// wire form, and the lenient reading of the fleet's alerts.

#include "records/AlertReport.h"
#include "records/DeviceStatusRecords.h"
#include "records/TelemetryReport.h"

#include "RecordTestUtil.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

TEST(ThermalStateText, OneTableWithTheCoolStatesOtherName)
{
    // These are the wire texts for each state. nominal is written as "normal", the only state
    // whose text differs from its name.
    const std::pair<ThermalState, const char *> table[] = {
        {ThermalState::nominal, "normal"},
        {ThermalState::fair, "fair"},
        {ThermalState::serious, "serious"},
        {ThermalState::critical, "critical"},
    };
    // Each pair is checked both ways through the table: rawValue gives the text, and
    // thermalStateFromText gives the state.
    for (const auto &[state, text] : table) {
        EXPECT_EQ(rawValue(state), QString::fromLatin1(text));
        EXPECT_EQ(thermalStateFromText(QString::fromLatin1(text)), state);
    }
    // Reading also accepts the name "nominal". Matching is case-sensitive, and any other text, the
    // empty string included, gives nullopt.
    EXPECT_EQ(thermalStateFromText(QStringLiteral("nominal")), ThermalState::nominal);
    for (const char *unknown : {"Normal", "Critical", "unknown", "hot", ""}) {
        EXPECT_EQ(thermalStateFromText(QString::fromLatin1(unknown)), std::nullopt) << unknown;
    }

    // A snapshot keeps the text as sent and reads the state through the same table.
    DeviceTelemetrySnapshot snapshot =
        DeviceTelemetrySnapshot::fromJson(test::jsonObject(R"({"serial":"A"})"), KeyStyle::Wire);
    // Without a thermal_state key, the snapshot's text defaults to one that reads as nominal.
    EXPECT_EQ(snapshot.thermalStateValue(), ThermalState::nominal);
    snapshot.thermalState = QStringLiteral("serious");
    EXPECT_EQ(snapshot.thermalStateValue(), ThermalState::serious);
    snapshot.thermalState = QStringLiteral("unknown");
    EXPECT_EQ(snapshot.thermalStateValue(), std::nullopt);

    // The report's field: an unknown text keeps the fallback; another JSON type fails.
    const JsonPlace place{KeyStyle::Wire, QStringLiteral("thermal_state")};
    // ThermalStateField falls back to nominal for an unknown string, but a value that is not a
    // string at all is a decoding error.
    EXPECT_EQ(ThermalStateField{}.decode(QJsonValue("critical"), place), ThermalState::critical);
    EXPECT_EQ(ThermalStateField{}.decode(QJsonValue("boiling"), place), ThermalState::nominal);
    EXPECT_THROW(ThermalStateField{}.decode(QJsonValue(3), place), DecodingError);
}

// Sets every field of the report, the optional ones included, so the round trip and the key count
// cover the whole wire form.
TelemetryReport fullReport()
{
    TelemetryReport report;
    report.serial = QStringLiteral("C02A");
    report.timestamp = test::utc(2026, 3, 2, 9, 0, 5);
    report.diskTotalGb = 512;
    report.diskUsedGb = 384.25;
    report.diskFreeGb = 127.75;
    report.ramTotalGb = 16;
    report.ramUsedGb = 3.5;
    // A value with four decimals checks that the number survives the round trip exactly.
    report.cpuUsage = 12.3456;
    report.cpuCores = 8;
    report.uptimeSeconds = 3725;
    report.thermalState = ThermalState::fair;
    report.osVersion = QStringLiteral("12.0.1");
    report.model = QStringLiteral("Laptop");
    report.hungApps = QStringList{QStringLiteral("com.example.A")};
    report.runningApps = std::vector<RunningAppReport>{
        {QStringLiteral("com.example.A"), QStringLiteral("A"), 42, 1.5, 300.25, false, QStringLiteral("1h 0m")}};
    report.primaryInterface = QStringLiteral("eth0");
    // The second interface has no address; its encoded object below shows that key left out.
    report.networkInterfaces = {{QStringLiteral("eth0"), QStringLiteral("Ethernet"), QStringLiteral("10.0.0.2"), true},
                                {QStringLiteral("wg0"), QStringLiteral("VPN"), std::nullopt, false}};
    report.foregroundApp = QStringLiteral("A");
    report.foregroundBundleId = QStringLiteral("com.example.A");
    report.browserURL = QStringLiteral("https://example.org/");
    report.localIP = QStringLiteral("10.0.0.2");
    report.wifiSSID = QStringLiteral("Venue");
    report.networkMounts = QStringList{QStringLiteral("Photos")};
    report.batteryLevel = 80;
    report.isPluggedIn = false;
    report.lastPolicySync = test::utc(2026, 3, 1, 8, 0, 0);
    report.speedDownloadMbps = 93.46;
    report.speedUploadMbps = 12.0;
    report.speedLatencyMs = 0.13;
    return report;
}

TEST(TelemetryReport, WritesTheWireKeysAndReadsThemBack)
{
    const TelemetryReport report = fullReport();
    test::expectRoundTrip(report, KeyStyle::Wire);
    const QJsonObject json = report.toJson(KeyStyle::Wire);
    // There are 29 keys, one for each of the 29 fields that fullReport sets.
    EXPECT_EQ(json.size(), 29);
    // Times are written as UTC ISO 8601 text with a Z suffix and no fractional seconds.
    EXPECT_EQ(json.value("timestamp"), QJsonValue("2026-03-02T09:00:05Z"));
    EXPECT_EQ(json.value("last_policy_sync"), QJsonValue("2026-03-01T08:00:00Z"));
    EXPECT_EQ(json.value("thermal_state"), QJsonValue("fair"));
    EXPECT_EQ(json.value("browser_url"), QJsonValue("https://example.org/"));
    EXPECT_EQ(json.value("local_ip"), QJsonValue("10.0.0.2"));
    EXPECT_EQ(json.value("wifi_ssid"), QJsonValue("Venue"));
    EXPECT_EQ(json.value("is_plugged_in"), QJsonValue(false));
    // Nested app and interface reports use snake_case wire keys as well.
    EXPECT_EQ(json.value("running_apps").toArray().first().toObject(),
              test::jsonObject(R"({"bundle_id":"com.example.A","name":"A","pid":42,"cpu_percent":1.5,
                                   "memory_mb":300.25,"is_responding":false,"uptime":"1h 0m"})"));
    EXPECT_EQ(json.value("network_interfaces").toArray().last().toObject(),
              test::jsonObject(R"({"name":"wg0","type":"VPN","is_active":false})"));

    // Empty optionals are left out, never written as null.
    TelemetryReport bare;
    // Only serial and timestamp are set, so the keys that remain are the fields written even at
    // their defaults.
    bare.serial = QStringLiteral("C02A");
    bare.timestamp = test::utc(2026, 3, 2);
    QStringList keys = bare.toJson(KeyStyle::Wire).keys();
    // QJsonObject lists its keys in sorted order, hence the alphabetical list. network_interfaces
    // is written from its default, while hung_apps, running_apps and the other unset optionals are
    // absent.
    EXPECT_EQ(keys, (QStringList{"cpu_cores", "cpu_usage", "disk_free_gb", "disk_total_gb", "disk_used_gb", "model",
                                 "network_interfaces", "os_version", "primary_interface", "ram_total_gb", "ram_used_gb",
                                 "serial", "thermal_state", "timestamp", "uptime_seconds"}));
    // The default thermal state goes out as "normal".
    EXPECT_EQ(bare.toJson(KeyStyle::Wire).value("thermal_state"), QJsonValue("normal"));
}

TEST(FleetAlert, EveryKeyReadsLenientlyAndNoAlertIsRefused)
{
    // An empty object still yields an alert: every field takes a default, with the title "Alert"
    // and severity info.
    const FleetAlert empty = FleetAlert::fromJson(QJsonObject(), KeyStyle::Wire);
    EXPECT_EQ(empty.id, 0);
    EXPECT_EQ(empty.severity, AlertSeverity::info);
    EXPECT_EQ(empty.title, QStringLiteral("Alert"));
    EXPECT_EQ(empty.message, QString());
    EXPECT_EQ(empty.serial, QString());
    EXPECT_EQ(empty.category, QString());
    // An empty category maps to no known category.
    EXPECT_EQ(empty.knownCategory(), std::nullopt);
    EXPECT_EQ(empty.createdAt, QString());
    EXPECT_FALSE(empty.acknowledged);
    // acknowledgedBy, bundleId and timestamp are optionals and stay empty when their keys are
    // absent.
    EXPECT_FALSE(empty.acknowledgedBy);
    EXPECT_FALSE(empty.bundleId);
    EXPECT_FALSE(empty.timestamp);

    // Values of another type fall back to the defaults.
    const FleetAlert wrong = FleetAlert::fromJson(
        test::jsonObject(R"({"id":[1],"severity":2,"title":7,"message":{},"serial":true,"category":3,
                             "created_at":5,"acknowledged":[],"acknowledged_by":9,"bundle_id":false,
                             "timestamp":12,"photographer":1})"),
        KeyStyle::Wire);
    EXPECT_EQ(wrong, empty);

    // One id input paired with the id it should read as.
    struct IdCase
    {
        const char *json;
        qint64 id;
    };
    // An id reads from a JSON integer, or from a string of digits with an optional sign. Anything
    // else reads as 0: a fraction, a space, a lone sign, a bool, or a value past the qint64 range.
    // 2^63 is one past the largest qint64, which still parses.
    const IdCase ids[] = {
        {R"({"id":42})", 42},
        {R"({"id":"42"})", 42},
        {R"({"id":"+7"})", 7},
        {R"({"id":"-7"})", -7},
        {R"({"id":""})", 0},
        {R"({"id":"4x"})", 0},
        {R"({"id":"+"})", 0},
        {R"({"id":3.5})", 0},
        {R"({"id":" 4"})", 0},
        {R"({"id":"99999999999999999999"})", 0},
        {R"({"id":9223372036854775808})", 0}, // 2^63
        {R"({"id":"9223372036854775808"})", 0},
        {R"({"id":"9223372036854775807"})", 9223372036854775807LL},
        {R"({"id":true})", 0},
    };
    for (const IdCase &c : ids) {
        EXPECT_EQ(FleetAlert::fromJson(test::jsonObject(c.json), KeyStyle::Wire).id, c.id) << c.json;
    }

    // One acknowledged input paired with the flag it should give.
    struct AckCase
    {
        const char *json;
        bool acknowledged;
    };
    // acknowledged reads a bool directly. A number counts as true when it is whole and not 0. A
    // string is parsed by the same integer rules as id. Anything else, null included, gives false.
    const AckCase acks[] = {
        {R"({"acknowledged":1})", true},
        {R"({"acknowledged":0})", false},
        {R"({"acknowledged":true})", true},
        {R"({"acknowledged":false})", false},
        {R"({"acknowledged":"0"})", false},
        {R"({"acknowledged":"+3"})", true},
        {R"({"acknowledged":"yes"})", false},
        {R"({"acknowledged":null})", false},
        {R"({"acknowledged":2})", true},
        // Any whole number other than 0 counts, however large; a fraction does not.
        {R"({"acknowledged":1e19})", true},
        {R"({"acknowledged":-3})", true},
        {R"({"acknowledged":2.5})", false},
        {R"({"acknowledged":-1e300})", true},
    };
    for (const AckCase &c : acks) {
        EXPECT_EQ(FleetAlert::fromJson(test::jsonObject(c.json), KeyStyle::Wire).acknowledged, c.acknowledged)
            << c.json;
    }

    // A full alert with a string id, an empty acknowledged_by, and keys the record has no field
    // for, such as client_id.
    const FleetAlert alert = FleetAlert::fromJson(
        test::jsonObject(R"({"id":"12","severity":"warning","title":"Low Disk","message":"m","serial":"C02A",
                             "category":"app_hung","created_at":"2026-03-02 09:15:07","acknowledged":1,
                             "acknowledged_by":"","bundle_id":"com.example.A","timestamp":"2026-03-02T09:15:00Z",
                             "photographer":"anna","client_id":"x"})"),
        KeyStyle::Wire);
    // The string id "12" parses to 12.
    EXPECT_EQ(alert.id, 12);
    EXPECT_EQ(alert.severity, AlertSeverity::warning);
    EXPECT_EQ(alert.knownCategory(), AlertCategory::appHung);
    // createdAt keeps the server's text as sent, here with a space between date and time, and
    // parseServerTime turns it into the UTC instant.
    EXPECT_EQ(parseServerTime(alert.createdAt), test::utc(2026, 3, 2, 9, 15, 7));
    // An empty acknowledged_by is kept as a present empty string rather than being read as an
    // absent optional.
    EXPECT_EQ(alert.acknowledgedBy, QString());
    EXPECT_EQ(alert.bundleId, QStringLiteral("com.example.A"));
    EXPECT_EQ(alert.timestamp, test::utc(2026, 3, 2, 9, 15, 0));
    EXPECT_EQ(alert.photographer, QStringLiteral("anna"));
    // An unknown severity text falls back to info instead of failing the read.
    EXPECT_EQ(FleetAlert::fromJson(test::jsonObject(R"({"severity":"fatal"})"), KeyStyle::Wire).severity,
              AlertSeverity::info);
    // Despite the lenient reading, the values read back equal what was written.
    test::expectRoundTrip(alert, KeyStyle::Wire);
}

} // namespace
} // namespace vigilex
