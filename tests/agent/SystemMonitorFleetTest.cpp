// The system monitor's loop in virtual time against the development fleet server, read from what the
// server received.

#include "AgentTestSupport.h"

#include "agent/apps/AppSnapshotCollector.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/telemetry/SystemMonitor.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "fleet/FleetSecretManager.h"
#include "platform/linux/LinuxSystemFacts.h"
#include "support/AgentHarness.h"
#include "support/AppFixtures.h"
#include "support/Async.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace vigilex {
namespace {

using devserver::FleetDevServer;

const QString kAccount = QStringLiteral("monitor-test-account");
const QString kTelemetry = QStringLiteral("/api/device_telemetry");
const QString kInstalledApps = QStringLiteral("/api/device_installed_apps");
const QString kSpeedTest = QStringLiteral("/api/speedtest");

class SystemMonitorFleetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A Keychain prefix of this test's own, so tests running side by side never share the secret.
        AppLog::setBundleIdentifier(QStringLiteral("com.morvane.test.monitor.") +
                                    QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_GT(server.start(), 0);
        issued = server.issueSecret(kAccount);
        agent = newAgent();
        ASSERT_TRUE(agent->secrets.saveSecret(issued.secret, issued.id, issued.preview, kAccount));
        ASSERT_TRUE(agent->fleet.isPaired());
    }
    void TearDown() override
    {
        monitor.reset();
        if (agent) {
            agent->secrets.deleteSecret(kAccount);
        }
        agent.reset();
        server.stop();
        AppLog::setBundleIdentifier(QString());
    }

    // A fresh agent (own defaults file) paired as kAccount, with the switches at their defaults.
    std::unique_ptr<test::TestAgent> newAgent()
    {
        auto made = std::make_unique<test::TestAgent>(home.file(QUuid::createUuid().toString(QUuid::WithoutBraces)),
                                                      server.baseUrl(), QStringLiteral("C02MONITOR01"));
        made->settings.registerDefaults();
        made->defaults.set(FleetSettingsStore::photographerKey, kAccount);
        // Each test agent keeps its secrets under a Keychain prefix of its own: pair this one too.
        if (!issued.secret.isEmpty()) {
            EXPECT_TRUE(made->secrets.saveSecret(issued.secret, issued.id, issued.preview, kAccount));
        }
        return made;
    }
    void makeMonitor()
    {
        monitor = std::make_unique<SystemMonitor>(agent->context);
        QObject::connect(monitor.get(), &SystemMonitor::passFinished, [this] { ++passes; });
        QObject::connect(monitor.get(), &SystemMonitor::snapshotChanged, [this] { ++refreshes; });
    }
    // Starts the loop and waits for its first pass.
    void startAndWaitForFirstPass()
    {
        if (!monitor) {
            makeMonitor();
        }
        const int before = passes;
        monitor->start();
        ASSERT_TRUE(test::waitUntil([&] { return passes > before; }));
    }
    // Moves virtual time on by one pass interval and waits until that pass has ended.
    void nextPass(Seconds interval = SystemMonitor::passInterval)
    {
        const int before = passes;
        agent->clock.advance(interval);
        ASSERT_TRUE(test::waitUntil([&] { return passes > before; })) << "no pass after " << interval.count() << " s";
    }
    void runPasses(int n, Seconds interval = SystemMonitor::passInterval)
    {
        for (int i = 0; i < n; ++i) {
            nextPass(interval);
        }
    }

    int count(const QString &path, const QString &method = QStringLiteral("POST")) const
    {
        return server.count(method, path);
    }
    std::vector<QJsonObject> bodies(const QString &path) const
    {
        std::vector<QJsonObject> list;
        for (const auto &request : server.received()) {
            if (request.method == QLatin1String("POST") && request.path == path) {
                list.push_back(QJsonDocument::fromJson(request.body).object());
            }
        }
        return list;
    }
    int speedTests() const { return count(kSpeedTest, QStringLiteral("HEAD")); }

