// Unpacking and placing update packages, backups and the manifest, with hostile packages and injected
// faults. The blocking functions are called directly; the install road is in UpdateInstallTest.
#include "UpdateTestSupport.h"

#include "agent/updates/BundleFiles.h"
#include "agent/updates/UpdateError.h"
#include "agent/updates/UpdatePlacement.h"
#include "core/SafeFiles.h"
#include "support/ChildProbe.h"

#include <QJsonDocument>

namespace vigilex {
namespace {

using test::ZipEntry;
using Kind = UpdateError::Kind;

// Turns error kinds into the outcome text used in the tables; a value outside the switch gives an
// empty string.
QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::extractionFailed:
        return QStringLiteral("extractionFailed");
    case Kind::noAppInArchive:
        return QStringLiteral("noAppInArchive");
    case Kind::dmgMountFailed:
        return QStringLiteral("dmgMountFailed");
    case Kind::severalAppsInArchive:
        return QStringLiteral("severalAppsInArchive");
    case Kind::refused:
        return QStringLiteral("refused");
    }
    return {};
}

// The bundle entries of one app in a package, below `prefix`.
std::vector<ZipEntry> bundleEntries(const QByteArray &prefix, const QString &bundleId = test::kTether,
                                    const QString &version = QStringLiteral("2.0"), int executableMode = 0755)
{
    // Folder entries end in "/" so they are stored as folders; executableMode lets a test put
    // set-id bits on the executable.
    return {ZipEntry::folder(prefix + "/"), ZipEntry::folder(prefix + "/Contents/"),
            ZipEntry::file(prefix + "/Contents/Info.plist", test::plistXml(bundleId, version)),
            ZipEntry::folder(prefix + "/Contents/MacOS/"),
            ZipEntry::file(prefix + "/Contents/MacOS/app", "#!/bin/sh\nexit 0\n", executableMode)};
}

