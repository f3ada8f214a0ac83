// The payload deployer's app control over the app model (fake process table and window facts, real
// bundles on disk).

#include "agent/payloads/WorkspacePayloadAppControl.h"
#include "support/AgentHarness.h"
#include "support/AppFixtures.h"
#include "support/Async.h"

#include <gtest/gtest.h>

namespace vigilex {
namespace {

using test::kKiosk;
using test::kTether;

// The fixture's agent carries a fake process table that the app control reads and records calls
// on.
class WorkspacePayloadAppControlTest : public test::AgentTest
{
protected:
    test::TestAgent agent{home.path()};
    WorkspacePayloadAppControl apps{agent.context};
};

TEST_F(WorkspacePayloadAppControlTest, InstancesAreTheRunningProcessesOfTheNamedApps)
{
    const ProcessRef first = agent.processes.addApp(kTether, 11);
    const ProcessRef second = agent.processes.addApp(kTether, 12);
    agent.processes.addApp(kKiosk, 13);
    // A process with an empty identifier, which must never match.
    agent.processes.addApp(QString(), 14);
    // Process 12 ignores a quit request.
    agent.processes.refusesQuit.insert(12);

    const auto instances = apps.runningInstances({kTether});
    ASSERT_EQ(instances.size(), 2);
    // Asking again returns equal instances, so each process keeps its instance value.
    EXPECT_EQ(apps.runningInstances({kTether}), instances) << "the same process keeps its instance";
    EXPECT_TRUE(apps.runningInstances({QString()}).isEmpty());

    apps.requestQuit(instances[0]);
    apps.requestQuit(instances[1]);
    // Each quit request reaches the process table in order.
    EXPECT_EQ(agent.processes.terminated, (std::vector<ProcessRef>{first, second}));
    EXPECT_TRUE(apps.hasTerminated(instances[0]));
    EXPECT_FALSE(apps.hasTerminated(instances[1])); // refused
    apps.forceQuit(instances[1]);
    EXPECT_EQ(agent.processes.forceTerminated, std::vector<ProcessRef>{second});
    EXPECT_TRUE(apps.hasTerminated(instances[1]));
    // An instance never handed out counts as terminated.
    EXPECT_TRUE(apps.hasTerminated(999)); // never handed out
    // After the forced quit only the Kiosk process remains among the named apps.
    EXPECT_EQ(apps.runningInstances({kTether, kKiosk}).size(), 1);
}

TEST_F(WorkspacePayloadAppControlTest, InstalledAppsAreFoundByCheckedIdentifierAndOpened)
{
    const QString bundle = test::writeApp(agent.context.paths.userApplications, QStringLiteral("Tether.app"), kTether,
                                          QStringLiteral("Tether"), QStringLiteral("2.0"), QStringLiteral("1"));
    EXPECT_EQ(apps.applicationPath(kTether), bundle);
    EXPECT_EQ(apps.applicationPath(kKiosk), QString());
    // An identifier shaped like a path finds no bundle.
    EXPECT_EQ(apps.applicationPath(QStringLiteral("../Tether.app")), QString());

    test::runTask(apps.open(bundle));
    ASSERT_EQ(agent.processes.launches.size(), 1u);
    // Opening launches the exact bundle path found above.
    EXPECT_EQ(agent.processes.launches[0].first, bundle);
}

} // namespace
} // namespace vigilex
