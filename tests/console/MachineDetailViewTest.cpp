/*
 * Exercises the machine page built through the detail route, against a local fleet development
 * server whose demo machines move only when a test steps them. The fixture pairs the view harness
 * with that server, takes a reporting demo machine's serial and puts it in the roster as Booth.
 * Helpers open the page, show it in a window, or wait until its telemetry and history have loaded.
 * Tests find widgets by object name and judge layout by `Block` visibility. They read the harness
 * prompter, the server's request counts and the harness's fake clock, and several delay server
 * replies to hold the page in a loading state.
 */
#include "console/machine/MachineDetailView.h"
#include "console/machine/MachineAppsModel.h"
#include "console/machine/MachineHistoryModel.h"
#include "console/machine/MachineStatusModel.h"
#include "console/machine/NetworkEventListModel.h"
#include "console/machine/ScheduleUpdateSheet.h"
#include "console/machine/TrendChart.h"

#include "ConsoleTestHelpers.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/SegmentedControl.h"
#include "console/shell/DetailRouting.h"
#include "support/Async.h"
#include "support/SteppedDemo.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QDateTimeEdit>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace vigilex {
namespace {

using devserver::FleetDevServer;
using machinepage::Block;
using namespace std::chrono_literals;

// Returns an empty string when no such label exists, so a missing child fails the comparison
// instead of dereferencing null.
QString labelText(const QWidget *page, const char *name)
{
    const QLabel *label = test::child<QLabel>(page, QString::fromLatin1(name));
    return label ? label->text() : QString();
}

// The machine page as the main window builds it, against the development fleet server's simulated machines.
// One row of the network change log as the history derives it.
NetworkEvent networkEvent(const QString &timestamp, const QString &icon, const QString &color, const QString &title,
                          const QString &detail)
{
    // Builds a change-log row by hand, so a test can feed a history straight to the model without
    // the server.
    NetworkEvent event;
    event.timestamp = timestamp;
    event.icon = icon;
    event.color = color;
    event.title = title;
    event.detail = detail;
    return event;
}

// `HomeTest` supplies the home folder the harness is built on.
class MachineDetailViewTest : public test::HomeTest
{
protected:
    void SetUp() override
    {
        // The rest of the fixture talks to this server, so a non-positive result stops the test at
        // once.
        ASSERT_GT(server.start(), 0);
        // The harness is made after the server starts because it needs the server's base URL.
        views = std::make_unique<test::ViewHarness>(home.path(), server.baseUrl());
        views->pair(server);
        // Commands are carried out only when a test steps the fleet.
        const auto demo = test::startSteppedDemo(server);
        // `remote` is the serial of a demo machine that reports, used by every test below.
        remote = test::reportingMachine(demo);
        RosterMachine machine;
        machine.serialNumber = remote;
        machine.displayName = QStringLiteral("Booth");
        machine.ipAddress = QStringLiteral("10.0.0.7");
        // A check-in a minute before the harness clock's now is what makes the header read "Last
        // seen Today".
        machine.lastCheckIn = views->agent.clock.now().addSecs(-60);
        // Only this machine is in the roster. This computer's own page can still be opened by its
        // serial, as the first test does.
        views->roster.setMachines({machine});
    }

    std::unique_ptr<QWidget> open(const QString &serial)
    {
        // Built with no parent: the returned pointer is the only owner until a caller hands it on.
        return std::unique_ptr<QWidget>(
            makeDetailPage(SidebarSelection::machine(serial), views->environment(), nullptr));
    }

    // The remote machine's page shown in a window (the returned window owns it).
    std::pair<std::unique_ptr<QWidget>, MachineDetailView *> openShown()
    {
        // Ownership moves into the shown window. The raw view pointer stays valid only while the
        // returned window lives, so callers must keep the pair.
        auto page = open(remote);
        auto *view = qobject_cast<MachineDetailView *>(page.get());
        return {test::shownWindow(page.release()), view};
    }

