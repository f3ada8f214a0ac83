// Runs the built application as a child process in a temporary home against the development fleet server.
#include "core/AppLog.h"
#include "core/KeychainStore.h"
#include "core/MachineSerial.h"
#include "fleet/FleetSecretManager.h"
#include "platform/Clock.h"
#include "support/Async.h"
#include "support/MachineSerialCases.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <mutex>

namespace vigilex {
namespace {

class EndToEndTest : public ::testing::Test
{
protected:
    // Before each test a fresh temporary home and a started fleet dev server must exist; a
    // non-positive result from start ends the test before any process is launched.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_GT(server.start(), 0);
        QDir(home.path()).mkpath(QStringLiteral("Desktop"));
        // The Desktop credentials file gives account anna and location ABCD1234, the values the
        // first test later expects in the heartbeat's event code and in the stored settings.
        QFile credentials(home.filePath(QStringLiteral("Desktop/credentials_Summer.xml")));
        ASSERT_TRUE(credentials.open(QIODevice::WriteOnly));
        credentials.write("<credentials><kx5_account>anna</kx5_account>"
                          "<kx5_location>ABCD1234</kx5_location></credentials>");
    }

    // The child inherits the test process's environment, with every home, configuration, data,
    // cache, runtime and shared folder moved under the temporary home, the fleet URL aimed at the
    // dev server, systemctl replaced by the true command (it exits 0 and does nothing), and the
    // offscreen Qt platform so no display is needed.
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
        // These folder overrides are dropped so that no value set in the test process's own
        // environment reaches the child; its folders then come only from the values inserted
        // above.
        for (const char *name : {"VIGILEX_CONFIG_DIR", "VIGILEX_APP_SUPPORT_DIR", "VIGILEX_MORVANE_SHARED_DIR",
                                 "VIGILEX_USER_APPLICATIONS_DIR", "VIGILEX_BACKUPS_DIR"}) {
            env.remove(QString::fromLatin1(name));
        }
        return env;
    }

    // Output and errors are merged into one channel so a single readAll can be attached to failure
    // messages; start returns at once, and callers wait with waitForStarted or waitForFinished.
    void launch(QProcess &process, const QProcessEnvironment &env) const
    {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VIGILEX_APP_EXECUTABLE), {});
    }
    void launch(QProcess &process) const { launch(process, environment()); }

    // On Unix, terminate sends SIGTERM; the process must exit normally with code 0 within 20
    // seconds, and its collected output is printed if the exit was not normal.
    static void quit(QProcess &process)
    {
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAll().toStdString();
        EXPECT_EQ(process.exitCode(), 0);
    }

    // The defaults file written by the app under the home's configuration folder; a missing or
    // unreadable file gives an empty object, so the lookups yield empty strings and the
    // expectations fail instead of crashing.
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
    // Only the first heartbeat is checked; its event code must be the location from the
    // credentials file written in SetUp.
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
    // The unit file must contain ExecStart followed by the quoted absolute path of the executable
    // under test.
    EXPECT_TRUE(unit.readAll().contains(QStringLiteral("ExecStart=\"%1\"")
                                            .arg(QFileInfo(QStringLiteral(VIGILEX_APP_EXECUTABLE)).absoluteFilePath())
                                            .toUtf8()));

    // A second launch hands over to the first and ends.
    QProcess second;
    launch(second);
    // The second process must end on its own with code 0 while the first one is still running.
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
    // After a clean quit neither lock file remains; checking the private temporary folder as well
    // shows that the lock never lived there.
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".private-tmp/instance.lock"))));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".run/instance.lock"))));
}

