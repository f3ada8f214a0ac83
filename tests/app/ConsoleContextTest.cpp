// The console's shared parts over a real host and the dev fleet server on loopback.
#include "AppTestSupport.h"

#include "app/ConsoleContext.h"
#include "console/roster/MachineRosterProvider.h"
#include "core/FleetSettingsStore.h"
#include "support/Async.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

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
    agent.defaults.set(FleetSettingsStore::photographerKey, kAccount);
    const auto forget = qScopeGuard([this] { agent.secrets.deleteSecret(kAccount); });
    const FleetSecretManager::PairResult paired =
        test::runTask(agent.secrets.pair(issued.secret, kAccount, agent.context.bundleId, agent.context.appVersion));
    ASSERT_TRUE(paired.success) << paired.message.toStdString();

    // The roster reads the fleet it joined without waiting for its periodic refresh.
    EXPECT_TRUE(test::waitUntil([&] { return roster.machines().size() == 4U; }, 20000))
        << "machines listed: " << roster.machines().size();
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("fleet_machines")), 2);
}

} // namespace
} // namespace vigilex