// a is taken by value, so the caller's vector is not changed.
std::vector<ZipEntry> plus(std::vector<ZipEntry> a, const std::vector<ZipEntry> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class UpdatePlacementTest : public test::UpdateTest
{
protected:
    // Extracts, finds and inspects as the install does; the bundle's file name, or the error kind's name.
    QString unpack(const QByteArray &zip)
    {
        // Every call writes the same archive path, replacing the previous one, while the
        // extraction folder is new each time, so one case's files cannot satisfy the next.
        const QString archive = test::writeBytes(scratch() + QStringLiteral("/package.zip"), zip);
        const QString folder = scratch() + QStringLiteral("/extracted_") + QUuid::createUuid().toString(QUuid::Id128);
        try {
            // These are the three steps the install runs, in the same order; any UpdateError
            // becomes its kind's name and its description is kept for failure messages.
            UpdatePlacement::extractZip(archive, folder);
            const QString bundle = UpdatePlacement::findTopLevelBundle(folder);
            UpdatePlacement::inspectBundle(bundle, test::kTether);
            // Kept so that the test can check the modes of the extracted files afterwards.
            lastBundle = bundle;
            return UpdatePlacement::fileNameOf(bundle);
        } catch (const UpdateError &error) {
            lastError = error.description();
            return kindName(error.kind());
        }
    }
    // A new store over the backups folder on each call, so every load reads what is on disk.
    AppBackupStore store() const { return AppBackupStore(backups()); }

    QString lastBundle;
    QString lastError;
};

TEST_F(UpdatePlacementTest, PackagesAsATable)
{
    QByteArray fifo =
        test::zipBytes(plus(bundleEntries("Tether.app"), {ZipEntry::file("Tether.app/Contents/pipe", "")}));
    // The entry's stored Unix mode is changed to a pipe after zipping, so extraction meets a
    // special file that it has to reject.
    test::setUnixMode(fifo, "Tether.app/Contents/pipe", S_IFIFO | 0644);
    QByteArray device =
        test::zipBytes(plus(bundleEntries("Tether.app"), {ZipEntry::file("Tether.app/Contents/disk", "")}));
    test::setUnixMode(device, "Tether.app/Contents/disk", S_IFBLK | 0644);

    struct Case
    {
        const char *name;
        QByteArray zip;
        QString outcome;
    };
    // A bundle counts only at the top level, as a folder with an Info.plist and the lowercase
    // ".app" extension; a plain file named .app is skipped when a real bundle is beside it, and
    // any entry that escapes the folder or is a special file fails the whole extraction.
    const std::vector<Case> cases = {
        {"good zip", test::zipBytes(plus(bundleEntries("Tether.app"), {ZipEntry::file("README.txt", "hi")})),
         QStringLiteral("Tether.app")},
        {"bundle in a subfolder", test::zipBytes(bundleEntries("Sub/Tether.app")), QStringLiteral("noAppInArchive")},
        {"two top-level bundles", test::zipBytes(plus(bundleEntries("A.app"), bundleEntries("Tether.app"))),
         QStringLiteral("severalAppsInArchive")},
        {"a file named .app", test::zipBytes({ZipEntry::file("Tether.app", "not a bundle")}),
         QStringLiteral("noAppInArchive")},
        {"a file named .app beside a bundle",
         test::zipBytes(plus({ZipEntry::file("Other.app", "x")}, bundleEntries("Tether.app"))),
         QStringLiteral("Tether.app")},
        {"a folder .app without Info.plist",
         test::zipBytes({ZipEntry::folder("Tether.app/"), ZipEntry::folder("Tether.app/Contents/")}),
         QStringLiteral("noAppInArchive")},
        {"extension in capitals", test::zipBytes(bundleEntries("Tether.APP")), QStringLiteral("noAppInArchive")},
        {"a parent-folder entry", test::zipBytes(plus(bundleEntries("Tether.app"), {ZipEntry::file("../evil", "x")})),
         QStringLiteral("extractionFailed")},
        {"an absolute entry",
         test::zipBytes(
             plus(bundleEntries("Tether.app"), {ZipEntry::file(QFile::encodeName(scratch()) + "/abs", "x")})),
         QStringLiteral("extractionFailed")},
        {"a link out of the package",
         test::zipBytes(
             plus(bundleEntries("Tether.app"), {ZipEntry::link("Tether.app/Contents/Resources", "../../../.."),
                                                ZipEntry::file("Tether.app/Contents/Resources/evil", "x")})),
         QStringLiteral("extractionFailed")},
        {"a pipe", fifo, QStringLiteral("extractionFailed")},
        {"a device", device, QStringLiteral("extractionFailed")},
        {"not a zip", QByteArray(2000, 'z'), QStringLiteral("extractionFailed")},
        {"another app", test::zipBytes(bundleEntries("Tether.app", test::kKiosk)), QStringLiteral("refused")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // On a mismatch the kept description shows why the case took another path.
        EXPECT_EQ(unpack(c.zip), c.outcome) << lastError.toStdString();
    }
    // Even the rejected entries wrote nothing outside the extraction folder.
    EXPECT_FALSE(QFileInfo::exists(scratch() + QStringLiteral("/evil")));
    EXPECT_FALSE(QFileInfo::exists(scratch() + QStringLiteral("/abs")));
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/evil")));
    // lastError is never reset by unpack, so here it still holds the description from the last
    // failing case in the table, "another app".
    EXPECT_EQ(lastError,
              QStringLiteral("the update package holds com.morvane.QUAV-Kiosk, not com.morvane.QUAV-Tether"));

    // Set-id bits are never restored.
    EXPECT_EQ(unpack(test::zipBytes(bundleEntries("Tether.app", test::kTether, QStringLiteral("2.0"), 06755))),
              QStringLiteral("Tether.app"));
    // The executable bit survives extraction, but every bit in 07000 is cleared.
    EXPECT_EQ(QFileInfo(lastBundle + QStringLiteral("/Contents/MacOS/app")).permissions() & QFile::ExeOwner,
              QFile::ExeOwner);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(lastBundle + QStringLiteral("/Contents/MacOS/app")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07000, 0u);
}

// The destination for a new copy is the applications folder plus the bundle's file name, but only
// when nothing that could belong to another app is already there.
TEST_F(UpdatePlacementTest, ANewCopyNeverReplacesAnotherAppsBundle)
{
    const QString bundle =
        test::writeBundle(scratch(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("2.0"));
    const QString destination = apps() + QStringLiteral("/Tether.app");
    EXPECT_EQ(UpdatePlacement::defaultDestination(bundle, apps(), test::kTether), destination);

    // Returns the refusal's description, or an empty string when no error was thrown.
    const auto refused = [&] {
        try {
            UpdatePlacement::defaultDestination(bundle, apps(), test::kTether);
        } catch (const UpdateError &error) {
            return error.description();
        }
        return QString();
    };
    // A same-named bundle of another app.
    test::writeBundle(apps(), QStringLiteral("Tether.app"), test::kKiosk, QStringLiteral("1.0"));
    const auto kioskTree = test::snapshotTree(destination);
    EXPECT_EQ(refused(), destination + QStringLiteral(" belongs to another app and is left as it is"));
    // A refusal leaves the other app's bundle untouched.
    EXPECT_EQ(test::snapshotTree(destination), kioskTree);
    // A plain file and a link under that name.
    ASSERT_TRUE(QDir(destination).removeRecursively());
    test::writeBytes(destination, "file");
    // A plain file or a link under the destination name is refused as well, even when the link
    // points at the bundle itself.
    EXPECT_FALSE(refused().isEmpty());
    QFile::remove(destination);
    QFile::link(bundle, destination);
    EXPECT_FALSE(refused().isEmpty());
    QFile::remove(destination);
    // The same app under that name is the place to replace.
    test::writeBundle(apps(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("1.0"));
    EXPECT_EQ(UpdatePlacement::defaultDestination(bundle, apps(), test::kTether), destination);

    // A fresh copy appears whole under its own name and nothing else is left beside it.
    ASSERT_TRUE(QDir(destination).removeRecursively());
    // The copy appears under the final name complete, and nothing else is left in the folder, as
    // the next two checks show.
    UpdatePlacement::copyIntoPlace(bundle, destination);
    EXPECT_EQ(test::snapshotTree(destination), test::snapshotTree(bundle));
    EXPECT_EQ(test::entriesOf(apps()), QStringList{QStringLiteral("Tether.app")});
}

TEST_F(UpdatePlacementTest, BackupAndReplaceKeepsACopyAndRecordsIt)
{
    // Folder name, short version and build all differ from the update's, so the record can be
    // shown to take them from the installed bundle.
    const QString installed = test::writeBundle(apps(), QStringLiteral("Viewer.app"), test::kTether,
                                                QStringLiteral("2.4.1"), QStringLiteral("812"));
    // A relative link inside the bundle shows that the backup keeps links as links and does not
    // copy what they point at.
    QFile::link(QStringLiteral("MacOS/app"), installed + QStringLiteral("/Contents/app-link"));
    const auto before = test::snapshotTree(installed);
    const QString update = test::writeBundle(scratch(), QStringLiteral("Tether 3.app"), test::kTether,
                                             QStringLiteral("3.0"), QStringLiteral("900"));
    const QDateTime now = agent->clock.now();

    const AppBackup backup = UpdatePlacement::backupAndReplace(update, installed, store(), now);
    // The name "Viewer" comes from the installed folder, not from the update's "Tether 3".
    EXPECT_EQ(backup, (AppBackup{test::kTether, QStringLiteral("Viewer"), QStringLiteral("2.4.1"),
                                 QStringLiteral("812"), QStringLiteral("Viewer_2.4.1_b812.app"), installed, now}));
    // The new bundle under the installed name, the old one in the backups folder (links as links).
    EXPECT_EQ(test::versionAt(installed), QStringLiteral("3.0"));
    // The update's own folder still exists afterwards, so the new bundle is a copy of it.
    EXPECT_EQ(test::snapshotTree(installed), test::snapshotTree(update));
    EXPECT_EQ(test::snapshotTree(backups() + QStringLiteral("/Viewer_2.4.1_b812.app")), before);
    EXPECT_EQ(test::entriesOf(apps()), QStringList{QStringLiteral("Viewer.app")});
    EXPECT_EQ(store().load(), std::vector<AppBackup>{backup});

    // The manifest's form: a pretty array of objects under the property names, slashes escaped, dates as
    // seconds since 2001.
    const QByteArray manifest = test::readBytes(store().manifestPath());
    // Slashes in paths are written escaped as "\/" and elements are indented four spaces.
    EXPECT_TRUE(manifest.contains("\\/"));
    EXPECT_TRUE(manifest.contains("\n    {"));
    const QJsonArray array = QJsonDocument::fromJson(manifest).array();
    ASSERT_EQ(array.size(), 1);
    EXPECT_EQ(array[0].toObject().keys().size(), 7);
    // backedUpAt counts seconds from the start of 2001, so an instant at Unix second 978307260 is
    // written as 60.
    EXPECT_DOUBLE_EQ(array[0].toObject().value(QStringLiteral("backedUpAt")).toDouble(),
                     double(now.toMSecsSinceEpoch()) / 1000.0 - 978307200.0);

    // Another app's backup, then the same version again: one element per app, the others keep their order,
    // the earlier copy of that name is replaced.
    const QString kiosk = test::writeBundle(apps(), QStringLiteral("Kiosk.app"), test::kKiosk, QStringLiteral("1.0"));
    const QString kioskUpdate =
        test::writeBundle(scratch(), QStringLiteral("K.app"), test::kKiosk, QStringLiteral("1.1"));
    // Tether's record is written first and Kiosk's second.
    UpdatePlacement::backupAndReplace(kioskUpdate, kiosk, store(), now);
    const QString again = test::writeBundle(scratch() + QStringLiteral("/b"), QStringLiteral("Viewer.app"),
                                            test::kTether, QStringLiteral("2.4.1"), QStringLiteral("812"));
    // installed now holds the 3.0 build 900 bundle, so this backup is Viewer_3.0_b900.app;
    // Tether's single record is replaced and moved after Kiosk's, and the older backup folder
    // stays on disk.
    UpdatePlacement::backupAndReplace(again, installed, store(), now.addSecs(5));
    const auto records = store().load();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bundleId, test::kKiosk);
    EXPECT_EQ(records[1].bundleId, test::kTether);
    EXPECT_EQ(records[1].previousVersion, QStringLiteral("3.0"));
    EXPECT_EQ(test::entriesOf(backups()),
              (QStringList{QStringLiteral("Kiosk_1.0_b100.app"), QStringLiteral("Viewer_2.4.1_b812.app"),
                           QStringLiteral("Viewer_3.0_b900.app"), QStringLiteral("manifest.json")}));

    // A bundle without a readable Info.plist is recorded under its folder name.
    const QString bare = apps() + QStringLiteral("/Bare.app");
    // With a Info.plist that cannot be parsed, the id and name fall back to the folder name and
    // both versions to "Unknown".
    test::writeInfoPlistBytes(bare, "garbage");
    // update can be used again because the earlier replacement copied it.
    UpdatePlacement::backupAndReplace(update, bare, store(), now);
    EXPECT_EQ(store().load().back(),
              (AppBackup{QStringLiteral("Bare"), QStringLiteral("Bare"), QStringLiteral("Unknown"),
                         QStringLiteral("Unknown"), QStringLiteral("Bare_Unknown_bUnknown.app"), bare, now}));
}

TEST_F(UpdatePlacementTest, AFailedReplacementLeavesTheInstalledTreeByteIdentical)
{
    const QString installed = test::writeBundle(apps(), QStringLiteral("Tether.app"), test::kTether,
                                                QStringLiteral("1.0"), QStringLiteral("1"));
    const auto before = test::snapshotTree(installed);
    // The new bundle holds a pipe: its copy fails half-way.
    const QString update =
        test::writeBundle(scratch(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("2.0"));
    QDir().mkpath(update + QStringLiteral("/Contents/Resources"));
    // The pipe makes the copy of the new bundle fail with EINVAL, and the error names the pipe's
    // path.
    ASSERT_EQ(::mkfifo(QFile::encodeName(update + QStringLiteral("/Contents/Resources/zz-pipe")).constData(), 0644), 0);

    try {
        UpdatePlacement::backupAndReplace(update, installed, store(), agent->clock.now());
        ADD_FAILURE() << "the replacement did not fail";
    } catch (const FileSystemError &error) {
        EXPECT_EQ(error.code(), EINVAL);
        EXPECT_TRUE(error.description().contains(QStringLiteral("zz-pipe"))) << error.description().toStdString();
    }
    // The installed tree, the applications folder and the manifest are all unchanged after the
    // failed replacement.
    EXPECT_EQ(test::snapshotTree(installed), before);
    EXPECT_EQ(test::entriesOf(apps()), QStringList{QStringLiteral("Tether.app")}); // no half copy beside it
    EXPECT_TRUE(store().load().empty());
}

TEST_F(UpdatePlacementTest, AHostileVersionTextStaysInsideTheBackupsFolder)
{
    const QString installed = apps() + QStringLiteral("/Tether.app");
    test::writeAppBundle(apps(), QStringLiteral("Tether.app"),
                         {{QStringLiteral("CFBundleIdentifier"), test::kTether},
                          {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("../../../x")},
                          {QStringLiteral("CFBundleVersion"), QStringLiteral("/../y")}});
    const QString update =
        test::writeBundle(scratch(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("2.0"));
    // The listing around the backups folder is taken first, so the test can show that the call
    // adds only the Backups folder there.
    const QStringList aroundBefore = test::entriesOf(QFileInfo(backups()).path());

    const AppBackup backup = UpdatePlacement::backupAndReplace(update, installed, store(), agent->clock.now());
    // The version texts are rewritten so that no slash remains, and the backup stays one entry
    // inside the backups folder, as the expected name shows.
    EXPECT_EQ(backup.backupFileName, QStringLiteral("Tether____.._.._x_b_.._y.app"));
    EXPECT_EQ(test::entriesOf(backups()), (QStringList{backup.backupFileName, QStringLiteral("manifest.json")}));
    EXPECT_EQ(test::entriesOf(QFileInfo(backups()).path()), aroundBefore + QStringList{QStringLiteral("Backups")});
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/x")));
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/agent/x")));
}

TEST_F(UpdatePlacementTest, AnUnreadableManifestIsMovedAsideBeforeTheNextWrite)
{
    QDir().mkpath(backups());
    // Valid JSON whose element lacks the other keys cannot be decoded, and load treats it as no
    // records.
    test::writeBytes(store().manifestPath(), "[{\"bundleId\": \"x\"}]"); // an element without its other keys
    EXPECT_TRUE(store().load().empty());

    const QString installed =
        test::writeBundle(apps(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("1.0"));
    const QString update =
        test::writeBundle(scratch(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("2.0"));
    UpdatePlacement::backupAndReplace(update, installed, store(), agent->clock.now());

    EXPECT_EQ(store().load().size(), 1u);
    // The next write first renames the unreadable file to manifest.json.corrupt-*, with its bytes
    // kept as they were, and logs it once.
    QStringList aside = QDir(backups()).entryList({QStringLiteral("manifest.json.corrupt-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(test::readBytes(backups() + QLatin1Char('/') + aside[0]), "[{\"bundleId\": \"x\"}]");
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Backup manifest was unreadable; moved aside")), 1);

    // A date written as text is no better; a readable manifest is simply rewritten.
    const QDateTime date = agent->clock.now();
    AppBackup good{test::kKiosk,
                   QStringLiteral("K"),
                   QStringLiteral("1"),
                   QStringLiteral("1"),
                   QStringLiteral("K_1_b1.app"),
                   apps() + QStringLiteral("/K.app"),
                   date};
    QJsonObject textDate = good.toJson(KeyStyle::File);
    textDate.insert(QStringLiteral("backedUpAt"), QStringLiteral("2026-01-01T00:00:00Z"));
    // decode accepts only a numeric backedUpAt, so an ISO date text makes the whole manifest
    // unreadable.
    EXPECT_FALSE(AppBackupStore::decode(QJsonDocument(QJsonArray{textDate}).toJson()));
    EXPECT_TRUE(store().save({good}));
    // A readable manifest is overwritten in place, so there is still only one aside copy.
    EXPECT_EQ(QDir(backups()).entryList({QStringLiteral("manifest.json.corrupt-*")}).size(), 1);
}

// The backup and replacement as a user the permission bits apply to, with a backups folder it may not
// write: the argument is "<backups>\n<installed>\n<update>"; the answer the error number and description.
[[maybe_unused]] const bool readOnlyBackupsProbe =
    test::registerProbe(QStringLiteral("update-readonly-backups"), [](const QString &argument) {
        // Runs as a child that has left the superuser; it answers with the errno and description,
        // or "replaced" when no error was thrown.
        if (!test::leaveSuperuser()) {
            return QStringLiteral("could not leave the superuser");
        }
        const QStringList paths = argument.split(QLatin1Char('\n'));
        try {
            UpdatePlacement::backupAndReplace(paths[2], paths[1], AppBackupStore(paths[0]),
                                              QDateTime::currentDateTimeUtc());
        } catch (const FileSystemError &error) {
            return QString::number(error.code()) + QLatin1Char(' ') + error.description();
        }
        return QStringLiteral("replaced");
    });

TEST_F(UpdatePlacementTest, AReadOnlyBackupsFolderStopsTheReplacementBeforeItStarts)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs the superuser to hand the folders to another user";
    }
    // The home, agent and applications folders are made 0755 so that the child can reach them.
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
    for (const QString &folder : {home.path() + QStringLiteral("/agent"), apps()}) {
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
    const QString installed =
        test::writeBundle(apps(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("1.0"));
    // The child owns the applications folder and the bundle, so only the backups folder stands in
    // its way.
    test::giveToChild(apps());
    test::giveToChild(installed);
    const QString update =
        test::writeBundle(scratch(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("2.0"));
    ::chmod(QFile::encodeName(scratch()).constData(), 0755);
    QDir().mkpath(backups()); // the superuser's, 0755: read-only for the child
    // The backups folder and its parents up to the home stay owned by root at 0755: readable but
    // not writable for the child.
    for (QString folder = backups(); folder != home.path(); folder = QFileInfo(folder).path()) {
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
    const auto before = test::snapshotTree(installed);

    const test::ProbeResult result = test::runProbe(QStringLiteral("update-readonly-backups"),
                                                    QStringList{backups(), installed, update}.join(QLatin1Char('\n')));
    ASSERT_TRUE(result.finished) << result.output.toStdString();
    // 13 is EACCES on Linux; the failure to create the backup comes before the installed bundle is
    // touched.
    EXPECT_TRUE(result.output.startsWith(QStringLiteral("13 Could not create"))) << result.output.toStdString();
    EXPECT_EQ(test::snapshotTree(installed), before);
    EXPECT_EQ(test::entriesOf(apps()), QStringList{QStringLiteral("Tether.app")});
    // Neither a partial backup nor a manifest was written.
    EXPECT_TRUE(test::entriesOf(backups()).isEmpty());
}

} // namespace
} // namespace vigilex
