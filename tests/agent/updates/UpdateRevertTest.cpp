// Reverting an app to its backup: the refusals, the consumed backup, a failed copy, and a real process that
// is quit and relaunched.
#include "RealAppProcesses.h"
#include "UpdateTestSupport.h"

#include "agent/updates/UpdatePlacement.h"

#include <qcoro/qcorosignal.h>

namespace vigilex {
namespace {

using test::RealAppProcesses;
using test::runTask;

// Tests for reverting an app from its backup. The helpers install an app with a backup, run a
// revert to completion and edit the backup manifest.
class UpdateRevertTest : public test::UpdateTest
{
protected:
    // Tether 1.0 installed, updated to 2.0 through a backup: the manifest holds 1.0.
    QString installWithBackup()
    {
        const QString installed = test::writeBundle(apps(), QStringLiteral("Tether.app"), test::kTether,
                                                    QStringLiteral("1.0"), QStringLiteral("10"));
        const QString update = test::writeBundle(scratch(), QStringLiteral("Tether.app"), test::kTether,
                                                 QStringLiteral("2.0"), QStringLiteral("20"));
        // Moves the installed 1.0 copy into the backup store and puts 2.0 in its place. The tests
        // below expect the copy at Tether_1.0_b10.app in the backups folder.
        UpdatePlacement::backupAndReplace(update, installed, AppBackupStore(backups()), agent->clock.now());
        return installed;
    }
    UpdateResult revert(const QString &bundleId = test::kTether) { return runTask(service->revert(bundleId)); }
    // Edits the manifest's first record and saves it. After installWithBackup that record is
    // Tether's, because it is the only one.
    void rewriteRecord(const std::function<void(AppBackup &)> &change)
    {
        auto records = service->loadBackupManifest();
        change(records.front());
        ASSERT_TRUE(service->saveBackupManifest(records));
    }
};

TEST_F(UpdateRevertTest, ARevertPutsTheBackupBackAndConsumesIt)
{
    const QString installed = installWithBackup();
    // A Kiosk record whose original path has no bundle behind it, used only to check that other
    // records survive the revert.
    const AppBackup other{test::kKiosk,        QStringLiteral("Kiosk"),          QStringLiteral("1"),
                          QStringLiteral("1"), QStringLiteral("Kiosk_1_b1.app"), apps() + QStringLiteral("/Kiosk.app"),
                          agent->clock.now()};
    auto records = service->loadBackupManifest();
    // One record goes before Tether's and a copy with a ".b" id goes after it. The revert must
    // remove only the middle record and keep the order of the others.
    records.insert(records.begin(), other);
    records.push_back({other.bundleId + QStringLiteral(".b"), other.name, other.previousVersion, other.previousBuild,
                       other.backupFileName, other.originalPath, other.backedUpAt});
    ASSERT_TRUE(service->saveBackupManifest(records));
    // Snapshot of the backup's contents, to compare with what is installed after the revert.
    const auto backupTree = test::snapshotTree(backups() + QStringLiteral("/Tether_1.0_b10.app"));

    EXPECT_EQ(revert(), (UpdateResult{true, QStringLiteral("Reverted Tether to 1.0")}));
    EXPECT_EQ(test::snapshotTree(installed), backupTree);
    // The backup copy is consumed by the move back, not copied.
    EXPECT_FALSE(QFileInfo::exists(backups() + QStringLiteral("/Tether_1.0_b10.app")));
    const auto left = service->loadBackupManifest();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], other);
    EXPECT_EQ(left[1].bundleId, test::kKiosk + QStringLiteral(".b"));
    // Only Tether.app remains in the apps folder, so no temporary or displaced copy is left
    // behind.
    EXPECT_EQ(test::entriesOf(apps()), QStringList{QStringLiteral("Tether.app")});
    // Not running: neither quit nor launched.
    EXPECT_TRUE(processes().terminated.empty());
    EXPECT_TRUE(processes().launches.empty());
    // Consumed: a second revert finds nothing.
    EXPECT_EQ(revert(), (UpdateResult{false, QStringLiteral("No backup found for com.morvane.QUAV-Tether")}));
}

