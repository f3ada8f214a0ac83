// Deploying payloads from the dev fleet server into the payload area, with real files throughout.
#include "PayloadTestSupport.h"

#include "agent/payloads/PayloadBackups.h"
#include "core/SafeFiles.h"

#include <QTimeZone>

#include <cerrno>
#include <unistd.h>

using namespace vigilex;
using namespace vigilex::test;

namespace {

using test::kConfig;

// Builds a two-file tree whose contents carry the label, so readTree tells which deploy is in
// place; for "one" it gives settings.json with {"version":"one"} and Presets/default.xmp holding
// "one".
Files version(const QString &label)
{
    return {{QStringLiteral("settings.json"), ("{\"version\":\"" + label + "\"}").toUtf8()},
            {QStringLiteral("Presets/default.xmp"), label.toUtf8()}};
}

} // namespace

using PayloadDeployTest = PayloadTest;

TEST_F(PayloadDeployTest, PayloadIdMustBeAPlainDecimalInteger)
{
    // The first upload gets id 1, which the "+1" case at the end resolves to.
    const RemotePayload payload = upload(version(QStringLiteral("one")), kConfig);
    ASSERT_EQ(payload.id, 1);
    const PayloadCommandResult invalid{false, QStringLiteral("Missing or invalid payload_id parameter")};
    // Covers an absent parameter, an empty one, letters, a leading or trailing space, a newline, a
    // decimal point, hex notation and a 20-digit value; each must give the same refusal.
    for (const std::optional<QString> &text :
         {std::optional<QString>(), std::optional(QString()), std::optional(QStringLiteral("abc")),
          std::optional(QStringLiteral("1 ")), std::optional(QStringLiteral(" 1")),
          std::optional(QStringLiteral("1\n")), std::optional(QStringLiteral("1.0")),
          std::optional(QStringLiteral("0x1")), std::optional(QStringLiteral("99999999999999999999"))}) {
        EXPECT_EQ(deploy(text), invalid) << (text ? text->toStdString() : "absent");
    }
    // None of the refused texts reached the server, so the id check happens before any fetch.
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("payload")), 0);

    // A negative id passes the syntax check and is fetched, so this failure comes from the fetch,
    // and only the message's prefix is fixed.
    const PayloadCommandResult unknown = deploy(QStringLiteral("-3"));
    EXPECT_FALSE(unknown.success);
    EXPECT_TRUE(unknown.message.startsWith(QStringLiteral("Could not fetch payload -3: ")))
        << unknown.message.toStdString();

    // A leading plus sign is accepted: "+1" deploys payload 1, and the message names the payload
    // and its target.
    EXPECT_EQ(deploy(QStringLiteral("+1")),
              (PayloadCommandResult{true, QStringLiteral("Deployed \"Kiosk settings\" to ") + kConfig}));
}

TEST_F(PayloadDeployTest, AMissingParentIsMadeAndNoBackupIsTaken)
{
    // The target contains "./" and ends with a slash. The expected message and files show it
    // normalized to /Users/Shared/Studio/Kiosk/Config, with the missing parent folders created.
    const RemotePayload payload =
        upload(version(QStringLiteral("one")), QStringLiteral("/Users/Shared/./Studio/Kiosk/Config/"));
    const PayloadCommandResult result = deploy(payload.id);
    EXPECT_EQ(result, (PayloadCommandResult{
                          true, QStringLiteral("Deployed \"Kiosk settings\" to /Users/Shared/Studio/Kiosk/Config")}));
    EXPECT_EQ(readTree(local(QStringLiteral("/Users/Shared/Studio/Kiosk/Config"))), version(QStringLiteral("one")));
    // No folder existed at the target, so there is nothing to back up and no backup folder entries
    // appear.
    EXPECT_EQ(entries(backups()), QStringList());
    // The staging folder is made beside the target inside its parent and is gone after success, as
    // are downloaded archives.
    EXPECT_EQ(stagingIn(local(QStringLiteral("/Users/Shared/Studio/Kiosk"))), QStringList());
    EXPECT_EQ(leftoverDownloads(), QStringList());
    EXPECT_EQ(log.count(result.message), 1);
}

