// The whole agent as a venue machine runs it: the built program, headless, in a home of its own with two
// small app bundles of ours, paired with the development fleet server through a fleet secret the server
// issued. The test reads what the server received, and plays the administrator's console: it queues
// commands through the fleet client, wakes the machine so that it polls at once, and reads each result.
#include "agent/payloads/PayloadArchiver.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "core/KeychainStore.h"
#include "core/UserDefaults.h"
#include "fleet/FleetAPIClient.h"
#include "fleet/FleetSecretManager.h"
#include "platform/Clock.h"
#include "support/AppFixtures.h"
#include "support/Async.h"
#include "support/MachineSerialCases.h"
#include "support/PrivateBus.h"
#include "support/TestHome.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace vigilex {
namespace {

const QString kSlideshow = QStringLiteral("com.morvane.QUAV-Slideshow");
const QString kSignage = QStringLiteral("com.morvane.QUAV-Signage");
const QString kEventCode = QStringLiteral("E2E00001");
// How long the agent may take to answer; generous for a loaded test machine, never waited out when all is well.
constexpr int kPatienceMs = 60000;

class AgentEndToEndTest : public test::HomeTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(venue.isValid());
        ASSERT_GT(server.start(), 0);
        ASSERT_FALSE(systemBus.address().isEmpty()) << "dbus-daemon did not start";
        // The machine's own sleep and wake signals come from a logind of the test's, on a system bus of its own.
        ASSERT_TRUE(logind.isConnected());
        ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

