// The permission checks over real folders and bundles in a temporary home, the grant watch in virtual
// time, and the refusal table.
#include "agent/permissions/SystemPermissions.h"
#include "../AgentTestSupport.h"
#include "fleet/APIError.h"
#include "support/AgentHarness.h"
#include "support/ChildProbe.h"
#include "support/FakeFileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vigilex {
namespace {

using Status = SystemPermissions::Status;
using Refusal = SystemPermissions::Refusal;

const QString kPermissionDenied = QStringLiteral("errno 13 — Permission denied");

bool makeFolder(const QString &path)
{
    return QDir().mkpath(path);
}

// ASSERT_EQ here ends only this helper on failure; the calling test keeps running, so callers
// cannot rely on the mode having been set.
void setMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// The findings of a permissions object as one JSON object (also what the child process answers).
QJsonObject findings(const SystemPermissions &permissions)
{
    // Each refusal becomes a two-element array of path and errno, so the parent can compare it
    // with QJsonArray{a, EACCES}.
    auto refusals = [](const std::vector<Refusal> &list) {
        QJsonArray array;
        for (const Refusal &refusal : list) {
            array.append(QJsonArray{refusal.path, refusal.error});
        }
        return array;
    };
    // A missing detail becomes an empty string, so every key is always present in the answer and
    // the parent can read values by key.
    return QJsonObject{
        {QStringLiteral("appManagement"), SystemPermissions::statusText(permissions.appManagement())},
        {QStringLiteral("appManagementDetail"), permissions.appManagementDetail().value_or(QString())},
        {QStringLiteral("fullDiskAccess"), SystemPermissions::statusText(permissions.fullDiskAccess())},
        {QStringLiteral("fullDiskAccessDetail"), permissions.fullDiskAccessDetail().value_or(QString())},
        {QStringLiteral("appManagementRefusals"), refusals(permissions.appManagementRefusals())},
        {QStringLiteral("fullDiskAccessRefusals"), refusals(permissions.fullDiskAccessRefusals())},
    };
}

// A check run in a child process that is not the superuser: as "nobody" when the tests run as root (the
// permission bits do not stop root), as the same user otherwise. The argument is the folder the agent's
// paths lie under; the answer is the findings.
[[maybe_unused]] const bool nobodyProbe =
    test::registerProbe(QStringLiteral("permissions-check"), [](const QString &root) {
        // Permission bits do not stop the superuser, so a root child must become "nobody" before
        // the refusals can be real.
        if (::geteuid() == 0) {
            constexpr uid_t nobody = 65534;
            // Supplementary groups go first, then the group, then the user: once the user id has
            // left root, the group can no longer be changed. The final geteuid check catches a
            // switch that returned success without taking effect.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0 || ::geteuid() == 0) {
                return QStringLiteral("could not leave the superuser");
            }
        }
        // Its defaults file cannot be written here, and need not be: nothing in these checks is confirmed.
        test::TestAgent agent(root + QStringLiteral("/child"));
        agent.context.paths = AgentPaths::under(root);
        // The user folders where the test agent of the parent has them, beside `root`.
        agent.context.paths.desktop = QFileInfo(root).path() + QStringLiteral("/Desktop");
        agent.context.paths.documents = QFileInfo(root).path() + QStringLiteral("/Documents");
        SystemPermissions permissions(agent.context);
        permissions.check();
        // Compact output is one line, which the parent parses with QJsonDocument::fromJson.
        return QString::fromUtf8(QJsonDocument(findings(permissions)).toJson(QJsonDocument::Compact));
    });

class SystemPermissionsTest : public test::AgentTest
{
protected:
    // A fixed bundle path, so the summary lines end with a known "running from" text.
    void SetUp() override { agent.context.bundlePath = QStringLiteral("/opt/QUAV Vigilex.app"); }

    const AgentPaths &paths() const { return agent.context.paths; }

