/*
 * Drives the app snapshot collector over a fixture /proc, read by the real process table, and over
 * fake window facts, all in virtual time. It checks which processes become snapshots, how CPU and
 * memory figures come from the difference between two passes, and how the asynchronous
 * responsiveness probe feeds the hung-app list. Each pass collects, publishes and then waits for
 * responsivenessProbeFinished, so a probe's answers only show in the next pass's snapshots. Every
 * collect starts a new probe generation that supersedes the one before it. The free-standing tests
 * cover the probe function itself, the shortcut for this process and the uptime text.
 */
#include "agent/apps/AppSnapshotCollector.h"
#include "platform/linux/LinuxProcessTable.h"
#include "support/AgentHarness.h"
#include "support/AppFixtures.h"
#include "support/Async.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

using test::kKiosk;
using test::kTether;
// Seconds since the epoch; a fixture process's launch date is this plus its start ticks divided by
// the tick rate.
constexpr qint64 bootTime = 1'772'000'000; // before the fake clock's start

// Snapshots over a fixture /proc read by the real process table, in virtual time.
class SnapshotTest : public test::AgentTest
{
protected:
    SnapshotTest() : proc(home.file(QStringLiteral("proc")), bootTime)
    {
        const QString apps = agent.context.paths.applications;
        // Only Tether has a CFBundleName; Kiosk must fall back to its identifier, and Other is not
        // a known app, so its processes never become snapshots.
        tether = test::writeAppBundle(apps, QStringLiteral("Tether.app"),
                                      {{QStringLiteral("CFBundleIdentifier"), kTether},
                                       {QStringLiteral("CFBundleName"), QStringLiteral("Tether")}},
                                      test::PlistFormat::Binary, QStringLiteral("tether"));
        kiosk =
            test::writeAppBundle(apps, QStringLiteral("Kiosk.app"), {{QStringLiteral("CFBundleIdentifier"), kKiosk}},
                                 test::PlistFormat::Xml, QStringLiteral("kiosk"));
        other = test::writeAppBundle(apps, QStringLiteral("Other.app"),
                                     {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.Other")},
                                      {QStringLiteral("CFBundleName"), QStringLiteral("Aaa Other")}},
                                     test::PlistFormat::Xml, QStringLiteral("other"));
        // The expectations below rest on these figures: 4 processors cap a process at 400 %, 100
        // ticks per second turn 400000 start ticks into 4000 s after boot, and 4096-byte pages
        // turn 2560 pages into 10 MB.
        LinuxProcessTable::Options options;
        options.procRoot = proc.root();
        options.processorCount = 4;
        options.clockTicksPerSecond = 100;
        options.pageSize = 4096;
        table = std::make_unique<LinuxProcessTable>(options);
        // The collector reads processes through this table and windows through the agent's fake
        // window facts.
        collector = std::make_unique<AppSnapshotCollector>(agent.clock, AppWorkspace(table.get(), &agent.windows));
    }

    QString exe(const QString &bundle, const char *name) const
    {
        return bundle + QStringLiteral("/Contents/MacOS/") + QLatin1String(name);
    }
    // One refresh as the system monitor makes it; the probe it starts is then run to its end.
    std::vector<AppSnapshot> pass()
    {
        auto snapshots = collector->collectAppSnapshots();
        collector->publish(snapshots);
        // The spy is made only after the collect and publish calls, so the probe's signal must not
        // arrive until wait runs the event loop; if no signal comes within 5 s the test fails, but
        // it still goes on.
        QSignalSpy finished(collector.get(), &AppSnapshotCollector::responsivenessProbeFinished);
        EXPECT_TRUE(finished.wait(5000));
        return snapshots;
    }
    // Linear search by pid; it gives nullptr when the pid is absent, so a caller that dereferences
    // the result relies on the pid being there.
    static const AppSnapshot *byPid(const std::vector<AppSnapshot> &list, qint32 pid)
    {
        for (const auto &s : list) {
            if (s.pid == pid) {
                return &s;
            }
        }
        return nullptr;
    }

    test::TestAgent agent{home.path()};
    test::FixtureProc proc;
    QString tether, kiosk, other;
    std::unique_ptr<LinuxProcessTable> table;
    std::unique_ptr<AppSnapshotCollector> collector;
};