    // The same, once its telemetry and history have loaded.
    std::pair<std::unique_ptr<QWidget>, MachineDetailView *> openLoaded()
    {
        auto opened = openShown();
        // A page that is not a `MachineDetailView` is returned untouched, so callers still check
        // the view for null.
        if (MachineDetailView *view = opened.second) {
            MachineDetailModel &model = view->model();
            // Waits up to 60000 ms for both the latest sample and a loaded history. `EXPECT`
            // rather than `ASSERT` lets the helper still return the page on a timeout.
            EXPECT_TRUE(test::waitUntil(
                [&] { return model.status().telemetry() && model.history().hasLoadedHistory(); }, 60000));
        }
        return opened;
    }

    static bool shows(const MachineDetailView *view, Block block)
    {
        // Visibility is judged against the scroll area's content widget, so it works on a page
        // that has never been shown.
        return view->blockWidget(block)->isVisibleTo(view->scrollArea()->widget());
    }

    FleetDevServer server;
    std::unique_ptr<test::ViewHarness> views;
    QString remote;
};

TEST_F(MachineDetailViewTest, TheRouteOpensTheMachinesPageWithItsHeaderDetailsAndTabs)
{
    // The first checks run before the page is on screen, so they cover only what the page builds
    // at once.
    auto page = open(remote);
    auto *view = qobject_cast<MachineDetailView *>(page.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), QStringLiteral("machinePage"));
    EXPECT_EQ(view->accessibleName(), QStringLiteral("Booth"));
    EXPECT_EQ(test::child<kit::ElidedLabel>(view, QStringLiteral("machineName"))->fullText(), QStringLiteral("Booth"));
    EXPECT_EQ(labelText(view, "machineSerial"), remote);
    EXPECT_EQ(labelText(view, "lastSeen"), QStringLiteral("Last seen Today"));
    EXPECT_FALSE(test::child<QLabel>(view, QStringLiteral("thisComputerTag"))->isVisibleTo(view));
    // Each detail tile carries an object name of the form "tile." followed by its title.
    EXPECT_NE(view->findChild<QWidget *>(QStringLiteral("tile.IP Address")), nullptr);
    EXPECT_TRUE(shows(view, Block::tabPicker));
    EXPECT_TRUE(shows(view, Block::remoteCommands));
    EXPECT_FALSE(shows(view, Block::softwareEmpty));

    // On screen the page loads; the Software tab shows the machine's reported apps.
    auto window = test::shownWindow(page.release());
    ASSERT_TRUE(test::waitUntil(
        [&] { return view->model().status().fleetStatus() && !view->model().apps().remoteInstalledApps().empty(); },
        60000));
    EXPECT_TRUE(shows(view, Block::runningApps));
    // Segment 1 of the tab control is the Software tab, as the model's detail tab then confirms.
    test::child<kit::SegmentedControl>(view, QStringLiteral("detailTab"))->segment(1)->click();
    EXPECT_EQ(view->model().detailTab(), MachineDetailModel::DetailTab::software);
    EXPECT_FALSE(shows(view, Block::notes));
    EXPECT_TRUE(shows(view, Block::installedApps));
    EXPECT_FALSE(shows(view, Block::softwareEmpty));

    // This computer's page: the tag, no tabs.
    auto own = open(views->agent.context.serial);
    auto *ownView = qobject_cast<MachineDetailView *>(own.get());
    ASSERT_NE(ownView, nullptr);
    EXPECT_TRUE(test::child<QLabel>(ownView, QStringLiteral("thisComputerTag"))->isVisibleTo(ownView));
    EXPECT_EQ(labelText(ownView, "thisComputerTag"), QStringLiteral("This Computer"));
    EXPECT_FALSE(shows(ownView, Block::tabPicker));
    EXPECT_FALSE(shows(ownView, Block::remoteCommands));
}

