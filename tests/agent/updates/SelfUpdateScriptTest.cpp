// The swap script itself, run by /bin/sh in temporary folders, with an idle program standing in for the
// agent and for the builds it starts. Its knobs keep the waits short; nothing here reaches systemd.

#include "agent/updates/SelfUpdateScript.h"
#include "support/Async.h"

#include "SelfUpdateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <memory>

#include <signal.h>
#include <unistd.h>

namespace vigilex::test {
namespace {

constexpr int scriptLimitMs = 60000;

class SwapScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // The canonical form keeps root in line with the canonical bundle paths writeAgentBundle
        // returns, so paths built from root and paths read back from /proc name the same places.
        root = QFileInfo(temp.path()).canonicalFilePath();
    }

    void TearDown() override
    {
        // The script goes first: once the agent dies, a still-running script would go on to swap
        // or start a build while the fixture is being torn down.
        if (script && script->state() != QProcess::NotRunning) {
            script->kill();
            script->waitForFinished(5000);
        }
        if (agent && agent->state() != QProcess::NotRunning) {
            agent->kill();
            agent->waitForFinished(5000);
        }
        // Builds the script started are not children of this fixture's QProcess objects, so they
        // are found by executable below root. Shells from the relaunch commands run from /bin, so
        // only the command-line sweep on the next line catches them.
        killProcessesRunningFrom(root);
        killProcessesMentioning(root);
    }

    // The running bundle, the unpacked new one and the staging folder, below folders named as given.
    void layOut(const QString &appsFolder = QStringLiteral("Apps folder"),
                const QString &bundleName = QStringLiteral("QUAV Vigilex.app"),
                const QString &newProgram = idleAppProgram())
    {
        apps = root + QLatin1Char('/') + appsFolder;
        target = writeAgentBundle(apps, bundleName, QStringLiteral("1.0"));
        // The folder name carries the script's staging prefix plus a suffix with a space, so every
        // run also exercises the quoting of the staging argument; the StagingOfAnotherName case
        // shows that a name without the prefix is refused.
        staging = root + QStringLiteral("/private tmp/") + SelfUpdateScript::stagingPrefix() + QStringLiteral("A B");
        newBundle = writeAgentBundle(staging + QStringLiteral("/extracted"), QStringLiteral("QUAV Vigilex.app"),
                                     QStringLiteral("2.0"), QStringLiteral("200"), newProgram);
        // The backup is a copy of the 1.0 target made before the script runs;
        // RestoresFromTheBackupWhenTheTargetIsGone depends on it being there.
        backup = root + QStringLiteral("/Backups/QUAV Vigilex_1.0_b100.app");
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Backups")));
        ASSERT_TRUE(copyTree(target, backup));
        scriptPath = staging + QLatin1Char('/') + SelfUpdateScript::fileName();
        // The script lands in the staging folder as a plain file, which is why runScript and the
        // argument tests start /bin/sh on it. `file` closes when layOut returns, before any run.
        QFile file(scriptPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(SelfUpdateScript::text());
    }

    // Since target is the running bundle, this same path names the new build's executable once a
    // swap has happened.
    QString appExecutable() const { return target + QStringLiteral("/Contents/MacOS/") + agentExecutable; }

    // The agent's stand-in, running from the target bundle.
    qint64 startAgent()
    {
        agent = std::make_unique<QProcess>();
        agent->start(appExecutable(), {QStringLiteral("60")});
        // EXPECT rather than ASSERT, so the test goes on with whatever pid QProcess reports and
        // fails later on its own checks.
        EXPECT_TRUE(agent->waitForStarted(10000));
        return agent->processId();
    }

    // `ownGroup`: the script leads a process group of its own (scriptGroup).
    void runScript(qint64 pid, QStringList relaunch = {}, QStringList environment = {},
                   const QString &executable = agentExecutable, bool ownGroup = false)
    {
        // The default relaunch starts whatever lies at the target's executable path, which after a
        // swap is the new build.
        if (relaunch.isEmpty()) {
            relaunch = {appExecutable(), QStringLiteral("60")};
        }
        SelfUpdateScript::Arguments arguments;
        arguments.pid = pid;
        arguments.newBundle = newBundle;
        arguments.targetBundle = target;
        arguments.stagingFolder = staging;
        arguments.backup = backup;
        arguments.executableName = executable;
        arguments.relaunch = relaunch;
        QStringList command = SelfUpdateScript::command(scriptPath, arguments);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Tests add their own settings through `environment`, which is inserted after this line,
        // so a test's value for the same key wins.
        env.insert(QStringLiteral("VIGILEX_SWAP_CHECKS"), QStringLiteral("5"));
        for (const QString &setting : environment) {
            // Splits at the first '=' only: "A=B=C" gives key "A" and value "B=C".
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        }
        script = std::make_unique<QProcess>();
        script->setProcessEnvironment(env);
        // The script's error messages show in the test's output, while its standard output is
        // thrown away.
        script->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script->setStandardOutputFile(QProcess::nullDevice());
        if (ownGroup) {
            // setpgid(0, 0) runs in the child before the shell starts, so the script's pid becomes
            // its process group id; this is what lets scriptGroup name the group.
            script->setChildProcessModifier([] { ::setpgid(0, 0); });
        }
        script->start(command.takeFirst(), command);
        ASSERT_TRUE(script->waitForStarted(10000));
        // Recorded on every run, but only names a process group of its own when ownGroup was set.
        scriptGroup = script->processId();
    }

    bool waitForReady()
    {
        // The script writes swap.ready into staging once it has accepted its arguments and waits
        // for the agent; the argument tests check that a refused run never writes it.
        return waitUntil([this] { return QFileInfo::exists(staging + QStringLiteral("/swap.ready")); }, 20000);
    }

    // The script's exit status (-1 when it did not end in time).
    int scriptStatus()
    {
        if (!script->waitForFinished(scriptLimitMs)) {
            return -1;
        }
        // A crash or a kill also gives -1, so a test expecting 0, 1 or 2 fails either way.
        return script->exitStatus() == QProcess::NormalExit ? script->exitCode() : -1;
    }

    // The entries beside the target bundle (no leftovers of a swap may stay).
    QStringList appsEntries() const
    {
        // Hidden entries are listed too, so a dot-named leftover of a swap breaks the equality
        // checks.
        return QDir(apps).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    static void killProcessesMentioning(const QString &text)
    {
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            bool ok = false;
            const qint64 pid = entry.toLongLong(&ok);
            QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
            // The test's own pid is skipped so the sweep never kills the test itself; /proc's
            // cmdline holds the arguments as raw bytes, and a match anywhere in them counts.
            if (ok && pid != QCoreApplication::applicationPid() && cmdline.open(QIODevice::ReadOnly) &&
                cmdline.readAll().contains(text.toUtf8())) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
            }
        }
    }

