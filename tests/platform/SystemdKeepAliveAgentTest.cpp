/*
 * Tests the Linux keep-alive agent, which writes a systemd user unit and a symlink to it, and the
 * autostart login item, which writes a desktop entry. Each test builds its agent from three paths
 * made in SetUp under a temporary home: the unit folder, a shell script run as systemctl that
 * appends each argument list it gets to a calls file, and a cgroup file naming the unit this
 * process runs in. install is checked for writing only when the unit or its link differs from what
 * is wanted. remove is checked for deleting the files and for which systemctl commands it runs,
 * read back from the calls file.
 */
#include "platform/linux/SystemdKeepAliveAgent.h"
#include "platform/linux/AutostartLoginItem.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

class KeepAliveAgentTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        // A stand-in for systemctl that records its arguments, one call per line.
        callsFile = home.file(QStringLiteral("systemctl-calls"));
        // The script appends its arguments, joined by spaces, as one line to the file filled in
        // for %1, so the calls file exists only once some call has been made.
        systemctl = home.writeFile(QStringLiteral("bin/systemctl"),
                                   QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n").arg(callsFile).toUtf8());
        // Without the owner execute bit the agent could not run the script, and remove's commands
        // would never reach the calls file.
        QFile::setPermissions(systemctl, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The cgroup names a service other than the agent's unit, so by default this process is
        // not running under the unit and remove is expected to stop it.
        cgroupFile = home.writeFile(QStringLiteral("cgroup"),
                                    "0::/user.slice/user-1000.slice/user@1000.service/app.slice/other.service\n");
    }

    SystemdKeepAliveAgent agent() const
    {
        // Each call builds a new agent over the same three paths, so what a test checks lives in
        // those files.
        return SystemdKeepAliveAgent({home.file(QStringLiteral(".config/systemd/user")), systemctl, cgroupFile});
    }

    QStringList calls() const
    {
        QFile file(callsFile);
        // No calls file means the script never ran, which reads as an empty list.
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        // SkipEmptyParts drops the empty piece after the trailing newline, so two calls give
        // exactly two entries.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        // A missing file reads as an empty array, so contains checks on it fail.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString callsFile;
    QString systemctl;
    QString cgroupFile;
};

TEST_F(KeepAliveAgentTest, InstallWritesOnceAndRewritesForANewPath)
{
    using Outcome = KeepAliveInstall::Outcome;
    SystemdKeepAliveAgent keepAlive = agent();
    // The path holds spaces, so the ExecStart line must put it in double quotes.
    const QString exe = QStringLiteral("/opt/QUAV Vigilex.app/Contents/MacOS/quav-vigilex");

    KeepAliveInstall result = keepAlive.install(exe);
    ASSERT_TRUE(result.installed());
    EXPECT_EQ(result.outcome, Outcome::Written);
    EXPECT_EQ(result.path, keepAlive.unitPath());
    const QByteArray unit = read(keepAlive.unitPath());
    EXPECT_TRUE(unit.contains("ExecStart=\"/opt/QUAV Vigilex.app/Contents/MacOS/quav-vigilex\"\n"));
    EXPECT_TRUE(unit.contains("Restart=on-failure\n"));
    EXPECT_TRUE(unit.contains("RestartSec=10\n"));
    EXPECT_TRUE(unit.contains("WantedBy=graphical-session.target\n"));
    const QFileInfo link(keepAlive.wantsLinkPath());
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), keepAlive.unitPath());
    // Kept to show that a second install with the same path leaves the unit file's modification
    // time alone.
    const QDateTime written = QFileInfo(keepAlive.unitPath()).lastModified();

    // The same path again: nothing written.
    result = keepAlive.install(exe);
    EXPECT_TRUE(result.installed());
    EXPECT_EQ(result.outcome, Outcome::Unchanged);
    EXPECT_EQ(QFileInfo(keepAlive.unitPath()).lastModified(), written);

    // A moved application: rewritten.
    EXPECT_EQ(keepAlive.install(QStringLiteral("/srv/apps/quav-vigilex")).outcome, Outcome::Written);
    EXPECT_TRUE(read(keepAlive.unitPath()).contains("ExecStart=\"/srv/apps/quav-vigilex\"\n"));

    // A link removed by hand is put back.
    QFile::remove(keepAlive.wantsLinkPath());
    // The unit text matches the last install; only the missing link makes this a write.
    EXPECT_EQ(keepAlive.install(QStringLiteral("/srv/apps/quav-vigilex")).outcome, Outcome::Written);
    EXPECT_TRUE(QFileInfo(keepAlive.wantsLinkPath()).isSymLink());
    // Installing never asks systemd for anything.
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(KeepAliveAgentTest, UnusablePathsFailWithoutWritingAnything)
{
    SystemdKeepAliveAgent keepAlive = agent();
    // Empty, relative and newline-containing paths are each refused, and a refusal carries no
    // error text, unlike a Failed outcome.
    for (const QString &path : {QString(), QStringLiteral("relative/quav-vigilex"), QStringLiteral("/opt/a\nb")}) {
        SCOPED_TRACE(path.toStdString());
        const KeepAliveInstall result = keepAlive.install(path);
        EXPECT_FALSE(result.installed());
        EXPECT_EQ(result.outcome, KeepAliveInstall::Outcome::Refused);
        EXPECT_TRUE(result.error.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(keepAlive.unitPath()));
}

TEST_F(KeepAliveAgentTest, SpecialCharactersAreQuotedForSystemd)
{
    // unitContents is static and returns an optional. The check expects % and $ doubled, each
    // quote and backslash escaped with a backslash, and the whole path in double quotes.
    const auto unit = SystemdKeepAliveAgent::unitContents(QStringLiteral("/opt/50% \"off\"/$HOME\\x/quav-vigilex"));
    ASSERT_TRUE(unit);
    EXPECT_TRUE(unit->contains("ExecStart=\"/opt/50%% \\\"off\\\"/$$HOME\\\\x/quav-vigilex\"\n")) << unit->constData();
}

TEST_F(KeepAliveAgentTest, AFailedFolderIsReportedWithItsReason)
{
    // A plain file where the systemd folder belongs makes creating the unit folder fail, which
    // install reports as Failed with its reason.
    home.writeFile(QStringLiteral(".config/systemd"), "not a folder");
    const KeepAliveInstall result = agent().install(QStringLiteral("/opt/quav-vigilex"));
    EXPECT_FALSE(result.installed());
    EXPECT_EQ(result.outcome, KeepAliveInstall::Outcome::Failed);
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("cannot create the folder "))) << result.error.toStdString();
}