TEST_F(MachineDetailViewTest, TheTimesShownAgeWithTheClockWithoutWaitingForALoad)
{
    // The demo fleet's samples carry the server's real times: the page's clock starts from there.
    views->agent.clock.setNow(QDateTime::currentDateTimeUtc());
    auto opened = openShown(); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return view->model().status().telemetry().has_value(); }, 60000));
    // No load lands from here on: the loop is stopped while the page stays on screen.
    view->model().stop();
    test::settle();
    const QString updated = labelText(view, "systemScoutUpdated");
    ASSERT_TRUE(updated.startsWith(QStringLiteral("Updated "))) << updated.toStdString();

    views->agent.clock.advance(60s);
    test::settle();
    // Sixty seconds on the clock must change the "Updated" text on its own.
    EXPECT_NE(labelText(view, "systemScoutUpdated"), updated) << "the telemetry's age stood still";
}

TEST_F(MachineDetailViewTest, MutesUnmutesAndRenamesTheMachine)
{
    auto page = open(remote);
    auto *view = qobject_cast<MachineDetailView *>(page.get());
    ASSERT_NE(view, nullptr);
    auto *menuButton = test::child<QToolButton>(view, QStringLiteral("muteMenu"));
    auto *unmute = test::child<QToolButton>(view, QStringLiteral("unmuteButton"));
    ASSERT_TRUE(menuButton && unmute);
    // Before muting, only the menu button shows; the unmute button stays hidden until a
    // suppression exists.
    EXPECT_TRUE(menuButton->isVisibleTo(view));
    EXPECT_FALSE(unmute->isVisibleTo(view));
    QAction *hour = nullptr;
    for (QAction *action : menuButton->menu()->actions()) {
        if (action->text() == QStringLiteral("Mute for 1 hour")) {
            hour = action;
        }
    }
    ASSERT_NE(hour, nullptr);
    // Triggering the menu action mutes at once and swaps the two buttons.
    hour->trigger();
    EXPECT_TRUE(unmute->isVisibleTo(view));
    EXPECT_FALSE(menuButton->isVisibleTo(view));
    ASSERT_TRUE(views->agent.settings.activeSuppression(remote).has_value());
    views->agent.clock.advance(30s);
    // Thirty seconds into a one-hour mute leaves 3570 s, which rounds down to "59 min left" once a
    // redraw reads the clock again.
    Q_EMIT views->roster.machinesChanged(); // any redraw reads the time again
    EXPECT_EQ(labelText(view, "muteRemaining"), QStringLiteral("59 min left"));
    // Unmuting clears the stored suppression, and the menu button returns.
    unmute->click();
    EXPECT_FALSE(views->agent.settings.activeSuppression(remote).has_value());
    EXPECT_TRUE(menuButton->isVisibleTo(view));

    // Renaming: a blank name keeps the field open; a name is saved for the roster.
    test::child<QToolButton>(view, QStringLiteral("renameButton"))->click();
    auto *field = test::child<QLineEdit>(view, QStringLiteral("nameField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Booth"));
    // A blank name is refused and the field stays open, matching `nameToSave` giving no value.
    field->setText(QStringLiteral("   "));
    test::child<QToolButton>(view, QStringLiteral("saveNameButton"))->click();
    EXPECT_TRUE(field->isVisibleTo(view));
    // The padded name is saved trimmed to the roster, and the header follows it.
    field->setText(QStringLiteral("  Front Desk "));
    test::child<QToolButton>(view, QStringLiteral("saveNameButton"))->click();
    EXPECT_EQ(views->roster.machine(remote)->displayName, QStringLiteral("Front Desk"));
    EXPECT_EQ(test::child<kit::ElidedLabel>(view, QStringLiteral("machineName"))->fullText(),
              QStringLiteral("Front Desk"));
    EXPECT_FALSE(field->isVisibleTo(view));
}