    // An app bundle with an (empty) Contents folder, or without one.
    QString makeBundle(const QString &folder, const QString &name, bool withContents = true)
    {
        const QString bundle = folder + QLatin1Char('/') + name;
        // Without Contents, only the bundle folder itself is made. EXPECT rather than ASSERT, so
        // the path is returned even when creation fails.
        EXPECT_TRUE(makeFolder(withContents ? bundle + QStringLiteral("/Contents") : bundle));
        return bundle;
    }
    QString probeIn(const QString &bundle) const
    {
        // The file the App Management check writes into a bundle's Contents. Tests use it to key
        // refusals and to confirm the probe is gone afterward.
        return bundle + QStringLiteral("/Contents/.quav-vigilex-permission-probe");
    }

    // Desktop and Documents exist, the shared folder does not.
    void makeUserFolders()
    {
        // Only Desktop and Documents are made; the shared folder stays absent, so details name
        // just these two.
        ASSERT_TRUE(makeFolder(paths().desktop));
        ASSERT_TRUE(makeFolder(paths().documents));
    }

    // A new object on every call, so nothing kept only in memory, such as launchAskCompleted,
    // carries over from an earlier one.
    std::unique_ptr<SystemPermissions> permissions() { return std::make_unique<SystemPermissions>(agent.context); }

    // The persisted confirmation flag, read back from the test agent's defaults.
    bool confirmed() const { return agent.defaults.boolValue(FleetSettingsStore::appManagementConfirmedKey); }

    test::TestAgent agent{home.path()};
    test::LogCapture log;
};

TEST_F(SystemPermissionsTest, StartsUnknownWithNothingElseSet)
{
    auto service = permissions();
    EXPECT_EQ(service->appManagement(), Status::unknown);
    EXPECT_EQ(service->fullDiskAccess(), Status::unknown);
    EXPECT_FALSE(service->appManagementDetail());
    EXPECT_FALSE(service->fullDiskAccessDetail());
    EXPECT_FALSE(service->signatureProblem());
    EXPECT_FALSE(service->launchAskCompleted());
    EXPECT_EQ(service->grantWatchTask(), nullptr);
    // This order, applications and then the user's apps folder, is the order in which the detail
    // texts name the two roots.
    EXPECT_EQ(service->appRoots(), (QStringList{paths().applications, paths().userApplications}));
    // The folders to read are checked and named in this order: Desktop, Documents, shared.
    EXPECT_EQ(service->foldersToRead(), (QStringList{paths().desktop, paths().documents, paths().shared}));
}

TEST_F(SystemPermissionsTest, ReadableFoldersAndAWritableBundleGrantBothAndTheProbeIsRemoved)
{
    makeUserFolders();
    const QString other = makeBundle(paths().applications, QStringLiteral("Other.app"));
    auto service = permissions();
    service->check();

    EXPECT_EQ(service->fullDiskAccess(), Status::granted);
    // Only folders that exist are listed, joined by ", " and followed by " listable"; the absent
    // shared folder is left out.
    EXPECT_EQ(service->fullDiskAccessDetail(),
              paths().desktop + QStringLiteral(", ") + paths().documents + QStringLiteral(" listable"));
    EXPECT_EQ(service->appManagement(), Status::granted);
    EXPECT_EQ(service->appManagementDetail(), QStringLiteral("verified by test write into another app bundle"));
    EXPECT_FALSE(service->signatureProblem());
    EXPECT_TRUE(service->appManagementRefusals().empty());
    // The probe written into Other.app has been removed after it succeeded.
    EXPECT_FALSE(QFileInfo::exists(probeIn(other)));
    // A successful test write persists the confirmation flag.
    EXPECT_TRUE(confirmed());

    // The summary line of both checks; the second trusts the confirmation.
    service->check();
    // One summary line per check() call, and nothing else logged.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].category, QStringLiteral("permissions"));
    EXPECT_EQ(log.lines[0].level, LogLevel::Info);
    EXPECT_EQ(log.lines[0].message,
              QStringLiteral("Permissions check — FDA granted: %1, %2 listable; App Mgmt granted: verified by test "
                             "write into another app bundle; signature: valid; running from /opt/QUAV Vigilex.app")
                  .arg(paths().desktop, paths().documents));
    EXPECT_EQ(log.lines[1].message,
              QStringLiteral("Permissions check — FDA granted: %1, %2 listable; App Mgmt granted: Confirmed "
                             "previously — not re-checking; signature: valid; running from /opt/QUAV Vigilex.app")
                  .arg(paths().desktop, paths().documents));
}

