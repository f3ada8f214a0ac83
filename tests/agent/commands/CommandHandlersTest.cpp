// The handlers of the commands that act at once, over the fake process table and window facts.

#include "CommandTestSupport.h"

#include "core/FleetSettingsStore.h"

namespace vigilex {
namespace {

using namespace std::chrono_literals;
using Params = QMap<QString, QString>;

using test::kKiosk;
using test::kTether;

// Tests each immediate command handler by calling dispatch() directly, without the server or a
// poll, against the fixture's fake process table, fake windows, fake clock, update service and
// settings. SetUp installs Tether.app so launch and restart have a bundle to open. Most tests
// check one success path that changes the fake state, then run a table of bad inputs through
// expectResults and confirm that none of them changed the fakes further. The pin test instead
// steps through a sequence where each row depends on the pins left by the rows before it.
Params bundle(const QString &id)
{
    return {{QStringLiteral("bundle_id"), id}};
}

class CommandHandlersTest : public test::CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        tetherBundle = test::writeApp(agent->context.paths.applications, QStringLiteral("Tether.app"), kTether,
                                      QStringLiteral("Tether"), QStringLiteral("2.10"), QStringLiteral("41"));
    }
    // Short name for the agent's fake process table; tests add running apps to it and read back
    // terminations and launches.
    test::FakeProcessTable &processes() { return agent->processes; }

    // One row of a table of a command's parameters and its expected result.
    struct Case
    {
        const char *name;
        Params params;
        CommandResult expected;
    };
    // Each row is traced under its name so a failure names its row. Rows share the fixture's
    // state, so a row that did change something would affect the rows after it.
    void expectResults(const QString &command, std::initializer_list<Case> cases)
    {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(dispatch(command, c.params), c.expected);
        }
    }

    QString tetherBundle;
};

TEST_F(CommandHandlersTest, QuitAsksOnlyTheFirstInstanceAndAnswersWhateverTheAppDoes)
{
    const ProcessRef first = processes().addApp(kTether, 101);
    processes().addApp(kTether, 102);
    // The first instance refuses to quit, yet the result is still success and no forced
    // termination follows.
    processes().refusesQuit.insert(101);

    EXPECT_EQ(dispatch(QStringLiteral("quit_app"), bundle(kTether)),
              (CommandResult{true, QStringLiteral("Quit ") + kTether}));
    // Only pid 101, the first added, is asked to quit; 102 is left alone.
    EXPECT_EQ(processes().terminated, std::vector<ProcessRef>{first});
    EXPECT_TRUE(processes().forceTerminated.empty());

    // Bundle ids match exactly: another letter case, a trailing space or a regex pattern find no
    // process.
    expectResults(QStringLiteral("quit_app"),
                  {
                      {"no bundle_id", {}, {false, QStringLiteral("Missing bundle_id parameter")}},
                      {"not running", bundle(kKiosk), {false, QStringLiteral("App not running: ") + kKiosk}},
                      {"another letter case",
                       bundle(kTether.toLower()),
                       {false, QStringLiteral("App not running: ") + kTether.toLower()}},
                      {"a trailing space",
                       bundle(kTether + QLatin1Char(' ')),
                       {false, QStringLiteral("App not running: ") + kTether + QLatin1Char(' ')}},
                      {"a pattern", bundle(QStringLiteral(".*")), {false, QStringLiteral("App not running: .*")}},
                  });
    // Still one, so none of the failing rows terminated anything.
    EXPECT_EQ(processes().terminated.size(), 1u);
}

TEST_F(CommandHandlersTest, LaunchOpensTheInstalledAppOrBringsTheRunningOneForward)
{
    EXPECT_EQ(dispatch(QStringLiteral("launch_app"), bundle(kTether)),
              (CommandResult{true, QStringLiteral("Launched ") + kTether}));
    ASSERT_EQ(processes().launches.size(), 1u);
    // The launch uses the bundle path found among the installed apps.
    EXPECT_EQ(processes().launches[0].first, tetherBundle);

    processes().addApp(kTether, 201, QStringLiteral("Tether"), tetherBundle);
    // Window 7 belongs to pid 201, so the running instance is brought forward by activating it
    // instead of launching again.
    agent->windows.windows.insert(201, {7});
    EXPECT_EQ(dispatch(QStringLiteral("launch_app"), bundle(kTether)),
              (CommandResult{true, QStringLiteral("Launched ") + kTether}));
    EXPECT_EQ(agent->windows.activated, std::vector<qint64>{201});
    EXPECT_EQ(processes().launches.size(), 1u);

    // A relative path or an empty id does not resolve to an installed bundle, so nothing is
    // launched.
    expectResults(QStringLiteral("launch_app"),
                  {
                      {"no bundle_id", {}, {false, QStringLiteral("Missing bundle_id parameter")}},
                      {"not installed", bundle(kKiosk), {false, QStringLiteral("Failed to launch: ") + kKiosk}},
                      {"a path",
                       bundle(QStringLiteral("../Tether.app")),
                       {false, QStringLiteral("Failed to launch: ../Tether.app")}},
                      {"empty", bundle(QString()), {false, QStringLiteral("Failed to launch: ")}},
                  });
    EXPECT_EQ(processes().launches.size(), 1u);
}