        writeMachineIdentity();
        writeCredentialsFile();
        writeFixtureApps();
        pairMachine();
    }

    void TearDown() override
    {
        if (agent.state() != QProcess::NotRunning) {
            agent.terminate();
            if (!agent.waitForFinished(20000)) {
                agent.kill();
                agent.waitForFinished(5000);
            }
        }
        if (secrets) {
            secrets->deleteSecret(account);
        }
        QDBusConnection::disconnectFromBus(kLogindConnection);
    }

    QString venuePath(const QString &relative) const { return venue.filePath(relative); }

    // A serial of this test's own, from the firmware's serial file as the program reads it.
    void writeMachineIdentity()
    {
        const QString identity = venuePath(QStringLiteral("identity"));
        QDir().mkpath(test::dmiFolderUnder(identity));
        QFile dmi(test::dmiSerialFileUnder(identity));
        ASSERT_TRUE(dmi.open(QIODevice::WriteOnly));
        dmi.write(serial.toUtf8() + "\n");
    }

    void writeCredentialsFile()
    {
        QDir().mkpath(venuePath(QStringLiteral("home/Desktop")));
        QFile credentials(venuePath(QStringLiteral("home/Desktop/credentials_Venue.xml")));
        ASSERT_TRUE(credentials.open(QIODevice::WriteOnly));
        credentials.write(QStringLiteral("<credentials><kx5_account>%1</kx5_account>"
                                         "<kx5_location>%2</kx5_location></credentials>")
                              .arg(account, kEventCode)
                              .toUtf8());
    }

    // Two of the maker's apps: one in the machine's applications folder whose executable idles until it is
    // asked to quit (a copy of sleep), one in the user's.
    void writeFixtureApps()
    {
        QFile sleeper(QStringLiteral("/bin/sleep"));
        ASSERT_TRUE(sleeper.open(QIODevice::ReadOnly));
        slideshowBundle =
            test::writeAppBundle(venuePath(QStringLiteral("Applications")), QStringLiteral("Slideshow.app"),
                                 {{QStringLiteral("CFBundleIdentifier"), kSlideshow},
                                  {QStringLiteral("CFBundleName"), QStringLiteral("Slideshow")},
                                  {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("3.2.1")},
                                  {QStringLiteral("CFBundleVersion"), QStringLiteral("321")}},
                                 test::PlistFormat::Xml, QStringLiteral("Slideshow"), sleeper.readAll());
        test::writeApp(venuePath(QStringLiteral("home/Applications")), QStringLiteral("Signage.app"), kSignage,
                       QStringLiteral("Signage"), QStringLiteral("1.4"), QStringLiteral("14"),
                       test::PlistFormat::Binary);
    }

    // The administrator issued a fleet secret for the venue's account and it was pasted on the machine:
    // the pairing runs as the program's settings window runs it and stores the secret in the secret service
    // the agent will read.
    void pairMachine()
    {
        server.registerMachine({serial, account, {}, {}, {}, {}});
        const auto issued = server.issueSecret(account);
        secrets = std::make_unique<FleetSecretManager>(
            server.baseUrl(), Clock::system(), [this] { return serial; },
            KeychainStore::forBundle(AppLog::bundleIdentifier()));
        const FleetSecretManager::PairResult paired = test::runTask(
            secrets->pair(issued.secret, account, QStringLiteral("com.morvane.QUAV-Vigilex"), QStringLiteral("1.0.0")));
        ASSERT_TRUE(paired.success) << paired.message.toStdString();
        secretId = issued.id;
    }

    QProcessEnvironment agentEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"VIGILEX_CONFIG_DIR", "VIGILEX_APP_SUPPORT_DIR", "VIGILEX_MORVANE_SHARED_DIR",
                                 "VIGILEX_USER_APPLICATIONS_DIR", "VIGILEX_BACKUPS_DIR", "VIGILEX_MACHINE_ID_FILE"}) {
            env.remove(QString::fromLatin1(name));
        }
        const QString home = venuePath(QStringLiteral("home"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("VIGILEX_PRIVATE_TMP_DIR"), home + QStringLiteral("/.private-tmp"));
        env.insert(QStringLiteral("VIGILEX_RUNTIME_DIR"), home + QStringLiteral("/.run"));
        env.insert(QStringLiteral("VIGILEX_APPLICATIONS_DIR"), venuePath(QStringLiteral("Applications")));
        env.insert(QStringLiteral("VIGILEX_SHARED_DIR"), venuePath(QStringLiteral("Users/Shared")));
        env.insert(QStringLiteral("VIGILEX_DMI_DIR"), test::dmiFolderUnder(venuePath(QStringLiteral("identity"))));
        env.insert(QStringLiteral("VIGILEX_FLEET_URL"), server.baseUrl());
        env.insert(QStringLiteral("VIGILEX_SYSTEMCTL"), QStringLiteral("true"));
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    void launchAgent()
    {
        agent.setProcessEnvironment(agentEnvironment());
        agent.setWorkingDirectory(venuePath(QStringLiteral("home")));
        agent.setProcessChannelMode(QProcess::MergedChannels);
        agent.start(QStringLiteral(VIGILEX_APP_EXECUTABLE), {});
        ASSERT_TRUE(agent.waitForStarted(10000)) << agent.errorString().toStdString();
    }

    std::vector<QJsonObject> beats() const { return server.heartbeats(serial); }

    // Requests that carried this machine's fleet key: the agent proving its pairing.
    int authenticated(const QString &method, const QString &path) const
    {
        int count = 0;
        for (const auto &request : server.received()) {
            if (request.method == method && request.path == path &&
                request.headers.value(QStringLiteral("x-device-serial")) == serial &&
                request.headers.contains(QStringLiteral("x-fleet-key"))) {
                ++count;
            }
        }
        return count;
    }

    // Wakes the machine from sleep as logind announces it; the agent beats at once and polls for commands.
    void wakeMachine()
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << false;
        ASSERT_TRUE(logind.send(signal));
    }

    QString agentOutput() { return QString::fromUtf8(agent.readAll()); }

    // --- what the services send at their first passes ---

    void expectTelemetryReported()
    {
        ASSERT_TRUE(test::waitUntil([this] { return !server.telemetry(serial).isEmpty(); }, kPatienceMs))
            << agentOutput().toStdString();
        const QJsonObject sample = server.telemetry(serial).first().toObject();
        EXPECT_EQ(sample.value(QStringLiteral("serial")).toString(), serial);
    }

    void expectInstalledAppsReported()
    {
        ASSERT_TRUE(test::waitUntil([this] { return !server.installedApps(serial).isEmpty(); }, kPatienceMs))
            << agentOutput().toStdString();
        EXPECT_EQ(reportedVersions(), (std::map<QString, QString>{{kSignage, QStringLiteral("1.4")},
                                                                  {kSlideshow, QStringLiteral("3.2.1")}}));
    }

    void expectPolicyFetched()
    {
        EXPECT_TRUE(
            test::waitUntil([this] { return authenticated(QStringLiteral("GET"), devicePolicyPath) > 0; }, kPatienceMs))
            << agentOutput().toStdString();
    }

    // Bundle identifier to version, from the last installed-app report.
    std::map<QString, QString> reportedVersions() const
    {
        std::map<QString, QString> versions;
        for (const QJsonValue &app : server.installedApps(serial)) {
            versions[app.toObject().value(QStringLiteral("bundle_id")).toString()] =
                app.toObject().value(QStringLiteral("version")).toString();
        }
        return versions;
    }

    static inline const QString kLogindConnection = QStringLiteral("agent-e2e-logind");
    static inline const QString devicePolicyPath = QStringLiteral("/api/device_policy");

    QTemporaryDir venue;
    devserver::FleetDevServer server;
    test::PrivateBus systemBus;
    QDBusConnection logind = QDBusConnection::connectToBus(systemBus.address(), kLogindConnection);
    const QString serial = QStringLiteral("VGX-E2E-") + QUuid::createUuid().toString(QUuid::Id128).left(10).toUpper();
    // An account of the test's own: the secret service is shared with the other tests.
    const QString account = QStringLiteral("e2e-agent-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    std::unique_ptr<FleetSecretManager> secrets;
    qint64 secretId = 0;
    QString slideshowBundle;
    QProcess agent;
};