TEST_F(SystemPermissionsTest, NoBundleToWriteLeavesAppManagementUnconfirmed)
{
    auto service = permissions();
    // Neither apps folder exists.
    service->check();
    EXPECT_EQ(service->appManagement(), Status::unknown);
    EXPECT_EQ(service->appManagementDetail(),
              QStringLiteral("couldn't list %1 or %2").arg(paths().applications, paths().userApplications));
    // No folder to read exists either: nothing is refused.
    EXPECT_EQ(service->fullDiskAccess(), Status::granted);
    EXPECT_EQ(service->fullDiskAccessDetail(), QStringLiteral("no folder to read is present (%1, %2, %3)")
                                                   .arg(paths().desktop, paths().documents, paths().shared));

    // The own bundle, hidden bundles, other entries and a bundle without Contents confirm nothing.
    agent.context.bundlePath = makeBundle(paths().applications, QStringLiteral("QUAV Vigilex.app"));
    makeBundle(paths().applications, QStringLiteral(".Hidden.app"));
    makeBundle(paths().userApplications, QStringLiteral("Notes.txt"));
    makeBundle(paths().userApplications, QStringLiteral("Empty.app"), false);
    service->check();
    EXPECT_EQ(service->appManagement(), Status::unknown);
    EXPECT_EQ(service->appManagementDetail(), QStringLiteral("no app in %1 or %2 could confirm the grant")
                                                  .arg(paths().applications, paths().userApplications));
    // Neither the agent's own bundle nor the hidden bundle received a probe file.
    EXPECT_FALSE(QFileInfo::exists(probeIn(agent.context.bundlePath)));
    EXPECT_FALSE(QFileInfo::exists(probeIn(paths().applications + QStringLiteral("/.Hidden.app"))));
    // An unconfirmed result leaves the flag unset, so the next check() probes again.
    EXPECT_FALSE(confirmed());
    EXPECT_EQ(log.lines.back().message,
              QStringLiteral("Permissions check — FDA granted: no folder to read is present (%1, %2, %3); App Mgmt "
                             "unconfirmed: no app in %4 or %5 could confirm the grant; signature: valid; running "
                             "from %6")
                  .arg(paths().desktop, paths().documents, paths().shared, paths().applications,
                       paths().userApplications, agent.context.bundlePath));

    // A bundle in the user's apps folder counts as well.
    makeBundle(paths().userApplications, QStringLiteral("Mine.app"));
    service->check();
    EXPECT_EQ(service->appManagement(), Status::granted);
}

TEST_F(SystemPermissionsTest, AProbeLeftBehindIsReplacedAndALinkInItsPlaceIsNeverFollowed)
{
    makeUserFolders();
    const QString bundle = makeBundle(paths().applications, QStringLiteral("Other.app"));
    const QString victim = home.writeFile(QStringLiteral("victim.txt"), "keep me");
    // A symlink sits where the probe will be created. Following it would write through the link
    // into victim.txt.
    ASSERT_TRUE(QFile::link(victim, probeIn(bundle)));

    auto service = permissions();
    service->check();
    EXPECT_EQ(service->appManagement(), Status::granted);
    // exists() follows links and is false for a dangling one, so the separate isSymLink test is
    // what shows the link itself is gone.
    EXPECT_FALSE(QFileInfo::exists(probeIn(bundle)));
    EXPECT_FALSE(QFileInfo(probeIn(bundle)).isSymLink());
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // victim.txt still holds its original bytes, so the write never went through the link.
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
}

