/*
 * Checks what installKeepAliveAgent and removeKeepAliveAgent report and log when driving a
 * SystemdKeepAliveAgent. A first install logs one info line under "keepalive", and an install to
 * the same executable again writes and logs nothing. An unusable executable path fails with no log
 * line, a folder that cannot be created logs one error, and a null agent makes install fail while
 * remove is skipped.
 */
#include "core/KeepAlive.h"
#include "platform/linux/SystemdKeepAliveAgent.h"
#include "support/FakePlatform.h"
#include "support/LogCapture.h"
#include "support/TestHome.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

// The program's entry points log what the keep-alive agent reports, over the real systemd unit in a
// temporary home (systemctl: a program that does nothing).
class KeepAliveLogTest : public test::HomeTest
{
protected:
    // Every call builds a new agent over the same home paths, so a unit written through one is
    // seen by any other.
    SystemdKeepAliveAgent agent() const
    {
        return SystemdKeepAliveAgent(
            {home.file(QStringLiteral(".config/systemd/user")), QStringLiteral("/bin/true"), home.file("cgroup")});
    }
};

TEST_F(KeepAliveLogTest, InstallingLogsEachWriteOnce)
{
    test::LogCapture log;
    SystemdKeepAliveAgent keepAlive = agent();
    const QString exe = QStringLiteral("/opt/QUAV Vigilex.app/Contents/MacOS/quav-vigilex");

    // Asserted because the later steps depend on the unit file having been written.
    ASSERT_TRUE(installKeepAliveAgent(&keepAlive, exe));
    EXPECT_EQ(log.count(QStringLiteral("KeepAlive agent installed at ") + keepAlive.unitPath()), 1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines.front().level, LogLevel::Info);
    EXPECT_EQ(log.lines.front().category, QStringLiteral("keepalive"));

    // The same path again: nothing written, nothing logged.
    EXPECT_TRUE(installKeepAliveAgent(&keepAlive, exe));
    EXPECT_EQ(log.lines.size(), 1u);

    // A moved application: rewritten and logged again.
    EXPECT_TRUE(installKeepAliveAgent(&keepAlive, QStringLiteral("/srv/apps/quav-vigilex")));
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(KeepAliveLogTest, UnusablePathsFailWithoutALogLine)
{
    test::LogCapture log;
    SystemdKeepAliveAgent keepAlive = agent();
    // An empty path, a relative path and a path containing a newline must all be rejected before
    // anything is written or logged.
    for (const QString &path : {QString(), QStringLiteral("relative/quav-vigilex"), QStringLiteral("/opt/a\nb")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(installKeepAliveAgent(&keepAlive, path));
    }
    EXPECT_FALSE(QFileInfo::exists(keepAlive.unitPath()));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(KeepAliveLogTest, AFailedFolderIsLoggedAndReported)
{
    test::LogCapture log;
    // A regular file in place of the ".config/systemd" folder makes the unit folder impossible to
    // create.
    home.writeFile(QStringLiteral(".config/systemd"), "not a folder");
    SystemdKeepAliveAgent keepAlive = agent();
    EXPECT_FALSE(installKeepAliveAgent(&keepAlive, QStringLiteral("/opt/quav-vigilex")));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.lines.front().message.startsWith(QStringLiteral("KeepAlive agent install failed: ")));
    EXPECT_EQ(log.lines.front().level, LogLevel::Error);
    EXPECT_EQ(log.lines.front().category, QStringLiteral("keepalive"));
}

TEST_F(KeepAliveLogTest, WithoutAnAgentInstallingFailsAndRemovingDoesNothing)
{
    test::LogCapture log;
    EXPECT_FALSE(installKeepAliveAgent(nullptr, QStringLiteral("/opt/quav-vigilex")));
    removeKeepAliveAgent(nullptr);
    test::FakeKeepAliveAgent fake;
    // With a real agent, removal is passed on exactly once and still logs nothing.
    removeKeepAliveAgent(&fake);
    EXPECT_EQ(fake.removals, 1);
    EXPECT_TRUE(log.lines.empty());
}

} // namespace
} // namespace vigilex