TEST_F(SnapshotTest, FiguresOfTheMakersAppsOnly)
{
    // Started 4000 s after boot.
    proc.writeProcess(300, exe(tether, "tether"), 1000, 500, 2560, 400000);
    // Same executable as pid 300, so both become snapshots with the same bundle identifier.
    proc.writeProcess(301, exe(tether, "tether"), 0, 0, 256, 500000); // a second instance
    proc.writeProcess(302, exe(kiosk, "kiosk"), 0, 0, 100, 600000);
    // The zombie state and the not-responding window of this foreign app must not pull it into the
    // list.
    proc.writeProcess(303, exe(other, "other"), 0, 0, 100, 600000, 'Z'); // not ours, even dead: ignored
    agent.windows.responding.insert(303, false);

    auto first = pass();
    ASSERT_EQ(first.size(), 3u);
    // Snapshots come sorted by name: QUAV-Kiosk before Tether. Other's name, Aaa Other, would have
    // come first if it had been included.
    EXPECT_EQ(first[0].name, QStringLiteral("QUAV-Kiosk")); // no name: the identifier's last part
    EXPECT_EQ(first[1].name, QStringLiteral("Tether"));
    const AppSnapshot *t = byPid(first, 300);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->bundleId, kTether);
    EXPECT_EQ(t->cpuPercent, 0); // nothing to compare with yet
    // 2560 pages × 4096 bytes = 10 485 760 bytes, which is 10 MB.
    EXPECT_DOUBLE_EQ(t->memoryMB, 10.0);
    EXPECT_TRUE(t->isResponding);
    EXPECT_EQ(t->launchDate, QDateTime::fromSecsSinceEpoch(bootTime + 4000, Qt::UTC));
    EXPECT_TRUE(collector->hungApps().isEmpty());
    // One sample per included pid; the ignored pid 303 keeps none.
    EXPECT_EQ(collector->processSamples().size(), 3);

    // 10 s later: pid 300 used 10 s of CPU (100 %), pid 301 used 60 s (capped at 4 processors).
    agent.clock.advance(10s);
    // 300's total goes from 1000 + 500 = 1500 to 1500 + 1000 = 2500 ticks: 1000 ticks is 10 s of
    // CPU in 10 s of clock, so 100 %.
    proc.writeProcess(300, exe(tether, "tether"), 1500, 1000, 2560, 400000);
    // 6000 - 0 = 6000 ticks is 60 s in 10 s, which is 600 %, held down to 4 processors × 100 %.
    proc.writeProcess(301, exe(tether, "tether"), 6000, 0, 256, 500000);
    // pid 302 is now another process (reused pid) whose total is larger.
    proc.writeProcess(302, exe(kiosk, "kiosk"), 9000, 0, 100, 700000);
    auto second = pass();
    EXPECT_DOUBLE_EQ(byPid(second, 300)->cpuPercent, 100.0);
    EXPECT_DOUBLE_EQ(byPid(second, 301)->cpuPercent, 400.0);
    EXPECT_DOUBLE_EQ(byPid(second, 302)->cpuPercent, 0.0);
    // The start ticks no longer match the stored 600000, so the process counts as new: 0 % and the
    // stored sample is replaced by the new one.
    EXPECT_EQ(collector->processSamples().value(302).startTicks, 700000u);

    // A total that went down gives 0 % as well; a process whose figures cannot be read gives 0 and keeps
    // its sample; a quit app's sample is dropped.
    agent.clock.advance(10s);
    // The total falls from 2500 to 20 ticks; a negative difference gives 0 %, not a negative
    // figure.
    proc.writeProcess(300, exe(tether, "tether"), 10, 10, 2560, 400000);
    QFile::remove(proc.root() + QStringLiteral("/301/statm"));
    proc.removeProcess(302);
    // Taken before the pass, so the pass can be shown to leave the sample of a process it could
    // not read as it was.
    const auto sample301 = collector->processSamples().value(301);
    auto third = pass();
    ASSERT_EQ(third.size(), 2u);
    EXPECT_DOUBLE_EQ(byPid(third, 300)->cpuPercent, 0.0);
    EXPECT_EQ(byPid(third, 301)->cpuPercent, 0.0);
    EXPECT_EQ(byPid(third, 301)->memoryMB, 0.0);
    EXPECT_EQ(collector->processSamples().value(301), sample301);
    EXPECT_FALSE(collector->processSamples().contains(302));
}