TEST_F(KeepAliveAgentTest, RemovalDeletesFirstAndStopsTheUnitOnlyWhenThisProcessIsNotIt)
{
    SystemdKeepAliveAgent keepAlive = agent();
    ASSERT_TRUE(keepAlive.install(QStringLiteral("/opt/quav-vigilex")).installed());
    keepAlive.remove();
    EXPECT_FALSE(QFileInfo::exists(keepAlive.unitPath()));
    EXPECT_FALSE(QFileInfo(keepAlive.wantsLinkPath()).isSymLink());
    // stop comes before daemon-reload, and both run only after the files are already gone.
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("--user stop com.morvane.QuavVigilex.keepalive.service"),
                                    QStringLiteral("--user daemon-reload")}));

    // This process runs as the unit: the files go, the unit is never stopped.
    QFile::remove(callsFile);
    // The same agent object reports runsUnderUnit after this rewrite, so the cgroup file is read
    // after construction.
    home.writeFile(QStringLiteral("cgroup"), "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                                             "com.morvane.QuavVigilex.keepalive.service\n");
    ASSERT_TRUE(keepAlive.runsUnderUnit());
    ASSERT_TRUE(keepAlive.install(QStringLiteral("/opt/quav-vigilex")).installed());
    keepAlive.remove();
    EXPECT_FALSE(QFileInfo::exists(keepAlive.unitPath()));
    EXPECT_FALSE(QFileInfo(keepAlive.wantsLinkPath()).isSymLink());
    EXPECT_EQ(calls(), QStringList{QStringLiteral("--user daemon-reload")});
}

TEST_F(KeepAliveAgentTest, RemovingNothingAsksNothing)
{
    // Neither a tool path that does not exist nor an agent with nothing installed leads remove to
    // run any command.
    SystemdKeepAliveAgent(
        {home.file(QStringLiteral(".config/systemd/user")), home.file(QStringLiteral("no-such-tool")), cgroupFile})
        .remove();
    agent().remove();
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(KeepAliveAgentTest, LoginItemIsAnAutostartEntry)
{
    AutostartLoginItem item(home.file(QStringLiteral(".config/autostart")));
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    ASSERT_TRUE(item.registerItem(QStringLiteral("/opt/QUAV Vigilex.app/Contents/MacOS/quav-vigilex")));
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    const QByteArray entry = read(item.entryPath());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("Exec=\"/opt/QUAV Vigilex.app/Contents/MacOS/quav-vigilex\"\n"));

    // Switched off in the desktop's settings: not enabled.
    home.writeFile(QStringLiteral(".config/autostart/") + AutostartLoginItem::entryName(), entry + "Hidden=true\n");
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

    EXPECT_TRUE(item.unregisterItem());
    EXPECT_FALSE(QFileInfo::exists(item.entryPath()));
    // Unregistering an entry that is already gone still succeeds.
    EXPECT_TRUE(item.unregisterItem());

    // Desktop-entry escaping differs from systemd's: quote, backslash and $ each get a backslash
    // that is itself doubled, % is doubled, and the path sits in double quotes.
    EXPECT_EQ(AutostartLoginItem::entryContents(QStringLiteral("/a \"b\"/$x%")),
              QByteArray("[Desktop Entry]\nType=Application\nName=QUAV Vigilex\nComment=Fleet agent\n"
                         "Exec=\"/a \\\\\"b\\\\\"/\\\\$x%%\"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n"));
    // An empty executable path is refused.
    EXPECT_FALSE(AutostartLoginItem(home.path()).registerItem(QString()));
}

} // namespace
} // namespace vigilex