TEST_F(SystemPermissionsTest, RefusedWritesAndReadsAreDenialsOtherFailuresPassOver)
{
    // The refusals a test machine cannot produce for real (EPERM of a protected file system, EROFS of a
    // read-only mount) come from the file-access seam; the files themselves are real.
    test::RefusingFileAccess files;
    // The seam is installed before permissions() builds the service, which reads it from the
    // context.
    agent.context.platform.files = &files;
    makeUserFolders();
    const QString a = makeBundle(paths().applications, QStringLiteral("A.app"));
    const QString b = makeBundle(paths().applications, QStringLiteral("B.app"));
    const QString c = makeBundle(paths().applications, QStringLiteral("C.app"));
    auto service = permissions();

    const struct
    {
        QMap<QString, int> createRefusals;
        Status expected;
        QString detail;
        std::vector<Refusal> refusals;
    } cases[] = {
        // Every write refused: the first refusal is told, all are kept.
        {{{probeIn(a), EPERM}, {probeIn(b), EROFS}, {probeIn(c), EACCES}},
         Status::denied,
         QStringLiteral("The system blocked a test write into A.app (errno 1 — Operation not permitted)"),
         {{a, EPERM}, {b, EROFS}, {c, EACCES}}},
        // Failures that are no refusal tell nothing.
        {{{probeIn(a), EIO}, {probeIn(b), ENOSPC}, {probeIn(c), ENOTDIR}},
         Status::unknown,
         QStringLiteral("no app in %1 or %2 could confirm the grant")
             .arg(paths().applications, paths().userApplications),
         {}},
        {{{probeIn(a), EIO}, {probeIn(b), EROFS}, {probeIn(c), ENOTDIR}},
         Status::denied,
         QStringLiteral("The system blocked a test write into B.app (errno 30 — Read-only file system)"),
         {{b, EROFS}}},
        // One bundle that takes the write decides, whatever was refused before it.
        {{{probeIn(a), EACCES}, {probeIn(b), EPERM}},
         Status::granted,
         QStringLiteral("verified by test write into another app bundle"),
         {}},
    };
    // One service runs through all cases in order. recheckAppManagement probes even after an
    // earlier case has set the flag.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.detail.toStdString());
        // Keyed by probe path: creating that file fails with the given errno. Bundles not listed
        // accept the write.
        files.createRefusals = c.createRefusals;
        service->recheckAppManagement();
        EXPECT_EQ(service->appManagement(), c.expected);
        EXPECT_EQ(service->appManagementDetail(), c.detail);
        // Refusals are kept per bundle path, not per probe path. Non-refusal errors such as EIO,
        // ENOSPC and ENOTDIR are dropped.
        EXPECT_EQ(service->appManagementRefusals(), c.refusals);
    }
    // The last case succeeded, so the flag is set.
    EXPECT_TRUE(confirmed());
    EXPECT_TRUE(log.lines.empty()) << "the App Management re-check logs nothing";

    // Folders to read: a refusal (or anything but absence) blocks Full Disk Access.
    files.listRefusals = {{paths().desktop, EACCES}, {paths().shared, EROFS}};
    service->check();
    EXPECT_EQ(service->fullDiskAccess(), Status::denied);
    // One entry per refused folder, in folder order, joined by "; ". The listable Documents folder
    // is not mentioned.
    EXPECT_EQ(service->fullDiskAccessDetail(),
              QStringLiteral("%1 blocked (errno 13 — Permission denied); %2 blocked (errno 30 — Read-only file system)")
                  .arg(paths().desktop, paths().shared));
    EXPECT_EQ(service->fullDiskAccessRefusals(),
              (std::vector<Refusal>{{paths().desktop, EACCES}, {paths().shared, EROFS}}));
    EXPECT_FALSE(service->signatureProblem());
    EXPECT_TRUE(
        log.lines.back().message.endsWith(QStringLiteral("; signature: valid; running from /opt/QUAV Vigilex.app")));

    files.listRefusals.clear();
    // A plain file stands where the shared folder should be. Listing it fails with ENOTDIR, which
    // blocks Full Disk Access even though ENOTDIR on a write is passed over.
    home.writeFile(QStringLiteral("agent/Shared"), "a file where the shared folder should be");
    service->check();
    EXPECT_EQ(service->fullDiskAccess(), Status::denied);
    EXPECT_EQ(service->fullDiskAccessDetail(),
              paths().shared + QStringLiteral(" blocked (errno 20 — Not a directory)"));
}

