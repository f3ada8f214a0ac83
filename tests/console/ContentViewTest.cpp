// The main window: its sidebar over the real roster (development fleet server), the detail column's
// routing, the app-lock toggle and its prompt over the real secret service, and a fresh start after hiding.
#include "console/shell/ContentView.h"
#include "ConsoleTestHelpers.h"
#include "MainWindowFixture.h"
#include "console/kit/EmptyStateView.h"
#include "console/settings/PasswordSectionModel.h"
#include "console/shell/LockToggle.h"
#include "console/shell/Sidebar.h"
#include "console/shell/UnlockPrompt.h"
#include "core/AppLock.h"
#include "core/AppLog.h"
#include "core/KeychainStore.h"
#include "support/Async.h"
#include "support/ChildProbe.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

using devserver::FleetDevServer;

QString pageTitle(const ContentView &view)
{
    // A page still to be built shows its title on an empty state; a built page is named by its accessible name.
    if (const auto *placeholder = qobject_cast<const kit::EmptyStateView *>(view.currentPage())) {
        return placeholder->title();
    }
    return view.currentPage() ? view.currentPage()->accessibleName() : QString();
}

class ContentViewTest : public test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        server.registerMachine({QStringLiteral("C02-BOOTH"),
                                {},
                                QStringLiteral("Booth"),
                                QStringLiteral("LDN"),
                                QStringLiteral("London"),
                                QStringLiteral("10.0.0.7")});
        server.registerMachine({QStringLiteral("C02-ARRIVALS"),
                                {},
                                QStringLiteral("Arrivals & Departures"),
                                QStringLiteral("LDN"),
                                QStringLiteral("London"),
                                {}});
        server.registerMachine({QStringLiteral("C02-ATELIER"),
                                {},
                                QStringLiteral("Atelier"),
                                QStringLiteral("PAR"),
                                QStringLiteral("Paris"),
                                {}});
    }

    // The main window as the application makes it, shown and loaded from the server.
    std::unique_ptr<QWidget> openWindow() { return MainWindowTest::openWindow(4); }
};