TEST_F(AgentEndToEndTest, ThePairedAgentReportsToTheFleetServer)
{
    launchAgent();

    // The heartbeat, under the machine's serial and the credentials' event code.
    ASSERT_TRUE(test::waitUntil([this] { return !beats().empty(); }, kPatienceMs)) << agentOutput().toStdString();
    const QJsonObject beat = beats().front();
    EXPECT_EQ(beat.value(QStringLiteral("app")).toString(), QStringLiteral("vigilex"));
    EXPECT_EQ(beat.value(QStringLiteral("eventcode")).toString(), kEventCode);
    EXPECT_EQ(beat.value(QStringLiteral("serial")).toString(), serial);

    // The pairing holds: the agent checks its stored secret with a request that carries the fleet key.
    EXPECT_TRUE(test::waitUntil(
        [this] { return authenticated(QStringLiteral("GET"), QStringLiteral("/api/policies")) > 0; }, kPatienceMs))
        << agentOutput().toStdString();

    expectTelemetryReported();
    expectInstalledAppsReported();
    expectPolicyFetched();

    // Every request that named a machine named this one.
    for (const auto &request : server.received()) {
        if (request.headers.contains(QStringLiteral("x-device-serial"))) {
            EXPECT_EQ(request.headers.value(QStringLiteral("x-device-serial")), serial)
                << request.method.toStdString() << " " << request.path.toStdString();
        }
    }
}