TEST_F(SystemPermissionsTest, TheConfirmedFlagSkipsTheProbeUntilItIsWithdrawn)
{
    test::RefusingFileAccess files;
    agent.context.platform.files = &files;
    makeBundle(paths().applications, QStringLiteral("Other.app"));
    // The flag is set before the service exists, as if a previous run had confirmed the grant.
    agent.defaults.set(FleetSettingsStore::appManagementConfirmedKey, true);
    auto service = permissions();

    service->check();
    EXPECT_EQ(service->appManagement(), Status::granted);
    EXPECT_EQ(service->appManagementDetail(), QStringLiteral("Confirmed previously — not re-checking"));
    // The seam counts create attempts; zero means the confirmed flag skipped the probe entirely.
    EXPECT_EQ(files.creates, 0);

    // The settings window's re-check probes all the same; a refusal does not withdraw the flag.
    files.createRefusals = {{probeIn(paths().applications + QStringLiteral("/Other.app")), EACCES}};
    service->recheckAppManagement();
    EXPECT_EQ(files.creates, 1);
    EXPECT_EQ(service->appManagement(), Status::denied);
    // A denied re-check leaves the persisted flag in place.
    EXPECT_TRUE(confirmed());

    // The update service withdraws it after a refused install: the next check probes again.
    agent.defaults.set(FleetSettingsStore::appManagementConfirmedKey, false);
    service->check();
    // With the flag withdrawn, check() probes once more. The refusal still sits in the seam, so
    // the result is denied again.
    EXPECT_EQ(files.creates, 2);
    EXPECT_EQ(service->appManagement(), Status::denied);
}

TEST_F(SystemPermissionsTest, RealRefusalsOfUnreadableFoldersAndReadOnlyBundles)
{
    // The checks run in a child process that the permission bits apply to; everything it must reach is
    // opened up to it, and the refusals are real.
    const QString root = home.path() + QStringLiteral("/agent");
    // Opens the home so the child can reach the paths beneath it; a temporary folder may have been
    // created for its owner only.
    setMode(home.path(), 0755);
    makeUserFolders();
    const QString a = makeBundle(paths().applications, QStringLiteral("A.app"));
    const QString b = makeBundle(paths().applications, QStringLiteral("B.app"));
    // Read and traverse bits only, with no write for anyone, so creating the probe fails with
    // EACCES whether the child runs as nobody or as the same user.
    setMode(a + QStringLiteral("/Contents"), 0555);
    setMode(b + QStringLiteral("/Contents"), 0555);
    // No bits at all, so listing Desktop fails with EACCES.
    setMode(paths().desktop, 0000);

    const test::ProbeResult denied = test::runProbe(QStringLiteral("permissions-check"), root);
    // Checked before parsing; on failure the child's raw output is shown.
    ASSERT_TRUE(denied.finished) << denied.output.toStdString();
    const QJsonObject first = QJsonDocument::fromJson(denied.output.toUtf8()).object();
    EXPECT_EQ(first.value(QStringLiteral("appManagement")).toString(), QStringLiteral("denied"))
        << denied.output.toStdString();
    EXPECT_EQ(first.value(QStringLiteral("appManagementDetail")).toString(),
              QStringLiteral("The system blocked a test write into A.app (") + kPermissionDenied + QLatin1Char(')'));
    EXPECT_EQ(first.value(QStringLiteral("appManagementRefusals")).toArray(),
              (QJsonArray{QJsonArray{a, EACCES}, QJsonArray{b, EACCES}}));
    EXPECT_EQ(first.value(QStringLiteral("fullDiskAccess")).toString(), QStringLiteral("denied"));
    EXPECT_EQ(first.value(QStringLiteral("fullDiskAccessDetail")).toString(),
              paths().desktop + QStringLiteral(" blocked (") + kPermissionDenied + QLatin1Char(')'));

    // Readable again, and one bundle the child may change.
    setMode(paths().desktop, 0755);
    const QString c = makeBundle(paths().applications, QStringLiteral("C.app"));
    // Writable for everyone, so the child may create and remove its probe in C.app.
    setMode(c + QStringLiteral("/Contents"), 0777);
    const test::ProbeResult granted = test::runProbe(QStringLiteral("permissions-check"), root);
    ASSERT_TRUE(granted.finished) << granted.output.toStdString();
    const QJsonObject second = QJsonDocument::fromJson(granted.output.toUtf8()).object();
    EXPECT_EQ(second.value(QStringLiteral("appManagement")).toString(), QStringLiteral("granted"));
    EXPECT_EQ(second.value(QStringLiteral("fullDiskAccess")).toString(), QStringLiteral("granted"));
    EXPECT_FALSE(QFileInfo::exists(probeIn(c)));

    // Gives both read-only bundles their owner's write bit back before the temporary home is
    // removed.
    setMode(a + QStringLiteral("/Contents"), 0755);
    setMode(b + QStringLiteral("/Contents"), 0755);
}

