#include "agent/alerts/AlertSink.h"
#include "agent/enforcement/NetworkShareMonitor.h"
#include "agent/enforcement/ShareMounts.h"
#include "core/KeychainStore.h"
#include "support/AgentHarness.h"
#include "support/Async.h"
#include "support/FakeNetworkShares.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cerrno>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

class RecordingAlerts final : public AlertSink
{
public:
    void raise(const VigilexAlert &alert) override { raised.push_back(alert); }
    void resolve(VigilexAlert::Category category, const QString &title) override
    {
        resolved.push_back({category, title});
    }
    std::vector<VigilexAlert> raised;
    std::vector<std::pair<VigilexAlert::Category, QString>> resolved;
};

MonitoredShare share(const QString &address, bool autoRemount = true, const QString &name = {})
{
    MonitoredShare s;
    s.address = address;
    s.autoRemount = autoRemount;
    s.name = name;
    return s;
}

class ShareMonitorTest : public test::AgentTest
{
protected:
    ShareMonitorTest()
    {
        agent.context.platform.shares = &shares;
        monitor.setAlertService(&alerts);
    }

    ShareHealth healthOf(const MonitoredShare &s) const { return monitor.health().value(s.id); }
    QStringList logLines() const
    {
        QStringList lines;
        for (const LogEntry &entry : monitor.log()) {
            lines << entry.message;
        }
        return lines;
    }
    void check(const MonitoredShare &s) { test::runTask(monitor.check(s)); }

    test::TestAgent agent{home.path()};
    test::FakeNetworkShares shares;
    RecordingAlerts alerts;
    NetworkShareMonitor monitor{agent.context};
};

TEST(ShareMounts, MatchingAgainstTheMountTable)
{
    const std::vector<MountEntry> table{
        {QStringLiteral("/mnt/cifs"), QStringLiteral("//anna@NAS01.studio.lan/Photos"), QStringLiteral("cifs")},
        {QStringLiteral("/run/user/1000/gvfs/smb-share:server=nas02,share=raw%20files"),
         QStringLiteral("//nas02/raw files"), QStringLiteral("gvfs-smb")},
        {QStringLiteral("/mnt/nfs"), QStringLiteral("archive:/export/photos/2026"), QStringLiteral("nfs4")},
        {QStringLiteral("/mnt/deep"), QStringLiteral("//nas03/events/summer"), QStringLiteral("smb3")},
    };
    struct Case
    {
        const char *address;
        std::optional<QString> mountPoint;
    };
    const Case cases[] = {
        {"smb://nas01/photos", QStringLiteral("/mnt/cifs")},            // short name, other case
        {"smb://nas01.studio.lan/Photos", QStringLiteral("/mnt/cifs")}, // fully qualified
        {"smb://NAS01.Studio.LAN/PHOTOS", QStringLiteral("/mnt/cifs")},
        {"smb://nas010/photos", std::nullopt}, // another host
        {"smb://nas02/raw%20files", QStringLiteral("/run/user/1000/gvfs/smb-share:server=nas02,share=raw%20files")},
        {"nfs://archive/export/photos/2026", QStringLiteral("/mnt/nfs")}, // host:/path
        {"nfs://archive/export/photos", std::nullopt},                    // the whole path counts
        {"smb://nas03/events/summer", QStringLiteral("/mnt/deep")},       // several components
        {"smb://nas03/summer", std::nullopt},
        {"smb://nas01/", std::nullopt}, // no share name
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(findMountPoint(share(QString::fromLatin1(c.address)), table), c.mountPoint);
    }
}

TEST(ShareMounts, MountErrorTexts)
{
    EXPECT_EQ(mountErrorMessage(EACCES), QStringLiteral("Sign-in failed — check the user name and password"));
    EXPECT_EQ(mountErrorMessage(EPERM), QStringLiteral("Sign-in failed — check the user name and password"));
    EXPECT_EQ(mountErrorMessage(ENOENT), QStringLiteral("The share name was not found on the server"));
    EXPECT_EQ(mountErrorMessage(EEXIST), QStringLiteral("The share is already mounted"));
    EXPECT_EQ(mountErrorMessage(ETIMEDOUT), QStringLiteral("The server took too long to respond"));
    EXPECT_EQ(mountErrorMessage(ECANCELED), QStringLiteral("Mount was cancelled"));
    EXPECT_EQ(mountErrorMessage(EHOSTUNREACH), QStringLiteral("No route to host"));
    EXPECT_EQ(mountErrorMessage(0), QStringLiteral("Mount failed (error 0)"));
    EXPECT_EQ(mountErrorMessage(-5), QStringLiteral("Mount failed (error -5)"));
}