TEST_F(AgentEndToEndTest, CommandsQueuedByTheConsoleAreCarriedOutAndAnsweredWithTheirIds)
{
    // One of the fixture apps runs, started the way a user starts it.
    QProcess slideshow;
    slideshow.start(slideshowBundle + QStringLiteral("/Contents/MacOS/Slideshow"), {QStringLiteral("600")});
    ASSERT_TRUE(slideshow.waitForStarted(10000));
    const auto stopSlideshow = qScopeGuard([&] {
        slideshow.kill();
        slideshow.waitForFinished(5000);
    });

    // The console: its own settings with the venue's account, and the fleet client over the paired secret.
    UserDefaults consoleDefaults(home.file(QStringLiteral("console-defaults.json")));
    consoleDefaults.set(FleetSettingsStore::photographerKey, account);
    FleetAPIClient::Options options;
    options.baseURL = server.baseUrl();
    options.serial = [this] { return serial; };
    options.privateTempFolder = home.file(QStringLiteral("console-tmp"));
    FleetAPIClient console(options, consoleDefaults, Clock::system(), *secrets);

    // A configuration payload captured on the console, for the kiosk folder.
    const QString captured = home.file(QStringLiteral("capture/Kiosk"));
    QDir().mkpath(captured);
    QFile settingsFile(captured + QStringLiteral("/kiosk.json"));
    ASSERT_TRUE(settingsFile.open(QIODevice::WriteOnly));
    settingsFile.write(R"({"welcome":"Doors open at nine"})");
    settingsFile.close();
    QDir().mkpath(home.file(QStringLiteral("capture-tmp")));
    const QString archive = PayloadArchiver::createPayloadArchive(captured, home.file(QStringLiteral("capture-tmp")));
    ASSERT_FALSE(archive.isEmpty());
    const RemotePayload payload = test::runTask(console.uploadPayload(
        QStringLiteral("Kiosk settings"), std::nullopt, QStringLiteral("/Users/Shared/Kiosk"), {}, archive));

    launchAgent();
    ASSERT_TRUE(test::waitUntil([this] { return !beats().empty(); }, kPatienceMs)) << agentOutput().toStdString();

    // The administrator's buttons on the machine's page, in this order.
    using Params = QMap<QString, QString>;
    const std::vector<std::pair<QString, std::optional<Params>>> commands = {
        {QStringLiteral("report_apps"), std::nullopt},
        {QStringLiteral("quit_app"), Params{{QStringLiteral("bundle_id"), kSlideshow}}},
        {QStringLiteral("show_message"), Params{{QStringLiteral("message"), QStringLiteral("Back in five minutes")},
                                                {QStringLiteral("title"), QStringLiteral("Front desk")}}},
        {QStringLiteral("collect_logs"), std::nullopt},
        {QStringLiteral("deploy_payload"), Params{{QStringLiteral("payload_id"), QString::number(payload.id)}}},
    };
    std::vector<qint64> ids;
    for (const auto &[command, params] : commands) {
        const FleetCommandResponse queued = test::runTask(console.sendCommand(serial, command, params));
        ASSERT_TRUE(queued.queued) << command.toStdString();
        ids.push_back(queued.commandId);
    }

    // No waiting for the next poll: the machine wakes, beats at once and polls for its commands.
    const size_t beatsBefore = beats().size();
    wakeMachine();
    ASSERT_TRUE(test::waitUntil([&] { return beats().size() > beatsBefore; }, kPatienceMs))
        << agentOutput().toStdString();

    const auto answered = [this] {
        const auto records = server.commands(serial);
        return std::all_of(records.begin(), records.end(),
                           [](const auto &record) { return record.success.has_value(); });
    };
    ASSERT_TRUE(test::waitUntil(answered, kPatienceMs)) << agentOutput().toStdString();
    std::map<qint64, devserver::FleetDevServer::CommandRecord> results;
    for (const auto &record : server.commands(serial)) {
        results[record.id] = record;
    }
    ASSERT_EQ(results.size(), ids.size());
    const auto result = [&](size_t index) { return results.at(ids[index]).result.value_or(QString()); };
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(commands[i].first.toStdString() + ": " + result(i).toStdString());
        EXPECT_TRUE(results.at(ids[i]).delivered);
        EXPECT_EQ(results.at(ids[i]).success, std::optional<bool>(true));
    }

    EXPECT_EQ(result(0), QStringLiteral("Reported 2 installed apps"));
    EXPECT_EQ(reportedVersions(),
              (std::map<QString, QString>{{kSignage, QStringLiteral("1.4")}, {kSlideshow, QStringLiteral("3.2.1")}}));

    EXPECT_EQ(result(1), QStringLiteral("Quit ") + kSlideshow);
    // Already gone, or going within the time limit.
    EXPECT_TRUE(slideshow.state() == QProcess::NotRunning || slideshow.waitForFinished(10000));

    EXPECT_EQ(result(2), QStringLiteral("Message displayed (dismissable)"));

    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(Collected \\d+ bytes of logs|No logs found)$"))
                    .match(result(3))
                    .hasMatch());

    EXPECT_EQ(result(4), QStringLiteral("Deployed \"Kiosk settings\" to /Users/Shared/Kiosk"));
    QFile deployed(venuePath(QStringLiteral("Users/Shared/Kiosk/kiosk.json")));
    ASSERT_TRUE(deployed.open(QIODevice::ReadOnly));
    EXPECT_EQ(deployed.readAll(), QByteArray(R"({"welcome":"Doors open at nine"})"));
}

} // namespace
} // namespace vigilex
