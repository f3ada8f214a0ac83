// Runs the built application as a child process in a temporary home against the development fleet server.
#include "support/Async.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

class EndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_GT(server.start(), 0);
        QDir(home.path()).mkpath(QStringLiteral("Desktop"));
        QFile credentials(home.filePath(QStringLiteral("Desktop/credentials_Summer.xml")));
        ASSERT_TRUE(credentials.open(QIODevice::WriteOnly));
        credentials.write("<credentials><kx5_account>anna</kx5_account>"
                          "<kx5_location>ABCD1234</kx5_location></credentials>");
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = home.path();
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("VIGILEX_PRIVATE_TMP_DIR"), root + QStringLiteral("/.private-tmp"));
        env.insert(QStringLiteral("VIGILEX_RUNTIME_DIR"), root + QStringLiteral("/.run"));
        env.insert(QStringLiteral("VIGILEX_SHARED_DIR"), root + QStringLiteral("/Users/Shared"));
        env.insert(QStringLiteral("VIGILEX_APPLICATIONS_DIR"), root + QStringLiteral("/Applications"));
        env.insert(QStringLiteral("VIGILEX_FLEET_URL"), server.baseUrl());
        env.insert(QStringLiteral("VIGILEX_SYSTEMCTL"), QStringLiteral("true"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char *name : {"VIGILEX_CONFIG_DIR", "VIGILEX_APP_SUPPORT_DIR", "VIGILEX_MORVANE_SHARED_DIR",
                                 "VIGILEX_USER_APPLICATIONS_DIR", "VIGILEX_BACKUPS_DIR"}) {
            env.remove(QString::fromLatin1(name));
        }
        return env;
    }

    void launch(QProcess &process) const
    {
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(home.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VIGILEX_APP_EXECUTABLE), {});
    }

    QJsonObject settings() const
    {
        QFile file(home.filePath(QStringLiteral(".config/QUAVVigilex/defaults.json")));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    QTemporaryDir home;
    devserver::FleetDevServer server;
};

TEST_F(EndToEndTest, TheAppStartsItsServicesReportsAndQuitsCleanlyOnTerminate)
{
    QProcess app;
    launch(app);
    ASSERT_TRUE(app.waitForStarted(10000)) << app.errorString().toStdString();

    // The heartbeat reaches the fleet server, carrying the event code of the credentials file.
    ASSERT_TRUE(test::waitUntil([this] { return !server.heartbeats().empty(); }, 60000)) << app.readAll().toStdString();
    const QJsonObject beat = server.heartbeats().front();
    EXPECT_EQ(beat.value(QStringLiteral("app")).toString(), QStringLiteral("vigilex"));
    EXPECT_EQ(beat.value(QStringLiteral("eventcode")).toString(), QStringLiteral("ABCD1234"));
    EXPECT_EQ(beat.value(QStringLiteral("version")).toString(), QStringLiteral("1.0.0"));

    // The credentials file on the Desktop reached the settings at launch.
    const QJsonObject stored = settings();
    EXPECT_EQ(stored.value(QStringLiteral("vigilex_photographer")).toString(), QStringLiteral("anna"));
    EXPECT_EQ(stored.value(QStringLiteral("vigilex_eventcode")).toString(), QStringLiteral("ABCD1234"));

    // The keep-alive unit starts this very executable.
    QFile unit(home.filePath(QStringLiteral(".config/systemd/user/com.morvane.QuavVigilex.keepalive.service")));
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    EXPECT_TRUE(unit.readAll().contains(QStringLiteral("ExecStart=\"%1\"")
                                            .arg(QFileInfo(QStringLiteral(VIGILEX_APP_EXECUTABLE)).absoluteFilePath())
                                            .toUtf8()));

    // A second launch hands over to the first and ends.
    QProcess second;
    launch(second);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(app.state(), QProcess::Running);
    // The instance lock lives in the runtime folder, not with the large temporary files.
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral(".run/instance.lock"))));

    // SIGTERM is a clean quit.
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".private-tmp/instance.lock"))));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".run/instance.lock"))));
}

} // namespace
} // namespace vigilex
