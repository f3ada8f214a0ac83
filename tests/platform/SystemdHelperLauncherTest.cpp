// The helper launcher's commands, and a real detached start through setsid (the systemd route is only
// checked as a command: tests never reach the user's service manager).

#include "platform/linux/SystemdHelperLauncher.h"
#include "support/Async.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vigilex {
namespace {

using Route = SystemdHelperLauncher::Route;

// Builds options with a fixed keep-alive unit, a runsUnderKeepAlive predicate that returns the
// given flag, and a single DISPLAY session variable, so every expected command is known in
// advance.
SystemdHelperLauncher::Options options(Route route, bool underKeepAlive = false)
{
    SystemdHelperLauncher::Options o;
    o.route = route;
    o.keepAliveUnit = QStringLiteral("com.morvane.QuavVigilex.keepalive.service");
    // The flag is captured by value, so the predicate stays valid after this function returns.
    o.runsUnderKeepAlive = [underKeepAlive] { return underKeepAlive; };
    o.sessionEnvironment = {{QStringLiteral("DISPLAY"), QStringLiteral(":0")}};
    return o;
}

// The spaces and brackets check that the path is passed as one argument.
const QString exe = QStringLiteral("/home/u/Apps/QUAV Vigilex [b].app/Contents/MacOS/quav-vigilex");

TEST(SystemdHelperLauncher, StartsHelpersAsTransientUnitsOrInASessionOfTheirOwn)
{
    const SystemdHelperLauncher launcher(options(Route::SystemdRun));
    // "$(reboot)" and the path with a space must reach the helper unchanged as separate arguments,
    // after "--".
    const QStringList command = {QStringLiteral("/bin/sh"), QStringLiteral("/tmp/x y/self_update.sh"),
                                 QStringLiteral("$(reboot)")};
    // The SystemdRun route starts a transient user unit named after the helper, and "--" ends the
    // starter's options so the command is never read as flags.
    EXPECT_EQ(launcher.startCommand(Route::SystemdRun, QStringLiteral("quav-vigilex-self-update-1"), command),
              (QStringList{QStringLiteral("systemd-run"), QStringLiteral("--user"), QStringLiteral("--collect"),
                           QStringLiteral("--quiet"), QStringLiteral("--unit=quav-vigilex-self-update-1"),
                           QStringLiteral("--")} +
               command));
    // The Setsid route does not use the name.
    EXPECT_EQ(launcher.startCommand(Route::Setsid, QStringLiteral("h"), command),
              (QStringList{QStringLiteral("setsid"), QStringLiteral("-f"), QStringLiteral("--")} + command));
}

TEST(SystemdHelperLauncher, RelaunchesThroughTheKeepAliveUnitWhenItRunsAsIt)
{
    // Under the keep-alive unit, a relaunch just starts that unit again, and the executable path
    // is left out.
    EXPECT_EQ(SystemdHelperLauncher(options(Route::SystemdRun, true)).relaunchCommand(exe),
              (QStringList{QStringLiteral("systemctl"), QStringLiteral("--user"), QStringLiteral("start"),
                           QStringLiteral("com.morvane.QuavVigilex.keepalive.service")}));
    // Otherwise the executable runs in a user scope, with each session variable passed as a
    // --setenv argument.
    EXPECT_EQ(SystemdHelperLauncher(options(Route::SystemdRun)).relaunchCommand(exe),
              (QStringList{QStringLiteral("systemd-run"), QStringLiteral("--user"), QStringLiteral("--scope"),
                           QStringLiteral("--quiet"), QStringLiteral("--collect"),
                           QStringLiteral("--setenv=DISPLAY=:0"), QStringLiteral("--"), exe}));
    // The setsid route passes no environment arguments.
    EXPECT_EQ(SystemdHelperLauncher(options(Route::Setsid)).relaunchCommand(exe),
              (QStringList{QStringLiteral("setsid"), QStringLiteral("-f"), QStringLiteral("--"), exe}));
}

TEST(SystemdHelperLauncher, KeepsOnlyTheSessionVariables)
{
    // WAYLAND_DISPLAY is dropped because its value is empty, and LD_PRELOAD because it is not a
    // session variable.
    const QMap<QString, QString> kept = SystemdHelperLauncher::sessionVariables(
        {{QStringLiteral("DISPLAY"), QStringLiteral(":1")},
         {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/run/user/1000/bus")},
         {QStringLiteral("WAYLAND_DISPLAY"), QString()},
         {QStringLiteral("LD_PRELOAD"), QStringLiteral("/tmp/evil.so")}});
    EXPECT_EQ(kept, (QMap<QString, QString>{
                        {QStringLiteral("DISPLAY"), QStringLiteral(":1")},
                        {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/run/user/1000/bus")}}));
}

TEST(SystemdHelperLauncher, RefusesNamesThatCannotNameAUnit)
{
    // Each of these names is refused: empty, containing a space, slash or semicolon, or 201
    // characters long.
    for (const QString &name : {QString(), QStringLiteral("a b"), QStringLiteral("a/b"), QStringLiteral("x;y"),
                                QString(201, QLatin1Char('a'))}) {
        EXPECT_FALSE(SystemdHelperLauncher::isValidName(name)) << name.toStdString();
        SystemdHelperLauncher launcher(options(Route::Setsid));
        // startDetached checks the name before starting anything, so it reports not started even
        // though /bin/true could run.
        const HelperStart start = test::runTask(launcher.startDetached(name, {QStringLiteral("/bin/true")}));
        EXPECT_FALSE(start.started);
    }
    // Letters, digits, dash, underscore and dot make a valid name.
    EXPECT_TRUE(SystemdHelperLauncher::isValidName(QStringLiteral("quav-vigilex-self-update-0A1b_2.x")));
}

TEST(SystemdHelperLauncher, StartsADetachedHelperThatOutlivesTheStart)
{
    QTemporaryDir temp;
    const QString marker = temp.filePath(QStringLiteral("helper ran"));
    SystemdHelperLauncher launcher(options(Route::Setsid));
    // The helper writes its session id: a session of its own is led by the helper itself.
    const HelperStart start = test::runTask(launcher.startDetached(
        QStringLiteral("helper"), {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                   QStringLiteral("cut -d' ' -f6 /proc/$$/stat > \"$1.tmp\"; echo $$ >> \"$1.tmp\"; "
                                                  "mv \"$1.tmp\" \"$1\""),
                                   QStringLiteral("sh"), marker}));
    ASSERT_TRUE(start.started) << start.error.toStdString();
    // "started" covers only the launch; the helper may finish later, hence the wait.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(marker); }, 10000));
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // A session id equal to the helper's pid means the helper leads its own session.
    EXPECT_EQ(lines[0], lines[1]) << "the helper leads a session of its own";
}

TEST(SystemdHelperLauncher, ReportsAStarterThatCannotRun)
{
    SystemdHelperLauncher::Options o = options(Route::Setsid);
    // No starter exists at this path, so the launch must fail.
    o.setsid = QStringLiteral("/nonexistent/setsid");
    SystemdHelperLauncher launcher(o);
    const HelperStart start =
        test::runTask(launcher.startDetached(QStringLiteral("helper"), {QStringLiteral("/bin/true")}));
    EXPECT_FALSE(start.started);
    // The error begins with the path of the starter that could not run.
    EXPECT_TRUE(start.error.startsWith(QStringLiteral("/nonexistent/setsid")));
}

} // namespace
} // namespace vigilex
