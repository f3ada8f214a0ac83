/*
 * Checks the app workspace over a test agent's fake processes and windows: picking running apps by
 * bundle identifier, resolving the frontmost window's process to an app or to a plain named
 * program, and opening a bundle either by launching it or by activating a copy that is already
 * running. A workspace built without processes or windows fails opening and lists no apps.
 */
#include "agent/apps/AppWorkspace.h"
#include "support/AgentHarness.h"
#include "support/AppFixtures.h"

#include <gtest/gtest.h>

namespace vigilex {
namespace {

using test::kTether;

class AppWorkspaceTest : public test::AgentTest
{
protected:
    test::TestAgent agent{home.path()};
    // Built from the agent's platform, so it reads the fake process list and fake windows the
    // tests change.
    AppWorkspace workspace{agent.context.platform};
};

TEST_F(AppWorkspaceTest, RunningAppsByIdentifierAndTheFrontmostOne)
{
    agent.processes.addApp(kTether, 10);
    // An app whose bundle identifier is empty.
    agent.processes.addApp(QString(), 11);
    agent.processes.addApp(kTether, 12);
    EXPECT_EQ(workspace.runningApplications(kTether).size(), 2u);
    EXPECT_TRUE(workspace.runningApplications(QString()).empty()); // apps without an identifier never match
    // The empty identifier of pid 11 is left out of the set.
    EXPECT_EQ(workspace.runningBundleIds(), QSet<QString>{kTether});
    EXPECT_FALSE(workspace.frontmostApplication());
    agent.windows.frontmost = 12;
    EXPECT_EQ(workspace.frontmostApplication()->process.pid, 12);
    // A frontmost pid that no app and no named program owns gives no result.
    agent.windows.frontmost = 99; // not an app bundle's process
    EXPECT_FALSE(workspace.frontmostApplication());
}

TEST_F(AppWorkspaceTest, AFrontProgramOfNoAppBundleIsNamedWithoutABundleIdentifier)
{
    agent.processes.addApp(kTether, 10);
    // A named program for a pid that no app lists.
    agent.processes.programNames.insert(20, QStringLiteral("Text Editor"));
    agent.windows.frontmost = 20;
    const std::optional<RunningApp> front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->process.pid, 20);
    EXPECT_EQ(front->name, QStringLiteral("Text Editor"));
    EXPECT_TRUE(front->bundleId.isEmpty());
}

TEST_F(AppWorkspaceTest, OpeningLaunchesUnlessTheAppRunsAlready)
{
    const QString bundle = test::writeApp(agent.context.paths.applications, QStringLiteral("Tether.app"), kTether,
                                          QStringLiteral("Tether"), QStringLiteral("1"), QStringLiteral("1"));
    EXPECT_TRUE(workspace.openApplication(bundle));
    ASSERT_EQ(agent.processes.launches.size(), 1u);
    EXPECT_EQ(agent.processes.launches[0].first, bundle);

    // Same identifier at another path, with window 77: opening the bundle activates pid 10 instead
    // of launching, so it matches by identifier, not by path.
    agent.processes.addApp(kTether, 10, {}, QStringLiteral("/another/copy/Tether.app"));
    agent.windows.windows.insert(10, {77});
    EXPECT_TRUE(workspace.openApplication(bundle));
    EXPECT_EQ(agent.processes.launches.size(), 1u);
    EXPECT_EQ(agent.windows.activated, std::vector<qint64>{10});

    agent.processes.launchSucceeds = false;
    // A failed launch makes opening return false.
    EXPECT_FALSE(workspace.openApplication(agent.context.paths.applications + QStringLiteral("/Missing.app")));
    EXPECT_FALSE(AppWorkspace(nullptr, nullptr).openApplication(bundle));
    EXPECT_TRUE(AppWorkspace(nullptr, nullptr).runningApplications().empty());
}

} // namespace
} // namespace vigilex