// ---- The grant watch ----------------------------------------------------------------------------------

class GrantWatchTest : public SystemPermissionsTest
{
protected:
    void SetUp() override
    {
        // The base SetUp sets the fixed bundle path before the service is built.
        SystemPermissionsTest::SetUp();
        service = permissions();
        // Each `checked` signal records the virtual milliseconds elapsed since startMs.
        QObject::connect(service.get(), &SystemPermissions::checked,
                         [this] { checkTimes.push_back(agent.clock.monotonicMs() - startMs); });
        startMs = agent.clock.monotonicMs();
    }
    void advanceSeconds(int seconds)
    {
        // The clock moves in one-second steps rather than one jump. Every check time the tests
        // expect is a whole multiple of 1000 ms.
        for (int i = 0; i < seconds; ++i) {
            agent.clock.advance(std::chrono::seconds(1));
        }
    }

    std::unique_ptr<SystemPermissions> service;
    std::vector<qint64> checkTimes;
    qint64 startMs = 0;
};

TEST_F(GrantWatchTest, GrantsNeverGivenMakeFortyChecksThreeSecondsApart)
{
    service->startGrantWatch();
    ServiceLoop *watch = service->grantWatchTask();
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(watch->isRunning());
    // Starting the watch runs no check at once; the first one is due 3 s later.
    EXPECT_TRUE(checkTimes.empty());

    advanceSeconds(200);
    // 200 s would allow 66 checks at 3 s apart, but the watch stops after 40, the last at 120000
    // ms.
    ASSERT_EQ(checkTimes.size(), 40u);
    for (size_t i = 0; i < checkTimes.size(); ++i) {
        // Check i (counting from zero) is expected at (i + 1) × 3000 ms, for example 3000, 6000,
        // up to 120000.
        EXPECT_EQ(checkTimes[i], static_cast<qint64>((i + 1) * 3000));
    }
    // The ended watch stays in place.
    EXPECT_EQ(service->grantWatchTask(), watch);
    EXPECT_FALSE(watch->isRunning());
}

TEST_F(GrantWatchTest, BothGrantsInForceEndTheWatchAfterOneCheck)
{
    makeUserFolders();
    makeBundle(paths().applications, QStringLiteral("Other.app"));
    service->startGrantWatch();
    advanceSeconds(30);
    // Both grants are found at the first check, 3000 ms, and that check ends the watch.
    EXPECT_EQ(checkTimes, (std::vector<qint64>{3000}));
    EXPECT_FALSE(service->grantWatchTask()->isRunning());
}

TEST_F(GrantWatchTest, TheGrantArrivingMidWatchEndsIt)
{
    makeUserFolders();
    service->startGrantWatch();
    advanceSeconds(10);
    // Within 10 s, checks run at 3, 6 and 9 s. Full Disk Access is granted, but no bundle exists
    // yet.
    EXPECT_EQ(checkTimes.size(), 3u);
    EXPECT_EQ(service->appManagement(), Status::unknown);
    makeBundle(paths().applications, QStringLiteral("Other.app"));
    advanceSeconds(60);
    // The bundle appears at 10 s, and the check at 12000 ms confirms it and ends the watch.
    EXPECT_EQ(checkTimes, (std::vector<qint64>{3000, 6000, 9000, 12000}));
    EXPECT_EQ(service->appManagement(), Status::granted);
}

