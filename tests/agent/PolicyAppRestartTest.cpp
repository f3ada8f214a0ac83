// The policy engine's app restart rules in virtual time: published app snapshots, the fake process table
// as app control, app bundles on disk.

#include "PolicyTestSupport.h"

namespace vigilex {
namespace {

using namespace std::chrono_literals;
using test::appSnapshot;

using test::kViewer;

AppRestartRule rule(AppRestartRule::Trigger trigger)
{
    AppRestartRule r;
    r.bundleId = kViewer;
    r.trigger = trigger;
    r.intervalHours = 24;
    r.restartIfHung = false;
    return r;
}

class PolicyAppRestartTest : public test::PolicyTest
{
protected:
    void SetUp() override
    {
        PolicyTest::SetUp();
        bundle = installApp(kViewer, QStringLiteral("Viewer"));
        launchesStartApps({{bundle, kViewer}});
        processes().addApp(kViewer, 100, QStringLiteral("Viewer"), bundle);
    }

    // Runs the rules as a pass does.
    void apply(const AppRestartRule &r)
    {
        finish([this, r] { return engine->applyAppRestartRules({r}); });
    }
    // Publishes one measurement of the running Viewer (its first process) taken now.
    void measure(double memoryMB, bool responding, std::optional<QDateTime> launchDate)
    {
        const std::vector<RunningApp> running = processes().runningApps();
        ASSERT_FALSE(running.empty());
        snapshots.publish({appSnapshot(kViewer, qint32(running.front().process.pid), memoryMB, responding, launchDate)},
                          clock().now());
    }
    QStringList restartLines(const QString &reason) const
    {
        return {QStringLiteral("Terminated %1 (%2)").arg(kViewer, reason),
                QStringLiteral("Relaunched %1").arg(kViewer)};
    }
    int terminations() { return int(processes().terminated.size()); }
    QDateTime hoursAgo(double hours) { return clock().now().addSecs(qint64(-hours * 3600)); }

    QString bundle;
};

struct TriggerCase
{
    const char *name;
    AppRestartRule::Trigger trigger;
    bool restartIfHung;
    std::optional<qint64> maxMemoryMB;
    double memoryMB;
    bool responding;
    double runningHours;
    // Empty: no restart.
    QString reason;
    qint64 intervalHours = 24;
};

TEST_F(PolicyAppRestartTest, EachTriggerRestartsWithItsReason)
{
    using T = AppRestartRule::Trigger;
    const TriggerCase cases[] = {
        {"hung", T::interval, true, std::nullopt, 300, false, 2, QStringLiteral("not responding")},
        {"hung but not asked to restart", T::interval, false, std::nullopt, 300, false, 2, {}},
        {"over the memory limit", T::interval, false, 500, 612.9, true, 2,
         QStringLiteral("memory 612MB exceeds 500MB limit")},
        {"exactly at the memory limit", T::interval, false, 500, 500, true, 2, {}},
        {"hung and over the limit", T::interval, true, 500, 501, false, 2,
         QStringLiteral("memory 501MB exceeds 500MB limit")},
        {"running too long", T::interval, false, std::nullopt, 300, true, 30.5,
         QStringLiteral("running 30h (limit: 24h)")},
        {"not long enough", T::interval, false, std::nullopt, 300, true, 23.9, {}},
        // Limits and intervals no editor writes, as a hand-written policy file may hold them: never a restart.
        {"a memory limit of 0", T::interval, false, 0, 612, true, 2, {}},
        {"a negative memory limit", T::interval, false, -5, 612, true, 2, {}},
        {"an interval of 0 hours", T::interval, false, std::nullopt, 300, true, 30.5, {}, 0},
        {"a negative interval", T::interval, false, std::nullopt, 300, true, 30.5, {}, -3},
    };
    for (const TriggerCase &c : cases) {
        SCOPED_TRACE(c.name);
        engine = makeEngine();
        AppRestartRule r = rule(c.trigger);
        r.restartIfHung = c.restartIfHung;
        r.maxMemoryMB = c.maxMemoryMB;
        r.intervalHours = c.intervalHours;
        // A second measurement 15 seconds later when the first did not restart: a hang needs two.
        const int before = terminations();
        measure(c.memoryMB, c.responding, hoursAgo(c.runningHours));
        apply(r);
        if (terminations() == before) {
            clock().advance(15s);
            measure(c.memoryMB, c.responding, hoursAgo(c.runningHours));
            apply(r);
        }
        if (c.reason.isEmpty()) {
            EXPECT_EQ(terminations(), before);
            EXPECT_TRUE(logLines().isEmpty());
            continue;
        }
        EXPECT_EQ(logLines().mid(logLines().size() - 2), restartLines(c.reason));
        EXPECT_EQ(terminations(), before + 1);
        EXPECT_TRUE(processes().forceTerminated.empty()) << "a normal quit, never a forced one";
        EXPECT_EQ(engine->lastAppRestarts().value(kViewer), clock().now());
    }
}

TEST_F(PolicyAppRestartTest, AScheduledRuleRestartsOncePerScheduledMoment)
{
    // 04:00 on Mondays, evaluated on Tuesday 10:00, the app launched on Sunday.
    AppRestartRule r = rule(AppRestartRule::Trigger::scheduled);
    RestartTime four;
    four.hour = 4;
    four.minute = 0;
    r.scheduledTimes = {four};
    r.days = Weekdays::monday();
    setNow(QDate(2026, 3, 3), QTime(10, 0));
    measure(300, true, QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()));
    apply(r);
    EXPECT_EQ(logLines(), restartLines(QStringLiteral("scheduled restart (04:00:00)")));
    apply(r);
    EXPECT_EQ(logLines().size(), 2);

