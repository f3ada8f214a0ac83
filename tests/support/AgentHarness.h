#pragma once

// An agent's surroundings for tests: an AgentContext over virtual time, a user defaults file (which also
// keeps the credential sets) and paths of its own in a temporary folder, a Keychain prefix of its own, the fleet client
// and secret manager for a given server, and fakes for the platform facilities that must not act on a test machine
// (file access is the real one). Nothing is read from the environment: no test changes HOME or the XDG folders.

#include "agent/AgentContext.h"
#include "agent/telemetry/DefaultsCredentialStorage.h"
#include "core/FleetSettingsStore.h"
#include "core/KeychainStore.h"
#include "core/UserDefaults.h"
#include "credentials/Clock.h"
#include "fleet/FleetAPIClient.h"
#include "fleet/FleetSecretManager.h"
#include "heartbeat/Heartbeat.h"
#include "platform/linux/PosixFileAccess.h"
#include "support/FakeApps.h"
#include "support/FakeClock.h"
#include "support/FakeConnectivity.h"
#include "support/FakePlatform.h"
#include "support/FakeSystemFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace vigilex::test {

// A temporary folder for one agent test; the environment is left as it is. The agent's paths, defaults
// and private folders all lie below it (TestAgent), so a test reads and writes only there.
class TestFolder
{
public:
    TestFolder() = default;
    TestFolder(const TestFolder &) = delete;
    TestFolder &operator=(const TestFolder &) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }
    // Writes a file below the folder, creating folders.
    QString writeFile(const QString &relative, const QByteArray &contents) const
    {
        const QString target = file(relative);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile f(target);
        if (!f.open(QIODevice::WriteOnly) || f.write(contents) != contents.size()) {
            ADD_FAILURE() << "cannot write " << target.toStdString();
        }
        return target;
    }

private:
    QTemporaryDir m_dir;
};

// A GoogleTest fixture that gives every agent test its own TestFolder, named `home` as the agent's
// home lies in it.
class AgentTest : public ::testing::Test
{
protected:
    TestFolder home;
};

// The whole AgentContext of one test. Everything lives below `root`; nothing process-wide is touched.
// The heartbeat package's identity chain reads `root`/sys/class/dmi/id/product_serial and
// `root`/etc/machine-id; the credentials scan reads `root`/Desktop and `root`/Documents.
class TestAgent
{
public:
    explicit TestAgent(const QString &root, const QString &baseURL = QStringLiteral("http://127.0.0.1:9/api"),
                       const QString &serial = QStringLiteral("TEST-SERIAL-0001"))
        : defaults(root + QStringLiteral("/agent-defaults.json")), settings(defaults, clock),
          keychain(QStringLiteral("com.morvane.test.agent.") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          secrets(
              baseURL, clock, [serial] { return serial; }, keychain),
          fleet(fleetOptions(baseURL, serial, root), defaults, clock, secrets),
          trash(root + QStringLiteral("/fake-trash"))
    {
        context.clock = &clock;
        context.settings = &settings;
        context.fleet = &fleet;
        context.secrets = &secrets;
        context.keychain = &keychain;
        context.credentialStorage = std::make_shared<DefaultsCredentialStorage>(defaults);
        context.credentialClock = &credentialClock;
        context.serial = serial;
        context.heartbeatSerial = [root] {
            return morvane::Heartbeat::serialNumber(morvane::SerialSources::underRoot(root, {}));
        };
        context.bundleId = QStringLiteral("com.morvane.QUAV-Vigilex");
        context.appVersion = QStringLiteral("1.0");
        context.paths = AgentPaths::under(root + QStringLiteral("/agent"));
        // The credentials scan looks at the Desktop and Documents folders at the top of `root`.
        context.paths.desktop = root + QStringLiteral("/Desktop");
        context.paths.documents = root + QStringLiteral("/Documents");
        context.platform.push = &push;
        context.platform.notifications = &notifications;
        context.platform.restarter = &restarter;
        context.platform.trash = &trash;
        context.platform.files = &files;
        context.platform.processes = &processes;
        context.platform.windows = &windows;
        context.platform.wake = &wake;
        context.platform.networkPath = &networkPath;
        context.platform.keepAlive = &keepAlive;
        context.platform.loginItem = &loginItem;
        context.platform.systemFacts = &systemFacts;
        defaults.set(FleetSettingsStore::fleetServerURLKey, baseURL);
    }

    FakeClock clock;
    UserDefaults defaults;
    FleetSettingsStore settings;
    KeychainStore keychain;
    FleetSecretManager secrets;
    FleetAPIClient fleet;
    // The credentials package's own clock (its rescan timer runs in real time, as in the program).
    morvane::SystemClock credentialClock;
    FakePushSource push;
    FakeNotificationCenter notifications;
    FakeRestarter restarter;
    FakeTrash trash;
    // Real file access: the probes run over the temporary folders.
    PosixFileAccess files;
    FakeProcessTable processes;
    FakeWindowFacts windows;
    FakeWakeSource wake;
    FakeNetworkPathMonitor networkPath;
    FakeKeepAliveAgent keepAlive;
    FakeLoginItem loginItem;
    FakeSystemFacts systemFacts;
    AgentContext context;

private:
    static FleetAPIClient::Options fleetOptions(const QString &baseURL, const QString &serial, const QString &root)
    {
        FleetAPIClient::Options options;
        options.baseURL = baseURL;
        options.serial = [serial] { return serial; };
        options.privateTempFolder = AgentPaths::under(root + QStringLiteral("/agent")).privateTemp;
        return options;
    }
};

} // namespace vigilex::test