    test::TestFolder home;
    FleetDevServer server;
    FleetDevServer::IssuedSecret issued;
    std::unique_ptr<test::TestAgent> agent;
    std::unique_ptr<SystemMonitor> monitor;
    int passes = 0;
    int refreshes = 0;
};

TEST_F(SystemMonitorFleetTest, CadenceReportsAtStartEveryFourthPassAppsEverySixthReportAndSpeedTestsSpaced)
{
    startAndWaitForFirstPass();
    EXPECT_EQ(count(kTelemetry), 1);
    EXPECT_EQ(count(kInstalledApps), 1);
    EXPECT_EQ(speedTests(), 0);

    runPasses(3);
    EXPECT_EQ(count(kTelemetry), 1);
    // Pass 4 (60 s): a telemetry report, then the first speed test of the loop.
    nextPass();
    EXPECT_EQ(count(kTelemetry), 2);
    EXPECT_EQ(speedTests(), 1);
    EXPECT_EQ(count(kSpeedTest, QStringLiteral("GET")), 1);
    EXPECT_EQ(count(kSpeedTest, QStringLiteral("POST")), 1);
    ASSERT_TRUE(monitor->lastSpeedTest());
    EXPECT_EQ(monitor->lastSpeedTestTime(), agent->clock.now());
    EXPECT_FALSE(bodies(kTelemetry).back().contains(QStringLiteral("speed_latency_ms")));

    // The next report carries the speed figures.
    runPasses(4);
    EXPECT_EQ(count(kTelemetry), 3);
    EXPECT_TRUE(bodies(kTelemetry).back().contains(QStringLiteral("speed_latency_ms")));
    EXPECT_TRUE(bodies(kTelemetry).back().value(QStringLiteral("speed_download_mbps")).isDouble());

    // Pass 24 (360 s): the sixth report of the loop brings the second installed-app report.
    runPasses(15);
    EXPECT_EQ(count(kTelemetry), 6);
    EXPECT_EQ(count(kInstalledApps), 1);
    nextPass();
    EXPECT_EQ(count(kTelemetry), 7);
    EXPECT_EQ(count(kInstalledApps), 2);

    // Speed tests: not at 1800 s (1740 s after the first), but at the first report from 1860 s on.
    runPasses(120 - 24);
    EXPECT_EQ(speedTests(), 1);
    runPasses(4);
    EXPECT_EQ(speedTests(), 2);
    EXPECT_EQ(count(kTelemetry), 1 + 124 / 4);
    EXPECT_EQ(refreshes, 125);
    EXPECT_EQ(count(kInstalledApps), 1 + 31 / 6);
    const QJsonObject last = bodies(kTelemetry).back();
    EXPECT_EQ(last.value(QStringLiteral("serial")).toString(), QStringLiteral("C02MONITOR01"));
    EXPECT_EQ(last.value(QStringLiteral("timestamp")).toString(),
              QStringLiteral("2026-03-02T09:31:00Z")); // 1860 s after the start of virtual time
}

