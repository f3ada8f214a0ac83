// The main window's background tasks in virtual time against the development fleet server, and the
// pending-restart banner over the real policy engine.
#include "console/shell/MainWindowTasks.h"
#include "ConsoleTestHelpers.h"
#include "console/shell/ContentView.h"
#include "console/shell/PendingRestartBanner.h"
#include "core/FleetSettingsStore.h"
#include "records/DevicePolicy.h"
#include "support/Async.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

using devserver::FleetDevServer;
using Status = SystemPermissions::Status;
using namespace std::chrono_literals;

// Builds a fleet_alerts body in order: foreignOpen unacknowledged alerts from other serials (ids
// from 0), ownOpen unacknowledged alerts for ownSerial (ids from 100), then acknowledged alerts
// (ids from 200). fleetAlerts(3, 2, 45, serial) holds 50 records.
QByteArray fleetAlerts(int foreignOpen, int ownOpen, int acknowledged, const QString &ownSerial)
{
    QJsonArray list;
    for (int i = 0; i < foreignOpen; ++i) {
        list.append(QJsonObject{{"id", i}, {"serial", QStringLiteral("OTHER-%1").arg(i)}, {"acknowledged", 0}});
    }
    for (int i = 0; i < ownOpen; ++i) {
        list.append(QJsonObject{{"id", 100 + i}, {"serial", ownSerial}, {"acknowledged", 0}});
    }
    for (int i = 0; i < acknowledged; ++i) {
        list.append(QJsonObject{{"id", 200 + i}, {"serial", QStringLiteral("OTHER")}, {"acknowledged", 1}});
    }
    return QJsonDocument(QJsonObject{{"alerts", list}}).toJson(QJsonDocument::Compact);
}

// Every case has at least one status that is not granted. Unknown counts as missing, just as
// denied does.
TEST(MainWindowTaskTexts, ThePermissionsAlertNamesOnlyWhatIsMissing)
{
    struct Case
    {
        Status appManagement;
        Status fullDiskAccess;
        QStringList buttons;
        QString list;
    };
    // The list line for a missing app-management status.
    const QString am = QStringLiteral("• write access to the applications folders, to install app updates");
    // The list line for a missing full-disk-access status.
    const QString fda = QStringLiteral("• read access to your personal folders, to update files in protected folders");
    const std::vector<Case> cases{
        {Status::denied, Status::granted, {"Open Applications Folders Help", "Later"}, am},
        {Status::granted, Status::unknown, {"Open Personal Folders Help", "Later"}, fda},
        {Status::unknown,
         Status::denied,
         {"Open Applications Folders Help", "Open Personal Folders Help", "Later"},
         am + "\n" + fda},
    };
    // For a developer's look at the alert as the program shows it: VIGILEX_VIEW_SHOT_DIR=<folder> saves it there
    // as first-run-alert.png.
    if (const QString folder = qEnvironmentVariable("VIGILEX_VIEW_SHOT_DIR"); !folder.isEmpty()) {
        QWidget window;
        window.resize(700, 500);
        window.show();
        kit::MessageBoxPrompter prompter;
        // The answer callback ignores the button. Processing events lets the box appear as a child
        // of the window so it can be found and grabbed.
        prompter.showAlert(&window, permissionsAlert(Status::denied, Status::unknown), [](int) {});
        QApplication::processEvents();
        if (auto *box = window.findChild<QMessageBox *>()) {
            box->grab().save(folder + QStringLiteral("/first-run-alert.png"), "PNG");
            // Rejecting the box closes it before the cases run.
            box->reject();
        }
    }
    for (const Case &c : cases) {
        const kit::AlertRequest alert = permissionsAlert(c.appManagement, c.fullDiskAccess);
        EXPECT_EQ(alert.title, QStringLiteral("Allow QUAV Vigilex to manage this computer"));
        EXPECT_EQ(alert.buttons, c.buttons);
        // The cancel button is always the last one, "Later".
        EXPECT_EQ(alert.cancelButton, alert.buttons.size() - 1);
        // With both missing, the two list lines are joined by a newline inside the fixed text.
        EXPECT_EQ(alert.message,
                  QStringLiteral("To keep this computer up to date, QUAV Vigilex needs:\n\n") + c.list +
                      QStringLiteral("\n\nEach button shows the folders QUAV Vigilex cannot reach and the command "
                                     "that gives your user access to them. You can review this anytime in "
                                     "Vigilex's Settings."));
    }
}