TEST_F(EndToEndTest, WithTheDmiSerialUnreadableTheHeartbeatAndThePairingCarryOneSerial)
{
    // This machine as an ordinary session sees it: the firmware serial cannot be read, the machine id can.
    const QString identity = home.filePath(QStringLiteral("identity"));
    // The firmware serial file is made unreadable, so the serial must come from the machine-id
    // file, which holds a random 128-bit id written as 32 hex digits and a newline.
    ASSERT_TRUE(test::makeUnreadableFile(test::dmiSerialFileUnder(identity)));
    const QString machineId = QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(identity + QStringLiteral("/etc"));
    QFile idFile(test::machineIdFileUnder(identity));
    ASSERT_TRUE(idFile.open(QIODevice::WriteOnly));
    idFile.write(machineId.toUtf8() + "\n");
    idFile.close();
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("VIGILEX_DMI_DIR"), test::dmiFolderUnder(identity));
    env.insert(QStringLiteral("VIGILEX_MACHINE_ID_FILE"), test::machineIdFileUnder(identity));

    // An account of this test's own (the keyring is shared with other tests).
    const QString account = QStringLiteral("e2e-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QFile credentials(home.filePath(QStringLiteral("Desktop/credentials_Summer.xml")));
    // Truncate replaces the file written in SetUp, so this run's credentials name the new account.
    ASSERT_TRUE(credentials.open(QIODevice::WriteOnly | QIODevice::Truncate));
    credentials.write(QStringLiteral("<credentials><kx5_account>%1</kx5_account>"
                                     "<kx5_location>ABCD1234</kx5_location></credentials>")
                          .arg(account)
                          .toUtf8());
    credentials.close();

    // The server logger and the waits both touch serverLines, so every access holds linesLock.
    std::mutex linesLock;
    QStringList serverLines;
    server.setLogger([&](const QString &line) {
        std::lock_guard lock(linesLock);
        serverLines.push_back(line);
    });
    const auto sawLine = [&](const QString &start) {
        std::lock_guard lock(linesLock);
        return std::any_of(serverLines.cbegin(), serverLines.cend(),
                           [&](const QString &line) { return line.startsWith(start); });
    };

    // 1. The app's heartbeat registers the machine under the machine id.
    QProcess app;
    launch(app, env);
    ASSERT_TRUE(app.waitForStarted(10000)) << app.errorString().toStdString();
    ASSERT_TRUE(test::waitUntil([this] { return !server.heartbeats().empty(); }, 60000)) << app.readAll().toStdString();
    const QString serial = server.heartbeats().front().value(QStringLiteral("serial")).toString();
    EXPECT_EQ(serial, machineId.toUpper());
    // The first run is stopped before pairing so that the later restart is a separate process that
    // must pick up the stored secret.
    quit(app);

    // 2. The administrator issues a fleet secret and the user pastes it: the pairing, run as the program
    // runs it over this machine's identity in the same surroundings, finds the machine and succeeds.
    const devserver::FleetDevServer::IssuedSecret issued = server.issueSecret(account);
    QString pairingSerial;
    {
        // machineSerialNumber reads the test process's own environment, so the child's two
        // identity variables are set only for that call. qgetenv returns a null array when a
        // variable is unset, which lets restore unset it again instead of leaving it set to empty.
        const QByteArray savedDmi = qgetenv("VIGILEX_DMI_DIR");
        const QByteArray savedId = qgetenv("VIGILEX_MACHINE_ID_FILE");
        qputenv("VIGILEX_DMI_DIR", env.value(QStringLiteral("VIGILEX_DMI_DIR")).toUtf8());
        qputenv("VIGILEX_MACHINE_ID_FILE", env.value(QStringLiteral("VIGILEX_MACHINE_ID_FILE")).toUtf8());
        pairingSerial = machineSerialNumber();
        const auto restore = [](const char *name, const QByteArray &saved) {
            if (saved.isNull()) {
                qunsetenv(name);
            } else {
                qputenv(name, saved);
            }
        };
        restore("VIGILEX_DMI_DIR", savedDmi);
        restore("VIGILEX_MACHINE_ID_FILE", savedId);
    }
    EXPECT_EQ(pairingSerial, serial);
    // The manager's serial callback returns the value read above, and its keychain is that of the
    // current bundle identifier; the scope guard removes the account's secret from the shared
    // keyring when the test leaves this scope, also after a failed ASSERT.
    FleetSecretManager secrets(
        server.baseUrl(), Clock::system(), [pairingSerial] { return pairingSerial; },
        KeychainStore::forBundle(AppLog::bundleIdentifier()));
    const auto forget = qScopeGuard([&] { secrets.deleteSecret(account); });
    // runTask drives the pair coroutine until it finishes, so paired holds the final result.
    const FleetSecretManager::PairResult paired = test::runTask(
        secrets.pair(issued.secret, account, QStringLiteral("com.morvane.QUAV-Vigilex"), QStringLiteral("1.0.0")));
    EXPECT_TRUE(paired.success) << paired.message.toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return sawLine(QStringLiteral("POST /api/fetch_fleet_secret -> 200")); }, 20000));

    // 3. Started again, the paired app proves its secret with its own request, under the same serial.
    const size_t beforeRestart = server.received().size();
    QProcess again;
    launch(again, env);
    ASSERT_TRUE(again.waitForStarted(10000)) << again.errorString().toStdString();
    const auto probed = [this, beforeRestart] {
        const auto received = server.received();
        for (size_t i = beforeRestart; i < received.size(); ++i) {
            const auto &request = received[i];
            if (request.method == QStringLiteral("GET") && request.path == QStringLiteral("/api/policies") &&
                request.headers.contains(QStringLiteral("x-fleet-key"))) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(test::waitUntil(probed, 60000)) << again.readAll().toStdString();
    // The pasted pairing's probe and the app's own were both let in with the issued secret.
    const QRegularExpression admitted(QStringLiteral("^GET /api/policies -> 200 key#%1$").arg(issued.id));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            std::lock_guard lock(linesLock);
            return serverLines.filter(admitted).size() == 2;
        },
        20000));
    quit(again);

    // Every request that named this machine named it alike: the app's pairing fetch of its first run, the
    // pasted pairing and the paired app's probe.
    int named = 0;
    for (const auto &request : server.received()) {
        if (request.headers.contains(QStringLiteral("x-device-serial"))) {
            ++named;
            EXPECT_EQ(request.headers.value(QStringLiteral("x-device-serial")), serial)
                << request.method.toStdString() << " " << request.path.toStdString();
        }
    }
    // At least three requests must carry the device serial: the first run's pairing fetch, the
    // pasted pairing and the restarted app's probe; each one, and every heartbeat, must match the
    // serial from the first heartbeat.
    EXPECT_GE(named, 3);
    for (const QJsonObject &beat : server.heartbeats()) {
        EXPECT_EQ(beat.value(QStringLiteral("serial")).toString(), serial);
    }
}

} // namespace
} // namespace vigilex
