// The heartbeat manager over real parts: beats over the fleet road to the development fleet server, and
// the wake trigger from logind's signal on a private bus.
#include "../AgentTestSupport.h"

#include "agent/heartbeat/VigilexHeartbeatManager.h"
#include "core/FleetSettingsStore.h"
#include "credentials/CredentialManager.h"
#include "platform/linux/LogindWakeSource.h"
#include "support/AgentHarness.h"
#include "support/Async.h"
#include "support/PrivateBus.h"
#include "support/StdoutCapture.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <gtest/gtest.h>

#include <algorithm>

namespace vigilex {
namespace {

// A fleet server on loopback, started before the agent that talks to it.
struct StartedServer
{
    StartedServer() { port = server.start(); }
    devserver::FleetDevServer server;
    int port = -1;
};

class HeartbeatRoadTest : public test::AgentTest
{
protected:
    void SetUp() override { ASSERT_GT(started.port, 0); }

    std::vector<QJsonObject> beats() const { return started.server.heartbeats(); }
    UserDefaults &defaults() { return agent.defaults; }
    bool asked(std::chrono::milliseconds sleep) const
    {
        const auto &sleeps = agent.clock.requestedSleeps();
        return std::find(sleeps.begin(), sleeps.end(), sleep) != sleeps.end();
    }

    StartedServer started;
    devserver::FleetDevServer &server = started.server;
    test::TestAgent agent{home.path(), server.baseUrl()};
};

TEST_F(HeartbeatRoadTest, TheFleetServerReceivesTheFiveKeysWithStatusAndAgentMode)
{
    home.writeFile(QStringLiteral("Desktop/credentials_Season.xml"),
                   test::credentialsFile({{"kx5_account", "anna"}, {"kx5_location", "ABCD1234"}}));
    test::StdoutCapture output;
    VigilexHeartbeatManager manager(agent.context);
    manager.credentials().scan(false);
    manager.start();
    ASSERT_TRUE(test::waitUntil([&] { return manager.heartbeat()->lastSuccessAt().has_value(); }));

    ASSERT_EQ(beats().size(), 1u);
    const QJsonObject body = beats().front();
    EXPECT_EQ(body.keys(), (QStringList{"app", "eventcode", "serial", "state", "version"}));
    EXPECT_EQ(body.value(QStringLiteral("eventcode")), QJsonValue(QStringLiteral("ABCD1234")));
    EXPECT_EQ(body.value(QStringLiteral("serial")), QJsonValue(QStringLiteral("TEST-SERIAL-0001")));
    EXPECT_EQ(body.value(QStringLiteral("app")), QJsonValue(QStringLiteral("vigilex")));
    EXPECT_EQ(body.value(QStringLiteral("version")), QJsonValue(QStringLiteral("1.0")));
    EXPECT_EQ(
        body.value(QStringLiteral("state")).toObject(),
        (QJsonObject{{QStringLiteral("status"), QStringLiteral("active")}, {QStringLiteral("agentMode"), false}}));

    // The request as it arrived: a JSON POST to "/api/heartbeat", unauthenticated.
    bool seen = false;
    for (const auto &request : server.received()) {
        if (request.path == QStringLiteral("/api/heartbeat")) {
            seen = true;
            EXPECT_EQ(request.method, QStringLiteral("POST"));
            EXPECT_EQ(request.headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
            EXPECT_FALSE(request.headers.contains(QStringLiteral("x-fleet-key")));
        }
    }
    EXPECT_TRUE(seen);
    // With an account in force the pairing status is refreshed at start, under the program's identifier.
    ASSERT_TRUE(test::waitUntil(
        [&] { return server.count(QStringLiteral("POST"), QStringLiteral("fetch_fleet_secret")) == 1; }));
    for (const auto &request : server.received()) {
        if (request.path == QStringLiteral("/api/fetch_fleet_secret")) {
            EXPECT_EQ(request.headers.value(QStringLiteral("x-app-bundle-id")), agent.context.bundleId);
            EXPECT_EQ(request.headers.value(QStringLiteral("x-device-serial")), QStringLiteral("TEST-SERIAL-0001"));
        }
    }

    // Agent mode switched on: the next beat (an extra one included) says so.
    defaults().set(FleetSettingsStore::agentModeKey, true);
    manager.setCachedAgentMode(true);
    manager.heartbeat()->sendNow();
    ASSERT_TRUE(test::waitUntil([&] { return beats().size() == 2; }));
    EXPECT_EQ(beats().back().value(QStringLiteral("state")).toObject().value(QStringLiteral("agentMode")),
              QJsonValue(true));

    // Without a logger the sender's lines go to standard output.
    EXPECT_TRUE(output.text().contains("] Heartbeat started (interval: 900s, recovery: 120s, app: vigilex)\n"));
    EXPECT_TRUE(output.text().contains("] HEARTBEAT OK HTTP 200\n"));
    manager.stop();
}

TEST_F(HeartbeatRoadTest, TheServersRefusalAndAnAddressOffTheFleetRoadAreFailures)
{
    test::StdoutCapture output;
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("heartbeat"), 503, "{\"error\":\"busy\"}");
    VigilexHeartbeatManager manager(agent.context);
    manager.start();
    ASSERT_TRUE(test::waitUntil([&] { return output.text().contains("HEARTBEAT HTTP 503"); }));
    EXPECT_FALSE(manager.heartbeat()->lastSuccessAt());
    // No account in force: no pairing refresh.
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("fetch_fleet_secret")), 0);
    // The loop waits the recovery interval, not the interval.
    EXPECT_TRUE(asked(std::chrono::seconds(120)));
    EXPECT_FALSE(asked(std::chrono::seconds(900)));
    manager.stop();