class MainWindowTasksTest : public test::HomeTest
{
protected:
    // Each test gets a started server and a harness paired with it. The window is sized here but
    // shown only by the test that needs it shown.
    void SetUp() override
    {
        ASSERT_GT(server.start(), 0);
        views = std::make_unique<test::ViewHarness>(home.path(), server.baseUrl());
        views->pair(server);
        window.resize(300, 200);
    }

    // Each count the tasks report is appended to `counts`, so tests can check both how many passes
    // ran and what each one found.
    std::unique_ptr<MainWindowTasks> makeTasks()
    {
        return std::make_unique<MainWindowTasks>(views->environment(), &window,
                                                 [this](int count) { counts.push_back(count); });
    }

    // Both helpers count the requests the server has received for one endpoint.
    int rosterLoads() const { return server.count(QStringLiteral("GET"), QStringLiteral("fleet_machines")); }
    int alertFetches() const { return server.count(QStringLiteral("GET"), QStringLiteral("fleet_alerts")); }

    FleetDevServer server;
    std::unique_ptr<test::ViewHarness> views;
    QWidget window;
    std::vector<int> counts;
};

TEST_F(MainWindowTasksTest, TheFleetAlertCountRunsAtOnceAndEvery15SecondsAndAFailureCountsZero)
{
    const QString serial = views->agent.context.serial;
    // The three scripted replies answer the first three alert fetches in order: a full list, a
    // server error, then a single foreign alert.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("fleet_alerts"), 200, fleetAlerts(3, 2, 45, serial));
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("fleet_alerts"), 500, R"({"error":"down"})");
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("fleet_alerts"), 200, fleetAlerts(1, 0, 0, serial));
    auto tasks = makeTasks();
    tasks->start();
    // At once: 3 of the 50 records count (2 are this computer's own, 45 acknowledged).
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 1; }));
    EXPECT_EQ(counts, std::vector<int>{3});
    // The last request received is this first fetch, and it asks for at most 50 records.
    EXPECT_TRUE(server.received().back().query.contains(QStringLiteral("limit=50")));
    // At 14 s no second fetch has started, because the period is 15 s.
    views->agent.clock.advance(14s);
    test::settle();
    EXPECT_EQ(alertFetches(), 1);
    // Reaching 15 s starts the second pass, which gets the 500 reply.
    views->agent.clock.advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 2; }));
    EXPECT_EQ(counts.back(), 0); // the failed fetch
    // The third pass comes one full period after the second and counts the single foreign alert.
    views->agent.clock.advance(15s);
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 3; }));
    EXPECT_EQ(counts.back(), 1);

    // Stopped (the window hid): no more passes.
    tasks->stop();
    // After stop() the loop is no longer running, so 60 s of virtual time bring no new fetch.
    EXPECT_FALSE(tasks->fleetAlertLoop().isRunning());
    views->agent.clock.advance(60s);
    test::settle();
    EXPECT_EQ(alertFetches(), 3);
}

TEST_F(MainWindowTasksTest, AChangedFleetAccountCountsTheFleetAlertsAgainAtOnce)
{
    // No reply is scripted here, so the server's own alerts answer every fetch.
    auto tasks = makeTasks();
    tasks->start();
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 1; }));
    ASSERT_EQ(alertFetches(), 1);

    // No time passes: the changes alone ask again.
    views->agent.defaults.set(FleetSettingsStore::photographerKey, QStringLiteral("Other Account"));
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 2; }));
    EXPECT_EQ(alertFetches(), 2);
    // The loop goes on at its period from that pass.
    EXPECT_TRUE(tasks->fleetAlertLoop().isRunning());
    // The next pass comes 15 s after the one the change started.
    views->agent.clock.advance(15s);
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 3; }));

    // Hidden: a change asks nothing.
    tasks->stop();
    const int fetches = alertFetches();
    // Once the tasks are stopped, a further change of account starts no fetch.
    views->agent.defaults.set(FleetSettingsStore::photographerKey, QStringLiteral("Fourth Account"));
    test::settle();
    EXPECT_EQ(alertFetches(), fetches);
}