TEST_F(MachineDetailViewTest, AMachineTheFleetNeverNamedIsCalledByItsSerialInTheRestartQuestionAndSheet)
{
    RosterMachine unnamed;
    unnamed.serialNumber = remote;
    // This roster entry carries only the serial, so the page has no display name to use.
    views->roster.setMachines({unnamed});
    auto opened = openShown(); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    test::child<QToolButton>(view, QStringLiteral("restartComputerButton"))->click();
    // The restart asks through the harness prompter, which records each request instead of showing
    // a dialog.
    ASSERT_EQ(views->prompter.shown().size(), 1U);
    EXPECT_EQ(views->prompter.shown()[0].request.message,
              QStringLiteral("This will send a restart command to %1. The machine will reboot shortly after "
                             "receiving the command.")
                  .arg(remote));
    // The schedule sheet's caption names the machine the same way, by its serial.
    test::child<QToolButton>(view, QStringLiteral("restartLaterButton"))->click();
    auto *sheet = test::child<QDialog>(view, QStringLiteral("restartScheduleSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(labelText(sheet, "restartCaption").startsWith(remote + QStringLiteral(" will reboot")))
        << labelText(sheet, "restartCaption").toStdString();
}

TEST_F(MachineDetailViewTest, TheRestartAsksOnceAndTheScheduleSheetSendsOneCommandForALaterTime)
{
    auto opened = openShown(); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    test::child<QToolButton>(view, QStringLiteral("restartComputerButton"))->click();
    ASSERT_EQ(views->prompter.shown().size(), 1U);
    EXPECT_EQ(views->prompter.shown()[0].request.title, QStringLiteral("Restart Computer?"));
    EXPECT_EQ(views->prompter.shown()[0].request.message,
              QStringLiteral("This will send a restart command to Booth. The machine will reboot shortly after "
                             "receiving the command."));
    // Before the question is answered, no command may reach the server.
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("device_command")), 0);
    ASSERT_TRUE(views->prompter.answer(QStringLiteral("Restart")));
    ASSERT_TRUE(test::waitUntil(
        [&] { return labelText(view, "commandFeedback").startsWith(QStringLiteral("Restart command queued (ID: ")); }));
    // Still one recorded prompt: answering did not ask a second time.
    EXPECT_EQ(views->prompter.shown().size(), 1U);

    AvailableUpdate update;
    update.bundleId = QStringLiteral("a.b.Viewer");
    update.version = QStringLiteral("2.1");
    // Empty release notes mean the sheet builds no release-notes label at all.
    update.releaseNotes = QString();
    view->openScheduleSheet(update);
    auto *sheet = test::child<machinepage::ScheduleUpdateSheet>(view, QStringLiteral("scheduleUpdateSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(labelText(sheet, "scheduleApp"), QStringLiteral("Viewer"));
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("releaseNotes")), nullptr);
    EXPECT_TRUE(sheet->scheduleButton()->isEnabled());
    // The sheet stood open until its date passed: "Schedule" is refused.
    views->agent.clock.advance(3601s);
    // Setting the date to itself and emitting `scheduleChanged` makes the sheet check its button
    // against the advanced clock.
    view->model().apps().setScheduledDate(view->model().apps().scheduledDate());
    Q_EMIT view->model().apps().scheduleChanged();
    EXPECT_FALSE(sheet->scheduleButton()->isEnabled());
    // A date two hours past the new now is in the future again, so scheduling is allowed.
    sheet->dateField()->setDateTime(views->agent.clock.now().addSecs(7200).toLocalTime());
    ASSERT_TRUE(sheet->scheduleButton()->isEnabled());
    const int before = server.count(QStringLiteral("POST"), QStringLiteral("device_command"));
    // Two quick clicks must still send exactly one command, which the POST count checks against
    // `before`.
    sheet->scheduleButton()->click();
    sheet->scheduleButton()->click();
    ASSERT_TRUE(test::waitUntil(
        [&] { return view->model().apps().appFeedback(update.bundleId) == QStringLiteral("Update scheduled"); }));
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("device_command")), before + 1);
}