TEST_F(SystemMonitorFleetTest, LowDataModeStretchesPassesToSixtySecondsAndReportsToEverySixth)
{
    agent->defaults.set(FleetSettingsStore::lowDataModeKey, true);
    startAndWaitForFirstPass();
    EXPECT_EQ(count(kTelemetry), 1);

    // No pass before 60 s.
    agent->clock.advance(Seconds(59));
    EXPECT_EQ(passes, 1);
    nextPass(Seconds(1));
    EXPECT_EQ(passes, 2);

    runPasses(4, SystemMonitor::lowDataPassInterval);
    EXPECT_EQ(count(kTelemetry), 1);
    nextPass(SystemMonitor::lowDataPassInterval); // pass 6: 360 s
    EXPECT_EQ(count(kTelemetry), 2);
    EXPECT_EQ(speedTests(), 1);

    // The sixth report of the loop (2160 s) brings the installed-app report.
    runPasses(29, SystemMonitor::lowDataPassInterval);
    EXPECT_EQ(count(kTelemetry), 6);
    EXPECT_EQ(count(kInstalledApps), 1);
    nextPass(SystemMonitor::lowDataPassInterval);
    EXPECT_EQ(count(kTelemetry), 7);
    EXPECT_EQ(count(kInstalledApps), 2);

    // Leaving low-data mode: the sleep already begun keeps its 60 s, the next ones take 15 s.
    agent->defaults.set(FleetSettingsStore::lowDataModeKey, false);
    nextPass(SystemMonitor::lowDataPassInterval); // tick 1
    runPasses(2);                                 // ticks 2, 3
    EXPECT_EQ(count(kTelemetry), 7);
    // A pass compares against the period read before its sleep: low-data mode turned on during that sleep
    // does not hold back the fourth tick's report; the sleep after it is 60 s again.
    agent->defaults.set(FleetSettingsStore::lowDataModeKey, true);
    nextPass();
    EXPECT_EQ(count(kTelemetry), 8);
    const int before = passes;
    agent->clock.advance(Seconds(59));
    EXPECT_EQ(passes, before);
    nextPass(Seconds(1));
}

TEST_F(SystemMonitorFleetTest, FleetReportingOffStillRefreshesSendsNothingAndResumesCounting)
{
    startAndWaitForFirstPass();
    runPasses(2); // ticks 1, 2
    agent->defaults.set(FleetSettingsStore::fleetReportingEnabledKey, false);
    const int refreshed = refreshes;
    runPasses(8);
    EXPECT_EQ(refreshes, refreshed + 8);
    EXPECT_EQ(count(kTelemetry), 1);
    agent->defaults.set(FleetSettingsStore::fleetReportingEnabledKey, true);
    nextPass(); // tick 3
    EXPECT_EQ(count(kTelemetry), 1);
    nextPass(); // tick 4
    EXPECT_EQ(count(kTelemetry), 2);

    // Off from the start: nothing at all, not even the first reports.
    server.clearReceived();
    monitor.reset();
    agent = newAgent();
    agent->defaults.set(FleetSettingsStore::fleetReportingEnabledKey, false);
    makeMonitor();
    startAndWaitForFirstPass();
    runPasses(8);
    EXPECT_TRUE(server.received().empty());
}

// One case of the switch matrix: settings and figures, and what the server should receive.
struct SwitchCase
{
    const char *name;
    std::vector<std::pair<QString, bool>> switches;
    std::function<void(test::TestAgent &)> prepare;
    bool telemetrySent;
    bool installedAppsSent;
    QStringList present; // keys of the telemetry upload that must be there
    QStringList absent;  // and those that must not
    bool interfaceAddresses = false;
};