    // Removed when the fixture is destroyed, which happens after TearDown has killed everything
    // running from it.
    QTemporaryDir temp;
    QString root;
    QString apps;
    QString target;
    QString staging;
    QString newBundle;
    QString backup;
    QString scriptPath;
    std::unique_ptr<QProcess> agent;
    std::unique_ptr<QProcess> script;
    qint64 scriptGroup = 0;
};

// Killing the agent is what lets the swap go ahead. After that, apps must hold only the bundle,
// staging must be gone and the new build must run from the old path, started by the default
// relaunch.
TEST_F(SwapScriptTest, SwapsOnlyAfterTheAgentHasQuitAndStartsTheNewBuild)
{
    layOut();
    runScript(startAgent());
    ASSERT_TRUE(waitForReady());

    // The agent still runs: nothing has moved.
    EXPECT_EQ(script->state(), QProcess::Running);
    EXPECT_EQ(bundleVersion(target), QStringLiteral("1.0"));

    agent->kill();
    EXPECT_EQ(scriptStatus(), 0);
    EXPECT_EQ(bundleVersion(target), QStringLiteral("2.0"));
    EXPECT_EQ(appsEntries(), QStringList{QStringLiteral("QUAV Vigilex.app")});
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_FALSE(processesRunningFrom(target).empty());
}

TEST_F(SwapScriptTest, WorksForABundlePathWithSpacesPlusAndBrackets)
{
    // Spaces, '+' and brackets are all special to shell patterns, so these names catch unquoted
    // expansions in the script.
    layOut(QStringLiteral("Apps [fleet] +1"), QStringLiteral("QUAV+ Vigilex [beta].app"));
    runScript(startAgent());
    ASSERT_TRUE(waitForReady());
    agent->kill();

    EXPECT_EQ(scriptStatus(), 0);
    EXPECT_EQ(bundleVersion(target), QStringLiteral("2.0"));
    EXPECT_EQ(appsEntries(), QStringList{QStringLiteral("QUAV+ Vigilex [beta].app")});
    EXPECT_FALSE(QFileInfo::exists(staging));
}

TEST_F(SwapScriptTest, PutsTheOldBuildBackWhenTheNewOneExitsAtOnce)
{
    // /bin/true as the new program makes the new build exit at once, so the script must report 1
    // and put 1.0 back.
    layOut(QStringLiteral("Apps folder"), QStringLiteral("QUAV Vigilex.app"), QStringLiteral("/bin/true"));
    runScript(startAgent());
    ASSERT_TRUE(waitForReady());
    agent->kill();

    EXPECT_EQ(scriptStatus(), 1);
    EXPECT_EQ(bundleVersion(target), QStringLiteral("1.0"));
    EXPECT_EQ(appsEntries(), QStringList{QStringLiteral("QUAV Vigilex.app")});
    EXPECT_FALSE(QFileInfo::exists(staging));
    // The old build was started again.
    EXPECT_TRUE(waitUntil([this] { return !processesRunningFrom(target).empty(); }, 10000));
}