TEST_F(CommandHandlersTest, RestartQuitsWaitsTwoSecondsAndOpensOrOpensAtOnceWhenNothingRuns)
{
    // Not running: opened at once.
    EXPECT_EQ(dispatch(QStringLiteral("restart_app"), bundle(kTether)),
              (CommandResult{true, QStringLiteral("Restarted ") + kTether}));
    EXPECT_EQ(processes().launches.size(), 1u);
    // No pause is requested when nothing had to be quit first.
    EXPECT_TRUE(agent->clock.requestedSleeps().empty());

    const ProcessRef running = processes().addApp(kTether, 301, QStringLiteral("Tether"), tetherBundle);
    EXPECT_EQ(dispatch(QStringLiteral("restart_app"), bundle(kTether)),
              (CommandResult{true, QStringLiteral("Restarted ") + kTether}));
    EXPECT_EQ(processes().terminated, std::vector<ProcessRef>{running});
    // One two-second pause between quit and launch, requested on the fake clock so the test does
    // not actually wait.
    EXPECT_EQ(agent->clock.requestedSleeps(), std::vector<Millis>{Millis(2000)});
    EXPECT_EQ(processes().launches.size(), 2u);

    // With launches failing, the restart reports failure under its own message rather than the
    // launch one.
    processes().launchSucceeds = false;
    EXPECT_EQ(dispatch(QStringLiteral("restart_app"), bundle(kTether)),
              (CommandResult{false, QStringLiteral("Failed to restart: ") + kTether}));
    // A missing bundle_id is reported with the same message as for the other app commands.
    EXPECT_EQ(dispatch(QStringLiteral("restart_app"), {}),
              (CommandResult{false, QStringLiteral("Missing bundle_id parameter")}));
}

TEST_F(CommandHandlersTest, UpdateHandsTheFirstListedUpdateToTheServiceWithTheStoredPins)
{
    // Without an update service, a missing bundle_id is still reported first, and only then the
    // absent service.
    poller->setUpdateCommands(nullptr);
    EXPECT_EQ(dispatch(QStringLiteral("update_app"), {}),
              (CommandResult{false, QStringLiteral("Missing bundle_id parameter")}));
    EXPECT_EQ(dispatch(QStringLiteral("update_app"), bundle(kTether)),
              (CommandResult{false, QStringLiteral("Update service not available")}));

    poller->setUpdateCommands(&updates);
    EXPECT_EQ(dispatch(QStringLiteral("update_app"), bundle(kTether)),
              (CommandResult{false, QStringLiteral("No update available for ") + kTether}));

    dispatch(QStringLiteral("pin_version"),
             {{QStringLiteral("bundle_id"), kTether}, {QStringLiteral("version"), QStringLiteral("2.10")}});
    // Two updates list Tether; only the first listed, 2.11, is handed over, even though 2.12 comes
    // later.
    updates.updates = {test::availableUpdate(kKiosk, QStringLiteral("1.0")),
                       test::availableUpdate(kTether, QStringLiteral("2.11")),
                       test::availableUpdate(kTether, QStringLiteral("2.12"))};
    // The service's answer is returned unchanged as the command's result.
    updates.answer = {false, QStringLiteral("Version 2.11 not allowed \u2014 pinned to 2.10")};
    EXPECT_EQ(dispatch(QStringLiteral("update_app"), bundle(kTether)), updates.answer);
    ASSERT_EQ(updates.downloads.size(), 1u);
    EXPECT_EQ(updates.downloads[0].first.version, QStringLiteral("2.11"));
    const UpdatePolicy &policy = updates.downloads[0].second;
    // The policy passed along carries the settings' mode, window and days, together with the pin
    // stored by pin_version above.
    EXPECT_EQ(policy.mode, UpdatePolicy::UpdateMode::adminApproved);
    EXPECT_EQ(policy.windowStart, 1);
    EXPECT_EQ(policy.windowEnd, 5);
    EXPECT_EQ(policy.days, Weekdays::allDays());
    EXPECT_EQ(policy.pinnedVersions, (QMap<QString, QString>{{kTether, QStringLiteral("2.10")}}));
}