TEST_F(SystemMonitorFleetTest, SwitchMatrixDecidesWhatIsSent)
{
    const QStringList sensitiveKeys{"local_ip", "wifi_ssid", "network_mounts", "browser_url"};
    const QStringList foregroundKeys{"foreground_app", "foreground_bundle_id"};
    const QStringList appKeys{"hung_apps", "running_apps"};
    const QStringList batteryKeys{"battery_level", "is_plugged_in"};
    const auto withFrontApp = [](test::TestAgent &a) {
        a.processes.addApp(QStringLiteral("com.example.Viewer"), 4242, QStringLiteral("Viewer"));
        a.windows.frontmost = 4242;
    };
    const SwitchCase cases[] = {
        {"defaults",
         {},
         {},
         true,
         true,
         appKeys + batteryKeys + QStringList{"primary_interface", "network_interfaces"},
         sensitiveKeys + foregroundKeys + QStringList{"last_policy_sync", "speed_latency_ms"}},
        {"system health off", {{FleetSettingsStore::systemHealthReportingKey, false}}, {}, false, true, {}, {}},
        {"app state off", {{FleetSettingsStore::appStateReportingKey, false}}, {}, true, false, batteryKeys, appKeys},
        {"foreground on, sensitive off",
         {{FleetSettingsStore::foregroundAppReportingKey, true}},
         withFrontApp,
         true,
         true,
         foregroundKeys,
         sensitiveKeys},
        {"sensitive on, foreground off",
         {{FleetSettingsStore::sensitiveTelemetryEnabledKey, true}},
         withFrontApp,
         true,
         true,
         {"local_ip", "wifi_ssid", "network_mounts"},
         foregroundKeys + QStringList{"browser_url"},
         true},
        {"both on: still no browser address here",
         {{FleetSettingsStore::sensitiveTelemetryEnabledKey, true},
          {FleetSettingsStore::foregroundAppReportingKey, true}},
         withFrontApp,
         true,
         true,
         foregroundKeys + QStringList{"local_ip"},
         {"browser_url"},
         true},
        {"sensitive on without Wi-Fi or mounts",
         {{FleetSettingsStore::sensitiveTelemetryEnabledKey, true}},
         [](test::TestAgent &a) {
             a.systemFacts.network.wifiSSID.reset();
             a.systemFacts.mounts.clear();
         },
         true,
         true,
         {"local_ip"},
         {"wifi_ssid", "network_mounts"},
         true},
        {"no battery", {}, [](test::TestAgent &a) { a.systemFacts.battery.reset(); }, true, true, {}, batteryKeys},
        {"policy synced",
         {},
         [](test::TestAgent &a) { a.defaults.set(FleetSettingsStore::lastPolicySyncTimestampKey, 1772442000.0); },
         true,
         true,
         {"last_policy_sync"},
         {}},
        {"not paired",
         {},
         [](test::TestAgent &a) { a.defaults.set(FleetSettingsStore::photographerKey, QString()); },
         false,
         false,
         {},
         {}},
    };
    for (const SwitchCase &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        monitor.reset();
        server.clearReceived();
        agent->secrets.deleteSecret(kAccount);
        agent = newAgent();
        for (const auto &[key, on] : c.switches) {
            agent->defaults.set(key, on);
        }
        if (c.prepare) {
            c.prepare(*agent);
        }
        makeMonitor();
        startAndWaitForFirstPass();

        EXPECT_EQ(count(kTelemetry), c.telemetrySent ? 1 : 0);
        EXPECT_EQ(count(kInstalledApps), c.installedAppsSent ? 1 : 0);
        EXPECT_TRUE(log.lines.empty()) << log.lines.front().message.toStdString();
        if (!c.telemetrySent) {
            continue;
        }
        const QJsonObject body = bodies(kTelemetry).front();
        for (const QString &key : c.present) {
            EXPECT_TRUE(body.contains(key)) << key.toStdString();
        }
        for (const QString &key : c.absent) {
            EXPECT_FALSE(body.contains(key)) << key.toStdString();
        }
        for (const QJsonValue &value : body) {
            EXPECT_FALSE(value.isNull());
        }
        for (const QJsonValue &interface : body.value(QStringLiteral("network_interfaces")).toArray()) {
            EXPECT_EQ(interface.toObject().contains(QStringLiteral("ip_address")), c.interfaceAddresses);
        }
        if (body.contains(QStringLiteral("foreground_app"))) {
            EXPECT_EQ(body.value(QStringLiteral("foreground_app")).toString(), QStringLiteral("Viewer"));
        }
        EXPECT_EQ(body.value(QStringLiteral("thermal_state")).toString(), QStringLiteral("normal"));
    }
}

