// The poll loop, the gates, the order of execution, the post-command reports and the one-pass-at-a-time
// rule, against the dev fleet server.

#include "CommandTestSupport.h"

#include "core/FleetSettingsStore.h"

#include <QTcpServer>

namespace vigilex {
namespace {

using namespace std::chrono_literals;
using Params = QMap<QString, QString>;

using test::kTether;

class CommandPollerTest : public test::CommandTest
{
protected:
    void installTether()
    {
        tetherBundle = test::writeApp(agent->context.paths.applications, QStringLiteral("Tether.app"), kTether,
                                      QStringLiteral("Tether"), QStringLiteral("2.10"), QStringLiteral("41"));
    }
    QString tetherBundle;
};

// Each case switches one setting off for that case only, queues one command, runs one pass and
// checks both the result the server holds and how many restart requests the pass made. So only the
// remote-commands switch gates "restart", and only the app-management switch gates the app and
// payload commands.
TEST_F(CommandPollerTest, TheSwitchesGateRestartsAndAppCommandsAndNothingElse)
{
    // One row of the table below: the setting turned off, the command with its parameters, the
    // result the server should hold and the restart requests expected.
    struct Case
    {
        const char *name;
        QString switchedOff;
        QString command;
        Params params;
        CommandResult expected;
        // How many restart requests this case adds to the running total in
        // agent->restarter.requests, not the total itself.
        int restarts;
    };
    const QString remote = FleetSettingsStore::remoteCommandsEnabledKey;
    const QString apps = FleetSettingsStore::appManagementEnabledKey;
    // Every app or payload command refused by the app-management switch answers this same result.
    const CommandResult noApps{false, QStringLiteral("App management disabled on this machine")};
    const Params tether{{QStringLiteral("bundle_id"), kTether}};
    // With app management off, "restart", schedule_update, pin_version and collect_logs still run.
    // The last row turns remote commands off and sends deploy_payload without payload_id: it fails
    // on the parameter, not on a switch, so that switch does not gate it.
    const Case cases[] = {
        {"restart, remote commands off",
         remote,
         QStringLiteral("restart"),
         {},
         {false, QStringLiteral("Remote restart disabled on this machine")},
         0},
        {"restart, app management off",
         apps,
         QStringLiteral("restart"),
         {},
         {true, QStringLiteral("Restart initiated")},
         1},
        {"quit_app", apps, QStringLiteral("quit_app"), tether, noApps, 0},
        {"launch_app", apps, QStringLiteral("launch_app"), tether, noApps, 0},
        {"restart_app", apps, QStringLiteral("restart_app"), tether, noApps, 0},
        {"update_app", apps, QStringLiteral("update_app"), tether, noApps, 0},
        {"deploy_payload",
         apps,
         QStringLiteral("deploy_payload"),
         {{QStringLiteral("payload_id"), QStringLiteral("1")}},
         noApps,
         0},
        {"restore_payload_backup",
         apps,
         QStringLiteral("restore_payload_backup"),
         {{QStringLiteral("target_path"), QStringLiteral("/Users/Shared/Kiosk")}},
         noApps,
         0},
        {"schedule_update runs",
         apps,
         QStringLiteral("schedule_update"),
         {{QStringLiteral("bundle_id"), kTether},
          {QStringLiteral("scheduled_at"), QStringLiteral("2026-03-03T02:00:00Z")}},
         {true, QStringLiteral("Update scheduled for com.morvane.QUAV-Tether at 2026-03-03T02:00:00Z")},
         0},
        {"pin_version runs",
         apps,
         QStringLiteral("pin_version"),
         {{QStringLiteral("bundle_id"), kTether}, {QStringLiteral("version"), QStringLiteral("2.9")}},
         {true, QStringLiteral("Pinned com.morvane.QUAV-Tether to v2.9")},
         0},
        {"collect_logs runs", apps, QStringLiteral("collect_logs"), {}, {true, QStringLiteral("No logs found")}, 0},
        {"deploy_payload with app management on",
         remote,
         QStringLiteral("deploy_payload"),
         {},
         {false, QStringLiteral("Missing or invalid payload_id parameter")},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        agent->defaults.set(c.switchedOff, false);
        // The request count keeps growing across cases, so each case compares against its own
        // starting count. For example, the second case moves it from 0 to 1.
        const int restartsBefore = agent->restarter.requests;
        // An empty parameter map is queued as no parameters at all, not as an empty map.
        const qint64 id = queue(c.command, c.params.isEmpty() ? std::nullopt : std::optional(c.params));
        pollOnce();
        EXPECT_EQ(resultOf(id), c.expected);
        EXPECT_EQ(agent->restarter.requests - restartsBefore, c.restarts);
        agent->defaults.remove(c.switchedOff);
    }
    // Neither the refused commands nor the ones that ran terminated, launched or downloaded
    // anything.
    EXPECT_TRUE(agent->processes.terminated.empty());
    EXPECT_TRUE(agent->processes.launches.empty());
    EXPECT_TRUE(updates.downloads.empty());
}

// With fleet reporting off, passes still happen on schedule and record their time, but none of
// them fetches commands.
TEST_F(CommandPollerTest, APassWithReportingOffFetchesNothingButStillMarksTheTime)
{
    agent->defaults.set(FleetSettingsStore::fleetReportingEnabledKey, false);
    queue(QStringLiteral("pin_version"),
          Params{{QStringLiteral("bundle_id"), kTether}, {QStringLiteral("version"), QStringLiteral("1")}});
    // There is no time before the first pass.
    EXPECT_FALSE(poller->lastPoll());

    // start() schedules the first pass on the event loop; processEvents lets it run.
    poller->start();
    EXPECT_TRUE(poller->isPolling());
    QCoreApplication::processEvents();
    EXPECT_EQ(poller->pollCount(), 1);
    // Recorded even though the pass fetched nothing.
    EXPECT_EQ(poller->lastPoll(), agent->clock.now());

    // The normal interval is 30 seconds, so moving the clock 30 seconds runs pass 2.
    agent->clock.advance(30s);
    EXPECT_EQ(poller->pollCount(), 2);
    EXPECT_EQ(poller->lastPoll(), agent->clock.now());

    // Low-data mode: the next pass 120 seconds after the last one ended.
    agent->defaults.set(FleetSettingsStore::lowDataModeKey, true);
    // Pass 3 still comes 30 seconds later, and low-data mode counts from its end. Worked: pass 3
    // runs at 60 s, then 90 s later (at 150 s) nothing runs, and 30 s after that (at 180 s, 120 s
    // after pass 3) pass 4 runs.
    agent->clock.advance(30s);
    EXPECT_EQ(poller->pollCount(), 3);
    agent->clock.advance(90s);
    EXPECT_EQ(poller->pollCount(), 3);
    agent->clock.advance(30s);
    EXPECT_EQ(poller->pollCount(), 4);

    // stop() removes both the poll task and the schedule task, so even 600 seconds later no pass
    // runs.
    poller->stop();
    EXPECT_FALSE(poller->isPolling());
    EXPECT_FALSE(poller->pollTask()->exists());
    EXPECT_FALSE(poller->scheduleTask()->exists());
    agent->clock.advance(600s);
    EXPECT_EQ(poller->pollCount(), 4);
    // Across all four passes no command fetch reached the server, and so no command was ever
    // taken.
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("device_commands")), 0);
    EXPECT_FALSE(poller->lastCommand());
}

// A pass whose fetch fails still records its time and logs one line.
TEST_F(CommandPollerTest, AFailedPollIsLoggedAndStillMarksTheTime)
{
    // With the server down, the fetch in the next pass fails.
    server.stop();
    pollOnce();
    EXPECT_EQ(poller->lastPoll(), agent->clock.now());
    // Exactly one line is logged; only its prefix is checked, since the error text after it
    // varies.
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Command poll failed: ")), 1);
    EXPECT_FALSE(poller->lastCommand());
}

// After a successful app command the poller uploads the installed apps and fresh telemetry; after
// a failure, or after other commands, it does not.
TEST_F(CommandPollerTest, OnlyASuccessfulAppCommandIsFollowedByTheInstalledAppAndTelemetryReports)
{
    // Installed so that launch, restart and update of kTether can succeed.
    installTether();
    struct Case
    {
        const char *name;
        QString command;
        Params params;
        bool success;
        bool reports;
    };
    // A failed launch of an app that is not installed sends no reports. A restart that is only
    // scheduled still reports. pin_version and report_apps succeed but send no follow-up reports.
    const Case cases[] = {
        {"launch_app succeeds", QStringLiteral("launch_app"), {{QStringLiteral("bundle_id"), kTether}}, true, true},
        {"launch_app of an app not installed",
         QStringLiteral("launch_app"),
         {{QStringLiteral("bundle_id"), QStringLiteral("com.morvane.QUAV-Kiosk")}},
         false,
         false},
        {"restart_app succeeds", QStringLiteral("restart_app"), {{QStringLiteral("bundle_id"), kTether}}, true, true},
        {"restart_app only scheduled",
         QStringLiteral("restart_app"),
         {{QStringLiteral("bundle_id"), kTether},
          {QStringLiteral("scheduled_at"), QStringLiteral("2026-03-09T09:00:00Z")}},
         true,
         true},
        {"update_app succeeds", QStringLiteral("update_app"), {{QStringLiteral("bundle_id"), kTether}}, true, true},
        {"pin_version succeeds",
         QStringLiteral("pin_version"),
         {{QStringLiteral("bundle_id"), kTether}, {QStringLiteral("version"), QStringLiteral("2.10")}},
         true,
         false},
        {"report_apps succeeds", QStringLiteral("report_apps"), {}, true, false},
    };
    // One newer version is listed for kTether, so update_app has something to download; the fake
    // download answers success.
    updates.updates = {test::availableUpdate(kTether, QStringLiteral("2.11"))};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared each round, so only this case's requests are compared.
        server.clearReceived();
        const int telemetryBefore = telemetry.calls;
        const qint64 id = queue(c.command, c.params.isEmpty() ? std::nullopt : std::optional(c.params));
        pollOnce();
        EXPECT_EQ(resultOf(id).success, c.success);
        // The expected order: fetch first, then report_apps' own upload, then the result, then the
        // two follow-up reports.
        QStringList expected{QStringLiteral("POST /api/device_commands")};
        if (c.command == QLatin1String("report_apps")) {
            expected << QStringLiteral("POST /api/device_installed_apps");
        }
        expected << QStringLiteral("POST /api/device_command_result");
        if (c.reports) {
            expected << QStringLiteral("POST /api/device_installed_apps")
                     << QStringLiteral("POST /api/device_telemetry");
        }
        EXPECT_EQ(agentRequests(), expected);
        // The telemetry fake counts one call for each case that reports.
        EXPECT_EQ(telemetry.calls - telemetryBefore, c.reports ? 1 : 0);
    }
    // The reports wait one second after the result.
    EXPECT_NE(std::find(agent->clock.requestedSleeps().begin(), agent->clock.requestedSleeps().end(), Millis(1000)),
              agent->clock.requestedSleeps().end());
}