TEST_F(SnapshotTest, AHungAppIsReportedFromThePassAfterItsProbe)
{
    proc.writeProcess(300, exe(tether, "tether"), 0, 0, 1, 400000);
    // Distinct start ticks make these two processes, not one reused pid.
    proc.writeProcess(301, exe(tether, "tether"), 0, 0, 1, 400001);
    agent.windows.responding.insert(301, false);
    QSignalSpy hung(collector.get(), &AppSnapshotCollector::hungAppsChanged);

    // The probe runs after this pass's snapshots are built, so pid 301's false answer cannot show
    // in them yet.
    auto first = pass(); // the answers are not in yet
    EXPECT_TRUE(byPid(first, 300)->isResponding);
    EXPECT_TRUE(collector->hungApps().isEmpty());
    // Two instances share one answer: the later request's.
    EXPECT_EQ(collector->responsivenessByBundleId().value(kTether), false);
    ASSERT_EQ(agent.windows.probes.size(), 2u);
    // Pid 300 is asked first, with a one-second limit for its answer.
    EXPECT_EQ(agent.windows.probes[0], std::make_pair(qint64(300), std::chrono::milliseconds(1000)));

    auto second = pass();
    EXPECT_FALSE(byPid(second, 300)->isResponding);
    EXPECT_FALSE(byPid(second, 301)->isResponding);
    // One entry per not-responding snapshot, so two instances of one app give the identifier
    // twice.
    EXPECT_EQ(collector->hungApps(), (QStringList{kTether, kTether}));
    // The signal fires only when the list changes.
    EXPECT_EQ(hung.count(), 1);
    pass(); // the same list again: no notification
    EXPECT_EQ(hung.count(), 1);

    // Once the app has quit its answer is dropped at the next pass.
    proc.removeProcess(300);
    proc.removeProcess(301);
    // With both processes gone, the pass yields no snapshots and the stored answer and hung list
    // for the app are cleared.
    EXPECT_TRUE(pass().empty());
    EXPECT_TRUE(collector->responsivenessByBundleId().isEmpty());
    EXPECT_TRUE(collector->hungApps().isEmpty());
}

TEST_F(SnapshotTest, EveryAppIsAskedAtOnceSoSilentAppsDoNotQueueBehindEachOther)
{
    for (qint64 pid = 300; pid < 304; ++pid) {
        // Four instances of one app, each with its own start ticks.
        proc.writeProcess(pid, exe(tether, "tether"), 0, 0, 1, 400000 + pid);
    }
    // Held probes stay pending until answerHeldProbes, so the test can count how many are
    // outstanding at once.
    agent.windows.holdProbes = true;
    QSignalSpy finished(collector.get(), &AppSnapshotCollector::responsivenessProbeFinished);

    collector->collectAppSnapshots();
    // None has answered, and all four are waiting for their answer.
    ASSERT_TRUE(test::waitUntil([&] { return agent.windows.heldProbes() == 4; }));
    agent.windows.answerHeldProbes(false);
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
    // The arguments are the probe generation and whether its answers were applied; generation 1
    // was never superseded, so they were.
    EXPECT_EQ(finished.at(0), (QVariantList{quint64(1), true}));
    EXPECT_EQ(collector->responsivenessByBundleId().value(kTether, true), false);
}

TEST_F(SnapshotTest, AnswersOfASupersededProbeAreDiscarded)
{
    proc.writeProcess(300, exe(tether, "tether"), 0, 0, 1, 400000);
    agent.windows.holdProbes = true;
    QSignalSpy finished(collector.get(), &AppSnapshotCollector::responsivenessProbeFinished);

    collector->collectAppSnapshots();
    ASSERT_TRUE(test::waitUntil([&] { return agent.windows.heldProbes() == 1; }));
    collector->collectAppSnapshots(); // supersedes the first probe
    ASSERT_TRUE(test::waitUntil([&] { return agent.windows.heldProbes() == 2; }));
    // Each collect raises the generation by one, so two collects give 2.
    EXPECT_EQ(collector->responsivenessProbeGeneration(), 2u);

    agent.windows.answerHeldProbes(false);
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 2; }));
    // Generation 1 still finishes, but because generation 2 superseded it, its answers are
    // dropped; only generation 2's are applied.
    EXPECT_EQ(finished.at(0), (QVariantList{quint64(1), false}));
    EXPECT_EQ(finished.at(1), (QVariantList{quint64(2), true}));
    EXPECT_EQ(collector->responsivenessByBundleId().value(kTether, true), false);

    // Stopping cancels the probe that runs: its answer changes nothing.
    agent.windows.responding.insert(300, true);
    collector->collectAppSnapshots();
    ASSERT_TRUE(test::waitUntil([&] { return agent.windows.heldProbes() == 1; }));
    // Called while the third probe is still held.
    collector->cancelProbe();
    EXPECT_FALSE(collector->hasResponsivenessProbeTask());
    agent.windows.answerHeldProbes(true);
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 3; }));
    // The cancelled generation 3 finishes without applying its true answer, so the false from
    // generation 2 remains.
    EXPECT_EQ(finished.at(2), (QVariantList{quint64(3), false}));
    EXPECT_EQ(collector->responsivenessByBundleId().value(kTether, true), false);
}