    // An app launched after the latest scheduled moment is left alone.
    engine = makeEngine();
    measure(300, true, QDateTime(QDate(2026, 3, 2), QTime(5, 0), QTimeZone::utc()));
    apply(r);
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(PolicyAppRestartTest, TheIntervalTriggerCoolsDownFor120Seconds)
{
    // Interval 1 hour with measurements that keep reporting a launch two hours back: every measurement is
    // due; only the cool-down holds the restarts apart.
    AppRestartRule r = rule(AppRestartRule::Trigger::interval);
    r.intervalHours = 1;
    const QDateTime launched = hoursAgo(2);
    measure(300, true, launched);
    apply(r);
    ASSERT_EQ(terminations(), 1);

    for (int i = 0; i < 11; ++i) {
        clock().advance(10s); // up to 110 s after the restart, with fresh measurements of the new process
        measure(300, true, launched);
        apply(r);
    }
    EXPECT_EQ(terminations(), 1);
    clock().advance(11s);
    measure(300, true, launched);
    apply(r);
    EXPECT_EQ(terminations(), 2);
    EXPECT_EQ(logLines().mid(2), restartLines(QStringLiteral("running 2h (limit: 1h)")));
}

TEST_F(PolicyAppRestartTest, ARestartedAppIsNotRestartedAgainFromAStaleMeasurement)
{
    AppRestartRule r = rule(AppRestartRule::Trigger::interval);
    r.maxMemoryMB = 500;
    measure(900, true, hoursAgo(30.5));
    apply(r);
    ASSERT_EQ(terminations(), 1);
    ASSERT_EQ(processes().runningApps().size(), 1u);
    EXPECT_NE(processes().runningApps().front().process.pid, 100) << "a new process runs";

    // The monitor has not measured since: its old figures describe the process that was quit.
    for (int i = 0; i < 60; ++i) {
        clock().advance(10s);
        apply(r);
    }
    EXPECT_EQ(terminations(), 1);

    // A fresh measurement of the new process decides again.
    measure(320, true, clock().now().addSecs(-600));
    apply(r);
    EXPECT_EQ(terminations(), 1);
    measure(700, true, clock().now().addSecs(-600));
    apply(r);
    EXPECT_EQ(terminations(), 2);
    EXPECT_EQ(logLines().mid(2), restartLines(QStringLiteral("memory 700MB exceeds 500MB limit")));
}

TEST_F(PolicyAppRestartTest, AHungAnswerFromBeforeTheRestartOrDuringTheLaunchDoesNotCount)
{
    AppRestartRule r = rule(AppRestartRule::Trigger::interval);
    r.restartIfHung = true;
    measure(300, false, hoursAgo(2));
    apply(r);
    EXPECT_EQ(terminations(), 0) << "one measurement alone does not confirm a hang";
    clock().advance(15s);
    measure(300, false, hoursAgo(2));
    apply(r);
    ASSERT_EQ(terminations(), 1);
    const QDateTime relaunchedAt = clock().now();

    // The next measurements show the new process, first with the old process's answer, then as still
    // launching: neither counts.
    for (int i = 0; i < 3; ++i) {
        clock().advance(15s);
        measure(300, false, relaunchedAt);
        apply(r);
    }
    EXPECT_EQ(terminations(), 1);

    // Past its launch grace, two measurements in a row that say it does not respond restart it again.
    clock().advance(15s);
    measure(300, false, relaunchedAt);
    apply(r);
    EXPECT_EQ(terminations(), 1);
    clock().advance(15s);
    measure(300, false, relaunchedAt);
    apply(r);
    EXPECT_EQ(terminations(), 2);

    // A responding measurement in between starts the count afresh.
    const QDateTime secondRelaunch = clock().now();
    clock().advance(120s);
    measure(300, false, secondRelaunch);
    apply(r);
    clock().advance(15s);
    measure(300, true, secondRelaunch);
    apply(r);
    clock().advance(15s);
    measure(300, false, secondRelaunch);
    apply(r);
    EXPECT_EQ(terminations(), 2);
}

TEST_F(PolicyAppRestartTest, RulesActOnlyOnRunningAppsTheMonitorKnows)
{
    AppRestartRule r = rule(AppRestartRule::Trigger::interval);
    r.maxMemoryMB = 100;
    measure(900, true, hoursAgo(30));

    // Not running, no identifier, no monitor: nothing happens.
    AppRestartRule other = r;
    other.bundleId = QStringLiteral("com.example.NotRunning");
    apply(other);
    AppRestartRule empty = r;
    empty.bundleId.clear();
    apply(empty);
    engine->setSystemMonitor(nullptr);
    apply(r);
    EXPECT_EQ(terminations(), 0);
    EXPECT_TRUE(logLines().isEmpty());

    // Every instance is asked to quit; an app that cannot be found again is said so and still recorded.
    engine->setSystemMonitor(&snapshots);
    processes().addApp(kViewer, 101, QStringLiteral("Viewer"), bundle);
    QFile::remove(bundle + QStringLiteral("/Contents/Info.plist"));
    apply(r);
    EXPECT_EQ(terminations(), 2);
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("Terminated %1 (memory 900MB exceeds 100MB limit)").arg(kViewer),
                                       QStringLiteral("Could not relaunch %1 — app not found").arg(kViewer)}));
    EXPECT_TRUE(engine->lastAppRestarts().contains(kViewer));
}

} // namespace
} // namespace vigilex