TEST_F(ContentViewTest, ShowsTheRostersMachinesByLocationAndOpensTheChosenMachinesPage)
{
    const auto window = openWindow();
    // The split view: the sidebar column between 200 and 260 px, starting at 220.
    auto *splitter = test::child<QSplitter>(view, QStringLiteral("mainSplitter"));
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->sizes().front(), 220);
    EXPECT_EQ(splitter->widget(0)->minimumWidth(), 200);
    EXPECT_EQ(splitter->widget(0)->maximumWidth(), 260);
    auto *search = test::child<QLineEdit>(view, QStringLiteral("sidebarSearchField"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->accessibleName(), QStringLiteral("Search machines"));
    EXPECT_EQ(test::child<QTreeView>(view, QStringLiteral("sidebarList"))->accessibleName(), QStringLiteral("Sidebar"));

    // A fresh window: the dashboard row selected and its page shown.
    EXPECT_EQ(view->selection(), SidebarSelection{});
    EXPECT_TRUE(view->sidebar()->list()->selectionModel()->isSelected(rowOf(SidebarSelection{})));
    EXPECT_EQ(pageTitle(*view), QStringLiteral("Dashboard"));

    // The machines in their location groups, this computer (listed by the server without a name: its local
    // name stands for it) in a group of its own.
    const SidebarModel &model = *view->sidebar()->model();
    QStringList groups;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data(SidebarModel::KindRole).toInt() == static_cast<int>(SidebarRow::Kind::group)) {
            groups << model.index(row, 0).data(Qt::DisplayRole).toString();
        }
    }
    EXPECT_EQ(groups,
              (QStringList{QStringLiteral("Fleet (1)"), QStringLiteral("London (2)"), QStringLiteral("Paris (1)")}));
    const QModelIndex booth = rowOf(SidebarSelection::machine(QStringLiteral("C02-BOOTH")));
    EXPECT_EQ(booth.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Booth, No check-in yet, Unknown"));
    EXPECT_EQ(
        rowOf(SidebarSelection::machine(QStringLiteral("TEST-SERIAL-0001"))).data(Qt::AccessibleTextRole).toString(),
        QStringLiteral("This Test Computer, This Computer, No check-in yet, Unknown"));

    // Search narrows the list; a group collapses; choosing a machine opens its page with its name.
    QTest::keyClicks(search, QStringLiteral("ar"));
    EXPECT_FALSE(rowOf(SidebarSelection::machine(QStringLiteral("C02-BOOTH"))).isValid());
    EXPECT_TRUE(rowOf(SidebarSelection::machine(QStringLiteral("C02-ARRIVALS"))).isValid());
    search->clear();
    click(model.groupIndex(QStringLiteral("PAR")));
    EXPECT_FALSE(view->sidebar()->list()->isExpanded(model.groupIndex(QStringLiteral("PAR"))));
    click(rowOf(SidebarSelection::machine(QStringLiteral("C02-ARRIVALS"))));
    EXPECT_EQ(view->selection(), SidebarSelection::machine(QStringLiteral("C02-ARRIVALS")));
    EXPECT_EQ(view->currentPage()->objectName(), QStringLiteral("machinePage"));
    EXPECT_EQ(pageTitle(*view), QStringLiteral("Arrivals & Departures"));

    // For a developer's look at the window: VIGILEX_VIEW_SHOT=<file.png>.
    if (const QString shot = qEnvironmentVariable("VIGILEX_VIEW_SHOT"); !shot.isEmpty()) {
        std::vector<RosterMachine> machines = views->roster.machines();
        const QDateTime now = views->agent.clock.now();
        const int hoursAgo[] = {1, 3, 8, 30, 80};
        for (int i = 0; i < 5; ++i) {
            RosterMachine machine;
            machine.serialNumber = QStringLiteral("C02-STUDIO-%1").arg(i);
            machine.displayName = QStringLiteral("Studio %1 with a rather long name").arg(i);
            machine.locationCode = QStringLiteral("STU");
            machine.locationName = QStringLiteral("Studio");
            machine.lastCheckIn = now.addSecs(-hoursAgo[i] * 3600);
            machines.push_back(machine);
        }
        views->roster.setMachines(machines);
        window->resize(900, 760);
        test::settle();
        view->sidebar()->list()->scrollToBottom();
        test::settle();
        window->grab().save(shot, "PNG");
    }
}

TEST_F(ContentViewTest, AMachineThatLeavesTheRosterReadsMachineNotFoundAndARenameMakesAFreshPage)
{
    const auto window = openWindow();
    click(rowOf(SidebarSelection::machine(QStringLiteral("C02-BOOTH"))));
    QPointer<QWidget> page = view->currentPage();
    ASSERT_EQ(pageTitle(*view), QStringLiteral("Booth"));

    // A refresh that changes another machine keeps the page.
    server.registerMachine({QStringLiteral("C02-ATELIER"),
                            {},
                            QStringLiteral("Atelier 2"),
                            QStringLiteral("PAR"),
                            QStringLiteral("Paris"),
                            {}});
    test::runTask(views->roster.refresh());
    test::settle();
    EXPECT_EQ(view->currentPage(), page.data());

    // Renamed: a new page.
    server.registerMachine({QStringLiteral("C02-BOOTH"),
                            {},
                            QStringLiteral("Front Booth"),
                            QStringLiteral("LDN"),
                            QStringLiteral("London"),
                            {}});
    test::runTask(views->roster.refresh());
    test::settle();
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(pageTitle(*view), QStringLiteral("Front Booth"));

    // Dropped from the roster: "Machine Not Found", the selection stays.
    std::vector<RosterMachine> rest;
    for (const RosterMachine &machine : views->roster.machines()) {
        if (machine.serialNumber != QLatin1String("C02-BOOTH")) {
            rest.push_back(machine);
        }
    }
    views->roster.setMachines(rest);
    test::settle();
    EXPECT_EQ(view->currentPage()->objectName(), QStringLiteral("machineNotFoundPage"));
    EXPECT_EQ(pageTitle(*view), QStringLiteral("Machine Not Found"));
    EXPECT_EQ(qobject_cast<kit::EmptyStateView *>(view->currentPage())->message(),
              QStringLiteral("This machine is no longer available."));
    EXPECT_EQ(view->selection(), SidebarSelection::machine(QStringLiteral("C02-BOOTH")));

    // Cleared by the user: the placeholder of no selection.
    QTest::mouseClick(view->sidebar()->list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view->sidebar()->list()->visualRect(rowOf(SidebarSelection{})).center());
    QTest::mouseClick(view->sidebar()->list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view->sidebar()->list()->visualRect(rowOf(SidebarSelection{})).center());
    ASSERT_FALSE(view->selection().has_value());
    EXPECT_EQ(pageTitle(*view), QStringLiteral("QUAV Vigilex"));
}