TEST(AppSnapshotCollector, AnAppStillLaunchingIsNotRespondingAndIsNotAsked)
{
    test::TestFolder home;
    test::TestAgent agent{home.path()};
    agent.processes.addApp(kTether, 10, QStringLiteral("Tether"));
    agent.processes.apps[0].isFinishedLaunching = false;
    agent.processes.addApp(kKiosk, 11, QStringLiteral("Kiosk"));
    agent.processes.apps[1].isTerminated = true;
    // Built from the context, so the agent's fake process list supplies the apps instead of a
    // /proc table.
    AppSnapshotCollector collector(agent.context);
    QSignalSpy finished(&collector, &AppSnapshotCollector::responsivenessProbeFinished);
    const auto snapshots = collector.collectAppSnapshots();
    ASSERT_EQ(snapshots.size(), 2u);
    // Sorted by name: Kiosk (terminated) comes before Tether (still launching).
    EXPECT_FALSE(snapshots[0].isResponding); // fallback: terminated
    EXPECT_FALSE(snapshots[1].isResponding); // fallback: still launching
    ASSERT_TRUE(finished.wait(5000));
    // Neither app is asked: a terminated or still-launching app is taken as not responding without
    // a probe.
    EXPECT_TRUE(agent.windows.probes.empty());
    // The finished probe still stores that fallback answer for Tether.
    EXPECT_EQ(collector.responsivenessByBundleId().value(kTether, true), false);
    // The fake apps carry no launch date, and without one there is no uptime text.
    EXPECT_EQ(snapshots[0].launchDate, std::nullopt);
    EXPECT_EQ(snapshots[0].uptimeText(agent.clock.now()), std::nullopt);
}

TEST(AppSnapshotCollector, WithoutWindowFactsEveryRunningAppResponds)
{
    // With no window facts the answer comes from the request alone: the third field set gives
    // responding, cleared gives not.
    EXPECT_TRUE(test::runTask(probeAppResponsiveness(nullptr, {kTether, 1, true, true})));
    EXPECT_FALSE(test::runTask(probeAppResponsiveness(nullptr, {kTether, 1, false, true})));
}

TEST(AppSnapshotCollector, ThisProcessRespondsWithoutAskingItsWindows)
{
    test::FakeWindowFacts windows;
    windows.responding.insert(QCoreApplication::applicationPid(), false);
    windows.responding.insert(4242, false);
    const qint64 own = QCoreApplication::applicationPid();
    // For this process the answer comes from the request even though the fake windows say false,
    // and no window probe is recorded.
    EXPECT_TRUE(test::runTask(probeAppResponsiveness(&windows, {kTether, own, true, true})));
    EXPECT_FALSE(test::runTask(probeAppResponsiveness(&windows, {kTether, own, false, true})));
    EXPECT_FALSE(test::runTask(probeAppResponsiveness(&windows, {kTether, 4242, true, true})));
    // Only pid 4242 was probed.
    ASSERT_EQ(windows.probes.size(), 1u);
    EXPECT_EQ(windows.probes[0].first, 4242);
}

TEST(AppSnapshot, UptimeText)
{
    // Under an hour minutes only; from one hour up to 89999 s hours and minutes, even past 24 h;
    // from 90000 s (25 h) days and hours, e.g. 200000 s = 2 d, 27200 s left = 7 h. Negative counts
    // as 0.
    const struct
    {
        qint64 seconds;
        const char *text;
    } cases[] = {
        {0, "0m"},          {59 * 60, "59m"},   {3599, "59m"},    {3600, "1h 0m"},   {86400, "24h 0m"},
        {88200, "24h 30m"}, {89999, "24h 59m"}, {90000, "1d 1h"}, {200000, "2d 7h"}, {-5, "0m"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AppSnapshot::uptimeText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    }
    AppSnapshot snapshot;
    const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    // 90000 s and 999 ms before now, which gives the same 1d 1h as the 90000 s case.
    snapshot.launchDate = now.addSecs(-90000).addMSecs(-999);
    EXPECT_EQ(snapshot.uptimeText(now), QStringLiteral("1d 1h"));
}

} // namespace
} // namespace vigilex
