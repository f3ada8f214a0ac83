// Remote commands the whole way: the console's client queues a command on the dev fleet server for this
// machine, the agent's poll picks it up and runs it, and the server receives its result under the same id.

#include "CommandTestSupport.h"

#include "platform/linux/LinuxProcessTable.h"

#include <QDir>
#include <QProcess>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

using test::kTether;
// Drives the agent against the dev fleet server through the shared CommandTest fixture. Each test
// queues commands with queue(), runs a single poll with pollOnce(), then reads each result back by
// id with resultOf() and checks the order of requests the server logged through agentRequests().
// The first test mixes four commands in one poll. QuitAppEndToEndTest replaces the fixture's
// process table with a LinuxProcessTable over a private /proc view, so a real child process can be
// quit. The restart tests steer the fake restarter through onRestart, result and refusalText to
// control when and what the server sees.
const QString kOtherViewer = QStringLiteral("com.example.Viewer");

// Adds nothing to the shared fixture; its tests use CommandTest's server, agent, poller and
// helpers as they are.
class CommandEndToEndTest : public test::CommandTest
{
};

TEST_F(CommandEndToEndTest, TheConsolesCommandsRunInOrderAndEveryResultArrivesUnderItsId)
{
    // Exactly one installed app, so report_apps must report a count of 1 and that app's bundle_id
    // and version 2.10.
    test::writeApp(agent->context.paths.applications, QStringLiteral("Tether.app"), kTether, QStringLiteral("Tether"),
                   QStringLiteral("2.10"), QStringLiteral("41"));
    // The journal script appends every argument it receives, one per line, to this file and prints
    // one fixed log line; the file lets the test check the exact journalctl arguments afterwards.
    const QString argsFile = home.file(QStringLiteral("journalctl-args"));
    useJournalScript(
        test::writeScript(home.file(QStringLiteral("journalctl-lines")),
                          "printf '%s\\n' \"$@\" >> '" + argsFile.toUtf8() +
                              "'\n"
                              "printf '2026-03-02T09:00:00+0000 kiosk quav-vigilex[7]: Heartbeat sent\\n'\n"));

    // Queued in this order; the single poll runs them in the same order, which the request list at
    // the end relies on.
    const qint64 report = queue(QStringLiteral("report_apps"));
    const qint64 show =
        queue(QStringLiteral("show_message"), QMap<QString, QString>{
                                                  {QStringLiteral("title"), QStringLiteral("Closing")},
                                                  {QStringLiteral("message"), QStringLiteral("Pack up")},
                                              });
    const qint64 logs = queue(QStringLiteral("collect_logs"));
    // Command names match exactly, so this capitalised name is answered as unknown, unlike the
    // lower-case restart tested below.
    const qint64 unknown = queue(QStringLiteral("Restart"));

    // One poll fetches all four commands and finishes them before returning, so every result can
    // be read right after.
    pollOnce();

    EXPECT_EQ(resultOf(report), (CommandResult{true, QStringLiteral("Reported 1 installed apps")}));
    const QJsonArray apps = server.installedApps(kSerial);
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps[0].toObject().value(QStringLiteral("bundle_id")).toString(), kTether);
    EXPECT_EQ(apps[0].toObject().value(QStringLiteral("version")).toString(), QStringLiteral("2.10"));

    EXPECT_EQ(resultOf(show), (CommandResult{true, QStringLiteral("Message displayed (dismissable)")}));
    ASSERT_TRUE(messages->activeMessage());
    EXPECT_EQ(messages->activeMessage()->commandId, show);
    EXPECT_EQ(messages->activeMessage()->title, QStringLiteral("Closing"));

    const QString line = QStringLiteral("2026-03-02T09:00:00+0000 kiosk quav-vigilex[7]: Heartbeat sent\n");
    // The byte count is the length of the one line the script printed, trailing newline included;
    // the line is ASCII, so characters and bytes agree.
    EXPECT_EQ(resultOf(logs), (CommandResult{true, QStringLiteral("Collected %1 bytes of logs").arg(line.size())}));
    const auto uploads = bodies(QStringLiteral("device_logs"));
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].value(QStringLiteral("serial")).toString(), kSerial);
    // Journal output is uploaded under the bundle_id "system" rather than under an app.
    EXPECT_EQ(uploads[0].value(QStringLiteral("bundle_id")).toString(), QStringLiteral("system"));
    EXPECT_EQ(uploads[0].value(QStringLiteral("log_text")).toString(), line);
    QFile args(argsFile);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // Each argument on its own line: a five-minute window, no pager, quiet output and the
    // short-iso format.
    EXPECT_EQ(QString::fromUtf8(args.readAll()), QStringLiteral("--since=-5min\n--no-pager\n--quiet\n-o\nshort-iso\n"));

    EXPECT_EQ(resultOf(unknown), (CommandResult{false, QStringLiteral("Unknown command: Restart")}));

    // One after the other, each answered before the next starts; no post-command reports for these.
    EXPECT_EQ(agentRequests(), (QStringList{
                                   QStringLiteral("POST /api/device_commands"),
                                   QStringLiteral("POST /api/device_installed_apps"),
                                   QStringLiteral("POST /api/device_command_result"),
                                   QStringLiteral("POST /api/device_command_result"),
                                   QStringLiteral("POST /api/device_logs"),
                                   QStringLiteral("POST /api/device_command_result"),
                                   QStringLiteral("POST /api/device_command_result"),
                               }));
    // The poller remembers the name of the last command it ran, even one it did not recognise.
    EXPECT_EQ(poller->lastCommand(), QStringLiteral("Restart"));
    // The fixture's clock is fake, so the poll time equals now exactly.
    EXPECT_EQ(poller->lastPoll(), agent->clock.now());
}

