#include "agent/telemetry/SystemMonitor.h"
#include "agent/telemetry/TelemetryPayload.h"
#include "core/FleetSettingsStore.h"
#include "platform/linux/LinuxSystemFacts.h"
#include "support/AgentHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>

namespace vigilex {
namespace {

class SystemMonitorTest : public test::AgentTest
{
protected:
    SystemMonitorTest() { agent.settings.registerDefaults(); }

    void writeFixture(const QString &relative, const QByteArray &contents)
    {
        const QString target = home.file(QStringLiteral("root/") + relative);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(contents);
    }
    // Measures from the fixture tree below "<home>/root" instead of the fake figures.
    void useFixtureTree()
    {
        LinuxSystemFacts::Options options;
        options.root = home.file(QStringLiteral("root"));
        options.interfaceAddresses = [] { return std::vector<InterfaceAddress>{}; };
        options.wifiNetworkName = [](const QString &) { return std::optional<QString>(); };
        linuxFacts = std::make_unique<LinuxSystemFacts>(options);
        agent.context.platform.systemFacts = linuxFacts.get();
    }
    void set(const QString &key, bool on) { agent.defaults.set(key, on); }

    test::TestAgent agent{home.path()};
    std::unique_ptr<LinuxSystemFacts> linuxFacts;
};

TEST_F(SystemMonitorTest, CpuLoadIsZeroFirstThenTheShareOfBusyTicksSinceThePreviousSample)
{
    useFixtureTree();
    SystemMonitor monitor(agent.context);
    const struct
    {
        const char *statLine; // nullptr: /proc/stat unreadable
        double expected;
    } steps[] = {
        {"cpu  100 0 100 800 0 0 0 0 0 0", 0.0},                   // first sample
        {"cpu  250 0 130 900 0 10 10 0 0 0", 200.0 / 300.0 * 100}, // user 150, system 50, idle 100
        {"cpu  250 0 130 900 0 10 10 0 0 0", 0.0},                 // nothing moved
        {"cpu  300 50 130 950 50 10 10 0 0 0", 50.0},              // nice busy, iowait idle
        {"cpu  10 0 10 10 0 0 0 0 0 0", 0.0},                      // counters went backwards
        {"cpu  30 0 10 30 0 0 0 10 0 0", 60.0},                    // steal counts as busy
        {nullptr, 60.0},                                           // unreadable: the published value again
        {"cpu  30 0 10 30 0 0 0 10 0 0", 0.0},                     // the kept sample is the previous one
    };
    int step = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE(step++);
        if (s.statLine) {
            writeFixture(QStringLiteral("proc/stat"),
                         QByteArray(s.statLine) + "\ncpu0 1 2 3 4 5 6 7 8 9 10\nbtime 1\n");
        } else {
            QFile::remove(home.file(QStringLiteral("root/proc/stat")));
        }
        monitor.refresh();
        EXPECT_NEAR(monitor.snapshot().cpuUsage, s.expected, 1e-9);
        EXPECT_TRUE(monitor.cpuSample());
    }
}

TEST_F(SystemMonitorTest, SnapshotFromAFixtureTree)
{
    useFixtureTree();
    writeFixture(QStringLiteral("proc/meminfo"), "MemTotal: 8000000 kB\nMemFree: 100 kB\nMemAvailable: 6000000 kB\n");
    writeFixture(QStringLiteral("proc/uptime"), "90061.5 10.0\n");
    writeFixture(QStringLiteral("etc/os-release"), "VERSION_ID=\"12\"\n");
    writeFixture(QStringLiteral("etc/debian_version"), "12.11\n");
    writeFixture(QStringLiteral("sys/class/dmi/id/product_name"), "OptiPlex 7090\n");
    writeFixture(QStringLiteral("sys/class/thermal/thermal_zone0/temp"), "97000\n");
    writeFixture(QStringLiteral("sys/class/thermal/thermal_zone0/trip_point_0_type"), "hot\n");
    writeFixture(QStringLiteral("sys/class/thermal/thermal_zone0/trip_point_0_temp"), "95000\n");
    writeFixture(QStringLiteral("sys/class/power_supply/AC/type"), "Mains\n");
    writeFixture(QStringLiteral("sys/class/power_supply/AC/online"), "1\n");

    SystemMonitor monitor(agent.context);
    QSignalSpy changed(&monitor, &SystemMonitor::snapshotChanged);
    monitor.refresh();
    const SystemSnapshot &s = monitor.snapshot();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(s.ramTotal, 8000000ULL * 1024);
    EXPECT_EQ(s.ramUsed, 2000000ULL * 1024);
    EXPECT_DOUBLE_EQ(s.ramPressure, 0.25);
    EXPECT_DOUBLE_EQ(s.uptimeSeconds, 90061.5);
    EXPECT_EQ(s.uptimeText(), QStringLiteral("1d 1h"));
    EXPECT_EQ(s.osVersion, QStringLiteral("12.11.0"));
    EXPECT_EQ(s.modelName, QStringLiteral("OptiPlex 7090"));
    EXPECT_EQ(s.thermalState, ThermalState::serious);
    // Mains without a battery: a desktop, no battery figures.
    EXPECT_FALSE(s.batteryLevel);
    EXPECT_FALSE(s.isPluggedIn);
    EXPECT_GT(s.diskTotal, 0);
    EXPECT_EQ(s.diskUsed, s.diskTotal - s.diskFree);
    EXPECT_GT(s.cpuCoreCount, 0);
    EXPECT_EQ(s.timestamp, agent.clock.now());

    // A second refresh always notifies, even with nothing changed.
    monitor.refresh();
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(SystemMonitorTest, MemoryPressureWithoutATotalDividesByOne)
{
    agent.systemFacts.memoryFigures = {0, 512};
    SystemMonitor monitor(agent.context);
    monitor.refresh();
    EXPECT_DOUBLE_EQ(monitor.snapshot().ramPressure, 512.0);
}

TEST_F(SystemMonitorTest, UptimeText)
{
    const struct
    {
        double seconds;
        const char *text;
    } cases[] = {
        {0, "0m"},
        {59, "0m"},
        {59.99, "0m"},
        {60, "1m"},
        {42 * 60, "42m"},
        {3599, "59m"},
        {3600, "1h 0m"},
        {5 * 3600 + 12 * 60, "5h 12m"},
        {86399, "23h 59m"},
        {86400, "1d 0h"},
        {3 * 86400 + 4 * 3600 + 5, "3d 4h"},
        {-5, "0m"},
        {std::nan(""), "0m"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(SystemSnapshot::uptimeText(c.seconds), QString::fromLatin1(c.text));
    }
}

TEST_F(SystemMonitorTest, SwitchesDecideWhichFieldsAreMeasured)
{
    agent.processes.addApp(QStringLiteral("com.example.Viewer"), 4242, QStringLiteral("Viewer"));
    agent.windows.frontmost = 4242;
    const struct
    {
        const char *name;
        bool foreground;
        bool sensitive;
    } cases[] = {
        {"both off", false, false},
        {"foreground only", true, false},
        {"sensitive only", false, true},
        {"both on", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        set(FleetSettingsStore::foregroundAppReportingKey, c.foreground);
        set(FleetSettingsStore::sensitiveTelemetryEnabledKey, c.sensitive);
        agent.systemFacts.mountReads = 0;
        SystemMonitor monitor(agent.context);
        const SystemSnapshot s = monitor.systemSnapshot();

        EXPECT_EQ(s.foregroundApp, c.foreground ? QStringLiteral("Viewer") : QString());
        EXPECT_EQ(s.foregroundBundleId, c.foreground ? QStringLiteral("com.example.Viewer") : QString());
        EXPECT_FALSE(s.browserURL);
        EXPECT_EQ(s.localIP, c.sensitive ? QStringLiteral("192.0.2.10") : QString());
        EXPECT_EQ(s.wifiSSID, c.sensitive ? std::optional(QStringLiteral("Venue-Guest")) : std::nullopt);
        EXPECT_EQ(s.networkMounts, c.sensitive ? QStringList{QStringLiteral("Photos")} : QStringList());
        EXPECT_EQ(agent.systemFacts.mountReads, c.sensitive ? 1 : 0);
        EXPECT_EQ(agent.systemFacts.lastWithWifiName, c.sensitive);
        // Interfaces, their addresses and the primary interface are measured whatever the switches say.
        EXPECT_EQ(s.networkInterfaces, agent.systemFacts.network.interfaces);
        EXPECT_EQ(s.primaryInterface, QStringLiteral("eth0"));
    }

    // No frontmost application (or none of an app bundle): both foreground fields stay empty.
    set(FleetSettingsStore::foregroundAppReportingKey, true);
    agent.windows.frontmost = 999;
    SystemMonitor monitor(agent.context);
    EXPECT_EQ(monitor.systemSnapshot().foregroundApp, QString());
}

TEST_F(SystemMonitorTest, WithoutSystemFactsEveryFigureKeepsItsEmptyValue)
{
    agent.context.platform.systemFacts = nullptr;
    SystemMonitor monitor(agent.context);
    monitor.refresh();
    const SystemSnapshot &s = monitor.snapshot();
    EXPECT_EQ(s.diskTotal, 0);
    EXPECT_EQ(s.ramTotal, 0u);
    EXPECT_EQ(s.cpuUsage, 0);
    EXPECT_EQ(s.thermalState, ThermalState::nominal);
    EXPECT_FALSE(s.batteryLevel);
    EXPECT_TRUE(s.networkInterfaces.empty());
    EXPECT_FALSE(monitor.cpuSample());
}

// ---------------------------------------------------------------------------------------------------
// The telemetry upload

TelemetryInputs sampleInputs()
{
    TelemetryInputs in;
    in.serial = QStringLiteral("C02SERIAL");
    SystemSnapshot &s = in.snapshot;
    s.diskTotal = 512LL << 30;
    s.diskFree = 128LL << 30;
    s.diskUsed = 384LL << 30;
    s.ramTotal = 16ULL << 30;
    s.ramUsed = 6ULL << 29;
    s.cpuUsage = 12.3456;
    s.cpuCoreCount = 8;
    s.uptimeSeconds = 3725.9;
    s.thermalState = ThermalState::serious;
    s.batteryLevel = 55;
    s.isPluggedIn = false;
    s.osVersion = QStringLiteral("12.11.0");
    s.modelName = QStringLiteral("Test Laptop 14");
    s.foregroundApp = QStringLiteral("Viewer");
    s.foregroundBundleId = QStringLiteral("com.example.Viewer");
    s.networkInterfaces = {{QStringLiteral("eth0"), QStringLiteral("Ethernet"), QStringLiteral("192.0.2.10"), true}};
    s.primaryInterface = QStringLiteral("eth0");
    s.localIP = QStringLiteral("192.0.2.10");
    s.wifiSSID = QStringLiteral("Venue");
    s.networkMounts = {QStringLiteral("Photos")};
    s.timestamp = QDateTime(QDate(2026, 3, 2), QTime(9, 0, 5, 750), QTimeZone::utc());
    AppSnapshot app;
    app.bundleId = QStringLiteral("com.example.Viewer");
    app.name = QStringLiteral("Viewer");
    app.pid = 4242;
    app.cpuPercent = 150.25;
    app.memoryMB = 300.5;
    app.isResponding = false;
    app.launchDate = s.timestamp.addSecs(-(24 * 3600 + 30 * 60));
    in.appSnapshots = {app};
    in.hungApps = {app.bundleId};
    in.lastSpeedTest = FleetAPIClient::SpeedTestResult{93.456, 12.004999, 0.125};
    in.now = s.timestamp;
    return in;
}

TEST(TelemetryPayloadTest, AlwaysPresentKeysAndTheirValues)
{
    TelemetryInputs in = sampleInputs();
    in.appStateReporting = false;
    in.lastSpeedTest.reset();
    in.snapshot.batteryLevel.reset();
    in.snapshot.isPluggedIn.reset();
    const QJsonObject body = telemetryPayload(in);
    QStringList keys = body.keys();
    keys.sort();
    QStringList expected{"cpu_cores",         "cpu_usage",    "disk_free_gb",       "disk_total_gb",
                         "disk_used_gb",      "model",        "network_interfaces", "os_version",
                         "primary_interface", "ram_total_gb", "ram_used_gb",        "serial",
                         "thermal_state",     "timestamp",    "uptime_seconds"};
    expected.sort();
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(body.value("serial").toString(), QStringLiteral("C02SERIAL"));
    EXPECT_EQ(body.value("timestamp").toString(), QStringLiteral("2026-03-02T09:00:05Z"));
    EXPECT_DOUBLE_EQ(body.value("disk_total_gb").toDouble(), 512.0);
    EXPECT_DOUBLE_EQ(body.value("disk_used_gb").toDouble(), 384.0);
    EXPECT_DOUBLE_EQ(body.value("disk_free_gb").toDouble(), 128.0);
    EXPECT_DOUBLE_EQ(body.value("ram_total_gb").toDouble(), 16.0);
    EXPECT_DOUBLE_EQ(body.value("ram_used_gb").toDouble(), 3.0);
    EXPECT_DOUBLE_EQ(body.value("cpu_usage").toDouble(), 12.3456);
    EXPECT_EQ(body.value("cpu_cores").toInt(), 8);
    EXPECT_EQ(body.value("uptime_seconds").toInteger(), 3725);
    EXPECT_EQ(body.value("thermal_state").toString(), QStringLiteral("serious"));
    EXPECT_EQ(body.value("network_interfaces").toArray().first().toObject(),
              (QJsonObject{{"name", "eth0"}, {"type", "Ethernet"}, {"is_active", true}}));
}

TEST(TelemetryPayloadTest, OptionalKeysFollowTheSwitchesAndTheValues)
{
    TelemetryInputs in = sampleInputs();
    in.appStateReporting = true;
    in.foregroundAppReporting = true;
    in.sensitiveTelemetryEnabled = true;
    in.lastPolicySync = 1772442000.9; // 2026-03-02T09:00:00.9Z
    QJsonObject body = telemetryPayload(in);
    EXPECT_EQ(body.value("hung_apps").toArray(), QJsonArray{"com.example.Viewer"});
    EXPECT_EQ(body.value("running_apps").toArray().first().toObject(), (QJsonObject{{"bundle_id", "com.example.Viewer"},
                                                                                    {"name", "Viewer"},
                                                                                    {"pid", 4242},
                                                                                    {"cpu_percent", 150.25},
                                                                                    {"memory_mb", 300.5},
                                                                                    {"is_responding", false},
                                                                                    {"uptime", "24h 30m"}}));
    EXPECT_EQ(body.value("foreground_app").toString(), QStringLiteral("Viewer"));
    EXPECT_EQ(body.value("foreground_bundle_id").toString(), QStringLiteral("com.example.Viewer"));
    EXPECT_FALSE(body.contains("browser_url"));
    EXPECT_EQ(body.value("local_ip").toString(), QStringLiteral("192.0.2.10"));
    EXPECT_EQ(body.value("wifi_ssid").toString(), QStringLiteral("Venue"));
    EXPECT_EQ(body.value("network_mounts").toArray(), QJsonArray{"Photos"});
    EXPECT_EQ(body.value("network_interfaces").toArray().first().toObject().value("ip_address").toString(),
              QStringLiteral("192.0.2.10"));
    EXPECT_EQ(body.value("battery_level").toInt(), 55);
    EXPECT_EQ(body.value("is_plugged_in"), QJsonValue(false));
    EXPECT_EQ(body.value("last_policy_sync").toString(), QStringLiteral("2026-03-02T09:00:00Z"));
    EXPECT_DOUBLE_EQ(body.value("speed_download_mbps").toDouble(), 93.46);
    EXPECT_DOUBLE_EQ(body.value("speed_upload_mbps").toDouble(), 12.0);
    EXPECT_DOUBLE_EQ(body.value("speed_latency_ms").toDouble(), 0.13);

    // A launch date missing gives an empty uptime; sensitive telemetry on without Wi-Fi or mounts keeps
    // local_ip (even empty) and leaves the others out; a sync time of 0 is no sync.
    in.appSnapshots.front().launchDate.reset();
    in.snapshot.wifiSSID.reset();
    in.snapshot.networkMounts.clear();
    in.snapshot.localIP.clear();
    in.lastPolicySync = 0;
    body = telemetryPayload(in);
    EXPECT_EQ(body.value("running_apps").toArray().first().toObject().value("uptime").toString(), QString());
    EXPECT_EQ(body.value("local_ip"), QJsonValue(QString()));
    EXPECT_FALSE(body.contains("wifi_ssid"));
    EXPECT_FALSE(body.contains("network_mounts"));
    EXPECT_FALSE(body.contains("last_policy_sync"));

    // A browser address would go out only with sensitive telemetry on.
    in.snapshot.browserURL = QStringLiteral("https://example.org/");
    EXPECT_EQ(telemetryPayload(in).value("browser_url").toString(), QStringLiteral("https://example.org/"));
    in.sensitiveTelemetryEnabled = false;
    EXPECT_FALSE(telemetryPayload(in).contains("browser_url"));

    // Nothing ever goes out as null.
    for (const QJsonValue &value : telemetryPayload(sampleInputs())) {
        EXPECT_FALSE(value.isNull() || value.isUndefined());
    }
}

TEST(TelemetryPayloadTest, RoundingThermalTextsAndOddFigures)
{
    EXPECT_DOUBLE_EQ(roundedToHundredths(93.456), 93.46);
    EXPECT_DOUBLE_EQ(roundedToHundredths(0.125), 0.13);
    EXPECT_DOUBLE_EQ(roundedToHundredths(-0.125), -0.13);
    EXPECT_DOUBLE_EQ(roundedToHundredths(2.0), 2.0);
    EXPECT_EQ(thermalStateText(ThermalState::nominal), QStringLiteral("normal"));
    EXPECT_EQ(thermalStateText(ThermalState::fair), QStringLiteral("fair"));
    EXPECT_EQ(thermalStateText(ThermalState::serious), QStringLiteral("serious"));
    EXPECT_EQ(thermalStateText(ThermalState::critical), QStringLiteral("critical"));

    TelemetryInputs in = sampleInputs();
    in.lastSpeedTest = FleetAPIClient::SpeedTestResult{INFINITY, std::nan(""), 1.0};
    in.lastPolicySync = 1e300;
    const QJsonObject body = telemetryPayload(in);
    EXPECT_EQ(body.value("speed_download_mbps").toDouble(), 0.0);
    EXPECT_EQ(body.value("speed_upload_mbps").toDouble(), 0.0);
    EXPECT_FALSE(body.contains("last_policy_sync"));
}

} // namespace
} // namespace vigilex
