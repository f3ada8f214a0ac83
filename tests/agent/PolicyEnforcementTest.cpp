// The policy engine's enforcement pass and pause in virtual time, with the fake process table as app
// control (app bundles on disk are real) and the fake restarter.

#include "PolicyTestSupport.h"

#include "core/FleetSettingsStore.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

using test::kTether;
using test::kViewer;

// 2026-03-02 is a Monday.
const QDate kMonday(2026, 3, 2);
// The Tuesday is the morning after the Monday, which the night-window cases need; the Saturday
// falls five days later in the same week.
const QDate kTuesday(2026, 3, 3);
const QDate kSaturday(2026, 3, 7);

// Start and end are both hours and minutes of the day. The cases below show that an end earlier
// than the start spans midnight (22:00 to 06:00), and that a start equal to the end matches no
// time at all.
TimeWindow window(int startHour, int startMinute, int endHour, int endMinute)
{
    TimeWindow w;
    w.startHour = startHour;
    w.startMinute = startMinute;
    w.endHour = endHour;
    w.endMinute = endMinute;
    return w;
}

// With no windows the rule holds all day: the "weekdays rule on a Monday" case launches at 10:00
// with an empty window list.
KeepAliveRule keepAlive(const QString &name, QStringList bundleIds, std::vector<TimeWindow> windows = {},
                        Weekdays days = Weekdays::allDays())
{
    KeepAliveRule rule;
    rule.name = name;
    rule.bundleIds = std::move(bundleIds);
    rule.windows = std::move(windows);
    rule.days = days;
    return rule;
}

class PolicyEnforcementTest : public test::PolicyTest
{
protected:
    // Installs both bundles on disk and hands their paths and identifiers to the fake process
    // table, so keep-alive launches can resolve Viewer and Tether.
    void SetUp() override
    {
        PolicyTest::SetUp();
        viewerBundle = installApp(kViewer, QStringLiteral("Viewer"));
        tetherBundle = installApp(kTether, QStringLiteral("Tether"));
        launchesStartApps({{viewerBundle, kViewer}, {tetherBundle, kTether}});
    }

    // Puts the policy in force (through the cache, as a relaunch would find it).
    void enforcePolicy(const DevicePolicy &policy)
    {
        // Saving to the cache and reading it back is the same route a restarted program takes. The
        // equality check proves the policy survives that round trip unchanged.
        ASSERT_TRUE(engine->saveCache(policy));
        engine->loadFromDisk();
        ASSERT_EQ(engine->activePolicy(), policy);
    }
    // Only the restart schedule is set; keep-alive, update and other parts stay at their defaults.
    DevicePolicy restartPolicy(int hour, int minute, Weekdays days = Weekdays::allDays())
    {
        DevicePolicy policy;
        policy.restartSchedule.enabled = true;
        policy.restartSchedule.hour = hour;
        policy.restartSchedule.minute = minute;
        policy.restartSchedule.days = days;
        return policy;
    }
    // Counts every launch the fake recorded, failed ones included: two failing passes raise it
    // from 1 to 3 below.
    int launches() const { return int(agent->processes.launches.size()); }
    // Counts restart requests that reached the fake restarter, whether it then accepted or refused
    // them.
    int restarts() const { return agent->restarter.requests; }

    QString viewerBundle;
    QString tetherBundle;
};

struct WindowCase
{
    const char *name;
    QDate date;
    QTime time;
    std::vector<TimeWindow> windows;
    Weekdays days;
    bool launches;
};