// A real app: a bundle whose executable is a copy of sleep(1), started as a child process and seen through
// a private view of /proc that holds only this child (other tests on the machine may run apps too).
class QuitAppEndToEndTest : public test::CommandTest
{
protected:
    // Copies /bin/sleep into Viewer.app as its executable, so the running child belongs to that
    // bundle. The process view starts with only a link to /proc/stat, and the test adds its
    // child's pid, so the table sees nothing else.
    void SetUp() override
    {
        CommandTest::SetUp();
        QFile sleepProgram(QStringLiteral("/bin/sleep"));
        ASSERT_TRUE(sleepProgram.open(QIODevice::ReadOnly));
        bundle = test::writeAppBundle(agent->context.paths.userApplications, QStringLiteral("Viewer.app"),
                                      {{QStringLiteral("CFBundleIdentifier"), kOtherViewer},
                                       {QStringLiteral("CFBundleName"), QStringLiteral("Viewer")}},
                                      test::PlistFormat::Xml, QStringLiteral("Viewer"), sleepProgram.readAll());
        QDir().mkpath(procView);
        QFile::link(QStringLiteral("/proc/stat"), procView + QStringLiteral("/stat"));
        LinuxProcessTable::Options options;
        options.procRoot = procView;
        processes = std::make_unique<LinuxProcessTable>(options);
        // The context holds only a raw pointer; ownership stays with the processes member for the
        // fixture's lifetime.
        agent->context.platform.processes = processes.get();
    }

    void TearDown() override
    {
        // Kills the child in case the test ended before the quit took effect, so no sleep process
        // outlives the test.
        child.kill();
        child.waitForFinished(5000);
        CommandTest::TearDown();
    }

    // home is a base-class member, constructed before this initializer runs.
    QString procView = home.file(QStringLiteral("proc-view"));
    QString bundle;
    std::unique_ptr<LinuxProcessTable> processes;
    QProcess child;
};

