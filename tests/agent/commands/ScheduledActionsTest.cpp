// Work due later, in virtual time: scheduled restarts and app restarts, scheduled updates and the settings'
// daily restart.

#include "CommandTestSupport.h"

#include "core/FleetSettingsStore.h"
#include "core/LocalScheduledRestart.h"
#include "support/LocalZone.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>

namespace vigilex {
namespace {

using namespace std::chrono_literals;
using Params = QMap<QString, QString>;

using test::kKiosk;
using test::kTether;

// Builds the instant in UTC, so every case below names a moment that does not depend on the
// machine's local zone.
QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// Seconds since 1970 with a millisecond fraction. This is the form the tests compare against the
// stored last scheduled restart and against the per-bundle scheduled update times.
double seconds1970(const QDateTime &date)
{
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

class ScheduledActionsTest : public test::CommandTest
{
protected:
    // Installs Tether with the version values shown in the agent's applications folder, so the
    // restart_app and schedule_update cases have a real bundle to find.
    void SetUp() override
    {
        CommandTest::SetUp();
        test::writeApp(agent->context.paths.applications, QStringLiteral("Tether.app"), kTether,
                       QStringLiteral("Tether"), QStringLiteral("2.10"), QStringLiteral("41"));
    }

    // The stored list as the JSON it is kept in.
    QJsonArray storedActions() const
    {
        // dataValue gives no value when nothing was ever stored, and that reads as an empty list,
        // the same as a stored empty array.
        const auto data = agent->defaults.dataValue(FleetSettingsStore::scheduledActionsKey);
        return data ? QJsonDocument::fromJson(*data).array() : QJsonArray();
    }

    // Lets the schedule loop run through `steps` passes of 30 seconds.
    void passes(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            agent->clock.advance(30s);
        }
    }

    // The schedule loop's looks at `start` + 30 s, + 60 s, ... + 210 s; returns how many restarts they made. A
    // restart starts once its report has reached the server; virtual time waits for that (moving on would end
    // the report's request).
    int restartsOverSevenLooksFrom(const QDateTime &start)
    {
        // Counts restarts relative to this starting figure, so cases can run back to back on one
        // agent.
        const int before = agent->restarter.requests;
        agent->clock.setNow(start);
        for (int look = 0; look < 7; ++look) {
            // A look is known to have fired when the last restart stamp changes across an advance,
            // and only then does the loop wait for the restarter, so looks that fire nothing cost
            // no wait. For example, from 02:59:10 the looks fall at 02:59:40, 03:00:10 and so on
            // up to 03:02:40, and an 03:00 restart fires at the 03:00:10 look.
            const double last = agent->defaults.doubleValue(FleetSettingsStore::lastScheduledRestartKey);
            agent->clock.advance(30s);
            if (agent->defaults.doubleValue(FleetSettingsStore::lastScheduledRestartKey) != last) {
                const int expected = agent->restarter.requests + 1;
                EXPECT_TRUE(test::waitUntil([&] { return agent->restarter.requests == expected; }));
            }
        }
        return agent->restarter.requests - before;
    }

    // The results sent with command id 0, in order.
    QStringList ownResults() const
    {
        // Command id 0 marks results the agent sends for work it started itself. This keeps them
        // apart from answers to queued commands, which carry the id that queue returned.
        QStringList results;
        for (const QJsonObject &body : bodies(QStringLiteral("device_command_result"))) {
            if (body.value(QStringLiteral("command_id")).toInteger() == 0) {
                results << body.value(QStringLiteral("result")).toString();
            }
        }
        return results;
    }
};

TEST(ScheduledAtTest, OnlyTheInternetDateAndTimeFormIsRead)
{
    // Each case pairs an input with the instant it must parse to, or with nullopt for a rejection.
    struct Case
    {
        QString text;
        std::optional<QDateTime> expected;
    };
    // Every accepted spelling names this same instant, whatever offset it is written with.
    const QDateTime three = utc(2026, 3, 3, 3, 0);
    // Accepted forms are Z, ±HH:MM and ±HHMM. For example, 04:30 at +0130 minus 1 h 30 is 03:00Z,
    // and 22:00 at -05:00 plus 5 h is 03:00 the next day. Rejected: a space instead of T, no zone,
    // fractional seconds, missing seconds, a day the month lacks, hour 24, a 24-hour offset, a
    // trailing newline, non-ASCII digits and the empty string.
    const Case cases[] = {
        {QStringLiteral("2026-03-03T03:00:00Z"), three},
        {QStringLiteral("2026-03-03T04:00:00+01:00"), three},
        {QStringLiteral("2026-03-03T04:30:00+0130"), three},
        {QStringLiteral("2026-03-02T22:00:00-05:00"), three},
        {QStringLiteral("2026-03-03 03:00:00"), std::nullopt},
        {QStringLiteral("2026-03-03T03:00:00"), std::nullopt},
        {QStringLiteral("2026-03-03T03:00:00.250Z"), std::nullopt},
        {QStringLiteral("2026-03-03T03:00Z"), std::nullopt},
        {QStringLiteral("2026-02-30T03:00:00Z"), std::nullopt},
        {QStringLiteral("2026-03-03T24:00:00Z"), std::nullopt},
        {QStringLiteral("2026-03-03T03:00:00+24:00"), std::nullopt},
        {QStringLiteral("2026-03-03T03:00:00Z\n"), std::nullopt},
        {QStringLiteral("\u0662\u0660\u0662\u0666-03-03T03:00:00Z"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        // Puts the input text on any failure, so a failing row can be told apart from the others.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(CommandPoller::parseScheduledAt(c.text), c.expected);
    }
}

TEST_F(ScheduledActionsTest, AFutureRestartIsStoredAnsweredAndRunOnceWhenDue)
{
    // The instant the text below names. It builds the expected reply and log line with the same
    // dateText formatting the agent uses.
    const QDateTime at = utc(2026, 3, 3, 9, 0);
    const qint64 id = queue(QStringLiteral("restart"),
                            Params{{QStringLiteral("scheduled_at"), QStringLiteral("2026-03-03T09:00:00Z")}});
    // One poll answers the command without restarting, because the time lies ahead of the
    // fixture's clock.
    pollOnce();

    EXPECT_EQ(resultOf(id),
              (CommandResult{true, QStringLiteral("Scheduled restart for ") + RemoteMessageController::dateText(at)}));
    EXPECT_EQ(agent->restarter.requests, 0);
    const QJsonArray stored = storedActions();
    ASSERT_EQ(stored.size(), 1);
    const QJsonObject action = stored[0].toObject();
    // QJsonObject keys come back sorted, so this checks the exact key set: a plain restart stores
    // no bundle field.
    EXPECT_EQ(action.keys(), (QStringList{QStringLiteral("at"), QStringLiteral("command"), QStringLiteral("id")}));
    EXPECT_EQ(action.value(QStringLiteral("command")).toString(), QStringLiteral("restart"));
    // Anchored, so the whole id must be an uppercase hyphenated UUID, with no braces and no
    // lowercase letters.
    static const QRegularExpression upperUuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
    EXPECT_TRUE(upperUuid.match(action.value(QStringLiteral("id")).toString()).hasMatch());
    // The stored at counts seconds from the start of 2001 UTC, unlike the 1970-based values the
    // other keys use.
    EXPECT_EQ(action.value(QStringLiteral("at")).toDouble(), static_cast<double>(utc(2001, 1, 1, 0, 0).secsTo(at)));
    EXPECT_EQ(log.count(QStringLiteral("Scheduled restart at ") + RemoteMessageController::dateText(at)), 1);

    agent->defaults.set(FleetSettingsStore::fleetReportingEnabledKey, false);
    poller->start();
    // 15 s before the action is due, so the single pass below lands 15 s after it.
    agent->clock.setNow(utc(2026, 3, 3, 8, 59, 45));
    passes(1); // 09:00:15
    ASSERT_TRUE(test::waitUntil([&] { return agent->restarter.requests == 1; }));
    // The action is gone from the store once it has run, which is why the two later passes request
    // no second restart.
    EXPECT_TRUE(storedActions().isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("Executing scheduled computer restart")), 1);
    passes(2);
    EXPECT_EQ(agent->restarter.requests, 1);
}

TEST_F(ScheduledActionsTest, PastTimesRunNowAndBadOnesStoreNothing)
{
    // Cases run in sequence on one agent. Each row gives the expected reply plus how many restarts
    // and app launches that one command may add.
    struct Case
    {
        const char *name;
        QString command;
        Params params;
        CommandResult expected;
        int restarts;
        int launches;
    };
    // Shared by restart and restart_app. schedule_update answers a bad date without the ISO hint
    // and a missing date with its own message.
    const QString invalid = QStringLiteral("Invalid scheduled_at date \u2014 use ISO8601");
    // The first two times are not after the fixture's clock, so they run at once and are answered
    // as done, not as scheduled; the restart_app row in the past launches Tether. A future
    // restart_app without a bundle, a bundle_id that is not an identifier such as ../x, and dates
    // that cannot be parsed all fail with nothing kept.
    const Case cases[] = {
        {"restart in the past",
         QStringLiteral("restart"),
         {{QStringLiteral("scheduled_at"), QStringLiteral("2026-03-01T09:00:00Z")}},
         {true, QStringLiteral("Restart initiated")},
         1,
         0},
        {"restart now",
         QStringLiteral("restart"),
         {{QStringLiteral("scheduled_at"), QStringLiteral("2026-03-02T09:00:00Z")}},
         {true, QStringLiteral("Restart initiated")},
         1,
         0},
        {"restart, space and no zone",
         QStringLiteral("restart"),
         {{QStringLiteral("scheduled_at"), QStringLiteral("2026-03-03 09:00:00")}},
         {false, invalid},
         0,
         0},
        {"restart_app in the past",
         QStringLiteral("restart_app"),
         {{QStringLiteral("bundle_id"), kTether},
          {QStringLiteral("scheduled_at"), QStringLiteral("2026-03-01T09:00:00Z")}},
         {true, QStringLiteral("Restarted ") + kTether},
         0,
         1},
        {"restart_app, future, no bundle_id",
         QStringLiteral("restart_app"),
         {{QStringLiteral("scheduled_at"), QStringLiteral("2026-03-03T09:00:00Z")}},
         {false, QStringLiteral("Missing bundle_id parameter")},
         0,
         0},
        {"restart_app, bad date",
         QStringLiteral("restart_app"),
         {{QStringLiteral("bundle_id"), kTether}, {QStringLiteral("scheduled_at"), QStringLiteral("tomorrow")}},
         {false, invalid},
         0,
         0},
        {"schedule_update, bad date",
         QStringLiteral("schedule_update"),
         {{QStringLiteral("bundle_id"), kTether},
          {QStringLiteral("scheduled_at"), QStringLiteral("2026-03-03T09:00:00")}},
         {false, QStringLiteral("Invalid scheduled_at date")},
         0,
         0},
        {"schedule_update, no date",
         QStringLiteral("schedule_update"),
         {{QStringLiteral("bundle_id"), kTether}},
         {false, QStringLiteral("Missing bundle_id or scheduled_at")},
         0,
         0},
        {"schedule_update, not an identifier",
         QStringLiteral("schedule_update"),
         {{QStringLiteral("bundle_id"), QStringLiteral("../x")},
          {QStringLiteral("scheduled_at"), QStringLiteral("2026-03-03T09:00:00Z")}},
         {false, QStringLiteral("Invalid bundle_id")},
         0,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Deltas rather than totals, because restarts and launches from earlier cases stay
        // counted.
        const int restarts = agent->restarter.requests;
        const size_t launches = agent->processes.launches.size();
        const qint64 id = queue(c.command, c.params);
        pollOnce();
        EXPECT_EQ(resultOf(id), c.expected);
        EXPECT_EQ(agent->restarter.requests - restarts, c.restarts);
        EXPECT_EQ(agent->processes.launches.size() - launches, size_t(c.launches));
    }
    // After all rows, neither the scheduled action list nor any per-bundle scheduled update key
    // may have been written.
    EXPECT_TRUE(storedActions().isEmpty());
    for (const QString &key : agent->defaults.keys()) {
        EXPECT_FALSE(key.startsWith(FleetSettingsStore::scheduledUpdateKeyPrefix)) << key.toStdString();
    }
}

TEST_F(ScheduledActionsTest, DueActionsRunInStoredOrderEachRemovedBeforeItRuns)
{
    // One minute past due and one day ahead of the fixture's clock.
    const QDateTime past = agent->clock.now().addSecs(-60);
    const QDateTime future = agent->clock.now().addDays(1);
    ScheduledDeviceAction appRestart{QUuid::createUuid(), QStringLiteral("restart_app"), kTether, past};
    ScheduledDeviceAction restart{QUuid::createUuid(), QStringLiteral("restart"), std::nullopt, past};
    ScheduledDeviceAction unknown{QUuid::createUuid(), QStringLiteral("shutdown"), std::nullopt, past};
    ScheduledDeviceAction later{QUuid::createUuid(), QStringLiteral("restart"), std::nullopt, future};
    ScheduledDeviceAction noBundle{QUuid::createUuid(), QStringLiteral("restart_app"), std::nullopt, past};
    // Stored order is app restart, restart, an unknown command, a future restart, and a
    // restart_app without a bundle. Only the first two may run.
    agent->settings.setScheduledActions({appRestart, restart, unknown, later, noBundle});

    QStringList order;
    // Reads the store fresh on each call, so the callbacks below see its state at the moment each
    // action runs.
    const auto stillStored = [this](const QUuid &id) {
        for (const auto &action : agent->settings.scheduledActions()) {
            if (action.id == id) {
                return true;
            }
        }
        return false;
    };
    // At launch time the app restart is already removed, while the computer restart, still to
    // come, is stored. So actions are removed one at a time just before each runs, not all
    // together up front.
    agent->processes.onLaunch = [&](const QString &) {
        order << QStringLiteral("launch");
        EXPECT_FALSE(stillStored(appRestart.id));
        EXPECT_TRUE(stillStored(restart.id));
    };
    // Likewise, the restart is removed before its restart request goes out.
    agent->restarter.onRestart = [&] {
        order << QStringLiteral("restart");
        EXPECT_FALSE(stillStored(restart.id));
    };

    // Calls the due pass directly and runs it to completion, without starting the poll loop.
    drive(poller->runDueScheduledActions());

    EXPECT_EQ(order, (QStringList{QStringLiteral("launch"), QStringLiteral("restart")}));
    // Only the future action survives. The unknown command and the restart_app without a bundle
    // are dropped, not kept for later.
    const auto left = agent->settings.scheduledActions();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, later.id);
    EXPECT_EQ(log.count(QStringLiteral("Executing scheduled restart of ") + kTether), 1);
    EXPECT_EQ(log.count(QStringLiteral("Executing scheduled computer restart")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Unknown scheduled action shutdown dropped")), 1);
    EXPECT_TRUE(ownResults().isEmpty()); // their results went out when they were scheduled
}

TEST_F(ScheduledActionsTest, TheWeekdayScheduleRestartsOnceAtItsMinuteAndNotOnOtherDays)
{
    // Reporting is off before the loop starts, yet each restart's own result still goes out, as
    // ownResults checks below.
    agent->defaults.set(FleetSettingsStore::fleetReportingEnabledKey, false);
    agent->defaults.set(FleetSettingsStore::scheduledRestartEnabledKey, true);
    agent->defaults.set(FleetSettingsStore::scheduledRestartHourKey, 3);
    agent->defaults.set(FleetSettingsStore::scheduledRestartMinuteKey, 0);
    // 62 is a day set under which the rows below fire on Tuesday and Friday but not on Saturday or
    // Sunday.
    agent->defaults.set(FleetSettingsStore::scheduledRestartDaysKey, 62);
    poller->start();

    struct Case
    {
        const char *name;
        QDateTime start; // the schedule loop looks at start + 30 s, + 60 s, ...
        int restarts;
    };
    // Friday starts 40 s later than the others, so its firing look falls at 03:00:20, the stamp
    // checked after the loop.
    const Case cases[] = {
        {"Tuesday", utc(2026, 3, 3, 2, 59, 10), 1},
        {"Sunday", utc(2026, 3, 8, 2, 59, 10), 0},
        {"Saturday", utc(2026, 3, 7, 2, 59, 10), 0},
        {"Friday", utc(2026, 3, 6, 2, 59, 50), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(restartsOverSevenLooksFrom(c.start), c.restarts);
    }
    // Each restart was reported (with command id 0) before it started.
    EXPECT_EQ(ownResults(), QStringList(2, QStringLiteral("Scheduled restart executed")));
    EXPECT_EQ(agent->defaults.doubleValue(FleetSettingsStore::lastScheduledRestartKey),
              seconds1970(utc(2026, 3, 6, 3, 0, 20)));

    // Without days nothing ever fires.
    agent->defaults.set(FleetSettingsStore::scheduledRestartDaysKey, 0);
    // From 02:59:10, six passes reach 03:02:10 and go through the 03:00 minute, yet the count
    // stays at the two earlier restarts.
    agent->clock.setNow(utc(2026, 3, 10, 2, 59, 10));
    passes(6);
    EXPECT_EQ(agent->restarter.requests, 2);
}

// Switching the daily restart on where nothing else was ever stored restarts at the time the settings
// window shows for that state (01:00, every day), not at midnight.
TEST_F(ScheduledActionsTest, OnAFreshHomeTheSwitchAloneRestartsAtTheTimeTheSettingsShow)
{
    agent->defaults.set(FleetSettingsStore::fleetReportingEnabledKey, false);
    agent->defaults.set(FleetSettingsStore::scheduledRestartEnabledKey, true);
    // Reading the settings back gives the values the window shows when only the switch is stored.
    const LocalScheduledRestart shown = LocalScheduledRestart::read(agent->defaults);
    EXPECT_EQ(shown.hour, 1);
    EXPECT_EQ(shown.minute, 0);
    EXPECT_EQ(shown.days, Weekdays::allDays());
    poller->start();

    // These looks run from 23:59:40 to 00:02:40 and cross midnight without firing; the next row's
    // looks cross 01:00 and fire once.
    EXPECT_EQ(restartsOverSevenLooksFrom(utc(2026, 3, 8, 23, 59, 10)), 0); // midnight on a Sunday
    EXPECT_EQ(restartsOverSevenLooksFrom(utc(2026, 3, 9, 0, 59, 10)), 1);  // 01:00 on the Monday
}

// The restart minute is read on the local clock: under a zone with daylight saving (a minute that does not
// exist on the day the clocks go forward never comes) and one with a half-hour offset.
TEST_F(ScheduledActionsTest, TheDailyRestartFollowsTheLocalClockOfTheZone)
{
    agent->defaults.set(FleetSettingsStore::fleetReportingEnabledKey, false);
    agent->defaults.set(FleetSettingsStore::scheduledRestartEnabledKey, true);
    agent->defaults.set(FleetSettingsStore::scheduledRestartDaysKey, 127);
    poller->start();

    struct Case
    {
        const char *zone;
        int hour, minute;
        QDateTime start; // looks at start + 30 s, + 60 s, ... + 210 s
        int restarts;
    };
    // In time order: a restart is never repeated within two minutes of the last one, nor before it.
    const Case cases[] = {
        // Newfoundland, three and a half hours behind in winter: 22:00 is 01:30 UTC the next day.
        {"America/St_Johns", 22, 0, utc(2026, 1, 15, 1, 29, 10), 1},
        // 09:00 in India is 03:30 UTC.
        {"Asia/Kolkata", 9, 0, utc(2026, 3, 10, 3, 29, 10), 1},
        {"Asia/Kolkata", 9, 0, utc(2026, 3, 11, 2, 59, 10), 0},
        // 02:30 in Berlin on 29 March does not exist (01:59:59 is followed by 03:00:00).
        {"Europe/Berlin", 2, 30, utc(2026, 3, 29, 0, 58, 10), 0},
        // In summer 02:30 in Berlin is 00:30 UTC.
        {"Europe/Berlin", 2, 30, utc(2026, 7, 2, 0, 29, 10), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        // Held only for this row, so each row's looks run under its own local zone.
        const test::LocalZone zone(c.zone);
        // Hour and minute are read on that zone's local clock. Kolkata 09:00 is 03:30 UTC, so the
        // second Kolkata row must not fire. Its looks run from 02:59:40 to 03:02:40 UTC, which is
        // 08:29:40 to 08:32:40 local, even though they cross 03:00 UTC.
        agent->defaults.set(FleetSettingsStore::scheduledRestartHourKey, c.hour);
        agent->defaults.set(FleetSettingsStore::scheduledRestartMinuteKey, c.minute);
        // In the Berlin row for March, the looks run from 00:58:40 to 01:01:40 UTC. In local time
        // they go from 01:58:40 to 03:01:40 across the jump, so 02:30 is never seen.
        EXPECT_EQ(restartsOverSevenLooksFrom(c.start), c.restarts);
    }
}

TEST_F(ScheduledActionsTest, ADailyRestartTheSystemRefusesIsReportedOnceAsFailed)
{
    // The refusal text is expected back word for word as the reported result, and with a prefix in
    // the log.
    const QString refusal = QStringLiteral("Restart failed: the system does not allow a restart now (challenge)");
    agent->restarter.refusalText = refusal;
    agent->defaults.set(FleetSettingsStore::fleetReportingEnabledKey, false);
    agent->defaults.set(FleetSettingsStore::scheduledRestartEnabledKey, true);
    agent->defaults.set(FleetSettingsStore::scheduledRestartHourKey, 3);
    agent->defaults.set(FleetSettingsStore::scheduledRestartMinuteKey, 0);
    agent->defaults.set(FleetSettingsStore::scheduledRestartDaysKey, 62);
    poller->start();
    // Looks fall at 02:59:40 and then at 03:00:10, when the 03:00 restart is due. The loop stops
    // at the first look after which a result arrives.
    agent->clock.setNow(utc(2026, 3, 3, 2, 59, 10)); // a Tuesday
    // Virtual time stands still while the report is on its way (moving on would end its request).
    bool reported = false;
    for (int look = 0; look < 4 && !reported; ++look) {
        agent->clock.advance(30s);
        // A bounded wait for each look. Unlike restartsOverSevenLooksFrom, there is no restart
        // request to wait for, so the report itself is the signal.
        reported = test::waitUntil([&] { return !ownResults().isEmpty(); }, 2000);
    }
    ASSERT_TRUE(reported);
    EXPECT_EQ(ownResults(), QStringList{refusal});
    // A refused restart does not count as a request.
    EXPECT_EQ(agent->restarter.requests, 0);
    EXPECT_EQ(log.count(QStringLiteral("Scheduled restart failed: ") + refusal), 1);
}

TEST_F(ScheduledActionsTest, ADueUpdateRunsOnceAndIsRemovedWhileOneWithoutAnUpdateWaits)
{
    // Only Tether has an update listed; Kiosk, scheduled below, has none.
    updates.updates = {test::availableUpdate(kTether, QStringLiteral("2.11"))};
    updates.answer = {true, QStringLiteral("Updated Tether to 2.11")};
    // The scheduling reply repeats the raw scheduled_at text instead of a dateText-formatted date.
    EXPECT_EQ(
        dispatch(QStringLiteral("schedule_update"),
                 {{QStringLiteral("bundle_id"), kTether},
                  {QStringLiteral("scheduled_at"), QStringLiteral("2026-03-02T08:00:00Z")}}),
        (CommandResult{true, QStringLiteral("Update scheduled for com.morvane.QUAV-Tether at 2026-03-02T08:00:00Z")}));
    EXPECT_EQ(
        dispatch(QStringLiteral("schedule_update"),
                 {{QStringLiteral("bundle_id"), kKiosk},
                  {QStringLiteral("scheduled_at"), QStringLiteral("2026-03-02T08:00:00Z")}}),
        (CommandResult{true, QStringLiteral("Update scheduled for com.morvane.QUAV-Kiosk at 2026-03-02T08:00:00Z")}));
    const QString tetherKey = FleetSettingsStore::scheduledUpdateKey(kTether);
    // Stored per bundle as seconds since 1970, unlike the 2001-based at of scheduled actions.
    EXPECT_EQ(agent->defaults.doubleValue(tetherKey), seconds1970(utc(2026, 3, 2, 8, 0)));
    // Scheduling a time already past still downloads nothing; the update waits for the loop.
    EXPECT_TRUE(updates.downloads.empty());

    agent->defaults.set(FleetSettingsStore::fleetReportingEnabledKey, false);
    poller->start();
    // The first pass finds Tether due. It downloads in admin-approved mode, removes the key, and
    // reports the answer with a "Scheduled: " prefix under command id 0.
    passes(1);
    ASSERT_TRUE(test::waitUntil([&] { return !ownResults().isEmpty(); }));
    ASSERT_EQ(updates.downloads.size(), 1u);
    EXPECT_EQ(updates.downloads[0].first.bundleId, kTether);
    EXPECT_EQ(updates.downloads[0].second.mode, UpdatePolicy::UpdateMode::adminApproved);
    EXPECT_FALSE(agent->defaults.contains(tetherKey));
    EXPECT_EQ(ownResults(), QStringList{QStringLiteral("Scheduled: Updated Tether to 2.11")});

    // Two more passes, plus processEvents to flush anything queued, still leave one download: the
    // removed key does not fire again.
    passes(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(updates.downloads.size(), 1u);
    // No update is listed for it: it stays until one is.
    EXPECT_TRUE(agent->defaults.contains(FleetSettingsStore::scheduledUpdateKey(kKiosk)));
}

} // namespace
} // namespace vigilex