TEST_F(SystemMonitorFleetTest, HealthReportingOffStillRunsSpeedTests)
{
    agent->defaults.set(FleetSettingsStore::systemHealthReportingKey, false);
    startAndWaitForFirstPass();
    runPasses(4);
    EXPECT_EQ(count(kTelemetry), 0);
    EXPECT_EQ(speedTests(), 1);
    EXPECT_EQ(count(kInstalledApps), 1);
}

TEST_F(SystemMonitorFleetTest, ASpeedTestWithoutAResultIsTriedAgainAfterTheNextReport)
{
    // Unpaired, the speed test yields nothing: nothing is kept and nothing goes out.
    agent->defaults.set(FleetSettingsStore::photographerKey, QString());
    startAndWaitForFirstPass();
    runPasses(4);
    EXPECT_EQ(speedTests(), 0);
    EXPECT_FALSE(monitor->lastSpeedTest());
    EXPECT_FALSE(monitor->lastSpeedTestTime());

    agent->defaults.set(FleetSettingsStore::photographerKey, kAccount);
    runPasses(3);
    EXPECT_EQ(speedTests(), 0);
    nextPass();
    EXPECT_EQ(count(kTelemetry), 1);
    EXPECT_EQ(speedTests(), 1);
    EXPECT_TRUE(monitor->lastSpeedTest());
}

TEST_F(SystemMonitorFleetTest, InstalledAppReportCarriesTheDiscoveredAppsWithTheirRunningState)
{
    // The agent's own bundle is one of the known apps; it runs.
    const QString ownId = QStringLiteral("com.morvane.QUAV-Vigilex");
    ASSERT_TRUE(InstalledAppsDiscovery::knownBundleIDs().contains(ownId));
    QDir().mkpath(agent->context.paths.applications);
    const QString bundle =
        test::writeApp(agent->context.paths.applications, QStringLiteral("QUAV Vigilex.app"), ownId,
                       QStringLiteral("QUAV Vigilex"), QStringLiteral("1.4.2"), QStringLiteral("77"));
    agent->processes.addApp(ownId, 4242, QStringLiteral("QUAV Vigilex"), bundle);
    startAndWaitForFirstPass();
    const std::vector<QJsonObject> reports = bodies(kInstalledApps);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().value(QStringLiteral("serial")).toString(), QStringLiteral("C02MONITOR01"));
    const InstalledAppsDiscovery discovery(agent->context);
    EXPECT_EQ(reports.front().value(QStringLiteral("apps")).toArray(),
              InstalledAppsDiscovery::installedAppReports(discovery.discoverInstalledApps()));
    for (const QJsonValue &app : reports.front().value(QStringLiteral("apps")).toArray()) {
        EXPECT_EQ(app.toObject().value(QStringLiteral("is_running")), QJsonValue(true));
    }
}

// The system version goes the whole way as the fleet reads it: measured from a Debian 12.11 tree, sent in the
// telemetry report, and read back by the console from the server's samples.
TEST_F(SystemMonitorFleetTest, TheSystemVersionReachesTheFleetAsThreeNumbersWithItsPointRelease)
{
    const QString root = home.file(QStringLiteral("root"));
    for (const auto &[relative, contents] :
         {std::pair{"etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n"},
          std::pair{"etc/debian_version", "12.11\n"}}) {
        const QString path = root + QLatin1Char('/') + QLatin1String(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    LinuxSystemFacts::Options options;
    options.root = root;
    options.interfaceAddresses = [] { return std::vector<InterfaceAddress>{}; };
    options.wifiNetworkName = [](const QString &) { return std::optional<QString>(); };
    LinuxSystemFacts facts(options);
    SystemFacts *const fakeFacts = std::exchange(agent->context.platform.systemFacts, &facts);
    const auto restore = qScopeGuard([&] {
        monitor.reset();
        agent->context.platform.systemFacts = fakeFacts;
    });

    startAndWaitForFirstPass();
    const std::vector<QJsonObject> reports = bodies(kTelemetry);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().value(QStringLiteral("os_version")).toString().toStdString(), "12.11.0");
    const std::vector<DeviceTelemetrySnapshot> samples =
        test::runTask(agent->fleet.fetchTelemetry(QStringLiteral("C02MONITOR01"), 1));
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples.front().osVersion.toStdString(), "12.11.0");
}

