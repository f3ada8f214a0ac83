// The self-update as the update loop runs it: the update service's check against the dev fleet server (with
// the fleet key) finds a release of the agent itself, and the same pass downloads it from loopback through
// the service's downloader, unpacks and checks it, backs up the running bundle through the service's
// backups manifest and hands over to the swap script (a launcher that starts nothing); then the service
// asks for the application to quit. And a pass without a newer release of the agent attempts nothing.
#include "UpdateTestSupport.h"

#include "SelfUpdateTestSupport.h"

#include "agent/updates/SelfUpdateScript.h"
#include "agent/updates/SelfUpdater.h"
#include "support/FakeHelperLauncher.h"

#include <QSignalSpy>

namespace vigilex {
namespace {

using test::agentBundleId;
using test::agentExecutable;

class SelfUpdateLoopTest : public test::UpdateTest
{
protected:
    void SetUp() override
    {
        test::UpdateTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Paired: every fleet request carries the key the server checks.
        server.setRequireAuth(true);
        account = QStringLiteral("self-update-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        agent->defaults.set(FleetSettingsStore::photographerKey, account);
        const auto issued = server.issueSecret(account);
        ASSERT_TRUE(agent->secrets.saveSecret(issued.secret, issued.id, issued.preview, account));

        // The agent runs from its bundle in the applications folder.
        running = test::writeAgentBundle(apps(), QStringLiteral("QUAV Vigilex.app"), QStringLiteral("1.4.0"));
        agent->context.bundlePath = running;
        agent->context.executablePath = running + QStringLiteral("/Contents/MacOS/") + agentExecutable;
        agent->context.platform.helpers = &launcher;
        // The script reports ready as soon as it is started.
        launcher.onStart = [](const test::FakeHelperLauncher::Start &start) {
            QFile ready(start.command.at(5) + QLatin1Char('/') + SelfUpdateScript::readyFileName());
            ready.open(QIODevice::WriteOnly);
        };

        // Release 1.5.0 of the agent, served from loopback.
        const QString zip = test::writeReleaseZip(scratch(), QStringLiteral("1.5.0"));
        packageUrl = server.publishPackage(QStringLiteral("QUAV Vigilex 1.5.0.zip"), test::readBytes(zip));
    }

    void TearDown() override
    {
        if (service) {
            service->task()->cancel();
        }
        if (agent) {
            agent->secrets.deleteSecret(account);
        }
        test::UpdateTest::TearDown();
    }

    AvailableUpdate agentRelease(const QString &version, const QString &build, bool critical) const
    {
        return test::release(agentBundleId, version, build, packageUrl, critical);
    }

    void publish(const std::vector<AvailableUpdate> &releases)
    {
        QJsonArray list;
        for (const AvailableUpdate &release : releases) {
            list.append(test::wireRelease(release));
        }
        server.setAppUpdates(list);
    }

    // The requests for release packages.
    std::vector<devserver::FleetDevServer::ReceivedRequest> packageRequests() const
    {
        std::vector<devserver::FleetDevServer::ReceivedRequest> requests;
        for (const auto &request : server.received()) {
            if (request.path.startsWith(QStringLiteral("/packages/"))) {
                requests.push_back(request);
            }
        }
        return requests;
    }

    QStringList stagingFolders() const
    {
        return QDir(paths().privateTemp).entryList({SelfUpdateScript::stagingPrefix() + QLatin1Char('*')}, QDir::Dirs);
    }

    // True once the loop's pass has ended and the loop sleeps until the next one.
    bool loopSleeps() const { return agent->clock.pendingSleepers() > 0; }

    QString account;
    QString running;
    QString packageUrl;
    test::FakeHelperLauncher launcher;
};

TEST_F(SelfUpdateLoopTest, ACriticalReleaseFoundByTheCheckIsHandedToTheSwapScriptAndTheAgentQuits)
{
    const AvailableUpdate published = agentRelease(QStringLiteral("1.5.0"), QStringLiteral("200"), true);
    publish({published});
    // An earlier backup of the agent under the same name, and another app's backup.
    const QString backup = backups() + QStringLiteral("/QUAV Vigilex_1.4.0_b100.app");
    test::writeAgentBundle(backups(), QStringLiteral("QUAV Vigilex_1.4.0_b100.app"), QStringLiteral("0.9"));
    AppBackup earlier;
    earlier.bundleId = agentBundleId;
    earlier.name = QStringLiteral("QUAV Vigilex");
    earlier.previousVersion = QStringLiteral("0.9");
    earlier.previousBuild = QStringLiteral("100");
    earlier.backupFileName = QStringLiteral("QUAV Vigilex_1.4.0_b100.app");
    earlier.originalPath = running;
    earlier.backedUpAt = agent->clock.now().addDays(-3);
    AppBackup other = earlier;
    other.bundleId = test::kTether;
    other.name = QStringLiteral("Tether");
    other.backupFileName = QStringLiteral("Tether_1.0_b1.app");
    ASSERT_TRUE(service->saveBackupManifest({earlier, other}));
    QSignalSpy quits(service.get(), &UpdateService::quitRequested);
    QSignalSpy updating(service.get(), &UpdateService::isSelfUpdatingChanged);

    service->start();
    ASSERT_TRUE(test::waitUntil([&] { return quits.count() == 1; }, 30000));

    // The check ran first and kept the agent's own release out of the app updates.
    EXPECT_TRUE(service->lastCheck().has_value());
    EXPECT_EQ(service->latestServerUpdates(), std::optional(std::vector<AvailableUpdate>{published}));
    EXPECT_TRUE(service->availableUpdates().empty());

    // The package came from loopback through the service's downloader: once, without any fleet header, and
    // nothing of the download is left in the service's staging folder.
    const auto requests = packageRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, QStringLiteral("/packages/QUAV Vigilex 1.5.0.zip"));
    EXPECT_FALSE(requests[0].headers.contains(QStringLiteral("x-fleet-key")));
    EXPECT_FALSE(requests[0].headers.contains(QStringLiteral("x-device-serial")));
    EXPECT_TRUE(test::entriesOf(staging()).isEmpty());