// pollNow calls made while a pass is running start no pass of their own. They share one pass that
// runs after the current one ends.
TEST_F(CommandPollerTest, PollsAskedForDuringAPassAreMergedIntoOneFollowingPass)
{
    // A queued command gives the first pass a result to send before it ends.
    const qint64 id = queue(QStringLiteral("pin_version"), Params{{QStringLiteral("bundle_id"), kTether},
                                                                  {QStringLiteral("version"), QStringLiteral("3")}});
    bool firstDone = false;
    bool secondDone = false;
    bool thirdDone = false;
    // The coroutine runs until it waits on the server, so pass 1 is in progress when the next
    // calls arrive.
    QCoro::Task<> first = test::detail::markDone(poller->pollNow(), &firstDone);
    // The first pass waits for the server now; these come in during it.
    QCoro::Task<> second = test::detail::markDone(poller->pollNow(), &secondDone);
    QCoro::Task<> third = test::detail::markDone(poller->pollNow(), &thirdDone);
    // Still 1: the two later calls have not started a pass.
    EXPECT_EQ(poller->pollCount(), 1);

    // All three tasks end only after both passes have run.
    ASSERT_TRUE(settle([&] { return firstDone && secondDone && thirdDone; }));
    // The two calls made during pass 1 became one pass, not two.
    EXPECT_EQ(poller->pollCount(), 2);
    // The following pass asks only after the first one has answered its command.
    EXPECT_EQ(agentRequests(), (QStringList{
                                   QStringLiteral("POST /api/device_commands"),
                                   QStringLiteral("POST /api/device_command_result"),
                                   QStringLiteral("POST /api/device_commands"),
                               }));
    EXPECT_EQ(resultOf(id), (CommandResult{true, QStringLiteral("Pinned com.morvane.QUAV-Tether to v3")}));

    // With nothing running, a poll is a pass of its own at once.
    pollOnce();
    EXPECT_EQ(poller->pollCount(), 3);
}