TEST_F(ContentViewTest, HidingStopsTheWindowsTasksAndTheNextShowingStartsAfresh)
{
    const auto window = openWindow();
    EXPECT_TRUE(view->tasksRunning());
    view->setFleetAlertCount(2);
    test::child<QLineEdit>(view, QStringLiteral("sidebarSearchField"))->setText(QStringLiteral("boo"));
    click(rowOf(SidebarSelection::machine(QStringLiteral("C02-BOOTH"))));
    const int loadsBefore = server.count(QStringLiteral("GET"), QStringLiteral("fleet_machines"));
    const auto machineLoads = [this] { return server.count(QStringLiteral("GET"), QStringLiteral("device_status")); };
    ASSERT_TRUE(test::waitUntil([&] { return machineLoads() == 1; })) << "the machine page's first load";

    // While shown the rows age on the console's tick; hidden, nothing of the window holds the tick.
    EXPECT_TRUE(view->agesRows());
    EXPECT_TRUE(views->tick.isRunning());
    window->hide();
    EXPECT_FALSE(view->tasksRunning());
    EXPECT_FALSE(view->agesRows());
    EXPECT_FALSE(views->tick.isRunning());
    test::settle(); // the turns that pass before a user opens the window again
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(view->tasksRunning());
    EXPECT_TRUE(view->agesRows());
    EXPECT_EQ(view->selection(), SidebarSelection{});
    EXPECT_EQ(pageTitle(*view), QStringLiteral("Dashboard"));
    EXPECT_TRUE(view->sidebar()->state().searchText.isEmpty());
    EXPECT_EQ(view->fleetAlertCount(), 0);
    // The roster is loaded again as the window comes on screen.
    EXPECT_TRUE(test::waitUntil(
        [&] { return server.count(QStringLiteral("GET"), QStringLiteral("fleet_machines")) == loadsBefore + 1; }));
    // The machine page the window closed on never came back on screen to load for nothing.
    test::settle();
    EXPECT_EQ(machineLoads(), 1);
}

// The lock toggle over the real secret service: a stored password, none, and (in a child whose session bus
// leads nowhere) a Keychain that cannot be read, each with the console unlocked and locked.
[[maybe_unused]] const bool lockProbeRegistered =
    test::registerProbe(QStringLiteral("lock-toggle"), [](const QString &argument) {
        const QStringList parts = argument.split(QLatin1Char('\n'));
        UserDefaults defaults(parts.value(0));
        AppLock lock(defaults, QStringLiteral("SERIAL-1"), KeychainStore(parts.value(1)));
        QStringList words;
        for (bool locked : {false, true}) {
            lock.setIsLocked(locked);
            const bool may = lock.mayHavePassword(AppLock::LockScope::app);
            const LockToggleState state = lockToggleState(lock.isLocked(), may);
            const LockToggleAction action = lockToggleAction(lock.isLocked(), may);
            words << state.label + (state.enabled ? QStringLiteral(" on ") : QStringLiteral(" off ")) +
                         (action == LockToggleAction::lock               ? QStringLiteral("lock")
                          : action == LockToggleAction::openUnlockPrompt ? QStringLiteral("prompt")
                                                                         : QStringLiteral("nothing"));
        }
        return words.join(QLatin1Char('|'));
    });

