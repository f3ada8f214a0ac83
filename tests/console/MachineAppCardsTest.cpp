/*
 * Tests the machine page's app cards: the machinepage helpers for last-seen phrase, freshness
 * tint, uptime and size texts, and pending-update badges and menus, the AppCardGrid's column
 * layout, and the running-apps and installed-apps sections of a MachineDetailView driven by the
 * fake server. The fixture tests script the server's device_status and device_installed_apps
 * replies before opening a page, then wait for the page's first pass before touching its cards.
 * Commands sent from a card's menu are read back from the server, and the test clock is advanced
 * to move a card's feedback from Sending… to its final text and then to none. The last tests check
 * the names the cards, their menu buttons and their menus give to screen readers.
 */
#include "console/machine/AppFeedbackRow.h"
#include "console/machine/InstalledAppsSection.h"
#include "console/machine/MachineAppsModel.h"
#include "console/machine/MachineCommandsModel.h"
#include "console/machine/MachineSectionTexts.h"
#include "console/machine/MachineStatusModel.h"
#include "console/machine/RestartScheduleSheet.h"
#include "console/machine/RunningAppCard.h"
#include "console/machine/RunningAppsSection.h"
#include "console/machine/SectionParts.h"
#include "console/roster/KnownAppCatalogue.h"

#include "MachineSectionFixture.h"

#include "ConsoleTestHelpers.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

using machinepage::Tint;

using test::kNow;

// Each case is checked against kNow twice: for the phrase, which falls back to the input text when
// no form parses, and for the tint from hoursSinceTimestamp. Hours and days are rounded down: 90
// minutes reads 1h, 5 h 59 min reads 5h and 47 h reads 1d. The tint cases bracket the bands: 90
// minutes is green, just over two hours is yellow, 11 h is orange and 33 h is red.
TEST(MachineAppCardsTextsTest, LastSeenReadsThreeFormsInUtcAndColoursTheCardByItsAge)
{
    struct Case
    {
        const char *lastSeen;
        const char *phrase; // nullptr: the text itself
        Tint tint;
    };
    const Case cases[] = {
        {"2026-03-02 07:30:00", "1h ago", Tint::green},   // 90 minutes
        {"2026-03-02 03:01:00", "5h ago", Tint::yellow},  // 5 h 59 min
        {"2026-03-01 22:00:00", "11h ago", Tint::orange}, // 11 h
        {"2026-02-28 10:00:00", "1d ago", Tint::red},     // 47 h
        {"2026-03-02 06:59:59", "2h ago", Tint::yellow},  // just over 2 h
        {"2026-03-02 10:00:00", "Just now", Tint::green}, // the future
        {"2026-03-02T08:30:00", "Just now", Tint::green}, // the "T" form
        {"2026-03-01", "1d ago", Tint::red},              // a date alone: midnight UTC, 33 h
        {"2026-03-02 07:30:00Z", nullptr, Tint::gray},    // a zone designator matches no form
        {"2026-03-02 07:30:00.250", nullptr, Tint::gray}, // nor do fractional seconds
        {"yesterday", nullptr, Tint::gray},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromLatin1(c.lastSeen);
        EXPECT_EQ(machinepage::lastSeenPhrase(text, kNow), c.phrase ? QString::fromLatin1(c.phrase) : text)
            << c.lastSeen;
        EXPECT_EQ(machinepage::freshnessTint(machinepage::hoursSinceTimestamp(text, kNow)), c.tint) << c.lastSeen;
    }
    // No age at all, as for an unparsed time, is gray.
    EXPECT_EQ(machinepage::freshnessTint(std::nullopt), Tint::gray);
}