TEST_F(GrantWatchTest, OpeningTheHelpTwiceLeavesOneWatchCountingFromTheSecond)
{
    QStringList opened;
    // The opener records the anchor instead of opening anything.
    service->setSettingsOpener([&opened](const QString &anchor) { opened.append(anchor); });
    int watchChanges = 0;
    QObject::connect(service.get(), &SystemPermissions::grantWatchTaskChanged, [&watchChanges] { ++watchChanges; });

    // An anchor other than the two permission anchors opens nothing and starts no watch.
    service->openSystemSettings(QStringLiteral("Privacy_Camera"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(service->grantWatchTask(), nullptr);

    service->openSystemSettings(SystemPermissions::appManagementAnchor);
    QPointer<ServiceLoop> first = service->grantWatchTask();
    advanceSeconds(2);
    // Opened again at 2 s, with the Full Disk Access anchor: the running watch is replaced by a
    // new one.
    service->openSystemSettings(SystemPermissions::fullDiskAccessAnchor);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("Privacy_AppBundles"), QStringLiteral("Privacy_AllFiles")}));
    EXPECT_EQ(watchChanges, 2);
    EXPECT_NE(service->grantWatchTask(), first.data());
    advanceSeconds(2);
    // The replaced watch is expected to be deleted through deferred deletion, which happens only
    // once those posted events are delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // At 4 s nothing has been checked: the first watch, which would have checked at 3 s, was
    // replaced at 2 s.
    EXPECT_TRUE(checkTimes.empty());
    EXPECT_TRUE(first.isNull()) << "the replaced watch is gone";
    advanceSeconds(1);
    // The second watch started at 2000 ms, so its first check falls at 2000 + 3000 = 5000.
    EXPECT_EQ(checkTimes, (std::vector<qint64>{5000}));
    advanceSeconds(200);
    EXPECT_EQ(checkTimes.size(), 40u);
    // Its 40th and last check: 2000 + 40 × 3000 = 122000 ms.
    EXPECT_EQ(checkTimes.back(), 2000 + 40 * 3000);
}

TEST_F(GrantWatchTest, RepairReturnsAtOnceThenLogsChecksAndShowsTheFullDiskAccessHelp)
{
    QStringList opened;
    service->setSettingsOpener([&opened](const QString &anchor) { opened.append(anchor); });
    agent.context.bundleId.clear();

    // repairPermissions returns before any check runs or any settings pane opens; that work is
    // queued.
    service->repairPermissions();
    EXPECT_TRUE(checkTimes.empty());
    EXPECT_TRUE(opened.isEmpty());
    // Delivering the queued work runs one check, opens the Full Disk Access pane and starts a
    // running watch.
    QCoreApplication::processEvents();
    EXPECT_EQ(checkTimes.size(), 1u);
    EXPECT_EQ(opened, QStringList{QStringLiteral("Privacy_AllFiles")});
    ASSERT_NE(service->grantWatchTask(), nullptr);
    EXPECT_TRUE(service->grantWatchTask()->isRunning());
    EXPECT_EQ(log.count(QStringLiteral("Permission repair: no privacy entries to reset for com.morvane.QUAV-Vigilex; "
                                       "checking access again")),
              1);
    // The watch's own first check follows 3 s later, making two in all.
    advanceSeconds(3);
    EXPECT_EQ(checkTimes.size(), 2u);
}

TEST_F(GrantWatchTest, TheWatchEndsWithItsService)
{
    service->startGrantWatch();
    QPointer<ServiceLoop> watch = service->grantWatchTask();
    // Destroying the service is expected to destroy its watch as well; no check follows and the
    // QPointer becomes null.
    service.reset();
    advanceSeconds(10);
    EXPECT_TRUE(checkTimes.empty());
    EXPECT_TRUE(watch.isNull());
}