TEST_F(MainWindowTasksTest, TheRosterLoopRefreshesEvery1200SecondsAndChecksTheRosterForSilentMachines)
{
    // Three demo machines with a fixed seed and no ticking, so the roster stays as the demo made
    // it.
    const auto demo = server.startDemo({.machines = 3, .seed = 1, .tick = 0ms});
    // The roster's check-ins are real times; the virtual clock stands three hours later, so every demo machine
    // that has checked in is silent beyond the two hours.
    views->agent.clock.setNow(QDateTime::currentDateTimeUtc().addSecs(3 * 3600));
    auto tasks = makeTasks();
    tasks->start();
    ASSERT_TRUE(test::waitUntil([&] { return !counts.empty(); }));
    // One second short of the period, neither a roster load nor a silence check has run.
    views->agent.clock.advance(1199s);
    test::settle();
    EXPECT_EQ(rosterLoads(), 0);
    EXPECT_TRUE(views->alertService.activeAlerts().isEmpty());

    // At 1200 s the roster loads, and the silence check raises its alerts from the loaded roster.
    views->agent.clock.advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return views->roster.machines().size() == 4; }));
    ASSERT_TRUE(test::waitUntil([&] { return !views->alertService.activeAlerts().isEmpty(); }));
    QStringList alerted;
    // Every alert raised is an offline alert, one for each silent machine.
    for (const VigilexAlert &alert : views->alertService.activeAlerts()) {
        EXPECT_EQ(alert.category, VigilexAlert::Category::offline);
        alerted << alert.serial;
    }
    alerted.sort();
    // The expected set is each machine that has any check-in at all. A machine with none raises no
    // alert.
    QStringList silent;
    for (const RosterMachine &machine : views->roster.machines()) {
        if (machine.lastCheckIn) {
            silent << machine.serialNumber;
        }
    }
    silent.sort();
    EXPECT_EQ(alerted, silent);
    EXPECT_TRUE(alerted.contains(demo.serials.front()));
    EXPECT_EQ(rosterLoads(), 1);

    // Hidden: the loop ends; shown again, the first refresh is 1200 s away once more.
    tasks->stop();
    // A full period passes while stopped, and the roster still loaded only once.
    views->agent.clock.advance(1200s);
    test::settle();
    EXPECT_EQ(rosterLoads(), 1);
    // Restarting the tasks counts a new full period from this point, not from the first start.
    tasks->start();
    views->agent.clock.advance(1199s);
    test::settle();
    EXPECT_EQ(rosterLoads(), 1);
    views->agent.clock.advance(1s);
    EXPECT_TRUE(test::waitUntil([&] { return rosterLoads() == 2; }));
    tasks->stop();
}

TEST_F(MainWindowTasksTest, ThePermissionsPromptComesOncePerRunTwoSecondsAfterTheFirstOpening)
{
    // The window is shown so the prompt has an exposed parent.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto tasks = makeTasks();
    tasks->start();
    EXPECT_TRUE(views->systemPermissions.launchAskCompleted()); // set before the check
    // One millisecond short of two seconds, nothing has been shown.
    views->agent.clock.advance(1999ms);
    test::settle();
    EXPECT_TRUE(views->prompter.empty());
    views->agent.clock.advance(1ms);
    test::settle();
    // The test machine's folders decide the statuses; the prompt comes exactly when one is missing.
    const SystemPermissions &permissions = views->systemPermissions;
    const bool missing =
        permissions.appManagement() != Status::granted || permissions.fullDiskAccess() != Status::granted;
    // Whether a prompt appears depends on the test machine's real folder access, so the expected
    // count follows the two statuses.
    ASSERT_EQ(views->prompter.shown().size(), missing ? 1U : 0U);
    if (missing) {
        const kit::AlertRequest &alert = views->prompter.last();
        const kit::AlertRequest expected = permissionsAlert(permissions.appManagement(), permissions.fullDiskAccess());
        EXPECT_EQ(alert.title, expected.title);
        EXPECT_EQ(alert.message, expected.message);
        EXPECT_EQ(alert.buttons, expected.buttons);
        // The prompt is parented to the window the tasks were given.
        EXPECT_EQ(views->prompter.shown().front().parent, &window);
        // Answering "Later" closes the prompt without opening any help.
        EXPECT_TRUE(views->prompter.answer(QStringLiteral("Later")));
    }

    // Hidden and shown again in the same run: never again, whatever the statuses.
    tasks->stop();
    tasks->start();
    // A second tasks object in the same run does not start the permissions task either, because
    // the launch ask is already marked done.
    auto second = makeTasks();
    second->start();
    views->agent.clock.advance(10s);
    test::settle();
    EXPECT_EQ(views->prompter.shown().size(), missing ? 1U : 0U);
    EXPECT_FALSE(second->permissionsTask().isRunning());
}

