// The app model the whole way between real parts: app bundles on disk, real processes read from /proc,
// a private X server with a window program of the tests' own.

#include "agent/apps/AppSnapshotCollector.h"
#include "agent/apps/AppWorkspace.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "platform/linux/LinuxProcessTable.h"
#include "platform/linux/X11WindowFacts.h"
#include "support/AgentHarness.h"
#include "support/AppFixtures.h"
#include "support/Async.h"
#include "support/PingWindowProcess.h"
#include "support/XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

using test::kTether;

class AppsEndToEndTest : public test::AgentTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
        // The window program installed as the executable of one of the maker's apps.
        QFile helper(QStringLiteral(VIGILEX_PING_WINDOW));
        ASSERT_TRUE(helper.open(QIODevice::ReadOnly));
        bundle = test::writeAppBundle(agent.context.paths.applications, QStringLiteral("Tether.app"),
                                      {{QStringLiteral("CFBundleIdentifier"), kTether},
                                       {QStringLiteral("CFBundleName"), QStringLiteral("Tether")},
                                       {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.10")}},
                                      test::PlistFormat::Binary, QStringLiteral("Tether"), helper.readAll());
        windows = std::make_unique<X11WindowFacts>(xserver.display());
        // The real /proc as far as this test's own app goes: other tests running at the same time may run
        // apps with the same identifiers, and they must not count here.
        QDir().mkpath(procView);
        QFile::link(QStringLiteral("/proc/stat"), procView + QStringLiteral("/stat"));
        LinuxProcessTable::Options options;
        options.procRoot = procView;
        processes = std::make_unique<LinuxProcessTable>(options);
        agent.context.platform.processes = processes.get();
        agent.context.platform.windows = windows.get();
    }

    // Starts the app and shows its process in the test's view of /proc.
    bool startApp(test::PingWindowProcess &app)
    {
        if (!app.start(bundle + QStringLiteral("/Contents/MacOS/Tether"), xserver.environment())) {
            return false;
        }
        return QFile::link(QStringLiteral("/proc/%1").arg(app.pid()), procView + QStringLiteral("/%1").arg(app.pid()));
    }

    // One refresh of the monitor, then its probe run to the end.
    std::vector<AppSnapshot> pass(AppSnapshotCollector &collector)
    {
        auto snapshots = collector.collectAppSnapshots();
        collector.publish(snapshots);
        QSignalSpy finished(&collector, &AppSnapshotCollector::responsivenessProbeFinished);
        EXPECT_TRUE(finished.wait(10000));
        return snapshots;
    }

    // Whether a pass reads the app as responding within a few passes: an answering app is read so at the
    // pass after its probe; a loaded machine may miss the one-second limit once.
    bool readAsRespondingWithinPasses(AppSnapshotCollector &collector, int passes = 4)
    {
        for (int i = 0; i < passes; ++i) {
            const auto snapshots = pass(collector);
            if (!snapshots.empty() && snapshots[0].isResponding) {
                return true;
            }
        }
        return false;
    }

    test::TestAgent agent{home.path()};
    test::XvfbServer xserver;
    QString procView = home.file(QStringLiteral("proc-view"));
    std::unique_ptr<LinuxProcessTable> processes;
    std::unique_ptr<X11WindowFacts> windows;
    QString bundle;
};

TEST_F(AppsEndToEndTest, ARunningAppIsDiscoveredSnapshottedAndProbedUntilItHangs)
{
    test::PingWindowProcess app;
    ASSERT_TRUE(startApp(app));

    InstalledAppsDiscovery discovery(agent.context);
    const auto installed = discovery.discoverInstalledApps();
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0].path, bundle);
    EXPECT_EQ(installed[0].version, QStringLiteral("2.10"));
    EXPECT_TRUE(installed[0].isRunning);

    AppSnapshotCollector collector(agent.context);
    auto snapshots = pass(collector);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].pid, app.pid());
    EXPECT_EQ(snapshots[0].name, QStringLiteral("Tether"));
    EXPECT_GT(snapshots[0].memoryMB, 0.0);
    ASSERT_TRUE(snapshots[0].launchDate);
    EXPECT_LT(qAbs(snapshots[0].launchDate->secsTo(QDateTime::currentDateTimeUtc())), 120);

    EXPECT_TRUE(readAsRespondingWithinPasses(collector)); // answered the first probe

    app.stop();
    pass(collector); // this pass's probe times out after 1 s
    snapshots = pass(collector);
    EXPECT_FALSE(snapshots[0].isResponding);
    EXPECT_EQ(collector.hungApps(), QStringList{kTether});

    app.resume();
    pass(collector);
    EXPECT_TRUE(readAsRespondingWithinPasses(collector));
    EXPECT_TRUE(collector.hungApps().isEmpty());
}

TEST_F(AppsEndToEndTest, OpeningARunningAppBringsItForwardAndQuittingEndsIt)
{
    test::PingWindowProcess app;
    ASSERT_TRUE(startApp(app));
    AppWorkspace workspace(agent.context.platform);
    const auto running = workspace.runningApplications(kTether);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].process.pid, app.pid());

    // Already running: brought forward, nothing launched.
    EXPECT_TRUE(workspace.openApplication(bundle));
    EXPECT_EQ(workspace.runningApplications(kTether).size(), 1u);

    EXPECT_TRUE(processes->terminate(running[0].process));
    EXPECT_TRUE(test::runTask(processes->waitForExit(running[0].process, std::chrono::seconds(10))));
    EXPECT_FALSE(workspace.isRunning(kTether));
}

} // namespace
} // namespace vigilex