TEST_F(PayloadDeployTest, EachDeployBacksUpThePreviousFolderAndKeepsThreeBackups)
{
    // A "zero" tree already sits at the target, so every deploy in the loop has a previous folder
    // to back up.
    writeTree(local(kConfig), version(QStringLiteral("zero")));
    QStringList names;
    for (const QString &label :
         {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four")}) {
        // Advancing one second before each deploy gives each backup a distinct name; the next test
        // shows what a same-second name does.
        agent->clock.advance(Seconds(1));
        // Predicts this deploy's backup name from the target and the current clock.
        names << PayloadBackups::backupFolderName(kConfig, agent->clock.now());
        const RemotePayload payload = upload(version(label), kConfig);
        EXPECT_EQ(deploy(payload.id),
                  (PayloadCommandResult{true, QStringLiteral("Deployed \"Kiosk settings\" to ") + kConfig +
                                                  QStringLiteral(" (previous folder backed up)")}));
        EXPECT_EQ(readTree(local(kConfig)), version(label));
    }
    // Four backups were taken (of zero, one, two, three); the oldest went.
    EXPECT_EQ(entries(backups()), names.mid(1));
    // names[0] was the backup of "zero" and was pruned; names[1] holds "one" and names[3] holds
    // "three", the folder replaced by the last deploy.
    EXPECT_EQ(readTree(backups() + QLatin1Char('/') + names[1]), version(QStringLiteral("one")));
    EXPECT_EQ(readTree(backups() + QLatin1Char('/') + names[3]), version(QStringLiteral("three")));
    EXPECT_EQ(stagingIn(local(QStringLiteral("/Users/Shared/Kiosk"))), QStringList());
}

TEST_F(PayloadDeployTest, ABackupNameTakenInTheSameSecondRollsTheDeployBack)
{
    writeTree(local(kConfig), version(QStringLiteral("zero")));
    // Both payloads list the Kiosk app, so each deploy reopens /Applications/Kiosk.app.
    const RemotePayload first = upload(version(QStringLiteral("one")), kConfig, {QStringLiteral("com.example.Kiosk")});
    const RemotePayload second = upload(version(QStringLiteral("two")), kConfig, {QStringLiteral("com.example.Kiosk")});
    apps.installed[QStringLiteral("com.example.Kiosk")] = QStringLiteral("/Applications/Kiosk.app");
    ASSERT_TRUE(deploy(first.id).success);

    const PayloadCommandResult result = deploy(second.id);
    // The clock was not advanced after the first deploy, so the second wants the very name the
    // first backup took, and moving "Config" there fails with EEXIST.
    const QString backupName = PayloadBackups::backupFolderName(kConfig, agent->clock.now());
    const QString error =
        QStringLiteral("Could not move \"Config\" to \"") + backupName + QStringLiteral("\": File exists");
    EXPECT_EQ(result,
              (PayloadCommandResult{false, QStringLiteral("Deploy failed, previous folder restored: ") + error}));
    // The roll-back puts the previous folder, "one", back at the target, and the only backup is
    // still the first deploy's copy of "zero".
    EXPECT_EQ(readTree(local(kConfig)), version(QStringLiteral("one")));
    EXPECT_EQ(entries(backups()), QStringList{backupName});
    EXPECT_EQ(readTree(backups() + QLatin1Char('/') + backupName), version(QStringLiteral("zero")));
    EXPECT_EQ(stagingIn(local(QStringLiteral("/Users/Shared/Kiosk"))), QStringList());
    EXPECT_EQ(leftoverDownloads(), QStringList());
    // The app was opened after the first deploy and again after the failed second one.
    EXPECT_EQ(apps.opened.size(), 2); // opened again after the roll-back too
    EXPECT_EQ(log.count(QStringLiteral("Payload 2 deploy failed and was rolled back: ") + error), 1);
}

TEST_F(PayloadDeployTest, AFailedFinalMovePutsThePreviousFolderBack)
{
    writeTree(local(kConfig), version(QStringLiteral("zero")));
    const RemotePayload payload = upload(version(QStringLiteral("one")), kConfig);
    // Fails only the move whose source is a staging folder. Other moves go through
    // SafeFiles::moveEntry, so the previous folder is moved aside first and must then be moved
    // back.
    deployer->setMoveFunctionForTesting([](int from, const QString &fromName, int to, const QString &toName) {
        if (fromName.startsWith(QStringLiteral(".vigilex-staging-"))) {
            throw FileSystemError(QStringLiteral("Disk on fire"), EIO);
        }
        SafeFiles::moveEntry(from, fromName, to, toName);
    });
    EXPECT_EQ(deploy(payload.id),
              (PayloadCommandResult{false, QStringLiteral("Deploy failed, previous folder restored: Disk on fire")}));
    EXPECT_EQ(readTree(local(kConfig)), version(QStringLiteral("zero")));
    // The backup taken before the failing move was returned to the target, so the backups folder
    // has no entries left.
    EXPECT_EQ(entries(backups()), QStringList());
    EXPECT_EQ(stagingIn(local(QStringLiteral("/Users/Shared/Kiosk"))), QStringList());
}

TEST_F(PayloadDeployTest, AppsAreQuitForceQuitWhenStubbornAndEveryListedOneOpened)
{
    const QString app = QStringLiteral("com.example.Kiosk");
    const QString missing = QStringLiteral("com.example.NotHere");
    // Two Kiosk instances run; polite quits on request, while stubborn ignores requests. "other"
    // belongs to an unlisted app and must keep running.
    const auto polite = apps.addRunning(app);
    const auto stubborn = apps.addRunning(app, true);
    const auto other = apps.addRunning(QStringLiteral("com.example.Other"));
    apps.installed[app] = QStringLiteral("/Applications/Kiosk.app");
    // The payload lists an installed app and one that is not installed. The missing one is logged
    // and skipped, and open is called once, for the installed path.
    const RemotePayload payload = upload(version(QStringLiteral("one")), kConfig, {app, missing});

    EXPECT_EQ(deploy(payload.id), (PayloadCommandResult{true, QStringLiteral("Deployed \"Kiosk settings\" to ") +
                                                                  kConfig + QStringLiteral(", relaunched 2 app(s)")}));
    EXPECT_EQ(apps.quitRequests, (QList<PayloadAppControl::Instance>{polite, stubborn}));
    EXPECT_EQ(apps.forceQuits, QList<PayloadAppControl::Instance>{stubborn});
    EXPECT_TRUE(apps.apps[other].running);
    EXPECT_EQ(apps.opened, QStringList{QStringLiteral("/Applications/Kiosk.app")});
    EXPECT_EQ(log.count(QStringLiteral("Payload relaunch: com.example.NotHere not installed")), 1);
    // Twenty checks half a second apart, then a second's pause.
    std::vector<Millis> waits;
    // Keeps only waits of a second or less, so longer sleeps recorded by the clock do not enter
    // the comparison.
    for (const Millis sleep : agent->clock.requestedSleeps()) {
        if (sleep <= Millis(1000)) {
            waits.push_back(sleep);
        }
    }
    // The stubborn instance is polled 20 × 500 ms = 10 s before being force quit, followed by one
    // 1000 ms pause.
    std::vector<Millis> expected(20, Millis(500));
    expected.push_back(Millis(1000));
    EXPECT_EQ(waits, expected);
}

// An instance that quits on the first request needs no polling and no force quit, so the last
// recorded sleep is the 1000 ms pause.
TEST_F(PayloadDeployTest, AppsThatQuitAtOnceCostOnlyThePause)
{
    apps.addRunning(QStringLiteral("com.example.Kiosk"));
    const RemotePayload payload =
        upload(version(QStringLiteral("one")), kConfig, {QStringLiteral("com.example.Kiosk")});
    ASSERT_TRUE(deploy(payload.id).success);
    EXPECT_TRUE(apps.forceQuits.isEmpty());
    EXPECT_EQ(agent->clock.requestedSleeps().back(), Millis(1000));
}

TEST_F(PayloadDeployTest, ADigestMismatchIsRefusedWithTwelveCharactersOfEach)
{
    writeTree(local(kConfig), version(QStringLiteral("zero")));
    const RemotePayload payload = upload(version(QStringLiteral("one")), kConfig);
    // 64 hex characters; only its first 12, "0123456789ab", appear in the refusal message.
    const QString wrong = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    // The next fetch announces the wrong digest while the archive bytes stay the same, so the
    // computed digest is still payload.sha256 and shows as the "got" part.
    answerNextFetchWithDigest(payload.id, wrong);
    EXPECT_EQ(deploy(payload.id),
              (PayloadCommandResult{false, QStringLiteral("Checksum mismatch — expected 0123456789ab…, got ") +
                                               payload.sha256.left(12) + QStringLiteral("…")}));
    // A refused digest leaves the target untouched and leaves no download or staging folder
    // behind.
    EXPECT_EQ(readTree(local(kConfig)), version(QStringLiteral("zero")));
    EXPECT_EQ(leftoverDownloads(), QStringList());
    EXPECT_EQ(stagingIn(local(QStringLiteral("/Users/Shared/Kiosk"))), QStringList());
}

TEST_F(PayloadDeployTest, DigestsMatchWhateverTheirCase)
{
    const RemotePayload payload = upload(version(QStringLiteral("one")), kConfig);
    // An upper-case copy of the right digest is still accepted, so the comparison ignores case.
    answerNextFetchWithDigest(payload.id, payload.sha256.toUpper());
    EXPECT_TRUE(deploy(payload.id).success);
    EXPECT_EQ(readTree(local(kConfig)), version(QStringLiteral("one")));
}

TEST_F(PayloadDeployTest, AnEmptyArchiveChangesNothing)
{
    writeTree(local(kConfig), version(QStringLiteral("zero")));
    // Uploads an archive built from an empty file set.
    const RemotePayload payload = upload({}, kConfig);
    EXPECT_EQ(deploy(payload.id), (PayloadCommandResult{false, QStringLiteral("The archive extracted to nothing.")}));
    EXPECT_EQ(readTree(local(kConfig)), version(QStringLiteral("zero")));
    EXPECT_EQ(stagingIn(local(QStringLiteral("/Users/Shared/Kiosk"))), QStringList());
    EXPECT_EQ(leftoverDownloads(), QStringList());
    // The refusal comes before anything is moved, so the backups folder is never even created.
    EXPECT_FALSE(QFileInfo::exists(backups()));
}

TEST_F(PayloadDeployTest, AHostileArchiveIsRefusedWhileUnpacking)
{
    writeTree(local(kConfig), version(QStringLiteral("zero")));
    // The archive holds a link "up" pointing three levels up, a file written through that link and
    // a file named with "../../". Any of them would leave the staging folder.
    const QString archive = writeZip(home.file(QStringLiteral("hostile.zip")),
                                     {ZipEntry::file("settings.json", "{}"), ZipEntry::link("up", "../../.."),
                                      ZipEntry::file("up/pwned", "pwned"), ZipEntry::file("../../pwned", "pwned")});
    const RemotePayload payload = uploadArchive(archive, kConfig);
    EXPECT_EQ(deploy(payload.id),
              (PayloadCommandResult{false, QStringLiteral("The archive tried to write outside its staging folder.")}));
    EXPECT_EQ(readTree(local(kConfig)), version(QStringLiteral("zero")));
    // Nothing escaped: the Kiosk folder still holds only Config, and the shared folder holds only
    // Kiosk.
    EXPECT_EQ(entries(local(QStringLiteral("/Users/Shared/Kiosk"))), QStringList{QStringLiteral("Config")});
    EXPECT_EQ(entries(shared()), QStringList{QStringLiteral("Kiosk")});
}

TEST_F(PayloadDeployTest, TargetsOutsideThePayloadAreaAreRefusedAlsoThroughLinks)
{
    // A real folder in the test home, outside the shared area, that the links below point to.
    const QString elsewhere = home.file(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    const QString outside = QStringLiteral("Payloads can only target folders inside /Users/Shared.");
    // Another user's link in the shared folder, leading out of it.
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                        QFile::encodeName(local(QStringLiteral("/Users/Shared/Kiosk"))).constData()),
              0);
    // "Direct" is itself a link out of the area, and "Dangling" points to a name that does not
    // exist.
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                        QFile::encodeName(local(QStringLiteral("/Users/Shared/Direct"))).constData()),
              0);
    ASSERT_EQ(::symlink("missing", QFile::encodeName(local(QStringLiteral("/Users/Shared/Dangling"))).constData()), 0);
    // Each target is paired with the exact refusal text. kConfig and Kiosk/Deeper/Config pass
    // through the Kiosk link out of the area, so link resolution applies before the area check.
    // ".." and the backups folder get their own messages.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("/etc/kiosk"), outside},
        {QStringLiteral("/Users/Shared/../../etc"), QStringLiteral("Target path may not contain '..'.")},
        {QStringLiteral("/Users/Shared/.vigilex-backups/x"),
         QStringLiteral("Target path may not be inside the Vigilex backups folder.")},
        {kConfig, outside},
        {QStringLiteral("/Users/Shared/Kiosk/Deeper/Config"), outside},
        {QStringLiteral("/Users/Shared/Direct"), outside},
        {QStringLiteral("/Users/Shared/Dangling/Config"), outside},
    };
    for (const auto &[target, text] : cases) {
        const RemotePayload payload = upload(version(QStringLiteral("one")), target);
        EXPECT_EQ(deploy(payload.id), (PayloadCommandResult{false, text})) << target.toStdString();
    }
    // No case wrote anything through the links into the outside folder.
    EXPECT_EQ(entries(elsewhere), QStringList());
    EXPECT_EQ(leftoverDownloads(), QStringList());
}