TEST_F(PolicyEnforcementTest, KeepAliveRulesLaunchInsideTheirWindowsAndDaysOnly)
{
    // The cases probe the window bounds. A start is inside (09:00 launches), an end is outside
    // (17:00 and 06:00 do not), and 05:59 Tuesday still falls in a window opened Monday 22:00.
    const WindowCase cases[] = {
        {"weekdays rule on a Saturday", kSaturday, QTime(10, 0), {}, Weekdays::mondayToFriday(), false},
        {"weekdays rule on a Monday", kMonday, QTime(10, 0), {}, Weekdays::mondayToFriday(), true},
        {"night window late", kMonday, QTime(23, 30), {window(22, 0, 6, 0)}, Weekdays::allDays(), true},
        {"night window past midnight", kTuesday, QTime(5, 59), {window(22, 0, 6, 0)}, Weekdays::allDays(), true},
        {"night window at its end", kTuesday, QTime(6, 0), {window(22, 0, 6, 0)}, Weekdays::allDays(), false},
        {"night window at noon", kTuesday, QTime(12, 0), {window(22, 0, 6, 0)}, Weekdays::allDays(), false},
        {"day window at its start", kMonday, QTime(9, 0), {window(9, 0, 17, 0)}, Weekdays::allDays(), true},
        {"day window at its end", kMonday, QTime(17, 0), {window(9, 0, 17, 0)}, Weekdays::allDays(), false},
        {"empty window", kMonday, QTime(10, 0), {window(10, 0, 10, 0)}, Weekdays::allDays(), false},
        {"second window holds",
         kMonday,
         QTime(13, 15),
         {window(8, 0, 9, 0), window(13, 0, 14, 0)},
         Weekdays::allDays(),
         true},
    };
    for (const WindowCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no running apps, no recorded launches and a fresh engine, so an
        // earlier case's launch cannot satisfy or suppress this one.
        agent->processes.apps.clear();
        agent->processes.launches.clear();
        engine = makeEngine();
        DevicePolicy policy;
        policy.keepAliveRules = {keepAlive(QStringLiteral("Kiosk"), {kViewer}, c.windows, c.days)};
        enforcePolicy(policy);
        setNow(c.date, c.time);
        pass();
        // The check time is recorded on every unpaused pass, including passes that launch nothing.
        EXPECT_EQ(engine->lastCheck(), clock().now());
        if (c.launches) {
            ASSERT_EQ(launches(), 1);
            EXPECT_EQ(agent->processes.launches[0].first, viewerBundle);
            EXPECT_TRUE(agent->processes.launches[0].second.isEmpty());
            EXPECT_EQ(logLines(), QStringList{QStringLiteral("Launched %1 (rule: Kiosk)").arg(kViewer)});
        } else {
            EXPECT_EQ(launches(), 0);
            EXPECT_TRUE(logLines().isEmpty());
        }
    }
}

TEST_F(PolicyEnforcementTest, KeepAliveLaunchesWhatIsMissingAndSaysWhatFailed)
{
    DevicePolicy policy;
    // Viewer appears in both rules but is launched once. "../../bin/sh" is not a well-formed
    // identifier: it is reported as not found without any lookup.
    policy.keepAliveRules = {
        keepAlive(QStringLiteral("Kiosk"), {kViewer, QStringLiteral("com.example.NotInstalled")}),
        keepAlive(QStringLiteral("Again"), {kViewer, QStringLiteral("../../bin/sh")}),
    };
    enforcePolicy(policy);
    pass();
    // The second rule sees the first rule's launch; identifiers that are not ones are never looked up.
    EXPECT_EQ(launches(), 1);
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("Launched %1 (rule: Kiosk)").arg(kViewer),
                                       QStringLiteral("Could not find com.example.NotInstalled"),
                                       QStringLiteral("Could not find ../../bin/sh")}));

    // Everything that can run runs: a pass logs only the apps it still cannot find.
    pass();
    EXPECT_EQ(launches(), 1);
    EXPECT_EQ(logLines().size(), 5);

    // A launch that fails is said so, and tried again at the next pass.
    agent->processes.apps.clear();
    agent->processes.onLaunch = {};
    agent->processes.launchSucceeds = false;
    DevicePolicy viewerOnly;
    viewerOnly.keepAliveRules = {keepAlive(QStringLiteral("Kiosk"), {kViewer})};
    enforcePolicy(viewerOnly);
    pass();
    pass();
    EXPECT_EQ(launches(), 3);
    EXPECT_EQ(logLines().mid(5), QStringList(2, QStringLiteral("Failed to launch %1: The application could not be "
                                                               "started")
                                                    .arg(kViewer)));
}

