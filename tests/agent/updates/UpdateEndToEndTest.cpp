// An update between real parts: the dev fleet server lists a release (keys checked) and serves its
// package from loopback; the update loop finds it; an "update_app" command queued by the console is fetched
// and carried out by the command poller through the update service, on a fixture bundle whose app really
// runs; the result reaches the server.
#include "../commands/CommandTestSupport.h"
#include "RealAppProcesses.h"
#include "UpdateTestSupport.h"
#include "agent/updates/UpdateServiceCommands.h"

namespace vigilex {
namespace {

using test::RealAppProcesses;
using test::runTask;

class UpdateEndToEndTest : public test::UpdateTest
{
};

TEST_F(UpdateEndToEndTest, AnUpdatePublishedOnTheServerIsInstalledByAnUpdateAppCommand)
{
    // Paired with the server, which checks the key of every fleet request.
    server.setRequireAuth(true);
    const QString account = QStringLiteral("updates-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    agent->defaults.set(FleetSettingsStore::photographerKey, account);
    const auto issued = server.issueSecret(account);
    ASSERT_TRUE(agent->secrets.saveSecret(issued.secret, issued.id, issued.preview, account));

    RealAppProcesses real(home.file(QStringLiteral("proc-view")));
    agent->context.platform.processes = &real.table();
    const QString bundle =
        RealAppProcesses::writeBundle(apps(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("1.4"));
    const qint64 running = real.start(bundle);
    ASSERT_GT(running, 0);

    // The release and its package.
    const QString root = scratch() + QStringLiteral("/release");
    RealAppProcesses::writeBundle(root, QStringLiteral("Tether.app"), test::kTether, QStringLiteral("1.5"));
    const QString zip = test::zipFolder(root, scratch() + QStringLiteral("/Tether 1.5.zip"));
    AvailableUpdate published =
        test::release(test::kTether, QStringLiteral("1.5"), QStringLiteral("b100"),
                      server.publishPackage(QStringLiteral("Tether 1.5.zip"), test::readBytes(zip)));
    published.name = QStringLiteral("Tether");
    server.setAppUpdates(QJsonArray{test::wireRelease(published)});

    // The loop's first pass finds it.
    service->start();
    ASSERT_TRUE(test::waitUntil([&] { return service->lastCheck().has_value(); }));
    ASSERT_EQ(service->availableUpdates(), std::vector<AvailableUpdate>{published});

    // The console queues the command; the agent's command poller, wired to the service as the host wires
    // it, fetches it, carries it out and reports the result.
    agent->context.settings->registerDefaults();
    CommandPoller poller(agent->context);
    UpdateServiceCommands commands(*service);
    poller.setUpdateCommands(&commands);
    const QString serial = agent->context.serial;
    const qint64 id = server.queueCommand(serial, QStringLiteral("update_app"),
                                          QMap<QString, QString>{{QStringLiteral("bundle_id"), test::kTether}});
    bool polled = false;
    QCoro::Task<> polling = test::detail::markDone(poller.pollNow(), &polled);
    size_t sleepsSeen = 0;
    ASSERT_TRUE(test::driveUntil(
        agent->clock, [&] { return polled; }, sleepsSeen))
        << "the poll did not finish";

    EXPECT_EQ(poller.lastCommand(), QStringLiteral("update_app"));
    const auto records = server.commands(serial);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, id);
    EXPECT_EQ(records[0].success, true);
    EXPECT_EQ(records[0].result, QStringLiteral("Updated com.morvane.QUAV-Tether to 1.5"));

    // On disk and in the process table.
    EXPECT_EQ(test::versionAt(bundle), QStringLiteral("1.5"));
    EXPECT_FALSE(RealAppProcesses::isAlive(running));
    EXPECT_TRUE(real.waitForLaunch(bundle));
    ASSERT_EQ(service->loadBackupManifest().size(), 1u);
    EXPECT_EQ(service->loadBackupManifest()[0].previousVersion, QStringLiteral("1.4"));
    EXPECT_TRUE(service->availableUpdates().empty());
    EXPECT_TRUE(service->pendingInstalls().isEmpty());
    EXPECT_TRUE(test::entriesOf(staging()).isEmpty());

    // The next check finds nothing newer.
    runTask(service->checkForUpdates());
    EXPECT_TRUE(service->availableUpdates().empty());
    service->task()->cancel();
    agent->secrets.deleteSecret(account);
}

} // namespace
} // namespace vigilex