TEST_F(PayloadDeployTest, ALinkInsideTheAreaLeadsToItsRealFolder)
{
    QDir().mkpath(local(QStringLiteral("/Users/Shared/Real")));
    // A relative link inside the area that resolves to Real, which is also in the area.
    ASSERT_EQ(::symlink("Real", QFile::encodeName(local(QStringLiteral("/Users/Shared/Alias"))).constData()), 0);
    const RemotePayload payload =
        upload(version(QStringLiteral("one")), QStringLiteral("/Users/Shared/Alias/New/Config"));
    // The deploy follows the link, so the files land under Real, with the missing New folder
    // created.
    ASSERT_TRUE(deploy(payload.id).success);
    EXPECT_EQ(readTree(local(QStringLiteral("/Users/Shared/Real/New/Config"))), version(QStringLiteral("one")));
}

TEST_F(PayloadDeployTest, FoldersWithTheSameNameKeepSeparateBackups)
{
    const QString a = QStringLiteral("/Users/Shared/A/Config");
    const QString b = QStringLiteral("/Users/Shared/B/Config");
    // Both targets end in "Config" but sit under different parents, so their backups must be told
    // apart by more than the last name.
    writeTree(local(a), version(QStringLiteral("a0")));
    writeTree(local(b), version(QStringLiteral("b0")));
    for (int round = 1; round <= 4; ++round) {
        // Each deploy gets its own second so no two backups share a name.
        agent->clock.advance(Seconds(1));
        ASSERT_TRUE(deploy(upload(version(QStringLiteral("a%1").arg(round)), a).id).success);
        agent->clock.advance(Seconds(1));
        ASSERT_TRUE(deploy(upload(version(QStringLiteral("b%1").arg(round)), b).id).success);
    }
    // Three backups each, none shared: pruning one folder's never took the other's.
    const QStringList names = entries(backups());
    // backupsOf picks one target's backups out of the full list. After four rounds, each target
    // keeps 3 backups, so 6 in all.
    EXPECT_EQ(PayloadBackups::backupsOf(a, names).size(), 3);
    EXPECT_EQ(PayloadBackups::backupsOf(b, names).size(), 3);
    EXPECT_EQ(names.size(), 6);

    // The restore needs a fresh second too, since it backs up the current folder under a name
    // taken from the clock.
    agent->clock.advance(Seconds(1));
    EXPECT_TRUE(restore(a).success);
    // Restoring A brings back its newest backup, "a3", and leaves B's files and backups alone.
    EXPECT_EQ(readTree(local(a)), version(QStringLiteral("a3")));
    EXPECT_EQ(readTree(local(b)), version(QStringLiteral("b4")));
    agent->clock.advance(Seconds(1));
    EXPECT_TRUE(restore(b).success);
    EXPECT_EQ(readTree(local(b)), version(QStringLiteral("b3")));
}
