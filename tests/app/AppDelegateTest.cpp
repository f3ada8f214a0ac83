/*
 * Tests the application delegate and the QUAVVigilexApp shell over a ServiceHost built on fakes by
 * HostTest: hex encoding of push tokens, routing of remote notifications to the command poller,
 * service start and main-window hiding at launch, the window registry keyed by WindowId, and the
 * menus offered with and without a system tray. Polls and hides are queued rather than run inline,
 * so each is checked twice: right after the call, and again after
 * QCoreApplication::processEvents() or a FakeClock advance. Tests that start services call
 * stopServices before their app goes out of scope.
 */
#include "AppTestSupport.h"

#include "agent/alerts/AlertService.h"
#include "agent/commands/CommandPoller.h"
#include "app/QUAVVigilexApp.h"
#include "console/policy/PauseEnforcementView.h"
#include "console/shell/ContentView.h"
#include "console/shell/SettingsView.h"
#include "core/FleetSettingsStore.h"
#include "support/Async.h"

#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>

namespace vigilex {
namespace {

using test::HostTest;

// The cases cover empty input giving empty text, a zero byte, values below 16 that need a leading
// zero, upper-case hex input that must come out lower case, and a 32-byte token that gives 64
// characters.
TEST(AppDelegateHexString, EveryByteBecomesTwoLowerCaseDigits)
{
    struct Case
    {
        QByteArray token;
        QString text;
    };
    const Case cases[] = {
        {QByteArray(), QString()},
        {QByteArray::fromHex("00"), QStringLiteral("00")},
        {QByteArray::fromHex("0a0b0f"), QStringLiteral("0a0b0f")},
        {QByteArray::fromHex("ABCDEF10"), QStringLiteral("abcdef10")},
        {QByteArray(32, '\x01'), QStringLiteral("01").repeated(32)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AppDelegate::hexString(c.token), c.text);
        // Each byte yields exactly two characters; for example, the 3 bytes 0a 0b 0f give 6.
        EXPECT_EQ(AppDelegate::hexString(c.token).size(), 2 * c.token.size());
    }
}

class AppDelegateTest : public HostTest
{
protected:
    // Each call builds a fresh delegate over the fixture's host, with an empty second argument and
    // the path /opt/quav-vigilex.
    AppDelegate delegate() { return AppDelegate(*host, {}, QStringLiteral("/opt/quav-vigilex")); }
};

TEST_F(AppDelegateTest, OnlyACommandPendingTextStartsAPoll)
{
    struct Case
    {
        const char *name;
        QVariantMap userInfo;
        int polls;
    };
    // Only the exact string "command_pending" under the key "type" counts, and extra keys are
    // ignored. A different letter case, another string, a non-string value, a missing key and an
    // empty map each start no poll.
    const Case cases[] = {
        {"command_pending", {{"type", QStringLiteral("command_pending")}}, 1},
        {"with other keys", {{"type", QStringLiteral("command_pending")}, {"aps", QVariantMap{}}}, 1},
        {"other letter case", {{"type", QStringLiteral("Command_Pending")}}, 0},
        {"other type", {{"type", QStringLiteral("alert")}}, 0},
        {"a number", {{"type", 7}}, 0},
        {"type missing", {{"kind", QStringLiteral("command_pending")}}, 0},
        {"empty", {}, 0},
    };
    AppDelegate appDelegate = delegate();
    CommandPoller &poller = host->commandPoller();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Counting from the value before each case lets the cases share one poller without
        // resetting it.
        const int before = poller.pollCount();
        appDelegate.handleRemoteNotification(c.userInfo);
        EXPECT_EQ(poller.pollCount(), before); // never inside the callback
        // The poll is queued, so the count rises only once processEvents runs it.
        QCoreApplication::processEvents();
        EXPECT_EQ(poller.pollCount(), before + c.polls);
    }
}

TEST_F(AppDelegateTest, PushTokensAndNotificationsArriveThroughThePushSource)
{
    QUAVVigilexApp app(*host, QStringLiteral("/opt/quav-vigilex"));
    // The bytes 00 ff 0a are cached as the text "00ff0a", the same encoding hexString gives.
    push.deliverToken(QByteArray::fromHex("00ff0a"));
    EXPECT_EQ(host->alertService().cachedPushToken(), QStringLiteral("00ff0a"));
    // Not paired: the token is kept but not registered.
    QCoreApplication::processEvents();
    // Registration would only be tried in the queued step, and without pairing it stays false.
    EXPECT_FALSE(host->alertService().pushTokenRegistered());

    // The failure goes to standard output as "Push registration failed: " plus the message and a
    // newline. It is captured here so it can be compared exactly.
    testing::internal::CaptureStdout();
    push.failRegistration(QStringLiteral("No push service on this system."));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Push registration failed: No push service on this system.\n");

    const int before = host->commandPoller().pollCount();
    // A notification from the push source takes the same path as handleRemoteNotification and
    // starts one queued poll.
    push.deliverNotification({{"type", QStringLiteral("command_pending")}});
    QCoreApplication::processEvents();
    EXPECT_EQ(host->commandPoller().pollCount(), before + 1);
}

TEST_F(AppDelegateTest, LaunchStartsTheServicesUnlessSwitchedOffAndKeepsTheMainWindowUnlessAsked)
{
    {
        // With auto-start switched off, launch starts neither the services nor the watchdog task
        // nor a heartbeat.
        agent.defaults.set(FleetSettingsStore::autoStartServicesKey, false);
        QUAVVigilexApp app(*host, QStringLiteral("/opt/quav-vigilex"));
        app.launch();
        EXPECT_FALSE(host->servicesStarted());
        EXPECT_EQ(host->watchdogTask(), nullptr);
        EXPECT_EQ(manager->heartbeat(), nullptr);
        QWidget *main = app.windows().window(WindowId::main);
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(main->isVisible());
        // The main window opens at 900x600 and cannot shrink below 700x400.
        EXPECT_EQ(main->size(), QSize(900, 600));
        EXPECT_EQ(main->minimumSize(), QSize(700, 400));
        // The tray menu offers Start Services while services are stopped, and triggering it starts
        // them synchronously, as the next check shows.
        ASSERT_NE(app.statusItem()->menu()->actionWithText(QStringLiteral("Start Services")), nullptr);

        // "Start Services" from the menu.
        app.statusItem()->menu()->actionWithText(QStringLiteral("Start Services"))->trigger();
        EXPECT_TRUE(host->servicesStarted());

        // Closing the main window keeps everything running.
        main->close();
        QCoreApplication::processEvents();
        // quitOnLastWindowClosed is off, so closing the window leaves the app and its services
        // running. Reopening then shows the same widget again.
        EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
        EXPECT_TRUE(host->servicesStarted());
        app.openWindow(WindowId::main);
        EXPECT_EQ(app.windows().window(WindowId::main), main);
        EXPECT_TRUE(main->isVisible());
        host->stopServices();
    }
    {
        // Removing the key restores the default, under which launch starts the services.
        agent.defaults.remove(FleetSettingsStore::autoStartServicesKey);
        agent.defaults.set(FleetSettingsStore::hideWindowAtLaunchKey, true);
        QUAVVigilexApp app(*host, QStringLiteral("/opt/quav-vigilex"));
        // The window is hidden only when a tray is available, and only after a delay.
        app.setTrayAvailability([] { return true; });
        app.launch();
        EXPECT_TRUE(host->servicesStarted());
        QWidget *main = app.windows().window(WindowId::main);
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(main->isVisible());
        // Fake time drives the timer: the window is still shown at 149 ms and hidden once 149 + 1
        // = 150 ms is reached.
        clock.advance(std::chrono::milliseconds(149));
        EXPECT_TRUE(main->isVisible());
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_FALSE(main->isVisible());
        host->stopServices();
    }
    {
        // Asked to hide, but the desktop shows no tray: the main window is the only way in and stays. (The
        // hide is due 0.15 s after the launch; the window outlives a wait well past that.)
        QUAVVigilexApp app(*host, QStringLiteral("/opt/quav-vigilex"));
        app.setTrayAvailability([] { return false; });
        app.launch();
        QWidget *main = app.windows().window(WindowId::main);
        ASSERT_NE(main, nullptr);
        // 400 ms is well past the 150 ms at which the hide would fire.
        clock.advance(std::chrono::milliseconds(400));
        EXPECT_TRUE(main->isVisible());
        host->stopServices();
    }
}

TEST_F(AppDelegateTest, WindowsOpenOnceByIdAndThePauseWindowFollowsItsContent)
{
    QUAVVigilexApp app(*host, QStringLiteral("/opt/quav-vigilex"));
    app.openWindow(WindowId::pauseEnforcement);
    QWidget *pause = app.windows().window(WindowId::pauseEnforcement);
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->windowTitle(), QStringLiteral("Pause Enforcement"));
    // Equal minimum and maximum sizes mean the pause window is fixed to its content's size.
    EXPECT_EQ(pause->minimumSize(), pause->maximumSize());
    // Opening the same id again reuses the existing widget instead of creating a second one.
    app.openWindow(WindowId::pauseEnforcement);
    EXPECT_EQ(app.windows().window(WindowId::pauseEnforcement), pause);
    app.openWindow(WindowId::settings);
    EXPECT_NE(app.windows().window(WindowId::settings), nullptr);
    // Each window's view reads the services its scene gives it.
    app.openWindow(WindowId::main);
    // findChild locates the view inside each window. Environments are compared by address to prove
    // that the views refer to the host's and console's own objects.
    const ViewEnvironment main = app.windows().window(WindowId::main)->findChild<ContentView *>()->environment();
    EXPECT_EQ(&main.appLock, &host->appLock());
    EXPECT_EQ(&main.updateService, &host->updateService());
    EXPECT_EQ(&main.systemMonitor, &host->systemMonitor());
    EXPECT_EQ(&main.systemPermissions, &host->systemPermissions());
    EXPECT_EQ(&main.roster, &app.console().roster());
    EXPECT_EQ(&main.agent, &host->context());
    const ViewEnvironment settings =
        app.windows().window(WindowId::settings)->findChild<SettingsView *>()->environment();
    EXPECT_EQ(&settings.shareMonitor, &host->shareMonitor());
    EXPECT_EQ(&settings.prompter, &app.console().prompter());
    const ViewEnvironment paused = pause->findChild<PauseEnforcementView *>()->environment();
    EXPECT_EQ(&paused.policyEngine, &host->policyEngine());
    EXPECT_EQ(&paused.appLock, &host->appLock());
    EXPECT_EQ(&paused.roster, &main.roster); // one roster for every window
    // An unknown id opens nothing, and looking it up yields nullptr.
    app.openWindow(QStringLiteral("no-such-window"));
    EXPECT_EQ(app.windows().window(QStringLiteral("no-such-window")), nullptr);
}