TEST_F(MachineDetailViewTest, TheScheduleSheetSchedulesWhatItShowsAndFollowsTheClock)
{
    auto opened = openShown(); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    // The page has stood open for two hours when the sheet opens: the hour ahead it began with has passed.
    views->agent.clock.advance(7200s);
    AvailableUpdate update;
    update.bundleId = QStringLiteral("a.b.Viewer");
    update.version = QStringLiteral("2.1");
    view->openScheduleSheet(update);
    auto *sheet = test::child<machinepage::ScheduleUpdateSheet>(view, QStringLiteral("scheduleUpdateSheet"));
    ASSERT_NE(sheet, nullptr);
    // The field must show the very date the apps model would schedule.
    EXPECT_EQ(sheet->dateField()->dateTime().toUTC(), view->model().apps().scheduledDate());

    // A time a minute and a half ahead may be scheduled until it has passed with the sheet still open.
    sheet->dateField()->setDateTime(views->agent.clock.now().addSecs(90).toLocalTime());
    ASSERT_TRUE(sheet->scheduleButton()->isEnabled());
    views->agent.clock.advance(120s);
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->scheduleButton()->isEnabled(); }));
    EXPECT_EQ(sheet->dateField()->dateTime().toUTC(), view->model().apps().scheduledDate());
    // After the clock passed, the field and the model still agree, and the stored date is no more
    // than 60 s behind now.
    EXPECT_GE(view->model().apps().scheduledDate(), views->agent.clock.now().addSecs(-60));
}

TEST_F(MachineDetailViewTest, TheNetworkScoutLogLaysItsFirstTwentyRowsOutOnThePage)
{
    const auto opened = openLoaded(); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    MachineDetailModel &model = view->model();
    PreparedHistory history;
    history.samples = model.history().telemetryHistory();
    // With no history samples, the latest telemetry sample becomes the only one, so the history
    // the page receives still has a sample.
    if (history.samples.empty()) {
        history.samples.push_back(*model.status().telemetry());
    }
    // Forty-five events whose minute counts down from 59 to 15, each padded to two digits, with
    // addresses stepping up by one.
    for (int i = 0; i < 45; ++i) {
        history.events.push_back(
            networkEvent(QStringLiteral("2026-03-02 08:%1:00").arg(59 - i, 2, 10, QLatin1Char('0')),
                         QStringLiteral("network"), QStringLiteral("blue"), QStringLiteral("IP Changed"),
                         QStringLiteral("10.0.0.%1 \u2192 10.0.0.%2").arg(i).arg(i + 1)));
    }
    model.history().applyHistory(std::move(history));
    test::settle();

    ASSERT_TRUE(shows(view, Block::networkScoutLog));
    auto *list = test::child<QListView>(view, QStringLiteral("networkEvents"));
    ASSERT_NE(list, nullptr);
    // Only the first 20 rows reach the list; the other 25 are counted in the note below it.
    ASSERT_EQ(list->model()->rowCount(), 20);
    // The rows stand in the page: the list has no scrolling of its own and shows every row whole.
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    for (int row = 0; row < 20; ++row) {
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->model()->index(row, 0)))) << row;
    }
    EXPECT_EQ(labelText(view, "networkEventCount"), QStringLiteral("45 events"));
    auto *more = test::child<QLabel>(view, QStringLiteral("networkEventsMore"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), QStringLiteral("25 more events not shown"));
    EXPECT_TRUE(more->alignment() & Qt::AlignHCenter);
    // The page's own scrolling reaches the last row.
    const QRect last = list->visualRect(list->model()->index(19, 0));
    QWidget *content = view->scrollArea()->widget();
    // The bottom of row 19, mapped into the page content, lies within the content's height, so the
    // page's scrolling reaches it.
    EXPECT_LE(list->viewport()->mapTo(content, last.bottomLeft()).y(), content->height());
}