    // The running bundle was backed up through the service's manifest, in place of the earlier backup.
    EXPECT_EQ(test::bundleVersion(backup), QStringLiteral("1.4.0"));
    EXPECT_EQ(test::entriesOf(backups()),
              (QStringList{QStringLiteral("QUAV Vigilex_1.4.0_b100.app"), QStringLiteral("manifest.json")}));
    const std::vector<AppBackup> manifest = service->loadBackupManifest();
    ASSERT_EQ(manifest.size(), 2u);
    EXPECT_EQ(manifest[0], other);
    EXPECT_EQ(manifest[1].bundleId, agentBundleId);
    EXPECT_EQ(manifest[1].name, QStringLiteral("QUAV Vigilex"));
    EXPECT_EQ(manifest[1].previousVersion, QStringLiteral("1.4.0"));
    EXPECT_EQ(manifest[1].previousBuild, QStringLiteral("100"));
    EXPECT_EQ(manifest[1].backupFileName, QStringLiteral("QUAV Vigilex_1.4.0_b100.app"));
    EXPECT_EQ(manifest[1].originalPath, running);
    EXPECT_EQ(manifest[1].backedUpAt, agent->clock.now());

    // The swap script was handed the unpacked 1.5.0, the running bundle and the backup.
    ASSERT_EQ(launcher.starts.size(), 1u);
    const QStringList &command = launcher.starts[0].command;
    const QStringList staged = stagingFolders();
    ASSERT_EQ(staged.size(), 1);
    const QString stagingFolder = paths().privateTemp + QLatin1Char('/') + staged[0];
    ASSERT_GE(command.size(), 8);
    EXPECT_EQ(command.at(1), stagingFolder + QStringLiteral("/self_update.sh"));
    EXPECT_EQ(command.at(3), stagingFolder + QStringLiteral("/extracted/QUAV Vigilex.app"));
    EXPECT_EQ(test::bundleVersion(command.at(3)), QStringLiteral("1.5.0"));
    EXPECT_EQ(command.at(4), running);
    EXPECT_EQ(command.at(6), backup);
    EXPECT_EQ(test::bundleVersion(running), QStringLiteral("1.4.0")) << "the script swaps, not the agent";

    EXPECT_FALSE(service->isSelfUpdating());
    EXPECT_EQ(updating.count(), 2);
    EXPECT_EQ(log.count(QStringLiteral("Self-update: critical release, currently 1.4.0 — updating to 1.5.0")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Self-update: relaunching into 1.5.0")), 1);
}

TEST_F(SelfUpdateLoopTest, APassWithoutANewerOwnReleaseAttemptsNothing)
{
    // The running version again, and a newer one that is not critical.
    publish({agentRelease(QStringLiteral("1.4.0"), QStringLiteral("100"), true),
             agentRelease(QStringLiteral("1.6.0"), QStringLiteral("300"), false)});
    QSignalSpy quits(service.get(), &UpdateService::quitRequested);
    QSignalSpy updating(service.get(), &UpdateService::isSelfUpdatingChanged);

    service->start();
    ASSERT_TRUE(test::waitUntil([&] { return service->lastCheck().has_value() && loopSleeps(); }));
    // The next pass, 300 seconds later, decides the same.
    agent->clock.advance(UpdateService::kCheckPeriod);
    ASSERT_TRUE(test::waitUntil(
        [&] { return server.count(QStringLiteral("GET"), QStringLiteral("app_updates")) == 2 && loopSleeps(); }));

    EXPECT_TRUE(packageRequests().empty());
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_TRUE(stagingFolders().isEmpty());
    EXPECT_TRUE(service->loadBackupManifest().empty());
    EXPECT_FALSE(service->selfUpdater().storedAttempt().has_value());
    EXPECT_FALSE(service->criticalUpdateHeldByPin().has_value());
    EXPECT_EQ(quits.count(), 0);
    EXPECT_EQ(updating.count(), 0);
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Self-update")), 0);
}

} // namespace
} // namespace vigilex