TEST_F(SystemPermissionsTest, TheLaunchQuestionFlagIsSetOnceAndKeptInMemory)
{
    auto service = permissions();
    int changes = 0;
    QObject::connect(service.get(), &SystemPermissions::launchAskCompletedChanged, [&changes] { ++changes; });
    service->setLaunchAskCompleted(true);
    // Setting the same value a second time emits no change signal.
    service->setLaunchAskCompleted(true);
    EXPECT_TRUE(service->launchAskCompleted());
    EXPECT_EQ(changes, 1);
    // A new object starts false, so the flag is not persisted anywhere.
    EXPECT_FALSE(permissions()->launchAskCompleted());
}

// ---- Refusals -----------------------------------------------------------------------------------------

template<typename Inner> std::exception_ptr wrapped(const Inner &inner)
{
    // The inner error is thrown and caught, so that throw_with_nested can attach it as the nested
    // cause of an outer runtime_error.
    try {
        try {
            throw inner;
        } catch (...) {
            std::throw_with_nested(std::runtime_error("install failed"));
        }
    } catch (...) {
        // Returns the outer error. The test expects isPermissionDenial to look through it to the
        // inner cause.
        return std::current_exception();
    }
}

TEST(PermissionDenial, TheSystemsRefusalsAreDenialsAndNothingElse)
{
    namespace fs = std::filesystem;
    const struct
    {
        const char *name;
        std::exception_ptr error;
        bool expected;
    } cases[] = {
        {"EACCES", std::make_exception_ptr(std::system_error(EACCES, std::generic_category())), true},
        {"EPERM (system category)", std::make_exception_ptr(std::system_error(EPERM, std::system_category())), true},
        {"EROFS from a file-system call",
         std::make_exception_ptr(fs::filesystem_error("copy", std::make_error_code(std::errc::read_only_file_system))),
         true},
        {"EACCES wrapped in another error", wrapped(std::system_error(EACCES, std::generic_category())), true},
        {"ENOENT", std::make_exception_ptr(std::system_error(ENOENT, std::generic_category())), false},
        {"ENOENT wrapped", wrapped(std::system_error(ENOENT, std::generic_category())), false},
        {"value 1 of another category",
         std::make_exception_ptr(std::system_error(std::make_error_code(std::io_errc::stream))), false},
        {"no POSIX cause", std::make_exception_ptr(std::runtime_error("disk full")), false},
        {"a plain error wrapped", wrapped(std::runtime_error("no permission")), false},
        {"a fleet error", std::make_exception_ptr(APIError::serverError(QStringLiteral("Permission denied"))), false},
        {"nothing", std::exception_ptr(), false},
    };
    for (const auto &c : cases) {
        // Errno and category decide the answer, never the message: "no permission" and the fleet
        // error's "Permission denied" are both false, and a null pointer is false.
        EXPECT_EQ(isPermissionDenial(c.error), c.expected) << c.name;
    }
    // posixErrno gives the code of a system_error and nullopt for an error with no POSIX cause.
    EXPECT_EQ(posixErrno(std::system_error(EROFS, std::generic_category())), EROFS);
    EXPECT_EQ(posixErrno(std::runtime_error("x")), std::nullopt);

    for (const auto &[number, denial] : {std::pair{EPERM, true}, std::pair{EACCES, true}, std::pair{EROFS, true},
                                         std::pair{ENOENT, false}, std::pair{EEXIST, false}, std::pair{0, false}}) {
        // EPERM, EACCES and EROFS count as denials; ENOENT, EEXIST and zero do not.
        EXPECT_EQ(isPermissionDenialErrno(number), denial) << number;
    }
    // The form is "errno N — " followed by the system's message text.
    EXPECT_EQ(describeError(EACCES), kPermissionDenied);
    EXPECT_EQ(describeError(EPERM), QStringLiteral("errno 1 — Operation not permitted"));
    // The unknown status is logged as "unconfirmed", as in the summary line "App Mgmt
    // unconfirmed".
    EXPECT_EQ(SystemPermissions::logWord(Status::unknown), QStringLiteral("unconfirmed"));
    EXPECT_EQ(SystemPermissions::logWord(Status::denied), QStringLiteral("denied"));
}

} // namespace
} // namespace vigilex
