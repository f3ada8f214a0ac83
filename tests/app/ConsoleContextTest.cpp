// The console's shared parts over a real host and the dev fleet server on loopback.
#include "AppTestSupport.h"

#include "app/ConsoleContext.h"
#include "app/StatusItem.h"
#include "console/roster/KnownAppCatalogue.h"
#include "console/roster/MachineRosterProvider.h"
#include "core/FleetSettingsStore.h"
#include "support/Async.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

const QString kAccount = QStringLiteral("Harbour Studio");
const QString kSerial = QStringLiteral("TEST-SERIAL-0001");

class ConsoleContextTest : public test::HomeTest
{
protected:
    // A demo fleet of three machines that asks for a fleet key; the agent below talks to it.
    static QString startedServer(devserver::FleetDevServer &server)
    {
        server.startDemo({.machines = 3, .tick = 0ms});
        server.start();
        return server.baseUrl();
    }

    void SetUp() override { home.setEnv("VIGILEX_SYSTEMCTL", QStringLiteral("/bin/true")); }

    devserver::FleetDevServer server;
    test::TestAgent agent{home.path(), startedServer(server), kSerial};
};

TEST_F(ConsoleContextTest, PairingFillsTheRosterAtOnce)
{
    ServiceHost host(agent.context);
    ConsoleContext console(host);
    MachineRosterProvider &roster = console.roster();

    // Not paired yet: the server refuses the roster and only this computer is listed.
    test::runTask(roster.refresh());
    ASSERT_EQ(roster.machines().size(), 1U);
    ASSERT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("fleet_machines")), 1);

    // The machine belongs to the account (as its heartbeat tells the server); a secret is issued and pasted.
    server.registerMachine({kSerial, kAccount, {}, {}, {}, {}});
    const devserver::FleetDevServer::IssuedSecret issued = server.issueSecret(kAccount);
    // The account alone is asked at once too (refused here: no key stored for it yet).
    agent.defaults.set(FleetSettingsStore::photographerKey, kAccount);
    ASSERT_TRUE(test::waitUntil([&] { return !roster.isRefreshing(); }));
    ASSERT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("fleet_machines")), 2);
    const auto forget = qScopeGuard([this] { agent.secrets.deleteSecret(kAccount); });
    const FleetSecretManager::PairResult paired =
        test::runTask(agent.secrets.pair(issued.secret, kAccount, agent.context.bundleId, agent.context.appVersion));
    ASSERT_TRUE(paired.success) << paired.message.toStdString();

    // The roster reads the fleet it joined without waiting for its periodic refresh.
    EXPECT_TRUE(test::waitUntil([&] { return roster.machines().size() == 4U; }, 20000))
        << "machines listed: " << roster.machines().size();
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("fleet_machines")), 3);
}

// A fleet account that arrives after launch (a credentials file imported late) whose key is already stored:
// the roster reads the fleet at once instead of waiting for its periodic refresh.
TEST_F(ConsoleContextTest, AFleetAccountThatArrivesLateFillsTheRosterAtOnce)
{
    server.registerMachine({kSerial, kAccount, {}, {}, {}, {}});
    const devserver::FleetDevServer::IssuedSecret issued = server.issueSecret(kAccount);
    ASSERT_TRUE(agent.secrets.saveSecret(issued.secret, issued.id, issued.preview, kAccount));
    const auto forget = qScopeGuard([this] { agent.secrets.deleteSecret(kAccount); });

    ServiceHost host(agent.context);
    ConsoleContext console(host);
    MachineRosterProvider &roster = console.roster();
    // At launch, without an account: refused, only this computer.
    test::runTask(roster.refresh());
    ASSERT_EQ(roster.machines().size(), 1U);

    agent.defaults.set(FleetSettingsStore::photographerKey, kAccount);
    EXPECT_TRUE(test::waitUntil([&] { return roster.machines().size() == 4U; }, 20000))
        << "machines listed: " << roster.machines().size();
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("fleet_machines")), 2);
}