TEST_F(SystemMonitorFleetTest, FailedUploadIsLoggedOnceAndNotRetriedBeforeTheNextPeriod)
{
    test::LogCapture log;
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_telemetry"), 500,
                          R"({"error":"Database unavailable"})");
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_installed_apps"), 503,
                          R"({"error":"Try later"})");
    startAndWaitForFirstPass();
    EXPECT_EQ(log.count(QStringLiteral("Telemetry report failed: Database unavailable (500)")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Installed app report failed: Try later (503)")), 1);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines.front().category, QStringLiteral("fleet"));
    EXPECT_EQ(log.lines.front().level, LogLevel::Error);

    runPasses(3);
    EXPECT_EQ(count(kTelemetry), 1);
    nextPass();
    EXPECT_EQ(count(kTelemetry), 2);
    EXPECT_EQ(log.lines.size(), 2u);

    // The server unreachable: one line per report, the loop goes on.
    server.stop();
    runPasses(4);
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Telemetry report failed: ")), 2);
    runPasses(4);
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Telemetry report failed: ")), 3);
    EXPECT_TRUE(monitor->isRunning());
}

TEST_F(SystemMonitorFleetTest, StartingTwiceMakesOneLoopAndARestartReportsAtOnceKeepingTheSpeedTest)
{
    makeMonitor();
    QSignalSpy running(monitor.get(), &SystemMonitor::runningChanged);
    monitor->start();
    ServiceLoop *loop = monitor->task()->loop();
    monitor->start();
    EXPECT_EQ(monitor->task()->loop(), loop);
    EXPECT_EQ(running.count(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return passes == 1; }));
    EXPECT_EQ(count(kTelemetry), 1);
    runPasses(4);
    EXPECT_EQ(speedTests(), 1);
    EXPECT_EQ(count(kTelemetry), 2);

    monitor->stop();
    EXPECT_FALSE(monitor->isRunning());
    EXPECT_FALSE(monitor->apps().hasResponsivenessProbeTask());
    // A stopped loop makes no more passes.
    agent->clock.advance(Seconds(120));
    EXPECT_EQ(count(kTelemetry), 2);

    startAndWaitForFirstPass();
    EXPECT_EQ(count(kTelemetry), 3);
    EXPECT_EQ(count(kInstalledApps), 2);
    // The counters start again; the recent speed test is not repeated.
    runPasses(4);
    EXPECT_EQ(count(kTelemetry), 4);
    EXPECT_EQ(speedTests(), 1);
}

TEST_F(SystemMonitorFleetTest, AMonitorDeletedMidPassEndsItsLoopQuietly)
{
    makeMonitor();
    // Deleted on the turn after its first refresh, while the first telemetry upload is under way.
    QObject::connect(monitor.get(), &SystemMonitor::snapshotChanged, monitor.get(),
                     [this] { QTimer::singleShot(0, [this] { monitor.reset(); }); });
    monitor->start();
    ASSERT_TRUE(test::waitUntil([&] { return !monitor; }));
    ASSERT_TRUE(test::waitUntil([&] { return count(kTelemetry) == 1; }));
    // A loop that went on would wake here and send at once; what it sent is answered before the client is idle.
    agent->clock.advance(Seconds(120));
    ASSERT_TRUE(test::waitUntil([&] { return agent->fleet.findChildren<QNetworkReply *>().isEmpty(); }));
    EXPECT_EQ(count(kTelemetry), 1);
    EXPECT_EQ(count(kInstalledApps), 0);
    EXPECT_EQ(passes, 0);
}

} // namespace
} // namespace vigilex
