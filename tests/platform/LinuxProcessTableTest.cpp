/*
 * Exercises LinuxProcessTable in two ways. ProcFixtureTest and the CommandName test build a proc
 * tree with test::FixtureProc and point Options::procRoot at it, so listing, CPU and memory
 * figures, launch dates and pid reuse can be checked with exact numbers. The later tests run real
 * children through Child and check terminate, forceTerminate, waitForExit and detached launching
 * against the machine's own /proc. Every process is named by a ProcessRef of pid plus start ticks,
 * and each query is expected to give nothing once those ticks no longer match.
 */
#include "platform/linux/LinuxProcessTable.h"
#include "support/AppFixtures.h"
#include "support/Async.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

// Seconds since the epoch written as the fixture's boot time; launch dates in these tests are this
// value plus a process's start ticks divided by the tick rate.
constexpr qint64 bootTime = 1'700'000'000; // 2023-11-14 22:13:20 UTC

// Gives each test a temporary proc tree and an Applications folder holding one bundle with an
// Info.plist and one bundle without.
class ProcFixtureTest : public ::testing::Test
{
protected:
    // proc is built in the initializer list from dir, which works only because dir is declared
    // before proc; reordering the fields would hand FixtureProc a path from a QTemporaryDir not
    // yet constructed.
    ProcFixtureTest() : proc(dir.filePath(QStringLiteral("proc")), bootTime)
    {
        apps = dir.filePath(QStringLiteral("Applications"));
        // The bundle gets an identifier, a bundle name and a display name in a binary plist, and
        // an executable named tether; the listing test expects the display name, not the bundle
        // name, as the app's name.
        tether =
            test::writeAppBundle(apps, QStringLiteral("Tether.app"),
                                 {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.morvane.QUAV-Tether")},
                                  {QStringLiteral("CFBundleName"), QStringLiteral("Tether")},
                                  {QStringLiteral("CFBundleDisplayName"), QStringLiteral("QUAV Tether")}},
                                 test::PlistFormat::Binary, QStringLiteral("tether"));
        // Only the executable folder is made, so this bundle has no Info.plist at all.
        noPlist = apps + QStringLiteral("/Bare.app");
        QDir().mkpath(noPlist + QStringLiteral("/Contents/MacOS"));
    }

    // A fixed tick rate and page size keep the CPU and memory figures the same on any host; cpus
    // only sets what processorCount reports.
    LinuxProcessTable table(int cpus = 4)
    {
        LinuxProcessTable::Options options;
        options.procRoot = proc.root();
        options.processorCount = cpus;
        options.clockTicksPerSecond = 100;
        options.pageSize = 4096;
        return LinuxProcessTable(options);
    }

    QTemporaryDir dir;
    test::FixtureProc proc;
    QString apps;
    QString tether;
    QString noPlist;
};

TEST_F(ProcFixtureTest, ListsTheProcessesOfBundlesInPidOrder)
{
    // The writeProcess arguments, as the figures test shows, are pid, executable path, two CPU
    // tick counts, resident pages and start ticks, then an optional state and command name; pids
    // are written out of order so the listing's sorting is what gets checked.
    proc.writeProcess(900, tether + QStringLiteral("/Contents/MacOS/tether"), 10, 5, 256, 5000);
    proc.writeProcess(31, tether + QStringLiteral("/Contents/MacOS/tether (deleted)"), 1, 1, 1, 700);
    // Not inside any bundle, so it is not listed.
    proc.writeProcess(45, QStringLiteral("/usr/bin/sleep"), 1, 1, 1, 800);
    // State 'Z' is what makes this entry report isTerminated.
    proc.writeProcess(46, noPlist + QStringLiteral("/Contents/MacOS/bare"), 1, 1, 1, 810, 'Z');
    // Inside the bundle but not under Contents/MacOS, so it is not listed either.
    proc.writeProcess(47, tether + QStringLiteral("/Contents/Resources/script"), 1, 1, 1, 820);
    QDir().mkpath(proc.root() + QStringLiteral("/self")); // not a pid
    QDir().mkpath(proc.root() + QStringLiteral("/48"));   // no exe link (another user's process)

    auto t = table();
    const auto running = t.runningApps();
    // Three remain, sorted by pid: 31, 46 and 900; 45, 47 and the two folders without a usable exe
    // are passed over.
    ASSERT_EQ(running.size(), 3u);
    EXPECT_EQ(running[0].process, (ProcessRef{31, 700}));
    EXPECT_EQ(running[0].bundlePath, tether); // an executable replaced on disk still counts
    EXPECT_EQ(running[0].bundleId, QStringLiteral("com.morvane.QUAV-Tether"));
    EXPECT_EQ(running[0].name, QStringLiteral("QUAV Tether"));
    EXPECT_FALSE(running[0].isTerminated);
    EXPECT_TRUE(running[0].isFinishedLaunching);
    EXPECT_EQ(running[1].process.pid, 46);
    EXPECT_EQ(running[1].bundleId, QString()); // no Info.plist
    EXPECT_TRUE(running[1].isTerminated);
    EXPECT_EQ(running[2].process, (ProcessRef{900, 5000}));
    EXPECT_EQ(running[2].executablePath, tether + QStringLiteral("/Contents/MacOS/tether"));
}