// The console as the application builds it names the fleet's apps after the roster's refresh, with no machine page
// open: an app only another machine of the fleet reported reads by the name that machine gave it.
TEST_F(ConsoleContextTest, TheRostersRefreshNamesAnAppOnlyAnotherMachineReported)
{
    const QString other = QStringLiteral("C02-OTHER-0002");
    const QString lights = QStringLiteral("com.example.Booth-Lights");
    server.registerMachine({kSerial, kAccount, {}, {}, {}, {}});
    server.registerMachine({other, kAccount, {}, {}, {}, {}});
    const devserver::FleetDevServer::IssuedSecret issued = server.issueSecret(kAccount);
    ASSERT_TRUE(agent.secrets.saveSecret(issued.secret, issued.id, issued.preview, kAccount));
    const auto forget = qScopeGuard([this] { agent.secrets.deleteSecret(kAccount); });
    agent.defaults.set(FleetSettingsStore::photographerKey, kAccount);
    // The other machine's agent reports its apps as it does after each scan.
    const QJsonArray apps{QJsonObject{{"bundle_id", lights},
                                      {"name", "Booth Lights"},
                                      {"version", "2.1"},
                                      {"build", "21"},
                                      {"path", "/opt/Booth Lights.app"},
                                      {"is_running", true},
                                      {"is_quav_app", false}}};
    test::runTask(agent.fleet.reportInstalledApps(other, apps));

    ServiceHost host(agent.context);
    ConsoleContext console(host);
    KnownAppCatalogue &catalogue = console.appCatalogue();
    ASSERT_EQ(catalogue.appDisplayName(lights).toStdString(), "Com.example.booth-lights");
    test::runTask(console.roster().refresh());
    ASSERT_EQ(console.roster().machines().size(), 5U);
    EXPECT_TRUE(test::waitUntil([&] { return catalogue.displayName(lights).has_value(); }, 20000))
        << "no load of the roster's apps after its refresh";
    EXPECT_EQ(catalogue.appDisplayName(lights).toStdString(), "Booth Lights");
}

// The tray menu's fleet lines while no console window refreshes the roster: opening the menu refreshes a roster
// older than the main window's period, and only such a roster.
TEST_F(ConsoleContextTest, OpeningTheTrayMenuRefreshesAStaleRoster)
{
    server.registerMachine({kSerial, kAccount, {}, {}, {}, {}});
    const devserver::FleetDevServer::IssuedSecret issued = server.issueSecret(kAccount);
    ASSERT_TRUE(agent.secrets.saveSecret(issued.secret, issued.id, issued.preview, kAccount));
    const auto forget = qScopeGuard([this] { agent.secrets.deleteSecret(kAccount); });
    agent.defaults.set(FleetSettingsStore::photographerKey, kAccount);

    ServiceHost host(agent.context);
    ConsoleContext console(host);
    MachineRosterProvider &roster = console.roster();
    test::runTask(roster.refresh());
    const auto loads = [this] { return server.count(QStringLiteral("GET"), QStringLiteral("fleet_machines")); };
    const int before = loads();
    StatusItem item(host, roster, {});

    struct Case
    {
        std::chrono::seconds after;
        int newLoads;
    };
    // Fresh from the load above: nothing; 1199 s on: nothing; 1200 s on: a refresh, and then fresh again.
    for (const Case &c : {Case{0s, 0}, Case{1199s, 0}, Case{1s, 1}, Case{0s, 1}, Case{1200s, 2}}) {
        agent.clock.advance(c.after);
        Q_EMIT item.menu()->aboutToShow();
        ASSERT_TRUE(test::waitUntil([&] { return !roster.isRefreshing(); }));
        EXPECT_EQ(loads() - before, c.newLoads) << c.after.count();
    }
    EXPECT_EQ(roster.machines().size(), 4U);
    EXPECT_NE(item.menu()->actionWithText(QStringLiteral("4 machines in fleet")), nullptr);
}

} // namespace
} // namespace vigilex
