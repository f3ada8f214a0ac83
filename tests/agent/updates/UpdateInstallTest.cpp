// The install of an update package, with real fixture bundles and real processes where the app runs.
#include "RealAppProcesses.h"
#include "UpdateTestSupport.h"

#include "support/ChildProbe.h"

#include <QJsonDocument>

namespace vigilex {
namespace {

using test::RealAppProcesses;
using test::runTask;

// Each test gets its own RealAppProcesses, and the agent's platform uses its process table, so the
// update service sees, ends and relaunches real child processes started from fixture bundles.
class UpdateInstallTest : public test::UpdateTest
{
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        // The process view is kept in a file under the test home, so it is gone along with the
        // rest of the home.
        real = std::make_unique<RealAppProcesses>(home.file(QStringLiteral("proc-view")));
        agent->context.platform.processes = &real->table();
    }
    void TearDown() override
    {
        // The base tear-down runs first because the agent context still holds a pointer into
        // real's table; resetting real first would leave that pointer dangling while the base
        // tears down.
        UpdateTest::TearDown();
        real.reset();
    }

    // A zip package holding one bundle (the idle program as its executable).
    QString package(const QString &zipName, const QString &bundleId, const QString &version,
                    const QString &folder = QStringLiteral("Tether.app"))
    {
        // A new folder for each package keeps two packages built in one test from mixing their
        // bundles; Id128 gives a bare hex id that is fine in a path.
        const QString root = scratch() + QStringLiteral("/pkg-") + QUuid::createUuid().toString(QUuid::Id128);
        RealAppProcesses::writeBundle(root, folder, bundleId, version);
        return test::zipFolder(root, scratch() + QLatin1Char('/') + zipName);
    }
    UpdateResult install(const QString &version, const QString &packagePath, const QString &bundleId = test::kTether)
    {
        // runTask drives the install coroutine to its end, so each call returns only once the
        // install has finished or failed.
        return runTask(service->install(bundleId, version, packagePath));
    }
    std::optional<UpdateService::DownloadState> state(const QString &bundleId = test::kTether) const
    {
        // Returns nullopt when the service keeps no entry for the app, so a test can tell "never
        // recorded" apart from any recorded state.
        const auto &pending = service->pendingInstalls();
        return pending.contains(bundleId) ? std::optional(pending.value(bundleId)) : std::nullopt;
    }
    // The private work folders are gone whatever happened.
    void expectNoWorkLeft() const { EXPECT_TRUE(test::entriesOf(staging()).isEmpty()) << staging().toStdString(); }

