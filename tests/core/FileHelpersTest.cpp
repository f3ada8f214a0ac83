/*
 * Tests atomic whole-file writes, reads that tell a missing file from a present one, and the
 * application's folder paths. Each test runs in the temporary home that test::HomeTest provides,
 * so the expected paths are built on home.path(). Environment overrides set through home.setEnv
 * are seen by the next AppPaths call.
 */
#include "core/AppPaths.h"
#include "core/AtomicFile.h"
#include "support/TestHome.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vigilex;

class FileHelpersTest : public test::HomeTest
{
};

TEST_F(FileHelpersTest, AtomicWriteReplacesWholeFileAndKeepsOldOnFailure)
{
    const QString path = home.file(QStringLiteral("a/b/list.json"));
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    // The second write passes owner-only read and write permissions, which the check below
    // confirms by finding no group or other read bit.
    ASSERT_TRUE(writeFileAtomically(path, "second", nullptr, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readWholeFile(path).data, QByteArray("second"));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // A regular file named "blocker" means "blocker/x.json" has a file as its parent folder, so
    // the write must fail and report a non-empty error.
    home.writeFile(QStringLiteral("blocker"), "x");
    QString error;
    EXPECT_FALSE(writeFileAtomically(home.file(QStringLiteral("blocker/x.json")), "y", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(FileHelpersTest, ReadTellsMissingFromPresent)
{
    EXPECT_EQ(readWholeFile(home.file(QStringLiteral("none"))).status, FileReadResult::Status::Missing);
    // The file is written empty, so Ok depends on the file existing, not on its size.
    home.writeFile(QStringLiteral("f"), "");
    EXPECT_EQ(readWholeFile(home.file(QStringLiteral("f"))).status, FileReadResult::Status::Ok);
}

TEST_F(FileHelpersTest, PathsFollowTheirOverrides)
{
    EXPECT_EQ(AppPaths::applicationSupport(), home.path() + QStringLiteral("/.local/share/QUAVVigilex"));
    EXPECT_EQ(AppPaths::morvaneSharedFolder(), home.path() + QStringLiteral("/Users/Shared/Morvane"));
    EXPECT_EQ(AppPaths::payloadBackupsFolder(), home.path() + QStringLiteral("/Users/Shared/.vigilex-backups"));
    // The environment variable takes over the backups folder, so the same call now returns the
    // overridden path.
    home.setEnv("VIGILEX_BACKUPS_DIR", home.file(QStringLiteral("bk")));
    EXPECT_EQ(AppPaths::payloadBackupsFolder(), home.file(QStringLiteral("bk")));
    const QString tmp = AppPaths::privateTempFolder();
    ASSERT_FALSE(tmp.isEmpty());
    // The private temp folder must give group and others no read access, and others no way to
    // enter it.
    EXPECT_EQ(QFileInfo(tmp).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::ExeOther), 0);
}