TEST_F(ProcFixtureTest, OnlyTheProcessesOfThisUserAreListed)
{
    // The same app run by this user and by another user whose processes can be read here (a table of the
    // whole machine, as root sees it): only this user's instance is one of this computer's running apps.
    proc.writeProcess(500, tether + QStringLiteral("/Contents/MacOS/tether"), 1, 1, 1, 600);
    // Same executable as 500, but its real user id is set below to another user's.
    proc.writeProcess(501, tether + QStringLiteral("/Contents/MacOS/tether"), 1, 1, 1, 610);
    proc.setRealUserId(501, qint64(::getuid()) + 1000);
    proc.writeProcess(502, tether + QStringLiteral("/Contents/MacOS/tether"), 1, 1, 1, 620);
    // Without a status file the owner cannot be read, and the process is left out rather than
    // counted.
    QFile::remove(proc.root() + QStringLiteral("/502/status")); // gone between the listing and the read

    auto t = table();
    const auto running = t.runningApps();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].process, (ProcessRef{500, 600}));

    // A table for the other user lists that user's instance alone.
    LinuxProcessTable::Options options;
    options.procRoot = proc.root();
    // Only the user id differs from the defaults, so this table reads the same tree as another
    // user would.
    options.userId = qint64(::getuid()) + 1000;
    const auto theirs = LinuxProcessTable(options).runningApps();
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(theirs[0].process.pid, 501);
}