TEST(MachineAppCardsTextsTest, UptimeAndSizeShowADashForValuesNoWholeNumberHolds)
{
    // NaN, both infinities and 1e300 fit no whole number, so both texts show an em dash in place
    // of the number.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        std::optional<double> value;
        std::optional<QString> uptime;
        std::optional<QString> size;
    };
    const QString dash = QStringLiteral("\u2014");
    // Uptime truncates and size rounds: 99.9 gives 99% but 100 MB. A negative value keeps its
    // truncated number in the uptime text (-12.5 gives -12%), while the size text shows only the
    // dash. No value gives no text at all.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {99.9, QStringLiteral("99% uptime (90d)"), QStringLiteral("100 MB")},
        {0.0, QStringLiteral("0% uptime (90d)"), QStringLiteral("0 MB")},
        {1536.4, QStringLiteral("1536% uptime (90d)"), QStringLiteral("1536 MB")},
        {nan, dash + QStringLiteral(" uptime (90d)"), dash},
        {inf, dash + QStringLiteral(" uptime (90d)"), dash},
        {-inf, dash + QStringLiteral(" uptime (90d)"), dash},
        {1e300, dash + QStringLiteral(" uptime (90d)"), dash},
        {-12.5, QStringLiteral("-12% uptime (90d)"), dash},
    };
    for (const Case &c : cases) {
        const std::string what = c.value ? std::to_string(*c.value) : "none";
        EXPECT_EQ(machinepage::uptimeText(c.value), c.uptime) << what;
        EXPECT_EQ(machinepage::installedSizeText(c.value), c.size) << what;
    }
}

// Builds an AvailableUpdate with only the fields the pending-update rules read; a missing build
// and an unset critical flag stay nullopt.
AvailableUpdate release(const QString &bundleId, const QString &version, std::optional<QString> build,
                        std::optional<bool> critical = std::nullopt)
{
    AvailableUpdate update;
    update.bundleId = bundleId;
    update.version = version;
    update.build = std::move(build);
    update.critical = critical;
    return update;
}

// Adds to the machine-section fixture a way to script the remote machine's running apps, and a way
// to open a page whose first pass has already loaded.
class MachineAppCardsTest : public test::MachineSectionTest
{
protected:
    // The server's status of the remote machine lists these apps as running.
    void scriptRunningApps(std::initializer_list<QString> bundleIds)
    {
        // Only the app id and a running status are set for each app; the compact wire JSON answers
        // the page's next GET of device_status.
        FleetDeviceStatus status{remote, {}};
        for (const QString &id : bundleIds) {
            FleetAppStatus app;
            app.app = id;
            app.status = QStringLiteral("running");
            status.apps.push_back(app);
        }
        server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_status"), 200,
                              QJsonDocument(status.toJson(KeyStyle::Wire)).toJson(QJsonDocument::Compact));
    }

    // A machine's page (the window kept with it; the remote machine's unless named) once its first pass has its
    // installed apps and status.
    std::pair<std::unique_ptr<QWidget>, MachineDetailView *> openLoadedPage(const QString &serial = {})
    {
        // The wait, of up to 60 seconds, is skipped when no view was found, which leaves callers
        // to assert on the null view themselves.
        auto opened = openPage(serial.isEmpty() ? remote : serial);
        if (MachineDetailView *view = opened.second) {
            MachineDetailModel &page = view->model();
            EXPECT_TRUE(test::waitUntil(
                [&] { return page.apps().hasLoadedInstalledApps() && page.status().fleetStatus(); }, 60000));
        }
        return opened;
    }
};

