// The tray menu's and the Enforcement menu's entries as tables, and the tray menu over the real services.
#include "console/shell/MenuBarModel.h"
#include "ConsoleTestHelpers.h"
#include "console/kit/Palette.h"
#include "console/kit/ReportingHealthBadge.h"
#include "console/shell/EnforcementMenu.h"
#include "console/shell/MenuBarView.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"

#include <QMenuBar>
#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

using menus::Command;
using menus::Entry;
using menus::MenuBarState;
using Status = SystemPermissions::Status;

// The mark of an entry's warning or alert symbol: "(warning) " for the orange triangle, "(red) " or
// "(yellow) " for an alert's dot; the health line's symbol is read on its own.
QString symbolMark(const Entry &entry)
{
    if (entry.symbol == QLatin1String("exclamationmark.triangle.fill") &&
        entry.tint == kit::color(kit::SystemColor::orange)) {
        return QStringLiteral("(warning) ");
    }
    if (entry.symbol == QLatin1String("circle.fill")) {
        return entry.tint == kit::color(kit::SystemColor::red)      ? QStringLiteral("(red) ")
               : entry.tint == kit::color(kit::SystemColor::yellow) ? QStringLiteral("(yellow) ")
                                                                    : QStringLiteral("(?) ");
    }
    return {};
}

// An entry as one word of a table: "-" for a separator, "[text]" for a disabled line, "text" for an item,
// with its symbol's mark before the text and " ^<shortcut>" when it has one.
QString word(const Entry &entry)
{
    if (entry.kind == Entry::Kind::separator) {
        return QStringLiteral("-");
    }
    const QString text0 = symbolMark(entry) + entry.text;
    QString text = entry.enabled ? text0 : QLatin1Char('[') + text0 + QLatin1Char(']');
    if (!entry.shortcut.isEmpty()) {
        text += QStringLiteral(" ^") + entry.shortcut.toString();
    }
    return text;
}

QStringList words(const std::vector<Entry> &entries)
{
    QStringList list;
    for (const Entry &entry : entries) {
        list << word(entry);
    }
    return list;
}

// The words from the first entry whose text starts with `from` up to the next separator.
QStringList block(const std::vector<Entry> &entries, const QString &from)
{
    QStringList list;
    bool inside = false;
    for (const Entry &entry : entries) {
        if (!inside && entry.kind == Entry::Kind::item && entry.text.startsWith(from)) {
            inside = true;
        }
        if (inside && entry.kind == Entry::Kind::separator) {
            break;
        }
        if (inside) {
            list << word(entry);
        }
    }
    return list;
}

MenuBarState grantedState()
{
    MenuBarState state;
    state.appManagement = Status::granted;
    state.fullDiskAccess = Status::granted;
    state.fleetSummary = QStringLiteral("All reporting");
    return state;
}

std::vector<menus::AlertLine> alerts(int count, AlertSeverity severity = AlertSeverity::warning)
{
    std::vector<menus::AlertLine> list;
    for (int i = 1; i <= count; ++i) {
        list.push_back({QStringLiteral("A%1").arg(i), severity, QStringLiteral("Alert %1").arg(i)});
    }
    return list;
}