TEST_F(PolicyEnforcementTest, TheWarningStartsOncePerDueMinuteAlsoAcrossARelaunch)
{
    enforcePolicy(restartPolicy(3, 0));
    QSignalSpy pending(engine.get(), &PolicyEngine::pendingRestartAtChanged);
    // Five seconds before the due minute: the pass must not warn yet.
    setNow(kTuesday, QTime(2, 59, 55));
    pass();
    EXPECT_FALSE(engine->pendingRestartAt());

    // At 03:00:05 the pass is inside the due minute. The warning sets the pending restart to 120 s
    // later and stores the warning time in the settings as seconds since the epoch.
    clock().advance(10s); // 03:00:05
    pass();
    const QDateTime warnedAt = clock().now();
    ASSERT_TRUE(engine->pendingRestartAt());
    EXPECT_EQ(*engine->pendingRestartAt(), warnedAt.addSecs(120));
    EXPECT_EQ(pending.count(), 1);
    EXPECT_TRUE(engine->hasRestartWarningTask());
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("Scheduled restart in 120s — warning shown")});
    EXPECT_DOUBLE_EQ(agent->defaults.doubleValue(FleetSettingsStore::lastPolicyRestartKey),
                     double(warnedAt.toMSecsSinceEpoch()) / 1000.0);
    // Five more passes up to 03:00:55 stay in the same due minute; the stored time keeps them from
    // warning again.
    for (int i = 0; i < 5; ++i) {
        clock().advance(10s);
        pass();
    }
    EXPECT_EQ(logLines().size(), 1);

    // The program starts again within the due minute: no second warning.
    engine = makeEngine();
    engine->loadFromDisk();
    setNow(kTuesday, QTime(3, 0, 58));
    pass();
    EXPECT_FALSE(engine->pendingRestartAt());
    EXPECT_TRUE(logLines().isEmpty());

    // The next day's due minute warns again; a schedule for other days does not.
    setNow(kTuesday.addDays(1), QTime(3, 0));
    pass();
    EXPECT_TRUE(engine->pendingRestartAt());
    engine->cancelPendingRestart();
    enforcePolicy(restartPolicy(3, 0, Weekdays::saturday()));
    setNow(kTuesday.addDays(2), QTime(3, 0));
    pass();
    EXPECT_FALSE(engine->pendingRestartAt());
}

TEST_F(PolicyEnforcementTest, TheRestartReachesTheRestarter120SecondsAfterTheWarning)
{
    enforcePolicy(restartPolicy(3, 0));
    setNow(kTuesday, QTime(3, 0, 5));
    pass();
    ASSERT_TRUE(engine->pendingRestartAt());

    // A pause does not stop a warning that already began.
    engine->pause(std::nullopt);
    clock().advance(119s);
    EXPECT_EQ(restarts(), 0);
    EXPECT_TRUE(engine->pendingRestartAt());
    // The spy is created after the warning, so it counts only the signal sent when the pending
    // restart clears at 120 s.
    QSignalSpy pending(engine.get(), &PolicyEngine::pendingRestartAtChanged);
    clock().advance(1s);
    EXPECT_EQ(restarts(), 1);
    EXPECT_FALSE(engine->pendingRestartAt());
    EXPECT_EQ(pending.count(), 1);
    EXPECT_FALSE(engine->hasRestartWarningTask());
    EXPECT_EQ(logLines().last(), QStringLiteral("Executing scheduled restart from policy"));

    // A refused restart is logged; the schedule waits for its next due day.
    engine->resume();
    agent->restarter.result = {false, QStringLiteral("Restart failed (3): Access denied")};
    setNow(kTuesday.addDays(1), QTime(3, 0));
    pass();
    clock().advance(120s);
    EXPECT_EQ(restarts(), 2);
    EXPECT_EQ(logLines().last(), QStringLiteral("Restart failed: Restart failed (3): Access denied"));
}

TEST_F(PolicyEnforcementTest, PostponeCancelsTheRestartForTheDay)
{
    enforcePolicy(restartPolicy(3, 0));
    setNow(kTuesday, QTime(3, 0, 5));
    pass();
    ASSERT_TRUE(engine->pendingRestartAt());
    clock().advance(30s);

    QSignalSpy pending(engine.get(), &PolicyEngine::pendingRestartAtChanged);
    // Cancelling 30 s into the warning removes both the pending time and the warning task. The 300
    // s that follow reach no restart.
    engine->cancelPendingRestart();
    EXPECT_FALSE(engine->pendingRestartAt());
    EXPECT_FALSE(engine->hasRestartWarningTask());
    EXPECT_EQ(pending.count(), 1);
    EXPECT_EQ(logLines().last(), QStringLiteral("Pending restart cancelled by user"));
    clock().advance(300s);
    EXPECT_EQ(restarts(), 0);

    // Later passes in the due minute start nothing; Postpone with nothing pending still says so.
    setNow(kTuesday, QTime(3, 0, 50));
    pass();
    EXPECT_FALSE(engine->pendingRestartAt());
    engine->cancelPendingRestart();
    EXPECT_EQ(logLines().size(), 3);
    EXPECT_EQ(pending.count(), 1);
}