TEST(AppCardGridTest, ANarrowGridTakesFewerColumnsAndNeverWidensThePage)
{
    // Cards at least 150 wide, 12 apart: three side by side need 474.
    QWidget page; // the grid is laid out by its page, as on the machine page, not as a window of its own
    // The page is wider than any of the cases, so only the grid's own width decides its columns.
    page.resize(1000, 500);
    machinepage::AppCardGrid grid(
        [](const QString &key, QWidget *parent) {
            auto *card = new QLabel(key, parent);
            card->setMinimumWidth(150);
            return card;
        },
        &page);
    // Four keys always leave a second row, so the place of the fourth card shows the column count.
    grid.setKeys({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    page.show();
    // The grid's minimum width is one card, so narrowing it never forces the page to grow.
    EXPECT_EQ(grid.minimumSizeHint().width(), 150);
    // Taken after setKeys and show, so that only the resizes in the loop are measured against it.
    const int layouts = grid.layoutCount();
    const struct
    {
        int width;
        int columns;
    } cases[] = {{700, 3}, {474, 3}, {473, 2}, {312, 2}, {311, 1}, {150, 1}, {900, 3}};
    for (const auto &step : cases) {
        grid.resize(step.width, 400);
        // Processing events lets the grid lay itself out after the resize, before its columns are
        // read.
        QCoreApplication::processEvents();
        SCOPED_TRACE(step.width);
        EXPECT_EQ(grid.columns(), step.columns);
        // Every card lies inside the grid, in the keys' order, row by row.
        QWidget *fourth = grid.card(QStringLiteral("d"));
        EXPECT_LE(fourth->geometry().right(), grid.width());
        // With three columns d begins row two under a, and with one column every card is under a.
        // With two columns d lands under b, so its x differs from a's.
        EXPECT_EQ(fourth->x() == grid.card(QStringLiteral("a"))->x(), step.columns == 3 || step.columns == 1);
    }
    // Resizing is no new layout of the keys.
    EXPECT_EQ(grid.layoutCount(), layouts);
}

TEST_F(MachineAppCardsTest, PendingUpdatesBadgesAndMenusOfTheInstalledApps)
{
    auto page = model(remote);
    const QString viewer = QStringLiteral("com.morvane.QUAV-Viewer");
    const QString capture = QStringLiteral("com.morvane.QUAV-Capture");
    // Viewer has two releases: 2.0 without a build, and 3.1 build 310 marked critical. Capture has
    // one release, 4.2 build 1200.
    page->apps().applyAvailableUpdates({release(viewer, QStringLiteral("2.0"), std::nullopt),
                                        release(viewer, QStringLiteral("3.1"), QStringLiteral("310"), true),
                                        release(capture, QStringLiteral("4.2"), QStringLiteral("1200"))});
    struct Case
    {
        const char *what;
        QString bundleId;
        QString version;
        QString build;
        bool quav;
        std::optional<QString> pendingVersion;
        std::vector<machinepage::Badge> badges;
    };
    // Viewer 2.5 is behind the critical 3.1, so it gets the red badge. Capture 4.2 build 1187 is
    // behind build 1200 of the same version, so it gets the blue Update badge. With no installed
    // build, the same version counts as up to date.
    const Case cases[] = {
        {"the second, newer entry wins",
         viewer,
         QStringLiteral("2.5"),
         QString(),
         true,
         QStringLiteral("3.1"),
         {{QStringLiteral("Critical Update"), Tint::red}, {QStringLiteral("QUAV"), Tint::purple}}},
        {"same version, older build",
         capture,
         QStringLiteral("4.2"),
         QStringLiteral("1187"),
         false,
         QStringLiteral("4.2"),
         {{QStringLiteral("Update"), Tint::blue}}},
        {"same version, no installed build",
         capture,
         QStringLiteral("4.2"),
         QString(),
         true,
         std::nullopt,
         {{QStringLiteral("QUAV"), Tint::purple}}},
        {"newer than every release", viewer, QStringLiteral("3.2"), QString(), false, std::nullopt, {}},
        {"another app",
         QStringLiteral("com.morvane.QUAV-Other"),
         QStringLiteral("1.0"),
         QString(),
         false,
         std::nullopt,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RemoteInstalledApp app;
        app.bundleId = c.bundleId;
        app.version = c.version;
        app.build = c.build;
        app.isQuavApp = c.quav;
        // pendingUpdate picks the release this installed app is behind, if any; the badges, the
        // tint and the menu all follow from that one answer.
        const std::optional<AvailableUpdate> pending = machinepage::pendingUpdate(*page, app);
        EXPECT_EQ(pending ? std::optional<QString>(pending->version) : std::nullopt, c.pendingVersion);
        EXPECT_EQ(machinepage::installedAppBadges(pending, c.quav), c.badges);
        // With no command in flight, the card is blue while an update is pending and gray
        // otherwise.
        EXPECT_EQ(machinepage::installedAppTint(*page, app, pending.has_value()), pending ? Tint::blue : Tint::gray);
        QStringList menu;
        for (const machinepage::AppAction &action : machinepage::installedAppActions(pending)) {
            menu << action.text;
        }
        // Every card offers the four app actions. A pending update puts its update, schedule and
        // pin entries, followed by an entry with empty text, ahead of them.
        QStringList expected = {QStringLiteral("Restart App"), QStringLiteral("Restart App at Set Time\u2026"),
                                QStringLiteral("Quit App"), QStringLiteral("Launch App")};
        if (pending) {
            expected =
                QStringList{QStringLiteral("Update to v") + pending->displayVersion(),
                            QStringLiteral("Schedule Update\u2026"), QStringLiteral("Pin Current Version"), QString()} +
                expected;
        }
        EXPECT_EQ(menu, expected);
    }

    // An empty name shows the bundle id; the version shows its build when there is one.
    RemoteInstalledApp unnamed;
    unnamed.bundleId = capture;
    unnamed.version = QStringLiteral("4.2");
    EXPECT_EQ(machinepage::installedAppTitle(unnamed), capture);
    EXPECT_EQ(machinepage::installedVersionText(unnamed), QStringLiteral("v4.2"));
    unnamed.build = QStringLiteral("1187");
    EXPECT_EQ(machinepage::installedVersionText(unnamed), QStringLiteral("v4.2 (1187)"));
    // The count text has no singular form: one app reads "1 apps".
    EXPECT_EQ(machinepage::appsCountText(1), QStringLiteral("1 apps"));

    // Pinning: "Sending…", then the pinned version, in flight for eight seconds, no refresh.
    const int statusLoads = server.count(QStringLiteral("GET"), QStringLiteral("device_status"));
    QCoro::Task<> pinning = page->apps().pinCurrentVersion(capture, QStringLiteral("4.2"));
    // The feedback is set as soon as pinning starts, before the task has been run to its end.
    EXPECT_EQ(page->apps().appFeedback(capture), QStringLiteral("Sending\u2026"));
    test::runTask(std::move(pinning));
    EXPECT_EQ(page->apps().appFeedback(capture), QStringLiteral("Pinned to v4.2"));
    EXPECT_TRUE(page->apps().isAppCommandInFlight(capture));
    // While a command is in flight the card is tinted orange, even though a pending update would
    // otherwise make it blue.
    EXPECT_EQ(machinepage::installedAppTint(*page, unnamed, true), Tint::orange);
    const auto commands = server.commands(remote);
    ASSERT_EQ(commands.size(), 1U);
    EXPECT_EQ(commands[0].command, QStringLiteral("pin_version"));
    EXPECT_EQ(commands[0].params, (QMap<QString, QString>{{QStringLiteral("bundle_id"), capture},
                                                          {QStringLiteral("version"), QStringLiteral("4.2")}}));
    // Advancing the test clock fires the timer that clears the feedback without waiting in real
    // time.
    clock().advance(8s);
    EXPECT_EQ(page->apps().appFeedback(capture), std::nullopt);
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("device_status")), statusLoads);
}

TEST_F(MachineAppCardsTest, QuittingFromARunningAppCardShowsItsProgressUntilDoneAndReloadsKeepTheCards)
{
    const auto opened = openPage(remote); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    auto *section = test::child<machinepage::RunningAppsSection>(view, QStringLiteral("section.runningApps"));
    ASSERT_NE(section, nullptr);
    MachineDetailModel &page = view->model();
    // The first status pass fills the running grid; its first key names the card under test.
    ASSERT_TRUE(test::waitUntil([&] { return !section->grid()->keys().isEmpty(); }, 60000));
    const QString app = section->grid()->keys().front();
    auto *card = qobject_cast<machinepage::RunningAppCard *>(section->grid()->card(app));
    ASSERT_NE(card, nullptr);
    // The card's accessible name is the catalogue's display name for its app.
    EXPECT_EQ(card->accessibleName(), views->appCatalogue.appDisplayName(app));
    // Looks up the card's AppFeedbackRow on every call, so each check reads the current text.
    const auto feedback = [&] { return card->findChild<machinepage::AppFeedbackRow *>()->text(); };
    EXPECT_TRUE(feedback().isEmpty());

    // The card's menu: restart (asks), quit, launch.
    auto *menuButton = test::child<machinepage::PopupMenuButton>(card, QStringLiteral("appActions"));
    QStringList items;
    QAction *quit = nullptr;
    for (QAction *action : menuButton->popupMenu()->actions()) {
        items << action->text();
        if (action->text() == QLatin1String("Quit App")) {
            quit = action;
        }
    }
    EXPECT_EQ(items,
              (QStringList{QStringLiteral("Restart App"), QStringLiteral("Quit App"), QStringLiteral("Launch App")}));
    ASSERT_NE(quit, nullptr);
    // Triggering Quit App shows Sending… and tints the card orange; the test then waits for the
    // Queued text.
    quit->trigger();
    EXPECT_EQ(feedback(), QStringLiteral("Sending\u2026"));
    EXPECT_EQ(card->tint(), machinepage::tintColor(Tint::orange));
    ASSERT_TRUE(test::waitUntil([&] { return feedback() == QStringLiteral("Queued"); }));

    // The machine quits the app; the refresh passes follow, then "Done" in the card's own colour again.
    EXPECT_EQ(server.stepDemo(), 1);
    // Layouts are counted from here, so the reloads that follow can be shown not to rebuild the
    // grid.
    const int layouts = section->grid()->layoutCount();
    // Two seconds on the test clock lead to at least two device_status GETs; ten more seconds
    // bring the Done text.
    clock().advance(2s);
    ASSERT_TRUE(test::waitUntil(
        [&] { return server.count(QStringLiteral("GET"), QStringLiteral("device_status")) >= 2; }, 60000));
    clock().advance(10s);
    ASSERT_TRUE(test::waitUntil([&] { return feedback() == QStringLiteral("Done"); }, 60000));
    EXPECT_NE(card->tint(), machinepage::tintColor(Tint::orange));
    // The reloads kept every card where it was.
    EXPECT_EQ(section->grid()->layoutCount(), layouts);
    // The same card object is still in the grid, so its feedback row and menu survived the
    // reloads.
    EXPECT_EQ(section->grid()->card(app), card);
    const auto commands = server.commands(remote);
    ASSERT_EQ(commands.size(), 1U);
    EXPECT_EQ(commands[0].command, QStringLiteral("quit_app"));
    EXPECT_EQ(commands[0].params->value(QStringLiteral("bundle_id")), app);
    // Three more seconds on the test clock clear the Done text.
    clock().advance(3s);
    ASSERT_TRUE(test::waitUntil([&] { return feedback().isEmpty(); }));

    // Locked: no action menus.
    views->appLock.setIsLocked(true);
    EXPECT_FALSE(menuButton->isVisibleTo(card));
    EXPECT_EQ(page.apps().appFeedback(app), std::nullopt);
}

TEST_F(MachineAppCardsTest, TheSoftwareTabListsTheReportedAppsAndRestartsOneAtASetTime)
{
    const auto opened = openPage(remote); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    // The installed-apps section belongs to the software tab, so that tab is chosen before the
    // section is looked up.
    view->model().setDetailTab(MachineDetailModel::DetailTab::software);
    auto *section = test::child<machinepage::InstalledAppsSection>(view, QStringLiteral("section.installedApps"));
    ASSERT_NE(section, nullptr);
    MachineDetailModel &page = view->model();
    ASSERT_TRUE(test::waitUntil([&] { return !page.apps().remoteInstalledApps().empty(); }, 60000));
    ASSERT_TRUE(section->isVisibleTo(view));
    EXPECT_EQ(textOf(section, "installedAppsCount"),
              QString::number(page.apps().remoteInstalledApps().size()) + QStringLiteral(" apps"));
    QStringList reported;
    for (const RemoteInstalledApp &app : page.apps().remoteInstalledApps()) {
        reported << app.bundleId;
    }
    // The cards follow the order of the machine's report.
    EXPECT_EQ(section->grid()->keys(), reported);

    const RemoteInstalledApp app = page.apps().remoteInstalledApps().front();
    QWidget *card = section->grid()->card(app.bundleId);
    ASSERT_NE(card, nullptr);
    QAction *later = nullptr;
    for (QAction *action :
         test::child<machinepage::PopupMenuButton>(card, QStringLiteral("appActions"))->popupMenu()->actions()) {
        if (action->text() == QStringLiteral("Restart App at Set Time\u2026")) {
            later = action;
        }
    }
    ASSERT_NE(later, nullptr);
    // The action opens a RestartScheduleSheet as a child of the view. Its caption names the app
    // and the machine's display name.
    later->trigger();
    auto *sheet = test::child<machinepage::RestartScheduleSheet>(view, QStringLiteral("restartScheduleSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Schedule an App Restart"));
    EXPECT_EQ(textOf(sheet, "restartCaption"),
              app.name + QStringLiteral(" will quit and relaunch on Booth at the time you pick."));
    // The sheet is submitted with its initial time, which the restart_app command carries as
    // scheduled_at in UTC form.
    sheet->scheduleButton()->click();
    // The scheduled restart is reported in the page's command feedback, not in the card's.
    ASSERT_TRUE(test::waitUntil([&] {
        return page.commands().commandFeedback().value_or(QString()).startsWith(app.name +
                                                                                QStringLiteral(" restart scheduled"));
    }));
    const auto commands = server.commands(remote);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().command, QStringLiteral("restart_app"));
    EXPECT_EQ(commands.back().params->value(QStringLiteral("bundle_id")), app.bundleId);
    EXPECT_EQ(commands.back().params->value(QStringLiteral("scheduled_at")), QStringLiteral("2026-03-02T10:00:00Z"));
}