// A poll merged into a pass in progress ends when the poller goes, and so does that pass; neither touches
// the poller after it has gone.
TEST_F(CommandPollerTest, PollsWaitingForAPassEndWhenThePollerGoes)
{
    // A queued command keeps the first pass waiting on the server when the poller is destroyed.
    queue(QStringLiteral("pin_version"),
          Params{{QStringLiteral("bundle_id"), kTether}, {QStringLiteral("version"), QStringLiteral("3")}});
    bool firstDone = false;
    bool secondDone = false;
    QCoro::Task<> first = test::detail::markDone(poller->pollNow(), &firstDone);
    QCoro::Task<> second = test::detail::markDone(poller->pollNow(), &secondDone);
    // Destroyed while pass 1 waits for the server and the second call waits for pass 1.
    poller.reset();
    EXPECT_FALSE(secondDone); // not inside the poller's destructor
    // Both tasks still finish afterwards, on the event loop.
    ASSERT_TRUE(settle([&] { return firstDone && secondDone; }));
    // Only the fetch went out: no result and no second fetch after the poller was gone.
    EXPECT_EQ(agentRequests(), QStringList{QStringLiteral("POST /api/device_commands")});
}

// A restart waits for its report at most ten seconds: a server that never answers does not hold it.
TEST_F(CommandPollerTest, ARestartWaitsForItsReportAtMostTenSeconds)
{
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // A separate agent pointed at the silent listener, so its report request never gets an answer.
    test::TestAgent stalled(home.file(QStringLiteral("stalled")),
                            QStringLiteral("http://127.0.0.1:%1/api").arg(silent.serverPort()));
    stalled.settings.registerDefaults();
    CommandPoller restarting(stalled.context);

    bool done = false;
    // The restart command runs directly through execute, without a poll pass.
    QCoro::Task<> running =
        test::detail::markDone(restarting.execute(FleetCommand{5, QStringLiteral("restart"), {}}), &done);
    // waitUntil does not move the fake clock, so the 10-second wait advances only when the test
    // moves it.
    ASSERT_TRUE(test::waitUntil([&] { return !stalled.clock.requestedSleeps().empty(); }));
    EXPECT_EQ(stalled.clock.requestedSleeps().back(), Millis(10'000));
    EXPECT_EQ(stalled.restarter.requests, 0);
    // One second short of the limit, the restart still waits.
    stalled.clock.advance(9s);
    QCoreApplication::processEvents();
    EXPECT_EQ(stalled.restarter.requests, 0);
    // This makes 10 seconds in all: the restart goes ahead without an answer to its report.
    stalled.clock.advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(stalled.restarter.requests, 1);
}

} // namespace
} // namespace vigilex