TEST_F(UpdateRevertTest, RefusalsChangeNothing)
{
    const QString installed = installWithBackup();
    const auto installedTree = test::snapshotTree(installed);
    const QString outside = scratch() + QStringLiteral("/Tether.app");
    test::writeBundle(scratch(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("9.0"));
    test::writeBundle(apps(), QStringLiteral("Kiosk.app"), test::kKiosk, QStringLiteral("1.0"));
    // A link to the apps folder, so a path through it leads into an app root but must still be
    // refused.
    QFile::link(apps(), apps() + QStringLiteral("/Linked"));
    // Tether is registered as running, so the empty terminated list in each case shows that
    // refusals happen before any quit.
    processes().addApp(test::kTether, 501, QStringLiteral("Tether"), installed);

    struct Case
    {
        const char *name;
        std::function<void(AppBackup &)> change;
        QString message;
    };
    const QString notAppLocation = QStringLiteral(" is not an app location of this machine");
    // Bad original paths (outside the roots, climbing with "..", through the link, relative, or
    // without the .app suffix) all get the same "not an app location" refusal. A place holding
    // another bundle id, a backup name with a folder, and a missing copy each have their own
    // message.
    const std::vector<Case> cases = {
        {"outside the app roots", [&](AppBackup &b) { b.originalPath = outside; },
         QStringLiteral("Revert refused: ") + outside + notAppLocation},
        {"a climbing path", [&](AppBackup &b) { b.originalPath = apps() + QStringLiteral("/x/../Tether.app"); },
         QStringLiteral("Revert refused: ") + apps() + QStringLiteral("/x/../Tether.app") + notAppLocation},
        {"through a link", [&](AppBackup &b) { b.originalPath = apps() + QStringLiteral("/Linked/Tether.app"); },
         QStringLiteral("Revert refused: ") + apps() + QStringLiteral("/Linked/Tether.app") + notAppLocation},
        {"a relative path", [&](AppBackup &b) { b.originalPath = QStringLiteral("Tether.app"); },
         QStringLiteral("Revert refused: Tether.app") + notAppLocation},
        {"not a bundle name", [&](AppBackup &b) { b.originalPath = apps() + QStringLiteral("/Tether"); },
         QStringLiteral("Revert refused: ") + apps() + QStringLiteral("/Tether") + notAppLocation},
        {"another app at the place", [&](AppBackup &b) { b.originalPath = apps() + QStringLiteral("/Kiosk.app"); },
         QStringLiteral("Revert refused: ") + apps() + QStringLiteral("/Kiosk.app holds another app")},
        {"a backup name with a folder",
         [&](AppBackup &b) { b.backupFileName = QStringLiteral("../Tether_1.0_b10.app"); },
         QStringLiteral("Revert refused: the backup record of com.morvane.QUAV-Tether is not valid")},
        {"a missing backup copy", [&](AppBackup &b) { b.backupFileName = QStringLiteral("Gone.app"); },
         QStringLiteral("Backup file missing")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The saved manifest is written back at the end of the loop, so each case starts from the
        // single untouched record.
        const auto saved = service->loadBackupManifest();
        rewriteRecord(c.change);
        const auto manifest = service->loadBackupManifest();
        EXPECT_EQ(revert(), (UpdateResult{false, c.message}));
        // A refused revert keeps the manifest entry, so it can still be retried.
        EXPECT_EQ(service->loadBackupManifest(), manifest); // the entry stays
        EXPECT_EQ(test::snapshotTree(installed), installedTree);
        EXPECT_TRUE(processes().terminated.empty());
        ASSERT_TRUE(service->saveBackupManifest(saved));
    }
    // Reverting the agent's own id is refused with its own message. Print has no record at all.
    EXPECT_EQ(revert(test::kOwnId), (UpdateResult{false, QStringLiteral("Vigilex can't revert itself while running")}));
    EXPECT_EQ(revert(test::kPrint),
              (UpdateResult{false, QStringLiteral("No backup found for com.morvane.QUAV-Print")}));
}

// The fake process table whose waits for an exit end only when the test opens the gate.
class GatedProcessTable final : public QObject, public ProcessTable
{
    Q_OBJECT
public:
    // Forwards everything to the inner fake, which it holds by reference, so the inner fake must
    // outlive this table.
    explicit GatedProcessTable(test::FakeProcessTable &inner) : m_inner(inner) {}

    std::vector<RunningApp> runningApps() override { return m_inner.runningApps(); }
    std::optional<ProcessUsage> usage(const ProcessRef &p) override { return m_inner.usage(p); }
    std::optional<QDateTime> launchDate(const ProcessRef &p) override { return m_inner.launchDate(p); }
    int processorCount() override { return m_inner.processorCount(); }
    bool isAlive(const ProcessRef &p) override { return m_inner.isAlive(p); }
    bool terminate(const ProcessRef &p) override { return m_inner.terminate(p); }
    bool forceTerminate(const ProcessRef &p) override { return m_inner.forceTerminate(p); }
    bool launchApplication(const QString &bundle, const QStringList &args = {}) override
    {
        return m_inner.launchApplication(bundle, args);
    }
    // Counts the wait, then suspends until the opened signal fires. The exit is then reported from
    // the inner fake's liveness. The timeout is ignored, so a wait never ends on its own.
    QCoro::Task<bool> waitForExit(ProcessRef process, std::chrono::milliseconds) override
    {
        ++waiting;
        co_await qCoro(this, &GatedProcessTable::opened);
        co_return !m_inner.isAlive(process);
    }
    // Emitting opened resumes the waits that are suspended on it.
    void open() { Q_EMIT opened(); }

    // Number of waits begun, polled by the test to know when a revert is parked.
    int waiting = 0;

Q_SIGNALS:
    void opened();

private:
    test::FakeProcessTable &m_inner;
};

TEST_F(UpdateRevertTest, ASecondRevertAtTheSameTimeIsRefused)
{
    const QString installed = installWithBackup();
    GatedProcessTable gated(processes());
    // The gated table replaces the process table, so the first revert stalls while waiting for
    // Tether to quit.
    agent->context.platform.processes = &gated;
    processes().addApp(test::kTether, 600, QStringLiteral("Tether"), installed);

    // Started but not awaited, so the revert stays in progress.
    auto first = service->revert(test::kTether);
    // waitUntil keeps the test waiting until the first revert is parked in waitForExit; only then
    // can the second revert meet it in progress.
    ASSERT_TRUE(test::waitUntil([&] { return gated.waiting == 1; })); // the first waits for the app to quit
    EXPECT_EQ(revert(), (UpdateResult{false, QStringLiteral("Update of Tether already in progress")}));
    // The record is still there because the first revert has not consumed it yet.
    EXPECT_EQ(service->loadBackupManifest().size(), 1u);
    gated.open();
    // Opening the gate lets the first revert finish. It relaunches the app once, because the app
    // was running.
    EXPECT_EQ(runTask(std::move(first)), (UpdateResult{true, QStringLiteral("Reverted Tether to 1.0")}));
    EXPECT_EQ(processes().launches.size(), 1u);
}

TEST_F(UpdateRevertTest, AFailedCopyLeavesTheInstalledAppAsItWasAndRunning)
{
    const QString installed = installWithBackup();
    const auto installedTree = test::snapshotTree(installed);
    const QString backupCopy = backups() + QStringLiteral("/Tether_1.0_b10.app");
    // A named pipe inside the backup copy makes the copy fail with a "... is not" message. mkfifo
    // returns 0 on success.
    ASSERT_EQ(::mkfifo(QFile::encodeName(backupCopy + QStringLiteral("/Contents/pipe")).constData(), 0644), 0);
    const ProcessRef running = processes().addApp(test::kTether, 777, QStringLiteral("Tether"), installed);
    // The fake refuses the polite quit for pid 777, which makes the revert fall back to a forced
    // quit.
    processes().refusesQuit.insert(777);

    const UpdateResult result = revert();
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Revert failed: \"Tether_1.0_b10.app/Contents/pipe\" is not")))
        << result.message.toStdString();
    // After the failure the installed bundle, the apps folder and the manifest record are all
    // unchanged.
    EXPECT_EQ(test::snapshotTree(installed), installedTree);
    EXPECT_EQ(test::entriesOf(apps()), QStringList{QStringLiteral("Tether.app")});
    EXPECT_EQ(service->loadBackupManifest().size(), 1u);
    // Quit (politely, then by force), and opened again from the copy that is still installed.
    EXPECT_EQ(processes().terminated, std::vector<ProcessRef>{running});
    EXPECT_EQ(processes().forceTerminated, std::vector<ProcessRef>{running});
    ASSERT_EQ(processes().launches.size(), 1u);
    // The relaunch opens the still-installed copy at its original path.
    EXPECT_EQ(processes().launches[0].first, installed);
}