TEST_F(AppDelegateTest, TheSettingsWindowClosesWithEscapeAndCtrlWButNotUnderAnOpenMenu)
{
    QUAVVigilexApp app(*host, QStringLiteral("/opt/quav-vigilex"));
    // The helper opens or reopens the settings window and waits until it is active, so that the
    // key press reaches it.
    const auto shown = [&app]() -> QWidget * {
        app.openWindow(WindowId::settings);
        QWidget *window = app.windows().window(WindowId::settings);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    };
    struct Case
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"Esc", Qt::Key_Escape, Qt::NoModifier},
        {"Ctrl+W", Qt::Key_W, Qt::ControlModifier},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *window = shown();
        ASSERT_NE(window, nullptr);
        QWidget *focus = QApplication::focusWidget();
        // The key goes to the focused widget when that widget is inside the settings window,
        // otherwise to the window itself. This way the shortcut is tested from wherever focus
        // sits.
        QTest::keyClick(focus && focus->window() == window ? focus : window, c.key, c.modifiers);
        EXPECT_FALSE(window->isVisible());
        // The registry still returns the same pointer, and the next pass reuses it through
        // shown().
        EXPECT_EQ(app.windows().window(WindowId::settings), window); // hidden, not deleted
    }

    // Esc on a menu open in the window closes the menu only.
    QWidget *window = shown();
    QMenu menu(window);
    menu.addAction(QStringLiteral("Item"));
    // The menu pops up at window point (20,20) mapped to screen coordinates. Waiting for it to be
    // exposed ensures Esc reaches a shown menu.
    menu.popup(window->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::keyClick(&menu, Qt::Key_Escape);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(AppDelegateTest, OpeningAMinimisedWindowBringsItBack)
{
    QUAVVigilexApp app(*host, QStringLiteral("/opt/quav-vigilex"));
    // Every registered id is covered: each window is opened, minimised and then opened again.
    for (const QString &id : WindowRegistry::ids()) {
        SCOPED_TRACE(id.toStdString());
        app.openWindow(id);
        QWidget *window = app.windows().window(id);
        ASSERT_NE(window, nullptr);
        window->showMinimized();
        ASSERT_TRUE(window->isMinimized());
        // What "Open QUAV Vigilex", a tray click, an alert line and a second launch all call.
        app.openWindow(id);
        EXPECT_FALSE(window->isMinimized());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(app.windows().window(id), window);
    }
    // A maximised window that was minimised comes back maximised.
    QWidget *main = app.windows().window(WindowId::main);
    // Maximising before minimising records the maximised state, which openWindow must bring back
    // instead of a normal size.
    main->showMaximized();
    main->showMinimized();
    app.openWindow(WindowId::main);
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(main->isMaximized());
}

TEST_F(AppDelegateTest, WithoutATrayTheTrayMenuIsTheMainWindowsMenu)
{
    // Auto-start is off, so neither launch starts services until Start Services is triggered.
    agent.defaults.set(FleetSettingsStore::autoStartServicesKey, false);
    {
        QUAVVigilexApp withTray(*host, QStringLiteral("/opt/quav-vigilex"));
        withTray.setTrayAvailability([] { return true; });
        withTray.launch();
        EXPECT_TRUE(withTray.hasTray());
        // With a tray the main window's menu bar holds only the "Enforcement" menu.
        auto *bar = qobject_cast<QMenuBar *>(withTray.windows().window(WindowId::main)->layout()->menuBar());
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->actions().size(), 1);
        EXPECT_EQ(bar->actions().front()->text(), QStringLiteral("Enforcement"));
        // The Enforcement menu is a separate menu object from the tray's menu.
        EXPECT_NE(bar->actions().front()->menu(), withTray.statusItem()->menu());
    }
    QUAVVigilexApp app(*host, QStringLiteral("/opt/quav-vigilex"));
    app.setTrayAvailability([] { return false; });
    app.launch();
    EXPECT_FALSE(app.hasTray());
    QWidget *main = app.windows().window(WindowId::main);
    ASSERT_NE(main, nullptr);
    auto *bar = qobject_cast<QMenuBar *>(main->layout()->menuBar());
    ASSERT_NE(bar, nullptr);
    // The tray's menu first, then "Enforcement".
    ASSERT_EQ(bar->actions().size(), 2);
    // Without a tray, the tray's own menu object is mounted first in the bar, so its entries
    // behave exactly as they do from the tray.
    EXPECT_EQ(bar->actions().front()->menu(), app.statusItem()->menu());
    EXPECT_EQ(bar->actions().front()->text(), QStringLiteral("QUAV Vigilex"));
    EXPECT_EQ(bar->actions().back()->text(), QStringLiteral("Enforcement"));

    // Its entries work from there like from the tray.
    app.statusItem()->menu()->actionWithText(QStringLiteral("Settings…"))->trigger();
    ASSERT_NE(app.windows().window(WindowId::settings), nullptr);
    EXPECT_TRUE(app.windows().window(WindowId::settings)->isVisible());
    app.statusItem()->menu()->actionWithText(QStringLiteral("Start Services"))->trigger();
    EXPECT_TRUE(host->servicesStarted());
    host->stopServices();
}

} // namespace
} // namespace vigilex
