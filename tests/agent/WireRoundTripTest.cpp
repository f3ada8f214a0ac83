// The agent's three reports, built by the agent's own code, sent to the development fleet server, and read
// back through the fleet client's records as the console reads them: field by field, nothing lost.

#include "AlertTestSupport.h"

#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/telemetry/TelemetryPayload.h"
#include "records/ServerTime.h"

#include <QTimeZone>

namespace vigilex {
namespace {

using test::runTask;

// Fixture that pairs the agent with the development fleet server before each test and records a
// lower bound for the timestamps the server adds.
class WireRoundTripTest : public test::AlertTest
{
protected:
    void SetUp() override
    {
        test::AlertTest::SetUp();
        pair();
        // Taken after pairing and one second early, because the server stores whole seconds, and a
        // stamp truncated within the current second can fall before an exact now.
        before = QDateTime::currentDateTimeUtc().addSecs(-1);
    }
    // The server stamps what it stores with its own clock, in whole seconds.
    void expectServerStamp(const std::optional<QDateTime> &stamp) const
    {
        ASSERT_TRUE(stamp);
        EXPECT_GE(*stamp, before);
        // The upper bound allows the same one-second slack on the other side.
        EXPECT_LE(*stamp, QDateTime::currentDateTimeUtc().addSecs(1));
    }