class LockToggleTest : public ContentViewTest
{
protected:
    void SetUp() override
    {
        ContentViewTest::SetUp();
        bundle = views->agent.keychain.prefix();
    }
    void TearDown() override
    {
        views->agent.keychain.remove(QStringLiteral("applock_hash"));
        ContentViewTest::TearDown();
    }

    // The toggle as shown and what a click on it did: "Lock on lock", "Unlock on prompt", "Lock off nothing".
    QString clickToggle()
    {
        auto *toggle = test::child<QToolButton>(view, QStringLiteral("lockToggle"));
        const QString shown = toggle->text() + (toggle->isEnabled() ? QStringLiteral(" on ") : QStringLiteral(" off "));
        const bool wasLocked = views->appLock.isLocked();
        EXPECT_EQ(toggle->toolTip(), wasLocked ? QStringLiteral("Unlock management features")
                                               : QStringLiteral("Lock management features"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        test::settle();
        QString did = QStringLiteral("nothing");
        if (auto *prompt = view->findChild<UnlockPrompt *>(); prompt && prompt->isVisible()) {
            did = QStringLiteral("prompt");
            prompt->reject();
            test::settle();
        } else if (!wasLocked && views->appLock.isLocked()) {
            did = QStringLiteral("lock");
        }
        return shown + did;
    }

    QString bundle;
};

TEST_F(LockToggleTest, FoundNoneOrUnreadableTimesLockedOrUnlocked)
{
    const auto window = openWindow();
    struct Row
    {
        const char *password;
        const char *unlocked;
        const char *locked;
    };
    const Row table[] = {
        {"found", "Lock on lock", "Unlock on prompt"},
        {"none", "Lock off nothing", "Unlock on prompt"},
        // A Keychain read error: a password may be stored, so the console can be locked, and a locked console
        // always offers the prompt (where the recovery code opens it).
        {"read error", "Lock on lock", "Unlock on prompt"},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.password);
        const QString password = QString::fromUtf8(row.password);
        if (password == QLatin1String("read error")) {
            const test::ProbeResult result = test::runProbe(
                QStringLiteral("lock-toggle"),
                QStringList{home.file(QStringLiteral("probe-defaults.json")), bundle}.join(QLatin1Char('\n')),
                test::environmentWithoutSessionBus());
            ASSERT_TRUE(result.finished);
            EXPECT_EQ(result.output,
                      QString::fromUtf8(row.unlocked) + QLatin1Char('|') + QString::fromUtf8(row.locked));
            continue;
        }
        if (password == QLatin1String("found")) {
            ASSERT_TRUE(views->agent.keychain.save(AppLock::hashPassword(QStringLiteral("secret")),
                                                   QStringLiteral("applock_hash")));
        } else {
            views->agent.keychain.remove(QStringLiteral("applock_hash"));
        }
        views->appLock.setIsLocked(false);
        // The window reads the Keychain when it comes forward again (as after the settings window).
        window->hide();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_EQ(clickToggle(), QString::fromUtf8(row.unlocked));
        views->appLock.setIsLocked(true);
        EXPECT_EQ(clickToggle(), QString::fromUtf8(row.locked));
    }
}

TEST_F(LockToggleTest, TheUnlockPromptRefusesAWrongPasswordAndOpensWithTheRightOne)
{
    ASSERT_TRUE(
        views->agent.keychain.save(AppLock::hashPassword(QStringLiteral("secret")), QStringLiteral("applock_hash")));
    const auto window = openWindow();
    auto *toggle = test::child<QToolButton>(view, QStringLiteral("lockToggle"));
    auto *batch = test::child<QToolButton>(view, QStringLiteral("batchActionsButton"));
    EXPECT_TRUE(batch->isEnabled());
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(views->appLock.isLocked());
    EXPECT_EQ(toggle->text(), QStringLiteral("Unlock"));
    EXPECT_FALSE(batch->isEnabled());

    const auto attempt = [&](const QString &password, bool cancel) {
        QTest::mouseClick(toggle, Qt::LeftButton);
        auto *prompt = test::child<UnlockPrompt>(view, QStringLiteral("unlockPrompt"));
        EXPECT_TRUE(prompt && prompt->isVisible() && prompt->windowModality() == Qt::WindowModal);
        const QString message = test::child<QLabel>(prompt, QStringLiteral("unlockMessage"))->text();
        QTest::keyClicks(test::child<QLineEdit>(prompt, QStringLiteral("unlockPassword")), password);
        QTest::mouseClick(
            test::child<QPushButton>(prompt, cancel ? QStringLiteral("cancelButton") : QStringLiteral("unlockButton")),
            Qt::LeftButton);
        test::settle();
        return message;
    };
    EXPECT_EQ(attempt(QStringLiteral("wrong"), false),
              QStringLiteral("Enter the app password to unlock management features."));
    EXPECT_TRUE(views->appLock.isLocked());
    EXPECT_EQ(view->findChild<UnlockPrompt *>(), nullptr); // closed, not reopened
    EXPECT_EQ(attempt(QString(), true), QStringLiteral("Incorrect password. Try again."));
    EXPECT_EQ(attempt(QStringLiteral("wrong"), false),
              QStringLiteral("Enter the app password to unlock management features.")); // Cancel reset it
    EXPECT_EQ(attempt(QStringLiteral("secret"), false), QStringLiteral("Incorrect password. Try again."));
    EXPECT_FALSE(views->appLock.isLocked());
    EXPECT_TRUE(batch->isEnabled());
    EXPECT_EQ(toggle->text(), QStringLiteral("Lock"));
}

TEST_F(LockToggleTest, AnAppPasswordSetOnTheSettingsPageOffersLockAtOnce)
{
    const auto window = openWindow();
    auto *toggle = test::child<QToolButton>(view, QStringLiteral("lockToggle"));
    ASSERT_FALSE(toggle->isEnabled());

    // The settings page's App Lock section, as its buttons drive it; the window stays active meanwhile.
    PasswordSectionModel section(views->appLock, views->agent.defaults, AppLock::LockScope::app, true);
    section.newPassword = section.confirmPassword = QStringLiteral("harbour");
    section.setPassword();
    ASSERT_EQ(section.mode(), PasswordSectionModel::Mode::change);
    EXPECT_TRUE(toggle->isEnabled());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(views->appLock.isLocked());
    EXPECT_EQ(toggle->text(), QStringLiteral("Unlock"));
    ASSERT_TRUE(views->appLock.unlockApp(QStringLiteral("harbour")));

    // Another scope's password changes nothing here; removing the app password withdraws "Lock".
    PasswordSectionModel pause(views->appLock, views->agent.defaults, AppLock::LockScope::pause, false);
    pause.newPassword = pause.confirmPassword = QStringLiteral("pause");
    pause.setPassword();
    EXPECT_TRUE(toggle->isEnabled());
    section.currentPassword = QStringLiteral("harbour");
    section.removePassword();
    ASSERT_EQ(section.mode(), PasswordSectionModel::Mode::set);
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_EQ(toggle->text(), QStringLiteral("Lock"));
    views->agent.keychain.remove(QStringLiteral("pauselock_hash"));
}

} // namespace
} // namespace vigilex