TEST_F(MachineDetailViewTest, TheNetworkScoutLogsTimesAgeOnTheMinuteTickWithoutANewHistory)
{
    const auto opened = openLoaded(); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    MachineDetailModel &model = view->model();
    // No load lands from here on: the history stays as it is while the page stays on screen.
    model.stop();
    test::FakeClock &clock = views->agent.clock;
    PreparedHistory history;
    history.samples = model.history().telemetryHistory();
    // An event two minutes before now, written in the UTC text form the relative-time helper
    // reads.
    const NetworkEvent event = networkEvent(
        clock.now().addSecs(-120).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QStringLiteral("wifi"),
        QStringLiteral("green"), QStringLiteral("Wi-Fi Joined"), QStringLiteral("Studio"));
    history.events.push_back(event);
    model.history().applyHistory(std::move(history));
    test::settle();
    ASSERT_TRUE(shows(view, Block::networkScoutLog));
    auto *list = test::child<QListView>(view, QStringLiteral("networkEvents"));
    ASSERT_NE(list, nullptr);
    QAbstractItemModel *rows = list->model();
    ASSERT_EQ(rows->rowCount(), 1);
    const QString shownFirst = rows->index(0, 0).data(machinepage::NetworkEventListModel::TimeRole).toString();
    // Listens for `dataChanged` before the ticks, so each repaint caused by a tick is counted.
    QSignalSpy repainted(rows, &QAbstractItemModel::dataChanged);

    // Three minute ticks move the event from two to five minutes old, so its age text must differ
    // from the first one.
    for (int minute = 0; minute < 3; ++minute) {
        clock.advance(60s);
        test::settle();
    }
    const QString aged = telemetryRelativeTimeText(event.timestamp, clock.now());
    ASSERT_NE(aged, shownFirst);
    const QModelIndex row = rows->index(0, 0);
    // The time role, the display text and the accessible text all end with the same new age.
    EXPECT_EQ(row.data(machinepage::NetworkEventListModel::TimeRole).toString(), aged);
    EXPECT_TRUE(row.data(Qt::DisplayRole).toString().endsWith(aged)) << row.data().toString().toStdString();
    EXPECT_TRUE(row.data(Qt::AccessibleTextRole).toString().endsWith(aged));
    // The list is told, so the painted rows and what a screen reader hears follow.
    ASSERT_GE(repainted.count(), 3) << "no row was repainted on the minute tick";
    const QList<QVariant> last = repainted.last();
    EXPECT_EQ(last.at(0).toModelIndex().row(), 0);
    EXPECT_EQ(last.at(1).toModelIndex().row(), 0);
    const QList<int> roles = last.at(2).value<QList<int>>();
    for (const int role :
         {int(Qt::DisplayRole), int(Qt::AccessibleTextRole), int(machinepage::NetworkEventListModel::TimeRole)}) {
        EXPECT_TRUE(roles.contains(role)) << role;
    }
}