TEST_F(QuitAppEndToEndTest, QuitAppEndsTheRunningAppThenReportsTheInstalledApps)
{
    // The argument 300 keeps sleep running far longer than the test needs.
    child.start(bundle + QStringLiteral("/Contents/MacOS/Viewer"), {QStringLiteral("300")});
    ASSERT_TRUE(child.waitForStarted(5000));
    // Linking only this pid into the view keeps every other process on the machine out of the
    // table.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/%1").arg(child.processId()),
                            procView + QStringLiteral("/%1").arg(child.processId())));

    const qint64 id =
        queue(QStringLiteral("quit_app"), QMap<QString, QString>{{QStringLiteral("bundle_id"), kOtherViewer}});
    pollOnce();

    EXPECT_EQ(resultOf(id), (CommandResult{true, QStringLiteral("Quit ") + kOtherViewer}));
    // The signal may still be in flight after the poll returns, so the test waits up to ten
    // seconds for the child to end.
    ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(10000)) << "the app did not end";
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit); // ended by the signal
    // The result first, then (one second later) the installed-app and telemetry reports.
    EXPECT_EQ(agentRequests(), (QStringList{
                                   QStringLiteral("POST /api/device_commands"),
                                   QStringLiteral("POST /api/device_command_result"),
                                   QStringLiteral("POST /api/device_installed_apps"),
                                   QStringLiteral("POST /api/device_telemetry"),
                               }));

    // Nothing of that identifier runs any more.
    const qint64 again =
        queue(QStringLiteral("quit_app"), QMap<QString, QString>{{QStringLiteral("bundle_id"), kOtherViewer}});
    // The child has ended, so a second quit finds no process with that bundle id.
    pollOnce();
    EXPECT_EQ(resultOf(again), (CommandResult{false, QStringLiteral("App not running: ") + kOtherViewer}));
}

// --- Restart ---------------------------------------------------------------------------------------------------

TEST_F(CommandEndToEndTest, ARestartIsReportedToTheServerBeforeTheMachineIsAskedToRestart)
{
    // seenByServer records what the server held at the moment the restart was requested, which
    // proves the result was posted first.
    std::optional<CommandResult> seenByServer;
    qint64 id = 0;
    // id is captured by reference and assigned before the poll runs, so the callback reads the
    // queued id.
    agent->restarter.onRestart = [&] { seenByServer = resultOf(id); };
    id = queue(QStringLiteral("restart"));

    pollOnce();

    EXPECT_EQ(agent->restarter.requests, 1);
    EXPECT_EQ(seenByServer, (CommandResult{true, QStringLiteral("Restart initiated")}));
    EXPECT_EQ(resultOf(id), (CommandResult{true, QStringLiteral("Restart initiated")}));
}

TEST_F(CommandEndToEndTest, ARefusedRestartCorrectsItsReportedResult)
{
    // The restart request itself fails here, and the server's final result for the command must be
    // that failure.
    agent->restarter.result = {false, QStringLiteral("Restart failed (2): Access denied")};
    const qint64 id = queue(QStringLiteral("restart"));

    pollOnce();

    EXPECT_EQ(agent->restarter.requests, 1);
    EXPECT_EQ(resultOf(id), (CommandResult{false, QStringLiteral("Restart failed (2): Access denied")}));
    EXPECT_EQ(log.count(QStringLiteral("Restart failed: Restart failed (2): Access denied")), 1);
}

TEST_F(CommandEndToEndTest, ARestartTheSystemRefusesUpFrontIsOneFailedResult)
{
    const QString refusal = QStringLiteral("Restart failed: the system does not allow a restart now (no)");
    // With a refusal text set, the agent refuses before any request is made, so requests stays 0
    // and exactly one failed result is sent.
    agent->restarter.refusalText = refusal;
    const qint64 id = queue(QStringLiteral("restart"));

    pollOnce();

    EXPECT_EQ(agent->restarter.requests, 0);
    EXPECT_EQ(resultOf(id), (CommandResult{false, refusal}));
    EXPECT_EQ(log.count(QStringLiteral("Restart failed: ") + refusal), 1);
}

} // namespace
} // namespace vigilex