TEST_F(MachineAppCardsTest, AnAppReportedTwiceUnderOneBundleIdHasACardForEachReport)
{
    const auto opened = openPage(remote); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    MachineDetailModel &page = view->model();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return !page.apps().remoteInstalledApps().empty() && page.status().fleetStatus() &&
                   !page.status().fleetStatus()->apps.empty();
        },
        60000));
    // The copy of the first app, set to 0.9, keeps its bundle id, so two reports share one id; the
    // status likewise gets a second copy of its first app.
    RemoteInstalledAppsResponse reported{remote, page.apps().remoteInstalledApps()};
    RemoteInstalledApp again = reported.apps.front();
    again.version = QStringLiteral("0.9");
    reported.apps.push_back(again);
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_installed_apps"), 200,
                          QJsonDocument(reported.toJson(KeyStyle::Wire)).toJson(QJsonDocument::Compact));
    FleetDeviceStatus status = *page.status().fleetStatus();
    status.apps.push_back(status.apps.front());
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_status"), 200,
                          QJsonDocument(status.toJson(KeyStyle::Wire)).toJson(QJsonDocument::Compact));
    // The scripted replies are loaded directly instead of waiting for the next poll.
    test::runTask(page.apps().loadRemoteInstalledApps());
    test::runTask(page.status().loadFleetStatus());
    ASSERT_EQ(page.apps().remoteInstalledApps().size(), reported.apps.size());

    auto *running = test::child<machinepage::RunningAppsSection>(view, QStringLiteral("section.runningApps"));
    ASSERT_NE(running, nullptr);
    // The running grid has one card per status entry, the duplicate included.
    EXPECT_EQ(running->grid()->keys().size(), static_cast<qsizetype>(status.apps.size()));
    page.setDetailTab(MachineDetailModel::DetailTab::software);
    auto *installed = test::child<machinepage::InstalledAppsSection>(view, QStringLiteral("section.installedApps"));
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(textOf(installed, "installedAppsCount"), QString::number(reported.apps.size()) + QStringLiteral(" apps"));
    const QStringList keys = installed->grid()->keys();
    // There is one key per report, so the grid is not keyed by bundle id alone; the last card
    // belongs to the duplicate and shows its 0.9 version.
    ASSERT_EQ(keys.size(), static_cast<qsizetype>(reported.apps.size()));
    auto *second = installed->grid()->card(keys.back());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, installed->grid()->card(keys.front()));
    EXPECT_EQ(textOf(second, "appVersion"), machinepage::installedVersionText(again));
}

