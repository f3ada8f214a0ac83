// The policy engine the whole way between real parts: a policy deployed to the dev fleet server, the
// engine's loop syncing it, and a real app of our own (the test window program in a bundle) launched
// detached, quit and relaunched through the /proc process table on a private X server.

#include "PolicyTestSupport.h"

#include "platform/linux/LinuxProcessTable.h"
#include "platform/linux/X11WindowFacts.h"
#include "support/XvfbServer.h"

#include <QFile>

namespace vigilex {
namespace {

using namespace std::chrono_literals;
using test::runTask;
using test::waitUntil;

// The processor time the test window program may spend before it shows its window: it needs a few
// milliseconds, a few hundred under the sanitizers.
constexpr double kStartProcessorSeconds = 2.0;
// How long the test waits for a launched app that neither shows its window nor spends processor time: only a
// hung X server or app gets there.
constexpr int kHangGuardMs = 120'000;

class PolicyEndToEndTest : public test::PolicyTest
{
protected:
    void SetUp() override
    {
        PolicyTest::SetUp();
        ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
        // Launched apps inherit this program's environment: they show their window on the test's display.
        previousDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", xserver.display());
        QFile helper(QStringLiteral(VIGILEX_PING_WINDOW));
        ASSERT_TRUE(helper.open(QIODevice::ReadOnly));
        // An identifier of this test's own: other tests running at the same time never show up as it.
        bundleId = QStringLiteral("com.example.kiosk-") + QUuid::createUuid().toString(QUuid::Id128);
        bundle = test::writeAppBundle(applications(), QStringLiteral("Kiosk.app"),
                                      {{QStringLiteral("CFBundleIdentifier"), bundleId},
                                       {QStringLiteral("CFBundleName"), QStringLiteral("Kiosk")}},
                                      test::PlistFormat::Binary, QStringLiteral("Kiosk"), helper.readAll());
        LinuxProcessTable::Options options;
        options.launchRoute = LinuxProcessTable::LaunchRoute::Setsid;
        table = std::make_unique<LinuxProcessTable>(options);
        agent->context.platform.processes = table.get();
    }

    void TearDown() override
    {
        if (table) {
            for (const RunningApp &app : running()) {
                table->forceTerminate(app.process);
            }
        }
        qputenv("DISPLAY", previousDisplay);
        PolicyTest::TearDown();
    }

    std::vector<RunningApp> running() const
    {
        std::vector<RunningApp> apps;
        for (const RunningApp &app : table->runningApps()) {
            if (app.bundleId == bundleId) {
                apps.push_back(app);
            }
        }
        return apps;
    }

    test::XvfbServer xserver;
    QByteArray previousDisplay;
    QString bundleId;
    QString bundle;
    std::unique_ptr<LinuxProcessTable> table;
};

TEST_F(PolicyEndToEndTest, AKeepAliveAppFromTheServersPolicyIsLaunchedQuitAndRelaunched)
{
    DevicePolicy policy;
    policy.name = QStringLiteral("Kiosk");
    policy.assignedSerials = {agent->context.serial};
    KeepAliveRule keepAlive;
    keepAlive.name = QStringLiteral("Front desk");
    keepAlive.bundleIds = {bundleId};
    keepAlive.days = Weekdays::allDays();
    policy.keepAliveRules = {keepAlive};
    AppRestartRule limit;
    limit.bundleId = bundleId;
    limit.restartIfHung = false;
    limit.maxMemoryMB = 1;
    policy.appRestartRules = {limit};
    runTask(agent->fleet.uploadPolicy(policy));

    // The first pass has no policy; its sync brings the server's.
    engine->setSystemMonitor(nullptr);
    engine->start();
    ASSERT_TRUE(waitUntil([&] { return engine->lastSync().has_value(); }));
    ASSERT_EQ(engine->activePolicy(), policy);
    EXPECT_TRUE(running().empty());
    settle();

    // The next pass launches the app, detached; the pass after it finds it running.
    clock().advance(10s);
    ASSERT_TRUE(waitUntil([&] { return !running().empty(); }, 10000));
    settle();
    clock().advance(10s);
    settle();
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("Launched %1 (rule: Front desk)").arg(bundleId)});
    const std::vector<RunningApp> first = running();
    ASSERT_EQ(first.size(), 1u);
    engine->task()->cancel();

    // Its memory is over the rule's limit: quit politely and opened again as a new process. It is measured once
    // it has shown its window: a program just started holds a few pages until its libraries are loaded. How
    // long it takes to get there is counted in the app's own processor time, not the wall clock's: a busy
    // machine that gives the app (or the X server it waits on) no time holds it up without failing it; an app
    // that ends, or keeps the processor busy without ever showing its window, does fail.
    X11WindowFacts windows(xserver.display());
    std::optional<ProcessUsage> usage;
    bool shown = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            usage = table->usage(first[0].process);
            shown = usage && usage->residentBytes > quint64(*limit.maxMemoryMB) * 1048576u &&
                    !windows.topLevelWindows(first[0].process.pid).empty();
            return shown || !usage || usage->totalCPUSeconds > kStartProcessorSeconds;
        },
        kHangGuardMs))
        << "the app neither showed its window nor ended";
    ASSERT_TRUE(usage) << "the app ended before it showed its window";
    ASSERT_TRUE(shown) << "the app did not show its window with more than the limit in memory after "
                       << usage->totalCPUSeconds << " s of its own processor time";
    const double memoryMB = double(usage->residentBytes) / 1048576.0;
    snapshots.publish({test::appSnapshot(bundleId, qint32(first[0].process.pid), memoryMB, true,
                                         table->launchDate(first[0].process))},
                      clock().now());
    engine->setSystemMonitor(&snapshots);
    const int sleepers = clock().pendingSleepers();
    bool done = false;
    test::finishAndFlag(engine->applyAppRestartRules(policy.appRestartRules), &done);
    // The quit was sent and the restart pauses: the app ends meanwhile (real time), then it is opened.
    ASSERT_TRUE(waitUntil([&] { return clock().pendingSleepers() > sleepers; }));
    EXPECT_TRUE(runTask(table->waitForExit(first[0].process, 10s)));
    ASSERT_TRUE(waitUntil([&] { return running().empty(); }, 10000));
    clock().advance(PolicyEngine::appRestartPause);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(waitUntil([&] { return !running().empty(); }, 10000));
    EXPECT_NE(running().front().process, first[0].process);
    EXPECT_EQ(logLines().mid(1),
              (QStringList{QStringLiteral("Terminated %1 (%2)").arg(bundleId, PolicyEngine::memoryReason(memoryMB, 1)),
                           QStringLiteral("Relaunched %1").arg(bundleId)}));
}

} // namespace
} // namespace vigilex
