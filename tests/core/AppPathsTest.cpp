#include "core/AppPaths.h"
#include "support/TestHome.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vigilex;

class AppPathsTest : public test::HomeTest
{
};

TEST_F(AppPathsTest, PathsFollowTheirOverrides)
{
    EXPECT_EQ(AppPaths::applicationSupport(), home.path() + QStringLiteral("/.local/share/QUAVVigilex"));
    EXPECT_EQ(AppPaths::morvaneSharedFolder(), home.path() + QStringLiteral("/Users/Shared/Morvane"));
    EXPECT_EQ(AppPaths::payloadBackupsFolder(), home.path() + QStringLiteral("/Users/Shared/.vigilex-backups"));
    home.setEnv("VIGILEX_BACKUPS_DIR", home.file(QStringLiteral("bk")));
    EXPECT_EQ(AppPaths::payloadBackupsFolder(), home.file(QStringLiteral("bk")));
    const QString tmp = AppPaths::privateTempFolder();
    ASSERT_FALSE(tmp.isEmpty());
    EXPECT_EQ(QFileInfo(tmp).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::ExeOther),
              0);
}