// A name a machine reported is outside text: the card's menu button shows it in its tip as its characters.
TEST_F(MachineAppCardsTest, TheCardMenusTipShowsAReportedNameAsItsCharacters)
{
    // A machine outside the demo fleet, whose agent reports one app under a name holding markup.
    RosterMachine venue;
    // The machine is put in the roster with a check-in one minute before the test clock's current
    // time.
    venue.serialNumber = QStringLiteral("C02-VENUE-MARKUP");
    venue.displayName = QStringLiteral("Venue");
    venue.lastCheckIn = clock().now().addSecs(-60);
    views->roster.setMachines({venue});
    const QString app = QStringLiteral("com.example.booth-print");
    // The name holds tags, an image, and both a raw and an escaped ampersand; any rich-text
    // reading of it would change what is shown.
    const QString name = QStringLiteral("<b>Print</b> & <img src=\"x.png\"> &amp;");
    QJsonArray apps{QJsonObject{{"bundle_id", app},
                                {"name", name},
                                {"version", "5.0"},
                                {"build", "500"},
                                {"path", "/opt/Print.app"},
                                {"is_running", true},
                                {"is_quav_app", false}}};
    // The agent reports the app to the server, so the page's load of installed apps returns this
    // name.
    test::runTask(views->agent.fleet.reportInstalledApps(venue.serialNumber, apps));
    scriptRunningApps({app});

    const auto opened = openLoadedPage(venue.serialNumber);
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    auto *running = test::child<machinepage::RunningAppsSection>(view, QStringLiteral("section.runningApps"));
    ASSERT_NE(running, nullptr);
    QWidget *card = running->grid()->card(app);
    ASSERT_NE(card, nullptr);
    auto *button = test::child<machinepage::PopupMenuButton>(card, QStringLiteral("appActions"));
    ASSERT_NE(button, nullptr);
    const QString label = QStringLiteral("Actions for ") + name;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), label);
    // shownToolTip gives the text the tip would display, so a match with the label means the
    // markup stayed literal; the raw tip is printed when the check fails.
    EXPECT_EQ(test::shownToolTip(button->toolTip()), label) << button->toolTip().toStdString();
}