    std::unique_ptr<RealAppProcesses> real;
};

// One process ends when asked and the other is started with --ignore-term, so the install has to
// escalate before it can replace the bundle.
TEST_F(UpdateInstallTest, ARunningAppIsQuitReplacedAndRelaunched)
{
    const QString bundle =
        RealAppProcesses::writeBundle(apps(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("1.0"));
    const qint64 polite = real->start(bundle);
    const qint64 stubborn = real->start(bundle, {QStringLiteral("--ignore-term")});
    ASSERT_GT(polite, 0);
    ASSERT_GT(stubborn, 0);
    const QString zip = package(QStringLiteral("Tether-2.0.zip"), test::kTether, QStringLiteral("2.0"));

    EXPECT_EQ(install(QStringLiteral("2.0"), zip),
              (UpdateResult{true, QStringLiteral("Updated com.morvane.QUAV-Tether to 2.0")}));
    // Both processes ended (the one that ignores the polite request by force), the new copy runs.
    EXPECT_FALSE(RealAppProcesses::isAlive(polite));
    EXPECT_FALSE(RealAppProcesses::isAlive(stubborn));
    EXPECT_EQ(test::versionAt(bundle), QStringLiteral("2.0"));
    EXPECT_TRUE(real->waitForLaunch(bundle));
    EXPECT_EQ(state(), UpdateService::DownloadState::installing()); // the download removes it
    // The package is deleted after a success; the refusal test below checks that a failed install
    // keeps it.
    EXPECT_FALSE(QFileInfo::exists(zip));
    ASSERT_EQ(service->loadBackupManifest().size(), 1u);
    EXPECT_EQ(service->loadBackupManifest()[0].previousVersion, QStringLiteral("1.0"));
    // The backup is named from the folder name, the old short version and the build with a "b"
    // before it, here Tether, 1.0 and 100.
    EXPECT_EQ(test::versionAt(backups() + QStringLiteral("/Tether_1.0_b100.app")), QStringLiteral("1.0"));
    // Nothing is left beside the replaced bundle, such as a temporary copy or an old copy.
    EXPECT_EQ(test::entriesOf(apps()), QStringList{QStringLiteral("Tether.app")});
    expectNoWorkLeft();
}

// Every refusal here happens before any process is asked to quit, so the running app must survive
// each case untouched.
TEST_F(UpdateInstallTest, RefusalsBeforeTheQuitLeaveTheRunningAppAlone)
{
    const QString bundle =
        RealAppProcesses::writeBundle(apps(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("1.0"));
    const qint64 pid = real->start(bundle);
    ASSERT_GT(pid, 0);
    const auto before = test::snapshotTree(bundle);
    // These are plain 2000-byte files whose names alone pick the path the install takes.
    const QString pkg = test::writeBytes(scratch() + QStringLiteral("/Tether.pkg"), QByteArray(2000, 'p'));
    const QString plain = test::writeBytes(scratch() + QStringLiteral("/Tether"), QByteArray(2000, 'p'));
    const QString dmg = test::writeBytes(scratch() + QStringLiteral("/Tether.dmg"), QByteArray(2000, 'd'));
    const QString fileApp = test::writeBytes(scratch() + QStringLiteral("/Tether.app"), QByteArray(2000, 'a'));

    struct Case
    {
        const char *name;
        QString version;
        QString package;
        QString message;
    };
    // The format is chosen by extension, so ".pkg" and a name with no extension are refused
    // outright; the bundle id and version are checked only after extraction; "bad.ZIP" still
    // reaches extraction, which shows that the zip extension is matched without regard to case.
    const std::vector<Case> cases = {
        {"unsupported format", QStringLiteral("2.0"), pkg, QStringLiteral("Unsupported update format: .pkg")},
        {"no extension", QStringLiteral("2.0"), plain, QStringLiteral("Unsupported update format: .")},
        {"disk image", QStringLiteral("2.0"), dmg, QStringLiteral("Install failed: Failed to mount DMG")},
        {"a file named .app", QStringLiteral("2.0"), fileApp,
         QStringLiteral("Install failed: No .app found in update package")},
        {"another app inside", QStringLiteral("2.0"),
         package(QStringLiteral("kiosk.zip"), test::kKiosk, QStringLiteral("2.0")),
         QStringLiteral(
             "Install failed: the update package holds com.morvane.QUAV-Kiosk, not com.morvane.QUAV-Tether")},
        {"another version inside", QStringLiteral("2.1"),
         package(QStringLiteral("old.zip"), test::kTether, QStringLiteral("2.0")),
         QStringLiteral("Install failed: the update package holds version 2.0, not 2.1")},
        {"a damaged archive", QStringLiteral("2.0"),
         test::writeBytes(scratch() + QStringLiteral("/bad.ZIP"), QByteArray(2000, 'z')),
         QStringLiteral("Install failed: Failed to extract update archive")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(install(c.version, c.package), (UpdateResult{false, c.message}));
        // The failed state holds exactly the message that is returned to the caller.
        EXPECT_EQ(state(), UpdateService::DownloadState::failed(c.message));
        EXPECT_TRUE(RealAppProcesses::isAlive(pid));
        EXPECT_EQ(test::snapshotTree(bundle), before);
        EXPECT_TRUE(QFileInfo::exists(c.package)); // the package stays for the caller
        expectNoWorkLeft();
    }
    // No relaunch was attempted, because the app was never quit.
    EXPECT_TRUE(real->launchedFrom(bundle).isEmpty());
    // The bundle was never replaced, so nothing was backed up.
    EXPECT_TRUE(service->loadBackupManifest().empty());
}

// "Installed" is the message when no copy was present and "Updated" when one was replaced.
TEST_F(UpdateInstallTest, FreshInstallsAndSameNamedBundlesOfOtherApps)
{
    // Not installed: copied into the applications folder under its own name.
    const QString zip =
        package(QStringLiteral("t.zip"), test::kTether, QStringLiteral("2.0"), QStringLiteral("Tether.app"));
    EXPECT_EQ(install(QStringLiteral("2.0"), zip),
              (UpdateResult{true, QStringLiteral("Installed com.morvane.QUAV-Tether 2.0")}));
    EXPECT_EQ(test::versionAt(apps() + QStringLiteral("/Tether.app")), QStringLiteral("2.0"));

    // Kiosk is not installed, but another app's bundle has the name the package's bundle has.
    const QString other =
        RealAppProcesses::writeBundle(apps(), QStringLiteral("Kiosk.app"), test::kPrint, QStringLiteral("7.0"));
    const auto before = test::snapshotTree(other);
    const QString kiosk =
        package(QStringLiteral("k.zip"), test::kKiosk, QStringLiteral("3.0"), QStringLiteral("Kiosk.app"));
    // The destination apps()/Kiosk.app holds a bundle with another id, so the install refuses and
    // the message names that full path.
    EXPECT_EQ(install(QStringLiteral("3.0"), kiosk, test::kKiosk),
              (UpdateResult{false, QStringLiteral("Install failed: ") + other +
                                       QStringLiteral(" belongs to another app and is left as it is")}));
    EXPECT_EQ(test::snapshotTree(other), before);

    // An installed copy elsewhere keeps its own name; the update's folder name does not matter.
    const QString user =
        RealAppProcesses::writeBundle(userApps(), QStringLiteral("My Print.app"), test::kPrint, QStringLiteral("7.0"));
    // Once the same-named bundle is removed, the only Print copy is the one in the user's folder,
    // and the install must find it by its id.
    ASSERT_TRUE(QDir(other).removeRecursively());
    const QString print =
        package(QStringLiteral("p.zip"), test::kPrint, QStringLiteral("7.1"), QStringLiteral("Print.app"));
    EXPECT_EQ(install(QStringLiteral("7.1"), print, test::kPrint),
              (UpdateResult{true, QStringLiteral("Updated com.morvane.QUAV-Print to 7.1")}));
    EXPECT_EQ(test::versionAt(user), QStringLiteral("7.1"));
    // The package's own folder name, Print.app, is never used when an installed copy exists.
    EXPECT_FALSE(QFileInfo::exists(apps() + QStringLiteral("/Print.app")));
    expectNoWorkLeft();
}

TEST_F(UpdateInstallTest, OneOperationPerAppAtATime)
{
    RealAppProcesses::writeBundle(apps(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("1.0"));
    const QString zip = package(QStringLiteral("t.zip"), test::kTether, QStringLiteral("2.0"));
    // The task is kept and not yet run to its end; the call alone already marks the app as busy.
    auto first = service->install(test::kTether, QStringLiteral("2.0"), zip);
    EXPECT_TRUE(service->isOperationInProgress(test::kTether));
    // A second install of the same app is refused at once instead of waiting.
    EXPECT_EQ(install(QStringLiteral("2.0"), zip),
              (UpdateResult{false, QStringLiteral("Update of com.morvane.QUAV-Tether already in progress")}));
    // The refusal leaves the first operation intact, and it still completes.
    EXPECT_EQ(runTask(std::move(first)).success, true);
    EXPECT_FALSE(service->isOperationInProgress(test::kTether));
}

// An install as a user the permission bits apply to, into an applications folder it may not change. The
// argument is "<root of the child's own files>\n<applications folder>\n<package>"; the answer the result, the
// App Management flag and what was asked of the (fake) process table.
[[maybe_unused]] const bool deniedInstallProbe =
    test::registerProbe(QStringLiteral("update-denied-install"), [](const QString &argument) {
        // This runs in a child process that drops the superuser so that the permission bits really
        // apply; if it cannot, the answer is that message instead of JSON.
        if (!test::leaveSuperuser()) {
            return QStringLiteral("could not leave the superuser");
        }
        const QStringList parts = argument.split(QLatin1Char('\n'));
        // The agent is rooted in the child's own writable folder, while applications points at the
        // parent's folder, which the child can read but not write.
        test::TestAgent agent(parts[0]);
        agent.context.paths = AgentPaths::under(parts[0] + QStringLiteral("/agent"));
        agent.context.paths.applications = parts[1];
        // The flag is set to true beforehand so that the parent can see the denial clear it.
        agent.defaults.set(FleetSettingsStore::appManagementConfirmedKey, true);
        // A fake running Tether lets the install go through quitting and relaunching without a
        // real process.
        agent.processes.addApp(test::kTether, 4242, QStringLiteral("Tether"), parts[1] + QStringLiteral("/Tether.app"));
        UpdateService service(agent.context);
        const UpdateResult result = runTask(service.install(test::kTether, QStringLiteral("2.0"), parts[2]));
        QJsonArray launches;
        // Only the first element of each recorded launch, the bundle path, is kept for the parent
        // to compare.
        for (const auto &launch : agent.processes.launches) {
            launches.append(launch.first);
        }
        // The answer is compact JSON on one line, which the parent reads back from the probe's
        // output.
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{
                              {QStringLiteral("success"), result.success},
                              {QStringLiteral("message"), result.message},
                              {QStringLiteral("confirmed"),
                               agent.defaults.boolValue(FleetSettingsStore::appManagementConfirmedKey)},
                              {QStringLiteral("terminated"), int(agent.processes.terminated.size())},
                              {QStringLiteral("launches"), launches},
                          })
                .toJson(QJsonDocument::Compact));
    });

TEST_F(UpdateInstallTest, APermissionDenialSetsTheFlagExplainsAndRelaunches)
{
    // Handing folders to another user needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs the superuser to hand the folders to another user";
    }
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
    // Every folder from apps() up to the home is made 0755, so the child can reach and read the
    // bundle but not change it.
    for (QString folder = apps(); folder != home.path(); folder = QFileInfo(folder).path()) {
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
    // No real process runs here; the child's fake process table stands in for it.
    const QString bundle =
        test::writeBundle(apps(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("1.0"));
    const auto before = test::snapshotTree(bundle);
    const QString zip = package(QStringLiteral("t.zip"), test::kTether, QStringLiteral("2.0"));
    ::chmod(QFile::encodeName(scratch()).constData(), 0755);
    ::chmod(QFile::encodeName(zip).constData(), 0644);
    // Only this folder belongs to the child, so the agent's own files are its only writable place.
    const QString own = home.file(QStringLiteral("child"));
    QDir().mkpath(own);
    test::giveToChild(own);

    const test::ProbeResult result =
        test::runProbe(QStringLiteral("update-denied-install"), QStringList{own, apps(), zip}.join(QLatin1Char('\n')));
    ASSERT_TRUE(result.finished) << result.output.toStdString();
    const QJsonObject answer = QJsonDocument::fromJson(result.output.toUtf8()).object();
    EXPECT_FALSE(answer.value(QStringLiteral("success")).toBool()) << result.output.toStdString();
    EXPECT_EQ(answer.value(QStringLiteral("message")).toString(),
              QStringLiteral("Install failed: Linux blocked Vigilex from replacing com.morvane.QUAV-Tether. On that "
                             "machine, give the account that runs QUAV Vigilex write access to the app and its folder, "
                             "then retry."));
    // A permission denial clears the App Management confirmation.
    EXPECT_FALSE(answer.value(QStringLiteral("confirmed")).toBool(true));
    // The app was quit once before the failed replacement and then relaunched from the unchanged
    // bundle.
    EXPECT_EQ(answer.value(QStringLiteral("terminated")).toInt(), 1);
    EXPECT_EQ(answer.value(QStringLiteral("launches")).toArray(), QJsonArray{bundle});
    EXPECT_EQ(test::snapshotTree(bundle), before);
    EXPECT_EQ(test::entriesOf(apps()), QStringList{QStringLiteral("Tether.app")});
}

} // namespace
} // namespace vigilex