    // Plain http to a host other than this machine never leaves it.
    defaults().set(FleetSettingsStore::fleetServerURLKey, QStringLiteral("http://fleet.example.com/api"));
    server.clearReceived();
    manager.start();
    ASSERT_TRUE(test::waitUntil([&] { return output.text().contains("HEARTBEAT failed: Invalid URL\n"); }));
    EXPECT_TRUE(server.received().empty());
    manager.stop();
}

// logind on a private bus, standing in for the system bus.
class HeartbeatWakeTest : public HeartbeatRoadTest
{
protected:
    void SetUp() override
    {
        HeartbeatRoadTest::SetUp();
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        logind = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fake-logind"));
        ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
        wake = std::make_unique<LogindWakeSource>(bus.address());
        QObject::connect(wake.get(), &WakeSource::didWake, [this] { ++wakes; });
        agent.context.platform.wake = wake.get();
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind")); }

    void resume()
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << false;
        ASSERT_TRUE(logind.send(signal));
    }

    test::PrivateBus bus;
    QDBusConnection logind{QString()};
    std::unique_ptr<LogindWakeSource> wake;
    // Wakes the source has seen, whoever listens.
    int wakes = 0;
};

TEST_F(HeartbeatWakeTest, EveryWakeBeatsAtOnceAndRunsTheHook)
{
    test::LogCapture log;
    test::StdoutCapture output;
    VigilexHeartbeatManager manager(agent.context);
    int hooks = 0;
    manager.setOnConnectivityRestored([&] { ++hooks; });
    manager.start();
    ASSERT_TRUE(test::waitUntil([&] { return beats().size() == 1; }));

    // The network never went away; the wake fires all the same, and again at the next wake.
    resume();
    ASSERT_TRUE(test::waitUntil([&] { return beats().size() == 2 && hooks == 1; }));
    resume();
    ASSERT_TRUE(test::waitUntil([&] { return beats().size() == 3 && hooks == 2; }));
    EXPECT_EQ(log.count(QStringLiteral("Connectivity trigger (wake) — firing immediate beat")), 2);

    // Stopped: a wake does nothing; started again: it fires again.
    manager.stop();
    resume();
    ASSERT_TRUE(test::waitUntil([&] { return wakes == 3; }));
    manager.start();
    ASSERT_TRUE(test::waitUntil([&] { return beats().size() == 4; }));
    resume();
    ASSERT_TRUE(test::waitUntil([&] { return beats().size() == 5 && hooks == 3; }));
    EXPECT_EQ(hooks, 3);
    manager.stop();
}

TEST_F(HeartbeatRoadTest, WithoutASystemBusTheWakeTriggerIsAbsentAndTheBeatsGoOn)
{
    test::LogCapture log;
    test::StdoutCapture output;
    LogindWakeSource noBus(QStringLiteral("unix:path=/nonexistent/bus-socket"));
    agent.context.platform.wake = &noBus;
    VigilexHeartbeatManager manager(agent.context);
    manager.start();
    ASSERT_TRUE(test::waitUntil([&] { return beats().size() == 1; }));
    manager.stop();
    manager.start();
    ASSERT_TRUE(test::waitUntil([&] { return beats().size() == 2; }));
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Wake trigger unavailable (no system bus")), 1);
    manager.stop();
}

} // namespace
} // namespace vigilex