TEST_F(PolicyEnforcementTest, TheUpdateHookRunsInAutomaticModeOnly)
{
    // The modes run in this order, so the only applied policy is the last one, which is also the
    // active policy's update part.
    for (const auto mode : {UpdatePolicy::UpdateMode::adminApproved, UpdatePolicy::UpdateMode::localAllowed,
                            UpdatePolicy::UpdateMode::automatic}) {
        DevicePolicy policy;
        policy.updatePolicy.mode = mode;
        policy.updatePolicy.windowStart = 22;
        policy.updatePolicy.windowEnd = 4;
        policy.updatePolicy.pinnedVersions = {{kViewer, QStringLiteral("2.1")}};
        enforcePolicy(policy);
        pass();
    }
    ASSERT_EQ(updates.applied.size(), 1u);
    EXPECT_EQ(updates.applied[0], engine->activePolicy()->updatePolicy);

    // Without an update service the hook is skipped silently.
    engine->setUpdateService(nullptr);
    pass();
    EXPECT_EQ(updates.applied.size(), 1u);
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(PolicyEnforcementTest, PausedPassesDoNothingUntilTheResume)
{
    DevicePolicy policy = restartPolicy(9, 0);
    policy.keepAliveRules = {keepAlive(QStringLiteral("Kiosk"), {kViewer})};
    policy.updatePolicy.mode = UpdatePolicy::UpdateMode::automatic;
    enforcePolicy(policy);
    QSignalSpy paused(engine.get(), &PolicyEngine::pausedChanged);

    // Thirty minutes gives a resume time 1800 s on. The remaining-time text rounds down to whole
    // minutes: 1799 s left shows as "29m".
    ASSERT_TRUE(engine->pause(30));
    const QDateTime pausedAt = clock().now();
    EXPECT_TRUE(engine->isPaused());
    EXPECT_EQ(engine->pauseResumeAt(), pausedAt.addSecs(1800));
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("Enforcement paused for 30 minutes")});
    clock().advance(1s);
    EXPECT_EQ(engine->pauseRemainingText(), QStringLiteral("29m"));
    pass(); // 09:00: keep-alive, restart and update all due
    EXPECT_EQ(launches(), 0);
    EXPECT_FALSE(engine->pendingRestartAt());
    EXPECT_TRUE(updates.applied.empty());
    // A paused pass does not even record a check time.
    EXPECT_FALSE(engine->lastCheck());
    EXPECT_EQ(logLines().size(), 1);

    // 1 + 1798 = 1799 s have passed with 1 s left, shown as "0m". The next second lets the resume
    // task end the pause; pausedChanged has then fired twice, once for the pause and once for the
    // resume.
    clock().advance(1798s);
    EXPECT_TRUE(engine->isPaused());
    EXPECT_EQ(engine->pauseRemainingText(), QStringLiteral("0m"));
    clock().advance(1s);
    EXPECT_FALSE(engine->isPaused());
    EXPECT_FALSE(engine->pauseResumeAt());
    EXPECT_FALSE(engine->pauseRemainingText());
    EXPECT_FALSE(engine->hasResumeTask());
    EXPECT_EQ(logLines().last(), QStringLiteral("Enforcement resumed"));
    EXPECT_EQ(paused.count(), 2);
    pass();
    EXPECT_EQ(launches(), 1);
}

TEST_F(PolicyEnforcementTest, PauseTextsEndlessPausesAndResume)
{
    // 89 min 59 s left reads "1h 29m"; after 1800 s, exactly 60 min left reads "1h 0m".
    ASSERT_TRUE(engine->pause(90));
    clock().advance(1s);
    EXPECT_EQ(engine->pauseRemainingText(), QStringLiteral("1h 29m"));
    clock().advance(1799s);
    EXPECT_EQ(engine->pauseRemainingText(), QStringLiteral("1h 0m"));
    // A new pause counts from now and replaces the old end rather than adding to it.
    ASSERT_TRUE(engine->pause(180));
    EXPECT_EQ(engine->pauseRemainingText(), QStringLiteral("3h 0m"));

    // Made endless: the earlier resume never fires.
    ASSERT_TRUE(engine->pause(std::nullopt));
    EXPECT_FALSE(engine->pauseResumeAt());
    EXPECT_FALSE(engine->pauseRemainingText());
    EXPECT_FALSE(engine->hasResumeTask());
    clock().advance(24h);
    EXPECT_TRUE(engine->isPaused());
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("Enforcement paused for 90 minutes"),
                                       QStringLiteral("Enforcement paused for 180 minutes"),
                                       QStringLiteral("Enforcement paused indefinitely")}));

    engine->resume();
    EXPECT_FALSE(engine->isPaused());
    // Resuming when nothing is paused still logs a line, giving two "Enforcement resumed" lines.
    engine->resume();
    EXPECT_EQ(logLines().mid(3), QStringList(2, QStringLiteral("Enforcement resumed")));

    // A manual resume and a new pause: the old resume task cannot end the new pause.
    ASSERT_TRUE(engine->pause(1));
    engine->resume();
    ASSERT_TRUE(engine->pause(std::nullopt));
    clock().advance(120s);
    EXPECT_TRUE(engine->isPaused());

    // Zero minutes resumes at once.
    ASSERT_TRUE(engine->pause(0));
    EXPECT_EQ(engine->pauseResumeAt(), clock().now());
    clock().advance(0s);
    EXPECT_FALSE(engine->isPaused());
}