TEST_F(SwapScriptTest, AFailedCopyLeavesTheOldBundleInPlace)
{
    layOut();
    runScript(startAgent());
    ASSERT_TRUE(waitForReady());
    // The new bundle goes away before the copy.
    ASSERT_TRUE(QDir(newBundle).removeRecursively());
    agent->kill();

    EXPECT_EQ(scriptStatus(), 1);
    EXPECT_EQ(bundleVersion(target), QStringLiteral("1.0"));
    EXPECT_TRUE(QFileInfo(appExecutable()).isExecutable());
    EXPECT_EQ(appsEntries(), QStringList{QStringLiteral("QUAV Vigilex.app")});
    EXPECT_FALSE(QFileInfo::exists(staging));
}

TEST_F(SwapScriptTest, AProcessThatOnlyMentionsThePathDoesNotCountAsRunning)
{
    layOut();
    // The start command runs a shell whose arguments name the new build's executable, but never runs it.
    runScript(startAgent(),
              {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("sleep 30; :"), appExecutable()});
    ASSERT_TRUE(waitForReady());
    agent->kill();

    EXPECT_EQ(scriptStatus(), 1);
    EXPECT_EQ(bundleVersion(target), QStringLiteral("1.0"));
}

TEST_F(SwapScriptTest, RestoresFromTheBackupWhenTheTargetIsGone)
{
    layOut(QStringLiteral("Apps folder"), QStringLiteral("QUAV Vigilex.app"), QStringLiteral("/bin/true"));
    runScript(startAgent());
    ASSERT_TRUE(waitForReady());
    // The running bundle disappears while the agent still runs; the new build then fails to start.
    ASSERT_TRUE(QDir(target).removeRecursively());
    agent->kill();

    EXPECT_EQ(scriptStatus(), 1);
    EXPECT_EQ(bundleVersion(target), QStringLiteral("1.0"));
    EXPECT_EQ(appsEntries(), QStringList{QStringLiteral("QUAV Vigilex.app")});
}

TEST_F(SwapScriptTest, GivesUpWithoutSwappingWhenTheAgentDoesNotQuitAndStartsItAgainOnceItHasGone)
{
    layOut();
    // With this limit, the script writes swap.overdue once the agent outlives it, and the test
    // waits for that file instead of a fixed time.
    runScript(startAgent(), {}, {QStringLiteral("VIGILEX_SWAP_WAIT_LIMIT=1")});
    ASSERT_TRUE(waitUntil([this] { return QFileInfo::exists(staging + QStringLiteral("/swap.overdue")); }, 20000));

    // Past the limit the agent still runs: the script stays until it has gone, swaps nothing, and starts the
    // build in place again.
    EXPECT_EQ(script->state(), QProcess::Running);
    EXPECT_EQ(agent->state(), QProcess::Running);
    agent->kill();
    EXPECT_EQ(scriptStatus(), 1);
    EXPECT_EQ(bundleVersion(target), QStringLiteral("1.0"));
    EXPECT_EQ(appsEntries(), QStringList{QStringLiteral("QUAV Vigilex.app")});
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_FALSE(processesRunningFrom(target).empty()) << "an agent runs again";
}

TEST_F(SwapScriptTest, ARelaunchThatLeavesTheScriptsUnitLateIsStillRunningWhenTheUnitEnds)
{
    // The script's process group stands for its transient unit: everything left in it is killed once the
    // script ends. The start command first takes a moment, then leaves the group (as a scope of its own
    // would) and runs the old build.
    layOut(QStringLiteral("Apps folder"), QStringLiteral("QUAV Vigilex.app"), QStringLiteral("/bin/true"));
    // "$0" is appExecutable. The shell waits 2 seconds, then setsid moves the old build into a
    // session of its own, outside the script's group.
    const QStringList relaunch = {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                  QStringLiteral("sleep 2; exec setsid \"$0\" 60"), appExecutable()};
    runScript(startAgent(), relaunch, {}, agentExecutable, true);
    ASSERT_TRUE(waitForReady());
    agent->kill();

    EXPECT_EQ(scriptStatus(), 1);
    ::kill(-static_cast<pid_t>(scriptGroup), SIGKILL);
    EXPECT_EQ(bundleVersion(target), QStringLiteral("1.0"));
    EXPECT_FALSE(processesRunningFrom(target).empty()) << "the old build outlived the script's unit";
}

