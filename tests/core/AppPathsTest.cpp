/*
 * Tests AppPaths' folder lookups under a temporary home. Each folder has a default built from the
 * home or the XDG variables and an environment override that replaces it. The second test checks
 * that private temporary files go under the cache folder with owner-only permissions, and never
 * under the runtime folder.
 */
#include "core/AppPaths.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vigilex;

class AppPathsTest : public test::HomeTest
{
};

TEST_F(AppPathsTest, PathsFollowTheirOverrides)
{
    // Defaults are built under the test home's path, so these checks depend on HomeTest's home and
    // not on the real one.
    EXPECT_EQ(AppPaths::applicationSupport(), home.path() + QStringLiteral("/.local/share/QUAVVigilex"));
    EXPECT_EQ(AppPaths::morvaneSharedFolder(), home.path() + QStringLiteral("/Users/Shared/Morvane"));
    EXPECT_EQ(AppPaths::payloadBackupsFolder(), home.path() + QStringLiteral("/Users/Shared/.vigilex-backups"));
    // Setting the override replaces the default path outright, with no subfolder added.
    home.setEnv("VIGILEX_BACKUPS_DIR", home.file(QStringLiteral("bk")));
    EXPECT_EQ(AppPaths::payloadBackupsFolder(), home.file(QStringLiteral("bk")));
    EXPECT_EQ(AppPaths::appBackupsFolder(), home.path() + QStringLiteral("/.local/share/QUAVVigilex/Backups"));
    EXPECT_EQ(AppPaths::updateStagingFolder(), home.path() + QStringLiteral("/.cache/QUAVVigilex/updates"));
    home.setEnv("VIGILEX_APP_BACKUPS_DIR", home.file(QStringLiteral("app-bk")));
    home.setEnv("VIGILEX_UPDATE_STAGING_DIR", home.file(QStringLiteral("staging")));
    EXPECT_EQ(AppPaths::appBackupsFolder(), home.file(QStringLiteral("app-bk")));
    EXPECT_EQ(AppPaths::updateStagingFolder(), home.file(QStringLiteral("staging")));
    const QString tmp = AppPaths::privateTempFolder();
    ASSERT_FALSE(tmp.isEmpty());
    // Group read, other read and other execute must all be clear on the private folder.
    EXPECT_EQ(QFileInfo(tmp).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::ExeOther),
              0);
}

TEST_F(AppPathsTest, PrivateTemporaryFilesLiveOnDiskInTheCacheNotInTheRuntimeFolder)
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Drops the Qt "User" bits, which describe the running user, so only the owner, group and
    // other bits are compared.
    const auto mode = [](const QString &path) {
        return QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    };
    // Both overrides are cleared first so that the XDG variables decide the paths.
    home.unsetEnv("VIGILEX_PRIVATE_TMP_DIR");
    home.unsetEnv("VIGILEX_RUNTIME_DIR");
    home.setEnv("XDG_RUNTIME_DIR", home.file(QStringLiteral("run-user")));
    QDir().mkpath(home.file(QStringLiteral("run-user")));

    const QString runtime = AppPaths::runtimeFolder();
    EXPECT_EQ(runtime, home.file(QStringLiteral("run-user/quav-vigilex")));
    EXPECT_EQ(mode(runtime), ownerOnly);

    struct Case
    {
        const char *cacheHome; // nullptr: unset
        const char *expected;  // below the home
    };
    // When XDG_CACHE_HOME is unset, the folder falls back to .cache under the home, the same as
    // the first case.
    for (const Case &c : {Case{".cache", ".cache/QUAVVigilex"}, Case{"elsewhere/cache", "elsewhere/cache/QUAVVigilex"},
                          Case{nullptr, ".cache/QUAVVigilex"}}) {
        SCOPED_TRACE(c.expected);
        if (c.cacheHome) {
            home.setEnv("XDG_CACHE_HOME", home.file(QString::fromLatin1(c.cacheHome)));
        } else {
            home.unsetEnv("XDG_CACHE_HOME");
        }
        const QString folder = AppPaths::privateTempFolder();
        EXPECT_EQ(folder, home.file(QString::fromLatin1(c.expected)));
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(mode(folder), ownerOnly);
        // Neither the runtime folder nor XDG_RUNTIME_DIR may be a prefix of the temporary folder.
        EXPECT_FALSE(folder.startsWith(runtime)) << folder.toStdString();
        EXPECT_FALSE(folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR"))) << folder.toStdString();
    }

    // The override still decides, for each folder on its own.
    home.setEnv("VIGILEX_PRIVATE_TMP_DIR", home.file(QStringLiteral("tmp-override")));
    home.setEnv("VIGILEX_RUNTIME_DIR", home.file(QStringLiteral("run-override")));
    EXPECT_EQ(AppPaths::privateTempFolder(), home.file(QStringLiteral("tmp-override")));
    EXPECT_EQ(AppPaths::runtimeFolder(), home.file(QStringLiteral("run-override")));
}