TEST_F(ShareMonitorTest, StateTableRowByRow)
{
    const QString mounted = QStringLiteral("/mnt/photos");
    struct Row
    {
        const char *name;
        std::function<void(MonitoredShare &)> arrange;
        ShareStatus status;
        QString detail;
        std::optional<QString> mountPoint;
        qint64 failures;
        QStringList log;
    };
    const Row rows[] = {
        {"disabled",
         [](MonitoredShare &s) { s.enabled = false; },
         ShareStatus::disabled,
         QString(),
         std::nullopt,
         0,
         {}},
        {"invalid address",
         [](MonitoredShare &s) { s.address = QStringLiteral("smb://"); },
         ShareStatus::unknown,
         QStringLiteral("Invalid share address"),
         std::nullopt,
         0,
         {}},
        {"mounted and answering",
         [&](MonitoredShare &) {
             shares.table = {{mounted, QStringLiteral("//nas/photos"), QStringLiteral("cifs")}};
         },
         ShareStatus::mounted,
         QStringLiteral("Available at /mnt/photos"),
         mounted,
         0,
         {}},
        {"mounted, silent, no auto-remount",
         [&](MonitoredShare &s) {
             s.autoRemount = false;
             shares.table = {{mounted, QStringLiteral("//nas/photos"), QStringLiteral("cifs")}};
             shares.silentPaths = {mounted};
         },
         ShareStatus::stale,
         QStringLiteral("Share is mounted but not responding"),
         std::nullopt,
         1,
         {QStringLiteral("nas: mount at /mnt/photos is not responding"),
          QStringLiteral("nas: Share is mounted but not responding")}},
        {"stale mount cannot be released",
         [&](MonitoredShare &) {
             shares.table = {{mounted, QStringLiteral("//nas/photos"), QStringLiteral("cifs")}};
             shares.silentPaths = {mounted};
             shares.unmountSucceeds = false;
         },
         ShareStatus::stale,
         QStringLiteral("Could not release the stale mount"),
         std::nullopt,
         1,
         {QStringLiteral("nas: mount at /mnt/photos is not responding"),
          QStringLiteral("nas: Could not release the stale mount")}},
        {"released, server silent",
         [&](MonitoredShare &) {
             shares.table = {{mounted, QStringLiteral("//nas/photos"), QStringLiteral("cifs")}};
             shares.silentPaths = {mounted};
         },
         ShareStatus::stale,
         QStringLiteral("Server not answering"),
         std::nullopt,
         1,
         {QStringLiteral("nas: mount at /mnt/photos is not responding"), QStringLiteral("nas: Server not answering")}},
        {"released and remounted",
         [&](MonitoredShare &) {
             shares.table = {{mounted, QStringLiteral("//nas/photos"), QStringLiteral("cifs")}};
             shares.silentPaths = {mounted};
             shares.reachableHosts = {QStringLiteral("nas")};
         },
         ShareStatus::mounted,
         QStringLiteral("Available at /media/share"),
         QStringLiteral("/media/share"),
         0,
         {QStringLiteral("nas: mount at /mnt/photos is not responding"),
          QStringLiteral("nas: mounted at /media/share")}},
        {"not mounted, server silent",
         [](MonitoredShare &) {},
         ShareStatus::hostUnreachable,
         QStringLiteral("No answer from nas"),
         std::nullopt,
         1,
         {QStringLiteral("nas: No answer from nas")}},
        {"not mounted, server answers, no auto-remount",
         [&](MonitoredShare &s) {
             s.autoRemount = false;
             shares.reachableHosts = {QStringLiteral("nas")};
         },
         ShareStatus::notMounted,
         QStringLiteral("Server reachable but share is not mounted"),
         std::nullopt,
         1,
         {QStringLiteral("nas: Server reachable but share is not mounted")}},
        {"mount fails",
         [&](MonitoredShare &) {
             shares.reachableHosts = {QStringLiteral("nas")};
             shares.mountResult = MountResult::failedWithError(EACCES, QStringLiteral("Permission denied"));
         },
         ShareStatus::notMounted,
         QStringLiteral("Sign-in failed — check the user name and password"),
         std::nullopt,
         1,
         {QStringLiteral("nas: mount failed — Sign-in failed — check the user name and password"),
          QStringLiteral("nas: Sign-in failed — check the user name and password")}},
        {"mounted without a mount point given, found in the table afterwards",
         [&](MonitoredShare &) {
             shares.reachableHosts = {QStringLiteral("nas")};
             shares.mountResult = MountResult::mounted(QString());
         },
         ShareStatus::mounted,
         QStringLiteral("Available at unknown location"),
         QStringLiteral("unknown location"),
         0,
         {QStringLiteral("nas: mounted at unknown location")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        shares = test::FakeNetworkShares();
        NetworkShareMonitor fresh(agent.context);
        MonitoredShare s = share(QStringLiteral("smb://nas/photos"), true, QStringLiteral("nas"));
        row.arrange(s);
        test::runTask(fresh.check(s));
        const ShareHealth health = fresh.health().value(s.id);
        EXPECT_EQ(health.status, row.status);
        EXPECT_EQ(health.detail, row.detail);
        EXPECT_EQ(health.mountPoint, row.mountPoint);
        EXPECT_EQ(health.consecutiveFailures, row.failures);
        EXPECT_EQ(health.lastChecked, agent.clock.now());
        QStringList lines;
        for (const LogEntry &entry : fresh.log()) {
            lines << entry.message;
        }
        EXPECT_EQ(lines, row.log);
    }
}

TEST_F(ShareMonitorTest, TheThirdFailureRaisesOneAlertAndARecoveryResolvesItEvenAfterARename)
{
    MonitoredShare s = share(QStringLiteral("smb://nas/photos"));
    monitor.upsertShare(s);
    check(s);
    check(s);
    EXPECT_TRUE(alerts.raised.empty());
    EXPECT_EQ(monitor.problemShareCount(), 1);
    check(s);
    ASSERT_EQ(alerts.raised.size(), 1u);
    EXPECT_EQ(alerts.raised[0].title, QStringLiteral("photos on nas Unavailable"));
    EXPECT_EQ(alerts.raised[0].message, QStringLiteral("No answer from nas"));
    EXPECT_EQ(alerts.raised[0].category, VigilexAlert::Category::network);
    EXPECT_EQ(alerts.raised[0].severity, VigilexAlert::Severity::warning);
    EXPECT_EQ(alerts.raised[0].serial, agent.context.serial);
    check(s);
    EXPECT_EQ(alerts.raised.size(), 1u);

    // Renamed while the alert is open: the recovery still ends the alert that was raised.
    s.name = QStringLiteral("Studio NAS");
    monitor.upsertShare(s);
    shares.table = {{QStringLiteral("/mnt/p"), QStringLiteral("//nas/photos"), QStringLiteral("cifs")}};
    check(s);
    ASSERT_EQ(alerts.resolved.size(), 1u);
    EXPECT_EQ(alerts.resolved[0].second, QStringLiteral("photos on nas Unavailable"));
    EXPECT_EQ(monitor.problemShareCount(), 0);
    EXPECT_TRUE(logLines().contains(QStringLiteral("Studio NAS: connection recovered")));

    // Three new failures raise a new alert under the present name.
    shares.table.clear();
    check(s);
    check(s);
    check(s);
    ASSERT_EQ(alerts.raised.size(), 2u);
    EXPECT_EQ(alerts.raised[1].title, QStringLiteral("Studio NAS Unavailable"));
}

TEST_F(ShareMonitorTest, InvalidAddressesKeepTheCountAndDisabledSharesDoNotCount)
{
    MonitoredShare s = share(QStringLiteral("smb://nas/photos"));
    check(s);
    MonitoredShare broken = s;
    broken.address = QStringLiteral("smb://");
    check(broken);
    EXPECT_EQ(healthOf(s).consecutiveFailures, 1);
    check(s);
    EXPECT_TRUE(alerts.raised.empty());
    check(s);
    EXPECT_EQ(alerts.raised.size(), 1u);

    MonitoredShare off = share(QStringLiteral("smb://other/x"));
    off.enabled = false;
    monitor.setPolicyShares({s, off});
    monitor.upsertShare(s);
    check(off);
    EXPECT_EQ(monitor.problemShareCount(), 2); // in both lists: counted twice; the disabled one not at all
}

TEST_F(ShareMonitorTest, TheLoopChecksAfterTwentySecondsThenAfterEachPassWithLowDataStretchingIt)
{
    monitor.upsertShare(share(QStringLiteral("smb://nas/photos")));
    monitor.start();
    monitor.start();
    agent.clock.advance(19s);
    EXPECT_TRUE(shares.probes.empty());
    agent.clock.advance(1s);
    EXPECT_EQ(shares.probes.size(), 1u);
    EXPECT_EQ(monitor.lastCheck(), agent.clock.now());
    agent.clock.advance(59s);
    EXPECT_EQ(shares.probes.size(), 1u);
    agent.clock.advance(1s);
    EXPECT_EQ(shares.probes.size(), 2u);

    agent.settings.set(FleetSettingsStore::lowDataModeKey, true);
    agent.clock.advance(60s); // this sleep was already under way
    EXPECT_EQ(shares.probes.size(), 3u);
    agent.clock.advance(299s);
    EXPECT_EQ(shares.probes.size(), 3u);
    agent.clock.advance(1s);
    EXPECT_EQ(shares.probes.size(), 4u);
    monitor.task()->cancel();
}

TEST_F(ShareMonitorTest, TheSharesFileRoundTripsAndAnUnreadableOneIsKeptAside)
{
    MonitoredShare s = share(QStringLiteral("smb://nas/photos"), false, QStringLiteral("Photos"));
    s.username = QStringLiteral("anna");
    monitor.upsertShare(s);
    NetworkShareMonitor reader(agent.context);
    reader.loadShares();
    ASSERT_EQ(reader.shares().size(), 1);
    EXPECT_EQ(reader.shares().front(), s);

    // An element without the flags reads them as true.
    const QString path = monitor.sharesFilePath();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","address":"smb://a/b"}])");
    }
    reader.loadShares();
    ASSERT_EQ(reader.shares().size(), 1);
    EXPECT_TRUE(reader.shares().front().enabled);
    EXPECT_TRUE(reader.shares().front().autoRemount);

    // One element of the wrong shape: nothing changes, the file is moved aside and the next save cannot
    // overwrite it.
    const QByteArray bad = R"([{"address":"smb://a/b"},{"enabled":"yes"}])";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bad);
    }
    reader.loadShares();
    EXPECT_EQ(reader.shares().size(), 1);
    reader.saveShares();
    const QStringList aside =
        QDir(QFileInfo(path).path()).entryList({QStringLiteral("monitored_shares.json.corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path).path() + QLatin1Char('/') + aside.front());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bad);
}

TEST_F(ShareMonitorTest, MountNowAndThePasswordFromTheKeychain)
{
    MonitoredShare s = share(QStringLiteral("smb://nas/photos"));
    s.username = QStringLiteral("anna");
    EXPECT_EQ(test::runTask(monitor.mountNow(share(QStringLiteral("smb://")))),
              QStringLiteral("Invalid share address"));
    EXPECT_EQ(test::runTask(monitor.mountNow(s)), QStringLiteral("The server nas is not answering."));
    EXPECT_EQ(healthOf(s).consecutiveFailures, 1);

    shares.reachableHosts = {QStringLiteral("nas")};
    monitor.setPassword(QStringLiteral("s3cret pass"), s);
    EXPECT_EQ(test::runTask(monitor.mountNow(s)), std::nullopt);
    ASSERT_EQ(shares.mounts.size(), 1u);
    EXPECT_EQ(shares.mounts[0].username, QStringLiteral("anna"));
    EXPECT_EQ(shares.mounts[0].password, QStringLiteral("s3cret pass"));
    EXPECT_EQ(healthOf(s).status, ShareStatus::mounted);
    EXPECT_TRUE(logLines().contains(QStringLiteral("photos on nas: connection recovered")));

    // An empty password removes the item: the next mount goes without one.
    monitor.setPassword(QString(), s);
    test::runTask(monitor.mountNow(s));
    EXPECT_EQ(shares.mounts.back().password, std::nullopt);
    monitor.setPassword(QStringLiteral("x"), s);
    monitor.deleteShare(s);
    EXPECT_EQ(agent.keychain.read(NetworkShareMonitor::passwordKey(s.id)), std::nullopt);
}

TEST_F(ShareMonitorTest, AnAfpShareFailsAtOnceWithTheReason)
{
    // A fleet share stored with an AFP address: this system has no AFP client, so neither a check pass nor
    // "Mount Now" probes or mounts; both report why, whatever the server answers.
    const QString reason =
        QStringLiteral("AFP shares cannot be mounted on this system. Use an SMB or NFS address instead.");
    shares.reachableHosts = {QStringLiteral("mac-server")};
    for (const char *address : {"afp://mac-server/Projects", "AFP://mac-server/Projects"}) {
        SCOPED_TRACE(address);
        const MonitoredShare s = share(QString::fromUtf8(address));
        monitor.setPolicyShares({s});
        test::runTask(monitor.checkNow());
        EXPECT_EQ(healthOf(s).status, ShareStatus::notMounted);
        EXPECT_EQ(healthOf(s).detail, reason);
        EXPECT_EQ(test::runTask(monitor.mountNow(s)), reason);
        EXPECT_TRUE(shares.probes.empty());
        EXPECT_TRUE(shares.mounts.empty());
        EXPECT_TRUE(logLines().contains(QStringLiteral("Projects on mac-server: ") + reason));
    }
    // An SMB share on the same server is probed and mounted as before.
    const MonitoredShare smb = share(QStringLiteral("smb://mac-server/Projects"));
    check(smb);
    EXPECT_EQ(healthOf(smb).status, ShareStatus::mounted);
}

TEST_F(ShareMonitorTest, AddressesWithAPasswordAreRefusedAndWritersSayWhetherTheyWrote)
{
    struct Case
    {
        const char *address;
        bool refused;
    };
    const Case cases[] = {
        {"smb://anna:s3cret@nas/photos", true},
        {"smb://:s3cret@nas/photos", true},
        {"AFP://anna:pw@mac-server/x", true},
        {"anna:pw@nas/photos", true},
        {"smb://anna@nas/photos", false},
        {"smb://nas:1445/photos", false},
        {"nas/photos", false},
        {"smb://nas/a:b@c", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(NetworkShareMonitor::addressRefusal(QString::fromUtf8(c.address)).has_value(), c.refused);
    }

    const MonitoredShare kept = share(QStringLiteral("smb://anna@nas/photos"));
    ASSERT_TRUE(monitor.upsertShare(kept));
    EXPECT_FALSE(monitor.upsertShare(share(QStringLiteral("smb://anna:s3cret@nas/photos"))));
    MonitoredShare changed = kept;
    changed.address = QStringLiteral("smb://anna:s3cret@nas/photos");
    EXPECT_FALSE(monitor.upsertShare(changed));
    ASSERT_EQ(monitor.shares().size(), 1);
    EXPECT_EQ(monitor.shares().front(), kept);
    QFile file(monitor.sharesFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("s3cret"));
    file.close();

    // A support folder that cannot hold the file: the write is reported as failed.
    ASSERT_TRUE(QDir(agent.context.paths.applicationSupport).removeRecursively());
    QFile blocker(agent.context.paths.applicationSupport);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(monitor.upsertShare(share(QStringLiteral("smb://nas/other"))));
    EXPECT_FALSE(monitor.saveShares());

    // The password writer reports what the keychain now holds.
    EXPECT_TRUE(monitor.setPassword(QStringLiteral("pw"), kept));
    EXPECT_EQ(agent.keychain.read(NetworkShareMonitor::passwordKey(kept.id)), QStringLiteral("pw"));
    EXPECT_TRUE(monitor.setPassword(QString(), kept));
    EXPECT_EQ(agent.keychain.read(NetworkShareMonitor::passwordKey(kept.id)), std::nullopt);
}

} // namespace
} // namespace vigilex