TEST_F(UpdateRevertTest, ARealRunningAppIsQuitAndRelaunched)
{
    // Uses real processes, whose view is kept in a file under the test home, instead of the fake
    // table.
    RealAppProcesses real(home.file(QStringLiteral("proc-view")));
    agent->context.platform.processes = &real.table();
    const QString installed =
        RealAppProcesses::writeBundle(apps(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("1.0"));
    const QString update =
        RealAppProcesses::writeBundle(scratch(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("2.0"));
    // The same backup-and-replace as installWithBackup, with bundles that can really be started.
    UpdatePlacement::backupAndReplace(update, installed, AppBackupStore(backups()), agent->clock.now());
    // Starts the installed bundle as a real process and returns its pid, which must be positive.
    const qint64 pid = real.start(installed);
    ASSERT_GT(pid, 0);

    EXPECT_EQ(revert(), (UpdateResult{true, QStringLiteral("Reverted Tether to 1.0")}));
    // The real process has exited and the installed bundle is back at 1.0.
    EXPECT_FALSE(RealAppProcesses::isAlive(pid));
    EXPECT_EQ(test::versionAt(installed), QStringLiteral("1.0"));
    // The app is started again from the reverted bundle at the same path.
    EXPECT_TRUE(real.waitForLaunch(installed));
}

} // namespace
} // namespace vigilex

#include "UpdateRevertTest.moc"