TEST_F(SwapScriptTest, ACancelFromTheAgentEndsItBeforeAnythingMoves)
{
    layOut();
    runScript(startAgent());
    ASSERT_TRUE(waitForReady());
    // An empty swap.cancel file is enough. The agent is left running, so the script must end on
    // its own with 1.
    QFile cancel(staging + QStringLiteral("/swap.cancel"));
    ASSERT_TRUE(cancel.open(QIODevice::WriteOnly));
    cancel.close();

    EXPECT_EQ(scriptStatus(), 1);
    EXPECT_EQ(agent->state(), QProcess::Running);
    EXPECT_EQ(bundleVersion(target), QStringLiteral("1.0"));
}

TEST_F(SwapScriptTest, WaitsAndChecksThroughTheGivenProcessFolder)
{
    layOut();
    // A process folder of links only: the agent is pid 4242 until the test takes it away, and the start
    // command makes the new build "run" as pid 777.
    const QString proc = root + QStringLiteral("/proc view");
    // A process folder made of links only; the script reads it in place of /proc through
    // VIGILEX_SWAP_PROC_ROOT.
    FixtureProc fixture(proc, 1700000000);
    fixture.writeProcess(4242, appExecutable(), 1, 1, 1, 1);
    // In the start command, "sh" is $0, proc is $1 and the executable is $2, so it only makes the
    // link proc/777/exe, which points into the target.
    runScript(4242,
              {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
               QStringLiteral("mkdir -p \"$1/777\" && ln -s \"$2\" \"$1/777/exe\""), QStringLiteral("sh"), proc,
               appExecutable()},
              {QStringLiteral("VIGILEX_SWAP_PROC_ROOT=") + proc});
    ASSERT_TRUE(waitForReady());
    EXPECT_EQ(bundleVersion(target), QStringLiteral("1.0"));
    // Taking pid 4242 out of the folder is the agent quitting. The script then swaps and counts
    // link 777 as the new build, while no real process runs from the target.
    fixture.removeProcess(4242);

    EXPECT_EQ(scriptStatus(), 0);
    EXPECT_EQ(bundleVersion(target), QStringLiteral("2.0"));
    EXPECT_TRUE(processesRunningFrom(target).empty());
}

// One argument set the script must refuse with status 2.
struct BadArguments
{
    const char *name;
    QString pid;        // empty: the agent's pid
    QString executable; // the executable name argument
    bool stagingWithoutPrefix;
    bool agentElsewhere; // the pid is a process that does not run from the target
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const BadArguments &c, std::ostream *os)
{
    *os << c.name;
}

class SwapScriptArguments : public SwapScriptTest, public ::testing::WithParamInterface<BadArguments>
{
};

TEST_P(SwapScriptArguments, AreRefusedBeforeTheAgentIsToldToQuit)
{
    const BadArguments &c = GetParam();
    layOut();
    const qint64 agentPid = startAgent();
    if (c.stagingWithoutPrefix) {
        // The whole staging folder is renamed, and newBundle and scriptPath follow it, so the name
        // is the only thing wrong.
        const QString other = root + QStringLiteral("/private tmp/staging");
        ASSERT_TRUE(QDir().rename(staging, other));
        staging = other;
        newBundle = other + QStringLiteral("/extracted/QUAV Vigilex.app");
        scriptPath = other + QLatin1Char('/') + SelfUpdateScript::fileName();
    }
    // The test's own pid is a live process that does not run from the target.
    const qint64 pid = c.agentElsewhere ? QCoreApplication::applicationPid() : agentPid;
    // The script is called directly, without runScript: pid, new bundle, target, staging, backup,
    // executable name and the relaunch executable, with no environment knobs.
    QStringList command = {QStringLiteral("/bin/sh"),
                           scriptPath,
                           c.pid.isEmpty() ? QString::number(pid) : c.pid,
                           newBundle,
                           target,
                           staging,
                           backup,
                           c.executable,
                           appExecutable()};
    QProcess process;
    process.start(command.takeFirst(), command);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_FALSE(QFileInfo::exists(staging + QStringLiteral("/swap.ready")));
    EXPECT_EQ(bundleVersion(target), QStringLiteral("1.0"));
}

INSTANTIATE_TEST_SUITE_P(
    Script, SwapScriptArguments,
    ::testing::Values(BadArguments{"PidNotANumber", QStringLiteral("12x"), agentExecutable, false, false},
                      BadArguments{"ExecutableWithASlash", {}, QStringLiteral("MacOS/quav-vigilex"), false, false},
                      BadArguments{"ExecutableDotDot", {}, QStringLiteral(".."), false, false},
                      BadArguments{"StagingOfAnotherName", {}, agentExecutable, true, false},
                      BadArguments{"PidOfAnotherProgram", {}, agentExecutable, false, true}),
    [](const ::testing::TestParamInfo<BadArguments> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vigilex::test