TEST_F(MachineDetailViewTest, TheChartsKeepTheirRoomWhileTheHistoryLoadsSoTheSectionsBelowStayPut)
{
    // Every telemetry reply comes late: the latest sample lands first, the history a while after it.
    server.setReplyDelay(QStringLiteral("GET"), QStringLiteral("device_telemetry"), 1500ms);
    auto opened = openShown(); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    MachineDetailModel &model = view->model();
    QWidget *content = view->scrollArea()->widget();
    // The Network Scout's top in content coordinates and the network trends' height are the two
    // measures that must not move.
    const auto networkScoutTop = [&] { return view->blockWidget(Block::networkScout)->mapTo(content, QPoint()).y(); };
    const auto networkTrendsHeight = [&] { return view->blockWidget(Block::networkScoutTrends)->height(); };
    const auto visibleNotes = [&] {
        int shown = 0;
        for (const QLabel *note : view->findChildren<QLabel *>(QStringLiteral("trendsNote"))) {
            shown += note->isVisible() ? 1 : 0;
        }
        return shown;
    };
    const auto charts = [&] {
        return std::vector<machinepage::TrendChart *>{
            test::child<machinepage::TrendChart>(view, QStringLiteral("scoutTrendsChart")),
            test::child<machinepage::TrendChart>(view, QStringLiteral("networkTrendsChart"))};
    };
    // Saves a picture of the page only when the environment variable names a folder. Without it,
    // nothing is written.
    const auto saveShot = [&](const char *name) {
        if (const QString folder = qEnvironmentVariable("VIGILEX_VIEW_SHOT_DIR"); !folder.isEmpty()) {
            content->grab().save(folder + QLatin1Char('/') + QLatin1String(name), "PNG");
        }
    };

    ASSERT_TRUE(test::waitUntil([&] { return model.status().telemetry().has_value(); }, 60000));
    test::settle();
    // The test needs the moment between sample and history; if the history already landed, its
    // premise failed.
    ASSERT_FALSE(model.history().hasLoadedHistory()) << "the history landed before the page could be looked at";
    ASSERT_TRUE(shows(view, Block::networkScout));
    saveShot("history-loading.png");
    const int topWhileLoading = networkScoutTop();
    const int trendsHeightWhileLoading = networkTrendsHeight();
    // No "no data" note may stand while the history is merely on its way.
    EXPECT_EQ(visibleNotes(), 0) << "the no-data note stood before any history was loaded";
    // Both charts are visible while loading, each showing its own loading label.
    for (const machinepage::TrendChart *chart : charts()) {
        EXPECT_TRUE(chart->isVisible()) << chart->objectName().toStdString();
        const auto *loading = chart->findChild<QLabel *>(QStringLiteral("chartLoading"));
        EXPECT_TRUE(loading && loading->isVisible()) << chart->objectName().toStdString();
    }

    ASSERT_TRUE(test::waitUntil([&] { return model.history().hasLoadedHistory(); }, 60000));
    // The loaded history must have enough snapshots to draw, or the charts could fall back to a
    // note rather than a plot.
    ASSERT_TRUE(model.history().trendSeries().hasEnoughSnapshots());
    test::settle();
    saveShot("history-loaded.png");
    // Same top and same height after the history lands: the charts held their room, so the
    // sections below stayed put.
    EXPECT_EQ(networkScoutTop(), topWhileLoading) << "the Network Scout section moved when the history landed";
    EXPECT_EQ(networkTrendsHeight(), trendsHeightWhileLoading);
    EXPECT_EQ(visibleNotes(), 0);
    for (const machinepage::TrendChart *chart : charts()) {
        EXPECT_TRUE(chart->isVisible()) << chart->objectName().toStdString();
        const auto *loading = chart->findChild<QLabel *>(QStringLiteral("chartLoading"));
        EXPECT_TRUE(loading && !loading->isVisible()) << chart->objectName().toStdString();
    }
}

TEST_F(MachineDetailViewTest, APageDeletedWhileShownAndLoadingIsNotRedrawnOnceItsDestructorBegan)
{
    // The telemetry reply comes late: the page goes while it waits, shown to the last (no hide first).
    server.setReplyDelay(QStringLiteral("GET"), QStringLiteral("device_telemetry"), 5000ms);
    auto opened = openShown(); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    MachineStatusModel &status = view->model().status();
    ASSERT_TRUE(test::waitUntil([&] { return status.telemetryLoading(); }, 60000));
    // `QPointer` turns null if the loading block is destroyed, which the listener can then notice.
    const QPointer<QWidget> loading = view->blockWidget(Block::telemetryLoading);
    ASSERT_TRUE(loading && loading->isVisible());

    // The page's stop drops the telemetry reply on its way, and its section model says so. Only the page's own
    // redraw would hide the loading block: heard after the page's slots, it must still stand.
    int heard = 0;
    bool redrawn = false;
    // A separate receiver object keeps this slot connected while the page is torn down. It was
    // connected after the page's own slots, so it runs after them.
    QObject listener;
    QObject::connect(&status, &MachineStatusModel::changed, &listener, [&] {
        ++heard;
        // Both a destroyed loading block and a hidden one count as a redraw after destruction
        // began.
        redrawn = redrawn || !loading || loading->isHidden();
    });
    // Deleting the page drops the pending reply. The status model must still emit `changed`, and
    // nothing may redraw the page in the meantime.
    delete view;
    EXPECT_GE(heard, 1) << "the section model said nothing when the load was dropped";
    EXPECT_FALSE(redrawn) << "the page was redrawn after its destructor began";
}