TEST_F(CommandHandlersTest, PinsAreKeptAsADictionaryOneVersionPerApp)
{
    // A stored value that is not a dictionary of texts counts as no pins.
    agent->defaults.set(FleetSettingsStore::pinnedVersionsKey, QVariantMap{{kKiosk, 3}});
    // Each step's pins are the whole expected pin map after that step, so the rows build on each
    // other and their order matters.
    struct Step
    {
        const char *name;
        QString command;
        Params params;
        CommandResult expected;
        QMap<QString, QString> pins;
    };
    const Params pin1{{QStringLiteral("bundle_id"), kTether}, {QStringLiteral("version"), QStringLiteral("2.9")}};
    const Params pin2{{QStringLiteral("bundle_id"), kTether}, {QStringLiteral("version"), QStringLiteral("2.10")}};
    // Pinning the same app again replaces its version. Missing or invalid input, and unpinning an
    // app without a pin, leave the map unchanged.
    const Step steps[] = {
        {"pin",
         QStringLiteral("pin_version"),
         pin1,
         {true, QStringLiteral("Pinned com.morvane.QUAV-Tether to v2.9")},
         {{kTether, QStringLiteral("2.9")}}},
        {"pin again",
         QStringLiteral("pin_version"),
         pin2,
         {true, QStringLiteral("Pinned com.morvane.QUAV-Tether to v2.10")},
         {{kTether, QStringLiteral("2.10")}}},
        {"version missing",
         QStringLiteral("pin_version"),
         bundle(kKiosk),
         {false, QStringLiteral("Missing bundle_id or version")},
         {{kTether, QStringLiteral("2.10")}}},
        {"not an identifier",
         QStringLiteral("pin_version"),
         {{QStringLiteral("bundle_id"), QStringLiteral("a/b")}, {QStringLiteral("version"), QStringLiteral("1")}},
         {false, QStringLiteral("Invalid bundle_id")},
         {{kTether, QStringLiteral("2.10")}}},
        {"unpin another",
         QStringLiteral("unpin_version"),
         bundle(kKiosk),
         {true, QStringLiteral("Unpinned ") + kKiosk},
         {{kTether, QStringLiteral("2.10")}}},
        {"unpin without id",
         QStringLiteral("unpin_version"),
         {},
         {false, QStringLiteral("Missing bundle_id")},
         {{kTether, QStringLiteral("2.10")}}},
        {"unpin", QStringLiteral("unpin_version"), bundle(kTether), {true, QStringLiteral("Unpinned ") + kTether}, {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(dispatch(step.command, step.params), step.expected);
        EXPECT_EQ(agent->settings.pinnedVersions(), step.pins);
    }
    // After the last unpin the stored value is an empty map, and the non-dictionary value written
    // at the start is gone.
    EXPECT_EQ(agent->defaults.dictionaryValue(FleetSettingsStore::pinnedVersionsKey), QVariantMap());
}

TEST_F(CommandHandlersTest, MessagesAreShownWithTheCommandsIdAndClearedOnce)
{
    // A message of only whitespace counts as missing, and nothing is shown.
    EXPECT_EQ(dispatch(QStringLiteral("show_message"), {{QStringLiteral("message"), QStringLiteral("  \n ")}}),
              (CommandResult{false, QStringLiteral("Missing message parameter")}));
    EXPECT_FALSE(messages->activeMessage());

    // The text is trimmed, "FALSE" in capitals still makes the message non-dismissable, and the
    // third argument is the command id stored with it.
    EXPECT_EQ(dispatch(QStringLiteral("show_message"),
                       {{QStringLiteral("message"), QStringLiteral(" Back at 3 ")},
                        {QStringLiteral("dismissable"), QStringLiteral("FALSE")}},
                       42),
              (CommandResult{true, QStringLiteral("Message displayed (stays until cleared from the portal)")}));
    ASSERT_TRUE(messages->activeMessage());
    EXPECT_EQ(messages->activeMessage()->commandId, 42);
    EXPECT_EQ(messages->activeMessage()->message, QStringLiteral("Back at 3"));
    EXPECT_FALSE(messages->activeMessage()->dismissable);
    // The active message is also persisted in settings, matching what the message presenter holds.
    EXPECT_EQ(agent->settings.activeRemoteMessage(), messages->activeMessage());

    EXPECT_EQ(dispatch(QStringLiteral("clear_message")), (CommandResult{true, QStringLiteral("Message cleared")}));
    EXPECT_FALSE(messages->activeMessage());
    EXPECT_FALSE(agent->settings.activeRemoteMessage());
    EXPECT_EQ(log.count(QStringLiteral("Admin message cleared remotely")), 1);
    // A second clear still succeeds but adds no log line.
    EXPECT_EQ(dispatch(QStringLiteral("clear_message")),
              (CommandResult{true, QStringLiteral("No message was on screen")}));
    EXPECT_EQ(log.count(QStringLiteral("Admin message cleared remotely")), 1);
}

TEST_F(CommandHandlersTest, OtherNamesAreUnknownCommands)
{
    // Only exact names are known: a capital letter, a trailing space or an empty name are all
    // unknown.
    for (const QString &name :
         {QStringLiteral("Restart"), QStringLiteral("quit_app "), QStringLiteral(""), QStringLiteral("shutdown")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(dispatch(name, bundle(kTether)), (CommandResult{false, QStringLiteral("Unknown command: ") + name}));
    }
    // Unknown names carrying a valid bundle_id trigger no handler: nothing is quit and no restart
    // is requested.
    EXPECT_TRUE(processes().terminated.empty());
    EXPECT_EQ(agent->restarter.requests, 0);
}

} // namespace
} // namespace vigilex