TEST_F(ProcFixtureTest, TheKernelsOwnThreadsArePassedOverOnlyWhenPidTwoIsTheKernelThread)
{
    // Pid 57 is listed as a child of pid 2. Were pid 2 kthreadd, 57 would be a kernel thread, whose executable
    // is not looked at (the fixture gives it a bundle's to tell); in a pid namespace of its own pid 2 is an
    // ordinary process, and its children are looked at like any other.
    struct Case
    {
        const char *name;
        QByteArray stat;
        std::vector<qint64> listed;
    };
    // The cases differ in pid 2's parent pid field (0 in the first, 1 in the others), its flags
    // field and its command name; only the first is taken as kthreadd, and the second shows that
    // the name alone is not enough.
    const Case cases[] = {
        {"kthreadd", "2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0 2 0 0\n", {58}},
        {"a process named like it", "2 (kthreadd) S 1 1 1 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 2 0 0\n", {57, 58}},
        {"another program", "2 (sh) S 1 1 1 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0 2 0 0\n", {57, 58}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both processes are rewritten on each pass so every case starts from the same tree.
        proc.writeProcess(57, tether + QStringLiteral("/Contents/MacOS/tether"), 1, 1, 1, 900);
        proc.writeProcess(58, tether + QStringLiteral("/Contents/MacOS/tether"), 1, 1, 1, 910);
        proc.writeProcFile(QStringLiteral("2/stat"), c.stat);
        // Only 57 is listed as pid 2's child; 58 is the control that is expected in every case.
        proc.writeProcFile(QStringLiteral("2/task/2/children"), "57 ");
        auto t = table();
        std::vector<qint64> listed;
        for (const RunningApp &app : t.runningApps()) {
            listed.push_back(app.process.pid);
        }
        EXPECT_EQ(listed, c.listed);
    }
}

TEST_F(ProcFixtureTest, FiguresAndLaunchDateOfAProcess)
{
    proc.writeProcess(900, tether + QStringLiteral("/Contents/MacOS/tether"), 1234, 766, 256, 4250);
    auto t = table();
    const auto usage = t.usage({900, 4250});
    ASSERT_TRUE(usage);
    EXPECT_DOUBLE_EQ(usage->totalCPUSeconds, 20.0); // (1234 + 766) / 100
    EXPECT_EQ(usage->residentBytes, 256u * 4096u);  // pages x page size
    // 4250 start ticks at 100 ticks per second is 42.5 s after boot, hence the 42 seconds plus 500
    // milliseconds.
    EXPECT_EQ(t.launchDate({900, 4250}), QDateTime::fromMSecsSinceEpoch((bootTime + 42) * 1000 + 500, Qt::UTC));
    EXPECT_TRUE(t.isAlive({900, 4250}));
    EXPECT_EQ(t.processorCount(), 4);
    // processRef reads the current start ticks for the pid, giving the same reference the other
    // calls were made with.
    EXPECT_EQ(t.processRef(900), (ProcessRef{900, 4250}));
}

TEST_F(ProcFixtureTest, AReusedPidIsAnotherProcess)
{
    proc.writeProcess(900, tether + QStringLiteral("/Contents/MacOS/tether"), 50, 50, 10, 9999);
    auto t = table();
    // The process now has start ticks 9999, so a reference holding 4250 names an earlier process
    // of the same pid.
    const ProcessRef old{900, 4250};
    EXPECT_FALSE(t.usage(old));
    EXPECT_FALSE(t.launchDate(old));
    EXPECT_FALSE(t.isAlive(old));
    proc.removeProcess(900);
    // Once the pid's folder is gone, even the matching reference gives nothing.
    EXPECT_FALSE(t.usage({900, 9999}));
    EXPECT_FALSE(t.processRef(900));
}

TEST_F(ProcFixtureTest, UnreadableFiguresGiveNothing)
{
    proc.writeProcess(900, tether + QStringLiteral("/Contents/MacOS/tether"), 1, 1, 1, 10);
    // With statm gone the resident size cannot be read, and usage gives nothing rather than a
    // partial figure.
    QFile::remove(proc.root() + QStringLiteral("/900/statm"));
    auto t = table();
    EXPECT_FALSE(t.usage({900, 10}));
    // Boot time is read at the first launchDate call, not when the table is built, so removing the
    // file now still takes effect for t.
    QFile::remove(proc.root() + QStringLiteral("/stat")); // no btime
    EXPECT_FALSE(t.launchDate({900, 10}));
}

TEST_F(ProcFixtureTest, TheBootTimeIsReadOnce)
{
    proc.writeProcess(900, tether + QStringLiteral("/Contents/MacOS/tether"), 1, 1, 1, 10);
    auto t = table();
    const std::optional<QDateTime> launched = t.launchDate({900, 10});
    ASSERT_TRUE(launched);
    // After the first call the boot time is cached in t, so losing the file no longer matters to
    // it.
    QFile::remove(proc.root() + QStringLiteral("/stat"));
    EXPECT_EQ(t.launchDate({900, 10}), launched);
    EXPECT_FALSE(t.launchDate({900, 11})); // the process is still checked each time
    // A fresh table has no cached boot time and, with the file gone, cannot give a date.
    EXPECT_FALSE(table().launchDate({900, 10}));
}

TEST(LinuxProcessTable, CommandNameWithSpacesAndParentheses)
{
    QTemporaryDir dir;
    test::FixtureProc proc(dir.filePath(QStringLiteral("proc")), bootTime);
    // The command name holds ")" and spaces, so the fields after it must still be found past the
    // last parenthesis.
    proc.writeProcess(5, QStringLiteral("/x"), 300, 100, 7, 77, 'R', QStringLiteral("a) (b c"));
    LinuxProcessTable::Options options;
    options.procRoot = proc.root();
    options.clockTicksPerSecond = 100;
    LinuxProcessTable t(options);
    const auto usage = t.usage({5, 77});
    ASSERT_TRUE(usage);
    // (300 + 100) ticks / 100 ticks per second = 4.0 seconds.
    EXPECT_DOUBLE_EQ(usage->totalCPUSeconds, 4.0);
}

// --- real processes ---

// A child process that runs until told otherwise; `ignoreTerm` makes it ignore SIGTERM.
class Child
{
public:
    // Owns a /bin/sh child that prints "up" and then waits; the tests signal it through
    // LinuxProcessTable and read the outcome through the QProcess.
    explicit Child(bool ignoreTerm = false)
    {
        // exec replaces the shell with sleep, so the pid is sleep's and SIGTERM ends it; the
        // trapping script keeps the shell itself as the pid, looping and ignoring SIGTERM.
        const QString script = ignoreTerm ? QStringLiteral("trap '' TERM; echo up; while :; do sleep 0.1; done")
                                          : QStringLiteral("echo up; exec sleep 60");
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        process.waitForStarted();
        // If nothing arrives within 5 s the constructor goes on regardless, and the tests then run
        // against a child that may not be ready.
        process.waitForReadyRead(5000); // the trap is in place
    }
    // A child the test did not end is killed and waited for, so none outlives its test.
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    qint64 pid() const { return process.processId(); }
    QProcess process;
};

TEST(LinuxProcessTable, QuitsARealProcessThroughItsPidfd)
{
    Child child;
    // Default options, so this table reads the machine's real /proc.
    LinuxProcessTable table;
    const auto ref = table.processRef(child.pid());
    ASSERT_TRUE(ref);
    EXPECT_TRUE(table.isAlive(*ref));
    EXPECT_TRUE(table.terminate(*ref));
    // waitForExit's task yields true when the process ends within the limit.
    EXPECT_TRUE(test::runTask(table.waitForExit(*ref, 10s)));
    EXPECT_FALSE(table.isAlive(*ref));
    EXPECT_FALSE(table.terminate(*ref)); // gone: nothing is delivered
    ASSERT_TRUE(test::waitUntil([&] { return child.process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(child.process.exitStatus(), QProcess::CrashExit); // ended by the signal
}

TEST(LinuxProcessTable, ForceQuitsAProcessThatIgnoresTheQuitRequest)
{
    Child child(/*ignoreTerm=*/true);
    LinuxProcessTable table;
    const auto ref = table.processRef(child.pid());
    ASSERT_TRUE(ref);
    EXPECT_TRUE(table.terminate(*ref));
    EXPECT_FALSE(test::runTask(table.waitForExit(*ref, 300ms))); // the limit passes
    EXPECT_TRUE(table.isAlive(*ref));
    // forceTerminate ends the child even though its shell ignores SIGTERM.
    EXPECT_TRUE(table.forceTerminate(*ref));
    EXPECT_TRUE(test::runTask(table.waitForExit(*ref, 10s)));
    EXPECT_FALSE(table.isAlive(*ref));
}

TEST(LinuxProcessTable, AReusedPidIsNeverSignalled)
{
    Child child;
    LinuxProcessTable table;
    const auto ref = table.processRef(child.pid());
    ASSERT_TRUE(ref);
    // The same pid with another start time: what a reference to an earlier process of this pid holds.
    const ProcessRef earlier{ref->pid, ref->startTicks - 1};
    EXPECT_FALSE(table.isAlive(earlier));
    EXPECT_FALSE(table.terminate(earlier));
    EXPECT_FALSE(table.forceTerminate(earlier));
    EXPECT_TRUE(test::runTask(table.waitForExit(earlier, 10s))); // that process is gone
    // The child is still running 300 ms later, so none of the calls on the earlier reference
    // reached it.
    EXPECT_FALSE(child.process.waitForFinished(300));
    EXPECT_TRUE(table.isAlive(*ref));
    // A reference with pid 0 is refused outright.
    EXPECT_FALSE(table.terminate({0, 0}));
}

TEST(LinuxProcessTable, LaunchCommands)
{
    const QString exe = QStringLiteral("/Apps/A B.app/Contents/MacOS/a b");
    // "--" ends the launcher's own options, so an executable or argument starting with "-" is
    // passed on as it is; the path with spaces stays one list entry.
    EXPECT_EQ(LinuxProcessTable::launchCommand(LinuxProcessTable::LaunchRoute::SystemdRun, exe, {QStringLiteral("-x")}),
              (QStringList{QStringLiteral("systemd-run"), QStringLiteral("--user"), QStringLiteral("--scope"),
                           QStringLiteral("--quiet"), QStringLiteral("--collect"), QStringLiteral("--"), exe,
                           QStringLiteral("-x")}));
    EXPECT_EQ(LinuxProcessTable::launchCommand(LinuxProcessTable::LaunchRoute::Setsid, exe, {}),
              (QStringList{QStringLiteral("setsid"), QStringLiteral("--"), exe}));
}

TEST(LinuxProcessTable, LaunchesABundleDetachedInASessionOfItsOwn)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("launched"));
    // The app records its arguments, its session id and its parent, then stays a moment.
    const QByteArray script = "#!/bin/sh\nps -o sid= -o ppid= -p $$ > \"$1.tmp\"; echo \"$2\" >> \"$1.tmp\"; "
                              "mv \"$1.tmp\" \"$1\"\nsleep 1\n";
    const QString bundle =
        test::writeAppBundle(dir.path(), QStringLiteral("Launch Me.app"),
                             {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.morvane.QUAV-Kiosk")}},
                             test::PlistFormat::Xml, QStringLiteral("launch me"), script);
    LinuxProcessTable::Options options;
    // The Setsid route avoids needing a user systemd instance on the test machine.
    options.launchRoute = LinuxProcessTable::LaunchRoute::Setsid;
    LinuxProcessTable table(options);
    // The second argument holds shell syntax; it must come back verbatim, showing that no shell
    // parsed it.
    ASSERT_TRUE(table.launchApplication(bundle, {marker, QStringLiteral("two words; $(not run)")}));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(marker); }, 10000));
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    // simplified() collapses ps's padding, so the session id and parent pid split into exactly two
    // fields.
    const QList<QByteArray> ids = lines[0].simplified().split(' ');
    ASSERT_EQ(ids.size(), 2);
    EXPECT_NE(ids[0].toLongLong(), qint64(::getsid(0)));      // a session of its own
    EXPECT_NE(ids[1].toLongLong(), qint64(::getpid()));       // not our child
    EXPECT_EQ(lines[1], QByteArray("two words; $(not run)")); // arguments passed as they are
}