    QDateTime before;
};

// Builds inputs with every field filled: sizes off whole gigabytes, a timestamp carrying 750 ms,
// quotes, an ampersand, a query string and a non-ASCII mount name, so any loss in encoding shows
// up as a mismatch.
TelemetryInputs fullInputs(const QString &serial)
{
    TelemetryInputs in;
    in.serial = serial;
    SystemSnapshot &s = in.snapshot;
    s.timestamp = QDateTime(QDate(2026, 3, 2), QTime(9, 0, 5, 750), QTimeZone::utc());
    s.diskTotal = 512LL << 30;
    // The extra 123456789 bytes keep the used size from being a whole number of GiB.
    s.diskUsed = (384LL << 30) + 123456789;
    s.diskFree = s.diskTotal - s.diskUsed;
    s.ramTotal = 16ULL << 30;
    s.ramUsed = (6ULL << 29) + 987654321;
    s.cpuUsage = 12.3456;
    s.cpuCoreCount = 8;
    s.uptimeSeconds = 93784.9;
    s.thermalState = ThermalState::nominal; // the one whose wire text differs from its name
    s.batteryLevel = 55;
    s.isPluggedIn = true;
    s.osVersion = QStringLiteral("12.0.1");
    s.modelName = QStringLiteral("Test Laptop 14");
    s.foregroundApp = QStringLiteral("Viewer \"Pro\"");
    s.foregroundBundleId = QStringLiteral("com.example.Viewer");
    s.browserURL = QStringLiteral("https://example.org/a?b=c&d=e");
    s.networkInterfaces = {{QStringLiteral("wlp2s0"), QStringLiteral("Wi-Fi"), QStringLiteral("192.0.2.10"), true},
                           {QStringLiteral("eth0"), QStringLiteral("Ethernet"), QStringLiteral("198.51.100.7"), false}};
    s.primaryInterface = QStringLiteral("wlp2s0");
    s.localIP = QStringLiteral("192.0.2.10");
    s.wifiSSID = QStringLiteral("Venue 5G");
    s.networkMounts = {QStringLiteral("Photos"), QStringLiteral("Archive ü")};
    AppSnapshot viewer;
    viewer.bundleId = QStringLiteral("com.example.Viewer");
    viewer.name = QStringLiteral("Viewer");
    viewer.pid = 4242;
    viewer.cpuPercent = 150.25;
    viewer.memoryMB = 300.5;
    viewer.isResponding = false;
    viewer.launchDate = s.timestamp.addSecs(-3600);
    // Editor starts as a copy of viewer, so only the reassigned fields differ; it stays
    // responding, so only viewer's bundle id goes into hungApps.
    AppSnapshot editor = viewer;
    editor.bundleId = QStringLiteral("com.example.Editor");
    editor.name = QStringLiteral("Editor");
    editor.pid = 4343;
    editor.isResponding = true;
    in.appSnapshots = {viewer, editor};
    in.hungApps = {viewer.bundleId};
    // Speed test figures with several decimal places, so any rounding on the way would show in the
    // stored keys.
    in.lastSpeedTest = FleetAPIClient::SpeedTestResult{93.456, 12.004999, 0.125};
    in.lastPolicySync = 1772442000.0;
    // All reporting switches are on, giving the fullest report these inputs can produce.
    in.appStateReporting = true;
    in.foregroundAppReporting = true;
    in.sensitiveTelemetryEnabled = true;
    in.now = s.timestamp;
    return in;
}

TEST_F(WireRoundTripTest, TelemetryReportReadsBackAsTheConsolesSnapshot)
{
    // telemetryReport gives the structured expectation and telemetryPayload the JSON actually
    // sent, both built from the same inputs.
    const TelemetryInputs in = fullInputs(agent->context.serial);
    const TelemetryReport report = telemetryReport(in);
    runTask(agent->fleet.reportTelemetry(telemetryPayload(in)));

    const std::vector<DeviceTelemetrySnapshot> samples = runTask(agent->fleet.fetchTelemetry(report.serial, 1));
    ASSERT_EQ(samples.size(), 1u);
    const DeviceTelemetrySnapshot &got = samples[0];
    EXPECT_EQ(got.serial, report.serial);
    EXPECT_EQ(got.diskTotalGb, report.diskTotalGb);
    EXPECT_EQ(got.diskUsedGb, report.diskUsedGb);
    EXPECT_EQ(got.diskFreeGb, report.diskFreeGb);
    EXPECT_EQ(got.ramTotalGb, report.ramTotalGb);
    EXPECT_EQ(got.ramUsedGb, report.ramUsedGb);
    EXPECT_EQ(got.cpuUsage, report.cpuUsage);
    EXPECT_EQ(got.cpuCores, report.cpuCores);
    // The value comes back in whole seconds: 93784.9 returns as 93784, which is one day plus 7384
    // s, shown as 1d 2h.
    EXPECT_EQ(got.uptimeSeconds, 93784);
    EXPECT_EQ(got.uptimeText(), QStringLiteral("1d 2h"));
    // nominal travels as "normal" and maps back to nominal.
    EXPECT_EQ(got.thermalState, QStringLiteral("normal"));
    EXPECT_EQ(got.thermalStateValue(), ThermalState::nominal);
    EXPECT_EQ(got.osVersion, report.osVersion);
    EXPECT_EQ(got.model, report.model);
    EXPECT_EQ(got.batteryLevel, report.batteryLevel);
    // The plug flag is read back as an integer, 1 for true.
    EXPECT_EQ(got.isPluggedIn, std::optional<qint64>(1));
    EXPECT_EQ(got.foregroundApp, report.foregroundApp);
    EXPECT_EQ(got.foregroundBundleId, report.foregroundBundleId);
    EXPECT_EQ(got.browserURL, report.browserURL);
    EXPECT_EQ(got.primaryInterface, report.primaryInterface);
    EXPECT_EQ(got.localIP, report.localIP);
    EXPECT_EQ(got.wifiSSID, report.wifiSSID);
    // The label combines the primary interface's type with the SSID.
    EXPECT_EQ(got.connectionLabel(), QStringLiteral("Wi-Fi (Venue 5G)"));
    EXPECT_EQ(got.decodedHungApps, report.hungApps);
    // Running apps return as bundle ids in snapshot order, both of them, while the hung list holds
    // only viewer.
    EXPECT_EQ(got.decodedRunningApps, (QStringList{"com.example.Viewer", "com.example.Editor"}));
    EXPECT_EQ(got.decodedNetworkMounts, report.networkMounts);
    ASSERT_EQ(got.decodedNetworkInterfaces.size(), report.networkInterfaces.size());
    for (size_t i = 0; i < report.networkInterfaces.size(); ++i) {
        const NetworkInterfaceReport &sent = report.networkInterfaces[i];
        const DecodedNetworkInterface &read = got.decodedNetworkInterfaces[i];
        EXPECT_EQ(read.name, sent.name);
        EXPECT_EQ(read.type, sent.type);
        // The sent address is optional and the read one a plain string, so the read value is
        // wrapped before comparing.
        EXPECT_EQ(std::optional(read.ip_address), sent.ipAddress);
        EXPECT_EQ(read.is_active, sent.isActive);
    }
    // createdTime is set by the server, so it can only be checked against the fixture's window.
    expectServerStamp(got.createdTime());

    // What the server stored is the report itself: read with the report's own declaration, the agent's
    // keys come back unchanged apart from the lists the server keeps as text.
    const QJsonObject stored = server.telemetry(report.serial).first().toObject();
    for (const char *key : {"timestamp", "last_policy_sync", "speed_download_mbps", "speed_upload_mbps",
                            "speed_latency_ms", "thermal_state", "battery_level"}) {
        // These keys must be stored as JSON values equal to what the payload sent; streaming key
        // names the failing one.
        EXPECT_EQ(stored.value(QLatin1String(key)), telemetryPayload(in).value(QLatin1String(key))) << key;
    }
    // The sent timestamp already drops the 750 ms, so the stored value is the snapshot time
    // truncated to whole seconds.
    EXPECT_EQ(parseServerTime(stored.value("timestamp").toString()), in.snapshot.timestamp.addMSecs(-750));
    EXPECT_EQ(parseServerTime(stored.value("last_policy_sync").toString()), report.lastPolicySync);
}

TEST_F(WireRoundTripTest, AlertReportReadsBackAsAFleetAlert)
{
    // The quoted title tests escaping. The helper's category and severity are then replaced so
    // that both travel in their raw forms, app_hung and critical.
    VigilexAlert alert = test::networkAlert(QStringLiteral("Share \"Photos\" Unavailable"));
    alert.serial = agent->context.serial;
    alert.severity = VigilexAlert::Severity::critical;
    alert.category = VigilexAlert::Category::appHung;
    alert.timestamp = QDateTime(QDate(2026, 3, 1), QTime(9, 30, 5, 678), QTimeZone::utc());
    // The AlertReport the service builds is what the fetched FleetAlert must contain unchanged.
    const AlertReport report = service->alertReport(alert);
    runTask(service->reportToFleet(alert));

    std::vector<FleetAlert> alerts = runTask(agent->fleet.fetchFleetAlertRecords(10));
    ASSERT_EQ(alerts.size(), 1u);
    const FleetAlert &got = alerts[0];
    // Comparing as AlertReport checks only the reported part; the fields the server adds are
    // checked one by one below.
    EXPECT_EQ(static_cast<const AlertReport &>(got), report);
    EXPECT_EQ(got.serial, agent->context.serial);
    EXPECT_EQ(got.severity, AlertSeverity::critical);
    EXPECT_EQ(got.category, QStringLiteral("app_hung"));
    EXPECT_EQ(got.knownCategory(), AlertCategory::appHung);
    EXPECT_EQ(got.title, alert.title);
    EXPECT_EQ(got.message, alert.message);
    // The 678 ms are dropped, leaving whole seconds.
    EXPECT_EQ(got.timestamp, alert.timestamp.addMSecs(-678));
    // The server fills photographer with the paired account.
    EXPECT_EQ(got.photographer, account());
    EXPECT_GT(got.id, 0);
    EXPECT_FALSE(got.acknowledged);
    EXPECT_FALSE(got.acknowledgedBy);
    expectServerStamp(parseServerTime(got.createdAt));

    // Acknowledging sets acknowledged and acknowledgedBy, while the reported part stays equal to
    // the original report.
    runTask(agent->fleet.acknowledgeAlert(got.id));
    alerts = runTask(agent->fleet.fetchFleetAlertRecords(10));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].acknowledged);
    EXPECT_EQ(alerts[0].acknowledgedBy, account());
    EXPECT_EQ(static_cast<const AlertReport &>(alerts[0]), report);
}