TEST_F(PolicyEnforcementTest, PauseDurationsThatCannotBeAreRefused)
{
    engine->resume();
    const int linesBefore = int(logLines().size());
    // All three refusals write nothing to the policy log, only a "Pause refused: " line in the app
    // log.
    EXPECT_FALSE(engine->pause(-1));
    EXPECT_FALSE(engine->pause(PolicyEngine::maxPauseMinutes + 1));
    EXPECT_FALSE(engine->pause(std::numeric_limits<qint64>::max()));
    EXPECT_FALSE(engine->isPaused());
    EXPECT_EQ(logLines().size(), linesBefore);
    EXPECT_EQ(appLog.countStartingWith(QStringLiteral("Pause refused: ")), 3);

    using Unit = PolicyEngine::PauseUnit;
    // Conversions go to whole minutes: 2 days is 2 × 1440 = 2880, 1.5 hours is 90, 29.9 minutes is
    // cut down to 29. Negative, NaN, infinite or huge values give no result.
    EXPECT_EQ(PolicyEngine::pauseMinutes(2, Unit::days), 2880);
    EXPECT_EQ(PolicyEngine::pauseMinutes(1.5, Unit::hours), 90);
    EXPECT_EQ(PolicyEngine::pauseMinutes(29.9), 29);
    EXPECT_EQ(PolicyEngine::pauseMinutes(0), 0);
    for (const double bad : {-1.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        EXPECT_FALSE(PolicyEngine::pauseMinutes(bad, Unit::days)) << bad;
    }
    // One day past the longest pause, given in days, is refused as well.
    EXPECT_FALSE(PolicyEngine::pauseMinutes(double(PolicyEngine::maxPauseMinutes) / 1440.0 + 1, Unit::days));

    // The longest pause there is works.
    ASSERT_TRUE(engine->pause(PolicyEngine::maxPauseMinutes));
    ASSERT_TRUE(engine->pauseResumeAt());
    EXPECT_TRUE(engine->pauseResumeAt()->isValid());
}

TEST_F(PolicyEnforcementTest, TheLoopPassesEvery10SecondsAnd120InLowDataMode)
{
    DevicePolicy policy;
    policy.keepAliveRules = {keepAlive(QStringLiteral("Kiosk"), {kViewer})};
    // The policy is only in the cache; start reads it from there before its first pass.
    ASSERT_TRUE(engine->saveCache(policy));
    engine->start();
    engine->noteLocalEdit(); // no fetches in this test
    EXPECT_FALSE(engine->lastCheck());
    // The loop runs on its own, so the test waits until it asks for its first sleep. The pass
    // before that ran at the current time and launched Viewer.
    ASSERT_TRUE(test::waitUntil([&] { return !clock().requestedSleeps().empty(); }));
    EXPECT_EQ(engine->lastCheck(), clock().now()) << "the first pass runs at once";
    EXPECT_EQ(clock().requestedSleeps().back(), Millis(10s));
    EXPECT_EQ(launches(), 1);

    // Low data mode is read at each pass. The pass at 10 s still runs on the old interval, after
    // which the loop asks for 120 s sleeps.
    agent->defaults.set(FleetSettingsStore::lowDataModeKey, true);
    clock().advance(10s);
    EXPECT_EQ(engine->lastCheck(), clock().now());
    ASSERT_TRUE(test::waitUntil([&] { return clock().requestedSleeps().back() == Millis(120s); }));

    // Stopped by the service host: no more passes; a new start reads the files again.
    engine->task()->cancel();
    const QDateTime lastPass = *engine->lastCheck();
    clock().advance(600s);
    EXPECT_EQ(engine->lastCheck(), lastPass);
    engine->start();
    QCoreApplication::processEvents();
    EXPECT_EQ(engine->lastCheck(), clock().now());
}

} // namespace
} // namespace vigilex