TEST(PendingRestartTexts, TheCountdown)
{
    // A fixed UTC time, so the countdown cases do not depend on the clock.
    const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
    struct Case
    {
        qint64 remainingMs;
        const char *text;
    };
    // Remaining time is cut down to whole seconds: 299500 ms shows 4:59 and 59900 ms shows 0:59.
    // Minutes are not capped, so two hours shows 120:00. Anything under one second, including
    // negative values, shows 0:00.
    const Case cases[] = {
        {300'000, "5:00"}, {299'500, "4:59"}, {59'900, "0:59"}, {90'000, "1:30"}, {7'200'000, "120:00"},
        {0, "0:00"},       {-5'000, "0:00"},  {-500, "0:00"},   {999, "0:00"},    {120'000, "2:00"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(restartCountdownText(now.addMSecs(c.remainingMs), now), QString::fromLatin1(c.text)) << c.remainingMs;
    }
    EXPECT_TRUE(restartTimeText(now).startsWith(QStringLiteral("This computer will restart at ")));
    // The restart time text leaves out the year of `now`.
    EXPECT_FALSE(restartTimeText(now).contains(QStringLiteral("2026")));
}

class PendingRestartBannerTest : public test::HomeTest
{
protected:
    // The harness is built from the home folder alone, with no server URL, since this banner test
    // makes no fleet requests.
    test::ViewHarness views{home.path()};
};

TEST_F(PendingRestartBannerTest, TheBannerCountsDownWhileShownAndPostponeCallsTheRestartOff)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // The banner is checked through the real ContentView in a shown window.
    auto *view = new ContentView(views.environment(), &window);
    layout->addWidget(view);
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PendingRestartBanner *banner = view->restartBanner();
    EXPECT_FALSE(banner->isVisible());

    // The schedule falls due: the engine announces the restart two minutes ahead.
    RestartSchedule schedule;
    schedule.enabled = true;
    schedule.hour = 9;
    schedule.minute = 0;
    // The schedule is due at 9:00, and the check is called at exactly 9:00. The weekday argument
    // maps Qt's dayOfWeek (Monday 1 to Sunday 7) to 2 to 7 for Monday to Saturday and 1 for
    // Sunday.
    views.policyEngine.checkScheduledRestart(schedule, 9, 0, views.agent.clock.now().date().dayOfWeek() % 7 + 1);
    ASSERT_TRUE(views.policyEngine.pendingRestartAt().has_value());
    test::settle();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->isCounting());
    // The restart is announced two minutes ahead, so the countdown starts at 2:00.
    EXPECT_EQ(banner->countdownText(), QStringLiteral("2:00"));
    EXPECT_EQ(test::child<QLabel>(banner, QStringLiteral("pendingRestartCountdown"))->text(), QStringLiteral("2:00"));
    // Advancing the virtual clock updates the countdown without settling: 1 s gives 1:59, and 30 s
    // more gives 1:29.
    views.agent.clock.advance(1s);
    EXPECT_EQ(banner->countdownText(), QStringLiteral("1:59"));
    views.agent.clock.advance(30s);
    EXPECT_EQ(banner->countdownText(), QStringLiteral("1:29"));

    // For a developer's look at the banner over the window: VIGILEX_VIEW_SHOT=<file.png>.
    if (const QString shot = qEnvironmentVariable("VIGILEX_VIEW_SHOT"); !shot.isEmpty()) {
        window.grab().save(shot, "PNG");
    }

    // Hidden with its window: no ticking.
    window.hide();
    EXPECT_FALSE(banner->isCounting());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(banner->isCounting());

    // The log size is noted so that postponing can be shown to add exactly one line.
    const qsizetype logLines = views.policyEngine.log().size();
    // Postponing clears the pending time and the warning task and hides the banner.
    QTest::mouseClick(test::child<QPushButton>(banner, QStringLiteral("postponeRestartButton")), Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(views.policyEngine.pendingRestartAt().has_value());
    EXPECT_FALSE(views.policyEngine.hasRestartWarningTask());
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(banner->isCounting());
    ASSERT_EQ(views.policyEngine.log().size(), logLines + 1);
    EXPECT_EQ(views.policyEngine.log().back().message, QStringLiteral("Pending restart cancelled by user"));
    // The announced time passes without a restart.
    views.agent.clock.advance(200s);
    test::settle();
    EXPECT_EQ(views.agent.restarter.requests, 0);
}

} // namespace
} // namespace vigilex