TEST(MenuBarModel, TheWholeMenuInOrder)
{
    MenuBarState state = grantedState();
    state.reportingHealth = ReportingHealth::healthy;
    state.servicesRunning = true;
    state.machineCount = 1;
    const std::vector<Entry> entries = menus::menuBarEntries(state);
    EXPECT_EQ(words(entries), (QStringList{
                                  "[This Computer: Reporting]",
                                  "-",
                                  "[No Active Alerts]",
                                  "-",
                                  "[1 machine in fleet]",
                                  "[Fleet: All reporting]",
                                  "[Services: running]",
                                  "-",
                                  "Pause Enforcement…",
                                  "-",
                                  "[Permissions: granted]",
                                  "Check Access",
                                  "-",
                                  "Open QUAV Vigilex ^Ctrl+O",
                                  "Restart Services",
                                  "Settings… ^Ctrl+,",
                                  "-",
                                  "Quit QUAV Vigilex ^Ctrl+Q",
                              }));
    EXPECT_EQ(entries.front().symbol, QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(entries.front().tint, healthColor(ReportingHealth::healthy));
}

TEST(MenuBarModel, TheBlocksFollowTheState)
{
    struct Case
    {
        const char *what;
        std::function<void(MenuBarState &)> change;
        QString from;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"one alert",
         [](MenuBarState &s) { s.alerts = alerts(1); },
         "1 Active Alert",
         {"[1 Active Alert]", "(yellow) Alert 1"}},
        {"five alerts, no more line",
         [](MenuBarState &s) { s.alerts = alerts(5); },
         "5 Active",
         {"[5 Active Alerts]", "(yellow) Alert 1", "(yellow) Alert 2", "(yellow) Alert 3", "(yellow) Alert 4",
          "(yellow) Alert 5"}},
        {"six alerts",
         [](MenuBarState &s) { s.alerts = alerts(6, AlertSeverity::critical); },
         "6 Active",
         {"[6 Active Alerts]", "(red) Alert 1", "(red) Alert 2", "(red) Alert 3", "(red) Alert 4", "(red) Alert 5",
          "[+ 1 more]"}},
        {"seven alerts",
         [](MenuBarState &s) { s.alerts = alerts(7, AlertSeverity::info); },
         "7 Active",
         {"[7 Active Alerts]", "(yellow) Alert 1", "(yellow) Alert 2", "(yellow) Alert 3", "(yellow) Alert 4",
          "(yellow) Alert 5", "[+ 2 more]"}},
        {"a machine's name with & and a tab in an alert title",
         [](MenuBarState &s) {
             s.alerts = {{QStringLiteral("X"), AlertSeverity::critical, QStringLiteral("Booth & Co\tis offline")}};
         },
         "1 Active",
         {"[1 Active Alert]", "(red) Booth && Co is offline"}},
        {"empty fleet",
         [](MenuBarState &s) {
             s.machineCount = 0;
             s.fleetSummary = QStringLiteral("No machines yet");
         },
         "0 machines",
         {"[0 machines in fleet]", "[Fleet: No machines yet]", "[Services: running]"}},
        {"services stopped",
         [](MenuBarState &s) { s.servicesRunning = false; },
         "1 machine",
         {"[1 machine in fleet]", "[Fleet: All reporting]", "Start Services"}},
        {"paused with an end",
         [](MenuBarState &s) {
             s.enforcementPaused = true;
             s.pauseRemaining = QStringLiteral("1h 5m");
         },
         "Enforcement",
         {"[Enforcement paused — resumes in 1h 5m]", "Resume Enforcement"}},
        {"paused without an end",
         [](MenuBarState &s) { s.enforcementPaused = true; },
         "Enforcement",
         {"[Enforcement paused]", "Resume Enforcement"}},
        {"App Management denied with its detail",
         [](MenuBarState &s) {
             s.appManagement = Status::denied;
             s.appManagementDetail = QStringLiteral("Cannot write in /opt/apps & co");
         },
         "Grant",
         {"(warning) Grant Access to the Applications Folders…", "[Cannot write in /opt/apps && co]", "Check Access",
          "Repair Permissions…"}},
        {"App Management unknown: the folders that could not be opened, readable",
         [](MenuBarState &s) {
             s.appManagement = Status::unknown;
             s.appManagementDetail = QStringLiteral("couldn't list /opt/apps or /home/ann/Applications");
         },
         "Grant",
         {"(warning) Grant Access to the Applications Folders…", "[Cannot open /opt/apps or /home/ann/Applications]",
          "Check Access", "Repair Permissions…"}},
        {"Full Disk Access unknown, without detail",
         [](MenuBarState &s) { s.fullDiskAccess = Status::unknown; },
         "Grant",
         {"(warning) Grant Access to the Personal Folders…", "Check Access", "Repair Permissions…"}},
        {"both missing and a signature problem",
         [](MenuBarState &s) {
             s.appManagement = Status::unknown;
             s.fullDiskAccess = Status::denied;
             s.fullDiskAccessDetail = QStringLiteral("2 folders cannot be read");
             s.signatureProblem = QStringLiteral("The program's signature is not valid");
         },
         "Grant",
         {"(warning) Grant Access to the Applications Folders…", "(warning) Grant Access to the Personal Folders…",
          "[2 folders cannot be read]", "[(warning) The program's signature is not valid]", "Check Access",
          "Repair Permissions…"}},
        {"granted with a signature problem",
         [](MenuBarState &s) { s.signatureProblem = QStringLiteral("Unsigned"); },
         "Unsigned",
         {"[(warning) Unsigned]", "[Permissions: granted]", "Check Access"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MenuBarState state = grantedState();
        state.servicesRunning = true;
        state.machineCount = 1;
        c.change(state);
        const std::vector<Entry> entries = menus::menuBarEntries(state);
        QString from = c.from;
        if (from.startsWith(QLatin1Char('['))) {
            from = from.mid(1);
        }
        EXPECT_EQ(block(entries, from), c.expected);
        // No emoji stands for a symbol: the desktop may have no font for them.
        for (const Entry &entry : entries) {
            EXPECT_FALSE(entry.text.contains(QChar(0xFE0F)) || entry.text.contains(QChar::fromUcs2(0x26A0)))
                << entry.text.toStdString();
            EXPECT_FALSE(entry.text.contains(QChar(0xD83D))) << entry.text.toStdString(); // 🔴 🟡
        }
        // Restart Services is there whether or not the services run.
        EXPECT_TRUE(words(entries).contains(QStringLiteral("Restart Services")));
    }
}

TEST(MenuBarModel, AlertLinesOpenTheConsoleAndNameTheirAlert)
{
    MenuBarState state = grantedState();
    state.alerts = alerts(2);
    const std::vector<Entry> entries = menus::menuBarEntries(state);
    const auto second = std::find_if(entries.begin(), entries.end(), [](const Entry &e) { return e.alertId == "A2"; });
    ASSERT_NE(second, entries.end());
    EXPECT_EQ(second->command, Command::openMainWindow);
    EXPECT_TRUE(second->enabled);
}

TEST(MenuBarModel, FleetSummaryAndMachineCount)
{
    const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::utc());
    const auto machine = [&](std::optional<qint64> secondsAgo) {
        RosterMachine m;
        m.serialNumber = QStringLiteral("S");
        if (secondsAgo) {
            m.lastCheckIn = now.addSecs(-*secondsAgo);
        }
        return m;
    };
    const qint64 hour = 3600;
    struct Case
    {
        const char *what;
        std::vector<RosterMachine> machines;
        QString summary;
    };
    const std::vector<Case> cases{
        {"none", {}, "No machines yet"},
        {"recent and never", {machine(60), machine(std::nullopt), machine(2 * hour - 1)}, "All reporting"},
        {"3 hours and 3 days", {machine(3 * hour), machine(72 * hour)}, "1 drifting · 1 not reporting"},
        {"exactly 12 hours", {machine(12 * hour)}, "1 not reporting"},
        {"11 h 59 min", {machine(12 * hour - 60)}, "1 drifting"},
        {"exactly 2 hours and one away", {machine(2 * hour), machine(7 * hour), machine(10)}, "2 drifting"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(menus::fleetStatusSummary(c.machines, now), c.summary) << c.what;
    }
    EXPECT_EQ(menus::machineCountText(0), QStringLiteral("0 machines in fleet"));
    EXPECT_EQ(menus::machineCountText(1), QStringLiteral("1 machine in fleet"));
    EXPECT_EQ(menus::machineCountText(10000), QStringLiteral("10000 machines in fleet"));
}

TEST(MenuBarModel, EnforcementMenuEntries)
{
    struct Case
    {
        bool focused;
        bool paused;
        std::optional<QString> remaining;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {true, false, std::nullopt, {"Pause Enforcement…"}},
        {true, true, std::nullopt, {"Resume Now ^Ctrl+E"}},
        {true, true, QStringLiteral("45m"), {"[Paused — resumes in 45m]", "Resume Now ^Ctrl+E"}},
        // No console window focused: the engine is out of sight.
        {false, true, QStringLiteral("45m"), {"Pause Enforcement…"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(words(menus::enforcementMenuEntries(c.focused, c.paused, c.remaining)), c.expected);
    }
}

class MenuBarViewTest : public test::HomeTest
{
protected:
    MenuBarView::Inputs menuInputs()
    {
        return MenuBarView::Inputs(views.alertService, views.roster, views.systemPermissions, views.policyEngine,
                                   [this] { return views.agent.clock.now(); });
    }

    test::ViewHarness views{home.path()};
};

TEST_F(MenuBarViewTest, TheTrayMenuReadsTheServicesAndItsEntriesReachThem)
{
    MenuBarView::Inputs inputs = menuInputs();
    inputs.servicesRunning = true;
    QStringList opened;
    inputs.openWindow = [&](const QString &id) { opened << id; };
    int quits = 0;
    inputs.quit = [&] { ++quits; };
    MenuBarView menu(inputs);

    // An alert on this computer, with a machine's name holding "&".
    VigilexAlert alert;
    alert.severity = VigilexAlert::Severity::critical;
    alert.category = VigilexAlert::Category::disk;
    alert.title = QStringLiteral("Disk full on Booth & Co");
    views.alertService.raise(alert);
    RosterMachine booth;
    booth.serialNumber = QStringLiteral("C02-BOOTH");
    booth.displayName = QStringLiteral("Booth");
    booth.lastCheckIn = views.agent.clock.now().addSecs(-3 * 3600);
    views.roster.setMachines({booth});
    ASSERT_TRUE(views.policyEngine.pause(65));
    menu.rebuild();

    ASSERT_NE(menu.actionWithText(QStringLiteral("1 Active Alert")), nullptr);
    QAction *alertItem = menu.actionWithText(QStringLiteral("Disk full on Booth && Co"));
    ASSERT_NE(alertItem, nullptr);
    EXPECT_EQ(alertItem->objectName(), QStringLiteral("Disk full on Booth && Co"));
    EXPECT_FALSE(alertItem->icon().isNull()); // the red dot
    // The roster of two: Booth and this computer (listed from local data, never checked in).
    ASSERT_NE(menu.actionWithText(QStringLiteral("2 machines in fleet")), nullptr);
    ASSERT_NE(menu.actionWithText(QStringLiteral("Fleet: 1 drifting")), nullptr);
    ASSERT_NE(menu.actionWithText(QStringLiteral("Enforcement paused — resumes in 1h 5m")), nullptr);

    alertItem->trigger();
    menu.actionWithText(QStringLiteral("Resume Enforcement"))->trigger();
    EXPECT_FALSE(views.policyEngine.isPaused());
    menu.rebuild();
    menu.actionWithText(QStringLiteral("Pause Enforcement…"))->trigger();
    menu.actionWithText(QStringLiteral("Settings…"))->trigger();
    menu.actionWithText(QStringLiteral("Quit QUAV Vigilex"))->trigger();
    EXPECT_EQ(opened, (QStringList{"main", "pause-enforcement", "settings"}));
    EXPECT_EQ(quits, 1);

    // The permission block follows the service's last check.
    views.systemPermissions.check();
    menu.rebuild();
    const bool missing = views.systemPermissions.appManagement() != Status::granted ||
                         views.systemPermissions.fullDiskAccess() != Status::granted;
    EXPECT_EQ(menu.actionWithText(QStringLiteral("Repair Permissions…")) != nullptr, missing);
    EXPECT_EQ(menu.actionWithText(QStringLiteral("Permissions: granted")) != nullptr, !missing);
    EXPECT_NE(menu.actionWithText(QStringLiteral("Check Access")), nullptr);

    // For a developer's look at the menu with its alert line and permission lines:
    // VIGILEX_VIEW_SHOT_DIR=<folder> saves it there as tray-menu.png.
    if (const QString folder = qEnvironmentVariable("VIGILEX_VIEW_SHOT_DIR"); !folder.isEmpty()) {
        views.alertService.raise(alert);
        menu.rebuild();
        menu.adjustSize();
        menu.grab().save(folder + QStringLiteral("/tray-menu.png"), "PNG");
    }
}

TEST_F(MenuBarViewTest, OnlyAChangedEntryMakesTheActionsAnew)
{
    MenuBarView::Inputs inputs = menuInputs();
    inputs.servicesRunning = true;
    MenuBarView menu(inputs);
    const QPointer<QAction> settings = menu.actionWithText(QStringLiteral("Settings…"));
    ASSERT_NE(settings, nullptr);

    // A resolve that finds nothing to remove still notifies; with the same inputs given again, the menu stays.
    views.alertService.resolve(VigilexAlert::Category::network, QStringLiteral("Booth Share Unavailable"));
    menu.rebuild();
    menu.setInputs(inputs);
    EXPECT_EQ(menu.actionWithText(QStringLiteral("Settings…")), settings.data());

    VigilexAlert alert;
    alert.severity = VigilexAlert::Severity::warning;
    alert.category = VigilexAlert::Category::memory;
    alert.title = QStringLiteral("Memory pressure");
    views.alertService.raise(alert);
    menu.rebuild();
    EXPECT_NE(menu.actionWithText(QStringLiteral("1 Active Alert")), nullptr);
    EXPECT_TRUE(settings.isNull());
}

TEST_F(MenuBarViewTest, TheEnforcementMenuFollowsThePauseAndCtrlEResumesInItsWindow)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *bar = new QMenuBar(&window);
    QStringList opened;
    auto *menu = new EnforcementMenu(
        views.policyEngine, [&](const QString &id) { opened << id; }, bar);
    bar->addMenu(menu);
    layout->setMenuBar(bar);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(bar->actions().front()->text(), QStringLiteral("Enforcement"));

    const auto texts = [menu] {
        QStringList list;
        for (QAction *action : menu->actions()) {
            list << (action->isEnabled() ? action->text() : QLatin1Char('[') + action->text() + QLatin1Char(']'));
        }
        return list;
    };
    EXPECT_EQ(texts(), QStringList{"Pause Enforcement…"});
    menu->actions().front()->trigger();
    EXPECT_EQ(opened, QStringList{"pause-enforcement"});

    // A pause made elsewhere shows here.
    ASSERT_TRUE(views.policyEngine.pause(45));
    test::settle();
    EXPECT_EQ(texts(), (QStringList{"[Paused — resumes in 45m]", "Resume Now"}));
    // Ctrl+E while the window is active resumes at once, without opening the menu.
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    EXPECT_FALSE(views.policyEngine.isPaused());
    test::settle();
    EXPECT_EQ(texts(), QStringList{"Pause Enforcement…"});

    ASSERT_TRUE(views.policyEngine.pause(std::nullopt));
    test::settle();
    EXPECT_EQ(texts(), QStringList{"Resume Now"});
    views.policyEngine.resume();
}

} // namespace
} // namespace vigilex