TEST_F(MachineDetailViewTest, TheSoftwareTabSaysItLoadsUntilTheFirstReportOfTheAppsHasComeThenThatThereIsNone)
{
    // A slow telemetry reply holds the first load back; the machine then reports no app at all, late too.
    server.setReplyDelay(QStringLiteral("GET"), QStringLiteral("device_telemetry"), 1500ms);
    // An empty app list for this serial, held back by 1500 ms like the telemetry, makes "no apps"
    // a late answer rather than an early default.
    server.scriptResponse(
        QStringLiteral("GET"), QStringLiteral("device_installed_apps"), 200,
        QJsonDocument(QJsonObject{{QStringLiteral("serial"), remote}, {QStringLiteral("apps"), QJsonArray()}})
            .toJson(QJsonDocument::Compact),
        {}, 1500ms);
    auto opened = openShown(); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    MachineDetailModel &model = view->model();
    // The Software tab is chosen before any load lands, so its loading state can be seen.
    model.setDetailTab(MachineDetailModel::DetailTab::software);
    QWidget *content = view->scrollArea()->widget();
    const auto saveShot = [&](const char *name) {
        if (const QString folder = qEnvironmentVariable("VIGILEX_VIEW_SHOT_DIR"); !folder.isEmpty()) {
            content->grab().save(folder + QLatin1Char('/') + QLatin1String(name), "PNG");
        }
    };

    ASSERT_TRUE(test::waitUntil([&] { return model.status().telemetry().has_value(); }, 60000));
    test::settle();
    // The look must happen before the apps report arrives; otherwise the test's premise failed.
    ASSERT_FALSE(model.apps().hasLoadedInstalledApps()) << "the apps landed before the page could be looked at";
    saveShot("software-loading.png");
    EXPECT_TRUE(shows(view, Block::softwareLoading));
    // The loading text ends with a single ellipsis character.
    EXPECT_EQ(labelText(view, "softwareLoadingText"), QStringLiteral("Loading installed apps\u2026"));
    EXPECT_FALSE(shows(view, Block::softwareEmpty)) << "No App Data stood before the machine's apps were loaded";
    EXPECT_FALSE(shows(view, Block::installedApps));

    // Once the empty report lands, the loading block gives way to the "no apps" notice.
    ASSERT_TRUE(test::waitUntil([&] { return model.apps().hasLoadedInstalledApps(); }, 60000));
    test::settle();
    saveShot("software-empty.png");
    EXPECT_TRUE(model.apps().remoteInstalledApps().empty());
    EXPECT_TRUE(shows(view, Block::softwareEmpty));
    EXPECT_FALSE(shows(view, Block::softwareLoading));
}

TEST_F(MachineDetailViewTest, ALongMachineNameIsShortenedAndTheHeaderControlsStayOnScreen)
{
    QString name;
    // Repeats a phrase until it reaches at least 183 characters, then cuts it to exactly 183.
    while (name.size() < 183) {
        name += QStringLiteral("Studio Booth North ");
    }
    name = name.left(183);
    RosterMachine machine = *views->roster.machine(remote);
    machine.displayName = name;
    views->roster.setMachines({machine});
    auto opened = openShown(); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    auto *shown = test::child<kit::ElidedLabel>(view, QStringLiteral("machineName"));
    ASSERT_NE(shown, nullptr);
    // The label shows a shortened name but keeps the full one in its text, its accessible name and
    // a tooltip.
    EXPECT_TRUE(shown->isElided());
    EXPECT_EQ(shown->fullText(), name);
    EXPECT_EQ(shown->accessibleName(), name);
    EXPECT_FALSE(shown->toolTip().isEmpty());
    QWidget *viewport = view->scrollArea()->viewport();
    for (const char *control : {"renameButton", "muteMenu"}) {
        auto *button = test::child<QToolButton>(view, QString::fromLatin1(control));
        ASSERT_NE(button, nullptr) << control;
        // Each header button's rectangle, mapped into the scroll viewport, must lie wholly inside
        // it, so the long name never pushes them off screen.
        const QRect placed(button->mapTo(viewport, QPoint(0, 0)), button->size());
        EXPECT_TRUE(viewport->rect().contains(placed)) << control;
    }
}

} // namespace
} // namespace vigilex