TEST_F(MachineAppCardsTest, ARunningAppIsNamedAsItsMachineReportedItOnceThePageHasItsReport)
{
    // Nothing loads the catalogue here: the page's own installed-app report names the apps. The machine runs an
    // app it reported, and one it never reported, which keeps its identifier capitalised.
    const QString print = QStringLiteral("com.morvane.QUAV-Print");
    const QString daemon = QStringLiteral("com.example.photo-daemon");
    QJsonArray apps{QJsonObject{{"bundle_id", print},
                                {"name", "QUAV Print"},
                                {"version", "5.0"},
                                {"build", "500"},
                                {"path", "/opt/QUAV Print.app"},
                                {"is_running", true},
                                {"is_quav_app", true}}};
    test::runTask(views->agent.fleet.reportInstalledApps(remote, apps));
    scriptRunningApps({print, daemon});
    // The catalogue has no name for Print before the page loads; the spy counts each change to the
    // catalogue's names.
    ASSERT_FALSE(views->appCatalogue.displayName(print));
    QSignalSpy named(&views->appCatalogue, &KnownAppCatalogue::namesChanged);

    const auto opened = openLoadedPage();
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    MachineDetailModel &page = view->model();
    auto *running = test::child<machinepage::RunningAppsSection>(view, QStringLiteral("section.runningApps"));
    ASSERT_NE(running, nullptr);
    // Both running apps get cards, in the order the status lists them.
    ASSERT_EQ(running->grid()->keys(), (QStringList{print, daemon}));
    // Loading the page's report gave Print its name in the catalogue, with exactly one change
    // signal.
    EXPECT_EQ(named.count(), 1);
    EXPECT_EQ(views->appCatalogue.displayName(print), QStringLiteral("QUAV Print"));
    const struct
    {
        QString bundleId;
        QString name;
    } cases[] = {
        {print, QStringLiteral("QUAV Print")},
        {daemon, QStringLiteral("Com.example.photo-daemon")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bundleId.toStdString());
        QWidget *card = running->grid()->card(c.bundleId);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->accessibleName(), c.name);
        auto *button = test::child<machinepage::PopupMenuButton>(card, QStringLiteral("appActions"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
                  QStringLiteral("Actions for ") + c.name);
    }

    // A later pass with the same report changes no name.
    ASSERT_TRUE(test::waitUntil([&] { return !page.isPassing(); }, 60000));
    const int loads = server.count(QStringLiteral("GET"), QStringLiteral("device_installed_apps"));
    // One poll interval on the test clock starts the next pass, which must load the report again
    // and finish before the spy is read.
    clock().advance(std::chrono::seconds(MachineDetailModel::kPollSeconds));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return server.count(QStringLiteral("GET"), QStringLiteral("device_installed_apps")) > loads &&
                   !page.isPassing();
        },
        60000));
    EXPECT_EQ(named.count(), 1);
}