TEST_F(WireRoundTripTest, InstalledAppReportReadsBackAsTheConsolesRecords)
{
    // full sets every optional field, while bare leaves lastOpened and fileSize unset and uses
    // Unknown for version and build, so both the filled and the empty forms round-trip.
    InstalledApp full;
    full.bundleId = QStringLiteral("com.morvane.Viewer");
    full.name = QStringLiteral("Viewer & Co");
    full.version = QStringLiteral("2.4.1");
    full.build = QStringLiteral("241");
    full.path = QStringLiteral("/Applications/Viewer.app");
    full.lastOpened = QDateTime(QDate(2026, 2, 28), QTime(17, 45, 9, 500), QTimeZone::utc());
    full.fileSize = 123456789;
    full.isRunning = true;
    full.isQuavApp = true;
    InstalledApp bare;
    bare.bundleId = QStringLiteral("com.morvane.Bare");
    bare.name = QStringLiteral("Bare");
    bare.version = QStringLiteral("Unknown");
    bare.build = QStringLiteral("Unknown");
    bare.path = QStringLiteral("/Applications/Bare.app");
    const std::vector<InstalledApp> apps{full, bare};
    // installedAppReports turns the apps into wire records, which are read back in the same order
    // they were sent.
    runTask(agent->fleet.reportInstalledApps(agent->context.serial, InstalledAppsDiscovery::installedAppReports(apps)));

    const std::vector<RemoteInstalledApp> got = runTask(agent->fleet.fetchInstalledApps(agent->context.serial));
    ASSERT_EQ(got.size(), apps.size());
    for (size_t i = 0; i < apps.size(); ++i) {
        SCOPED_TRACE(apps[i].bundleId.toStdString());
        RemoteInstalledApp read = got[i];
        // reportedAt is the server's stamp, so it is checked against the window and then cleared,
        // letting the rest be compared whole with the record installedAppRecord builds locally.
        expectServerStamp(parseServerTime(read.reportedAt.value_or(QString())));
        read.reportedAt.reset();
        EXPECT_EQ(read, InstalledAppsDiscovery::installedAppRecord(apps[i]));
        EXPECT_EQ(read.bundleId, apps[i].bundleId);
        EXPECT_EQ(read.name, apps[i].name);
        EXPECT_EQ(read.version, apps[i].version);
        EXPECT_EQ(read.build, apps[i].build);
        EXPECT_EQ(read.path, apps[i].path);
        EXPECT_EQ(read.isRunning, apps[i].isRunning);
        EXPECT_EQ(read.isQuavApp, apps[i].isQuavApp);
    }
    // File size comes back in MiB, bytes divided by 1048576.
    EXPECT_EQ(got[0].fileSizeMb, 123456789.0 / 1048576.0);
    // lastOpened loses its 500 ms on the way.
    EXPECT_EQ(parseServerTime(got[0].lastOpened.value_or(QString())), full.lastOpened->addMSecs(-500));
    // Unset optionals come back empty, not as zero or an empty string.
    EXPECT_FALSE(got[1].fileSizeMb);
    EXPECT_FALSE(got[1].lastOpened);
}

} // namespace
} // namespace vigilex