TEST(LinuxProcessTable, LaunchRefusesBundlesWithoutARunnableExecutable)
{
    QTemporaryDir dir;
    LinuxProcessTable table;
    // The bundle folder does not exist.
    EXPECT_FALSE(table.launchApplication(dir.filePath(QStringLiteral("Missing.app"))));
    const QString notExecutable = test::writeAppBundle(dir.path(), QStringLiteral("Plain.app"), {},
                                                       test::PlistFormat::Xml, QStringLiteral("plain"));
    // Owner read only: the executable exists but cannot be run.
    QFile::setPermissions(notExecutable + QStringLiteral("/Contents/MacOS/plain"), QFileDevice::ReadOwner);
    EXPECT_FALSE(table.launchApplication(notExecutable));
    // CFBundleExecutable climbs out of the bundle with "..", so it must be refused even though the
    // target it names may exist.
    const QString escaping = test::writeAppBundle(
        dir.path(), QStringLiteral("Escape.app"),
        {{QStringLiteral("CFBundleExecutable"), QStringLiteral("../../../bin/true")}}, test::PlistFormat::Xml, {});
    EXPECT_FALSE(table.launchApplication(escaping));
}

TEST(LinuxProcessTableProgramName, TheDesktopEntrysNameElseTheExecutablesName)
{
    QTemporaryDir dir;
    const QString proc = dir.filePath(QStringLiteral("proc"));
    const QString apps = dir.filePath(QStringLiteral("applications"));
    for (const QString &folder : {proc + QStringLiteral("/41"), proc + QStringLiteral("/42"), apps}) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    // The exe links are made to paths that need not exist; only the link text is read.
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/gnome-text-editor"), proc + QStringLiteral("/41/exe")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/opt/tools/capture-tool (deleted)"), proc + QStringLiteral("/42/exe")));
    QFile entry(apps + QStringLiteral("/org.gnome.TextEditor.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The Exec line wraps the program in env and ends with a field code, and the file also has a
    // localized Name and an action with its own Name; only the main entry's plain Name is
    // expected.
    entry.write("[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\n"
                "Exec=env GTK_THEME=Adwaita gnome-text-editor %U\n"
                "[Desktop Action new-window]\nName=New Window\nExec=gnome-text-editor --new-window\n");
    entry.close();

    LinuxProcessTable::Options options;
    options.procRoot = proc;
    options.applicationFolders = {apps};
    LinuxProcessTable table(options);
    EXPECT_EQ(table.programName(41), QStringLiteral("Text Editor"));
    // No desktop entry matches, so the executable's base name is used with the " (deleted)" suffix
    // dropped.
    EXPECT_EQ(table.programName(42), QStringLiteral("capture-tool"));
    // Pid 43 has no folder at all, so there is no name.
    EXPECT_EQ(table.programName(43), QString());
}

} // namespace
} // namespace vigilex