TEST_F(MachineAppCardsTest, EveryCardsMenuButtonIsNamedByItsApp)
{
    // The machine runs three apps and reports three; the fleet's names of its apps are known.
    const QString tether = QStringLiteral("com.morvane.QUAV-Tether");
    const QString kiosk = QStringLiteral("com.morvane.QUAV-Kiosk");
    const QString print = QStringLiteral("com.morvane.QUAV-Print");
    const QString unnamed = QStringLiteral("com.example.Tool");
    // Four reported apps, the last of them with an empty name.
    RemoteInstalledAppsResponse reported{remote, {}};
    for (const auto &[id, name] :
         {std::pair{tether, QStringLiteral("QUAV Tether")}, std::pair{kiosk, QStringLiteral("QUAV Kiosk")},
          std::pair{print, QStringLiteral("QUAV Print")}, std::pair{unnamed, QString()}}) {
        RemoteInstalledApp app;
        app.bundleId = id;
        app.name = name;
        app.version = QStringLiteral("1.0");
        reported.apps.push_back(app);
    }
    const QByteArray reportedJson = QJsonDocument(reported.toJson(KeyStyle::Wire)).toJson(QJsonDocument::Compact);
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_installed_apps"), 200, reportedJson);
    // The catalogue learns every name from the full report, Print included, before Print is
    // dropped from the report the page will load.
    test::runTask(views->appCatalogue.load({remote}));
    ASSERT_EQ(views->appCatalogue.displayName(print), QStringLiteral("QUAV Print"));
    // After the erase, the report the page loads holds Tether, Kiosk and the unnamed tool.
    reported.apps.erase(reported.apps.begin() + 2); // Print runs but is not among the apps reported
    scriptRunningApps({tether, kiosk, print});
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_installed_apps"), 200,
                          QJsonDocument(reported.toJson(KeyStyle::Wire)).toJson(QJsonDocument::Compact));
    const auto opened = openLoadedPage();
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);

    auto *running = test::child<machinepage::RunningAppsSection>(view, QStringLiteral("section.runningApps"));
    auto *installed = test::child<machinepage::InstalledAppsSection>(view, QStringLiteral("section.installedApps"));
    ASSERT_TRUE(running && installed);
    ASSERT_EQ(running->grid()->keys(), (QStringList{tether, kiosk, print}));
    // The installed grid follows the report and the running grid follows the status, so Print has
    // a running card but no installed card.
    ASSERT_EQ(installed->grid()->keys(), (QStringList{tether, kiosk, unnamed}));
    // What a screen reader says for each card's menu button and for the menu it opens.
    const auto spoken = [](QObject *object) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    struct Case
    {
        const char *section;
        QString bundleId;
        QString name;
    };
    const Case cases[] = {
        {"running", tether, QStringLiteral("Actions for QUAV Tether")},
        {"running", kiosk, QStringLiteral("Actions for QUAV Kiosk")},
        {"running", print, QStringLiteral("Actions for QUAV Print")},
        {"installed", tether, QStringLiteral("Actions for QUAV Tether")},
        {"installed", kiosk, QStringLiteral("Actions for QUAV Kiosk")},
        {"installed", unnamed, QStringLiteral("Actions for com.example.Tool")}, // shown by its bundle id
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.bundleId.toStdString());
        const bool isRunning = std::string_view(c.section) == "running";
        // Print's running card can take its name only from the catalogue, since the page's report
        // lacks it; the unnamed tool's installed card falls back to its bundle id.
        QWidget *card = isRunning ? running->grid()->card(c.bundleId) : installed->grid()->card(c.bundleId);
        ASSERT_NE(card, nullptr);
        auto *button = test::child<machinepage::PopupMenuButton>(card, QStringLiteral("appActions"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(spoken(button), c.name);
        // The popup menu must carry the same name as the button that opens it.
        EXPECT_EQ(spoken(button->popupMenu()), c.name);
    }
}

} // namespace
} // namespace vigilex
