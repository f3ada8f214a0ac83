/*
 * Checks the static parts of the folder retention service one at a time: the refusal text
 * validateFolder gives for a path, the scan of a folder into candidates, the age and kind
 * selection, removal through a trash, and the pruning of emptied folders. FolderSafetyTest builds
 * a real tree with symbolic links under a temporary folder so that checks on resolved paths meet
 * folders that really exist. RetentionFilesTest writes files whose modification times are set
 * against a fixed `now`, so selection ages are exact. The coroutine calls (scan, removal, pruning)
 * are run to completion with test::runTask before their results are checked.
 */
#include "AgentTestSupport.h"
#include "RetentionTestSupport.h"

#include "agent/enforcement/FolderRetentionService.h"
#include "support/AgentHarness.h"
#include "support/Async.h"
#include "support/FakePlatform.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <limits>

namespace vigilex {
namespace {

using RetentionService = FolderRetentionService;
using Candidate = FolderRetentionService::FileCandidate;

// Expected refusal texts. Row keeps a reference to one of these file-scope strings, so they must
// outlive the table.
const QString kChoose = QStringLiteral("Choose a folder first.");
const QString kFull = QStringLiteral("The folder path must be a full path.");
using test::kBroad;
const QString kSystem = QStringLiteral("System and app-support folders can't be cleaned.");
const QString kHome = QStringLiteral("A home folder is too broad to clean safely. Choose a folder inside it.");
const QString kPass; // empty: the folder may be cleaned

// ---- folder safety over a real tree ----

class FolderSafetyTest : public ::testing::Test
{
protected:
    // Every path in AgentPaths is derived from the temporary root, so the protected program
    // folders exist inside the test tree and nothing outside it is created.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        // From here on, paths.home, paths.applicationSupport, paths.shared and the other folders
        // all lie under `root`, which is what the {H} and {R} rows rely on.
        paths = AgentPaths::under(root);
        for (const QString &folder :
             {paths.home + QStringLiteral("/Pictures/dumps"), paths.home + QStringLiteral("/.config"),
              paths.home + QStringLiteral("/Library/Caches"), paths.applicationSupport + QStringLiteral("/sub"),
              paths.applications + QStringLiteral("/Foo.app"), paths.shared + QStringLiteral("/Photos"),
              paths.morvaneShared, paths.payloadBackups}) {
            // mkpath creates every missing parent, so one call makes a whole chain such as
            // Pictures/dumps.
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        // The links point into a system tree, at the filesystem root, at a hidden home tree, at
        // the program's support folder, at a harmless folder and at a target that does not exist.
        // This lets the table show that the link's target is judged as well as its own path.
        const QString links = root + QStringLiteral("/links");
        ASSERT_TRUE(test::makeLink(QStringLiteral("/etc"), links + QStringLiteral("/toEtc")));
        ASSERT_TRUE(test::makeLink(QStringLiteral("/"), links + QStringLiteral("/toRoot")));
        ASSERT_TRUE(test::makeLink(paths.home + QStringLiteral("/.config"), links + QStringLiteral("/toConfig")));
        ASSERT_TRUE(
            test::makeLink(paths.applicationSupport + QStringLiteral("/sub"), links + QStringLiteral("/toSupport")));
        ASSERT_TRUE(test::makeLink(paths.home + QStringLiteral("/Pictures/dumps"), links + QStringLiteral("/toDumps")));
        // The target is missing, so its real path cannot be resolved; the table expects this link
        // to be refused as a system folder.
        ASSERT_TRUE(test::makeLink(QStringLiteral("/etc/no-such-folder-here"), links + QStringLiteral("/dangling")));
        // A relative link inside the home that climbs out into the applications folder.
        ASSERT_TRUE(
            test::makeLink(QStringLiteral("../../Applications"), paths.home + QStringLiteral("/Pictures/apps")));
    }

    // Replaces the {H} and {R} placeholders in a table row with the test tree's home and root. For
    // example, "{H}/Pictures/./dumps/" becomes the home path followed by "/Pictures/./dumps/".
    QString expand(QString text) const
    {
        return text.replace(QStringLiteral("{H}"), paths.home).replace(QStringLiteral("{R}"), root);
    }

    QTemporaryDir dir;
    QString root;
    AgentPaths paths;
};

// Each row pairs a path with the exact refusal text expected for it. The rows cover an empty or
// relative path, the home and its Library, fixed broad folders, Linux system trees, mount points
// under /run, the program's own folders and links.
TEST_F(FolderSafetyTest, RefusalTable)
{
    // `expected` refers to one of the constants above, not to a copy of it.
    struct Row
    {
        const char *path;
        const QString &expected;
    };
    const Row rows[] = {
        // Shape of the path.
        {"", kChoose},
        {"Pictures/dumps", kFull},
        {" /Users/a/b", kFull},
        {"~someone/Pictures", kFull},
        // The home folder and its Library.
        {"~", kBroad},
        {"~/", kBroad},
        {"{H}", kBroad},
        {"~/Library", kBroad},
        {"~/Library/Caches", kSystem},
        {"{H}/Library/Caches", kSystem},
        {"~/Pictures/dumps", kPass},
        {"{H}/Pictures/./dumps/", kPass},
        // The fixed broad folders and system prefixes.
        {"/", kBroad},
        {"/Library", kBroad},
        {"/System", kBroad},
        {"/tmp", kBroad},
        {"/opt", kBroad},
        {"/Library/Caches", kSystem},
        {"/System/Volumes", kSystem},
        {"/private/var/tmp", kSystem},
        {"/Users/a/../../System", kBroad},
        {"/Users/Shared", kHome},
        {"/Users/b", kHome},
        {"/Users/b/Desktop", kPass},
        {"/Volumes/Card/DCIM", kPass},
        {"/opt/capture", kPass},
        // Linux system trees: equal is too broad, inside is a system folder.
        {"/etc", kBroad},
        {"/etc/cron.d", kSystem},
        {"/boot", kBroad},
        {"/boot/grub", kSystem},
        {"/proc/self", kSystem},
        {"/run/user", kSystem},
        {"/run/user/1000/x", kSystem},
        {"/run/lock/x", kSystem},
        // Under /run: removable media and GVfs's shares may be cleaned, not the folders holding them.
        {"/run", kBroad},
        {"/run/media", kBroad},
        {"/run/media/anna", kBroad},
        {"/run/media/anna/CARD", kPass},
        {"/run/media/anna/CARD/DCIM", kPass},
        {"/run/user/1000/gvfs", kBroad},
        {"/run/user/1000/gvfs/smb-share:server=nas,share=photos", kPass},
        {"/run/user/1000/gvfs/smb-share:server=nas,share=photos/exports", kPass},
        {"/sys/class", kSystem},
        {"/usr/share/doc", kSystem},
        {"/var/log", kSystem},
        {"/lib", kBroad},
        {"/lib64/x", kSystem},
        {"/bin/x", kSystem},
        {"/home", kBroad},
        {"/home/b", kHome},
        {"/home/b/Pictures", kPass},
        {"/media", kBroad},
        // The home's own hidden trees.
        {"~/.config", kBroad},
        {"~/.config/app", kSystem},
        {"~/.local/share/Trash", kSystem},
        {"~/.cache/thumbnails", kSystem},
        // The program's folders.
        {"{R}/Applications", kBroad},
        {"{R}/Applications/Foo.app", kSystem},
        {"{H}/Applications/x", kSystem},
        {"{H}/.local/share/QUAVVigilex", kBroad},
        {"{H}/.local/share/QUAVVigilex/sub", kSystem},
        {"{R}/Shared", kBroad},
        {"{R}/Shared/Photos", kPass},
        {"{R}/Shared/Morvane/x", kSystem},
        {"{R}/Shared/.vigilex-backups/x", kSystem},
        {"{R}/private-tmp", kBroad},
        // Links: the real path decides as well.
        {"{R}/links/toEtc", kBroad},
        {"{R}/links/toEtc/cron.d", kSystem},
        {"{R}/links/toEtc/not-there/deeper", kSystem},
        {"{R}/links/toRoot", kBroad},
        {"{R}/links/toConfig", kBroad},
        {"{R}/links/toSupport", kSystem},
        {"{R}/links/dangling", kSystem},
        {"{H}/Pictures/apps", kBroad},
        {"{H}/Pictures/apps/Foo.app", kSystem},
        {"{R}/links/toDumps", kPass},
        {"{R}/links/toDumps/new", kPass},
    };
    // A failing row reports its expanded path, so one broken row does not stop the rest of the
    // table.
    for (const Row &row : rows) {
        const QString path = expand(QString::fromUtf8(row.path));
        const std::optional<QString> refusal = RetentionService::validateFolder(path, paths);
        // An accepted folder gives nullopt; value_or(QString()) turns that into the empty string,
        // so it compares equal to kPass.
        EXPECT_EQ(refusal.value_or(QString()), row.expected) << "path: " << path.toStdString();
    }
}

// ---- scan ----

class RetentionFilesTest : public test::AgentTest
{
protected:
    // The folder under test lies inside the fixture's temporary home.
    QString folder() const { return home.file(QStringLiteral("dumps")); }
    // Writes `contents` at `relative` under the folder and sets the file's modification time to
    // `ageHours` before `now`. By default that is 100 hours, which is past the 72-hour rules used
    // below.
    QString put(const QString &relative, const QByteArray &contents = "12345", qint64 ageHours = 100)
    {
        // For example, ageHours 100 sets the time to now minus 360000 seconds.
        return test::writeFileModified(folder() + QLatin1Char('/') + relative, contents, now.addSecs(-ageHours * 3600));
    }
    // Keeps the candidates' order, so the comparisons below also check the order.
    static QStringList pathsOf(const QList<Candidate> &list)
    {
        QStringList result;
        for (const Candidate &c : list) {
            result.append(c.path);
        }
        return result;
    }

    // A fixed instant, so the modification times the scan reports can be compared exactly with
    // times derived from `now`.
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
};

// Only a.jpg and sub/deeper/b.jpg are plain visible files. The hidden file, the two package
// folders, the hidden folder, the link to a file and the link to a folder must all be left out.
TEST_F(RetentionFilesTest, ScanSkipsHiddenItemsPackagesAndLinksAndHonoursSubfolders)
{
    const QString visible = put(QStringLiteral("a.jpg"), "abc", 5);
    put(QStringLiteral(".hidden.jpg"));
    put(QStringLiteral("Event.photoslibrary/inside.jpg"));
    put(QStringLiteral("Viewer.app/Contents/x.jpg"));
    put(QStringLiteral(".cache/c.jpg"));
    const QString nested = put(QStringLiteral("sub/deeper/b.jpg"));
    ASSERT_TRUE(test::makeLink(visible, folder() + QStringLiteral("/link.jpg")));
    ASSERT_TRUE(test::makeLink(home.file(QStringLiteral("elsewhere")), folder() + QStringLiteral("/linkedFolder")));
    // This file lies in the folder that linkedFolder points to, so the scan could reach it only by
    // following that link.
    put(QStringLiteral("../elsewhere/outside.jpg"));

    // With `false`, subfolders are not entered, so the scan finds only the top-level visible file.
    const QList<Candidate> top = test::runTask(RetentionService::scanFolder(folder(), false));
    ASSERT_EQ(pathsOf(top), QStringList{visible});
    // The size is the 3 bytes of "abc", and the time is the 5-hour age that put gave the file.
    EXPECT_EQ(top.first().size, 3);
    EXPECT_EQ(top.first().modified, now.addSecs(-5 * 3600));

    // With `true`, the nested file is found as well, and it comes after the top-level file.
    EXPECT_EQ(pathsOf(test::runTask(RetentionService::scanFolder(folder(), true))), (QStringList{visible, nested}));
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(test::runTask(RetentionService::scanFolder(home.file(QStringLiteral("missing")), true)).isEmpty());
}

// ---- selection ----

RetentionRule ruleWith(qint64 maxAgeHours, RetentionFileFilter filter, qint64 keepNewest)
{
    // Sets only the age, kind and keep-newest fields; every other field keeps its default.
    RetentionRule rule;
    rule.maxAgeHours = maxAgeHours;
    rule.fileFilter = filter;
    rule.keepNewestCount = keepNewest;
    return rule;
}

TEST_F(RetentionFilesTest, SelectionKeepsTheNewestOfTheKindAndOrdersNewestFirst)
{
    // Five pictures with upper-case extensions, all older than 72 hours, and one video.
    for (int i = 1; i <= 5; ++i) {
        // The five pictures are 82, 92, 102, 112 and 122 hours old, so IMG_1 is the newest and
        // IMG_5 the oldest. The upper-case .JPG extension must still count as an image.
        put(QStringLiteral("IMG_%1.JPG").arg(i), "12345", 72 + 10 * i);
    }
    put(QStringLiteral("clip.mov"), "1", 500);
    put(QStringLiteral("notes"), "1", 500); // no extension: never of a kind
    const QList<Candidate> scanned = test::runTask(RetentionService::scanFolder(folder(), true));

    // With keep 2, the two newest images (IMG_1 and IMG_2) are spared. The other three are
    // returned newest first: IMG_3, IMG_4, IMG_5. The video and the file without an extension are
    // not images, so they are never selected here.
    const QList<Candidate> selected =
        RetentionService::selectCandidates(scanned, ruleWith(72, RetentionFileFilter::images, 2), now);
    EXPECT_EQ(pathsOf(selected),
              (QStringList{folder() + QStringLiteral("/IMG_3.JPG"), folder() + QStringLiteral("/IMG_4.JPG"),
                           folder() + QStringLiteral("/IMG_5.JPG")}));

    struct Row
    {
        RetentionFileFilter filter;
        qint64 keep;
        qsizetype count;
    };
    // All seven files are older than 72 hours. Videos: only clip.mov gives 1. Media: the 5 images
    // plus the video give 6. All: 7, which includes "notes". All with keep 7 spares every file and
    // gives 0. Images with keep 5 gives 0. A negative keep (-3) spares nothing, so all 5 images
    // are selected.
    for (const Row &row : {Row{RetentionFileFilter::videos, 0, 1}, Row{RetentionFileFilter::media, 0, 6},
                           Row{RetentionFileFilter::all, 0, 7}, Row{RetentionFileFilter::all, 7, 0},
                           Row{RetentionFileFilter::images, 5, 0}, Row{RetentionFileFilter::images, -3, 5}}) {
        // The filter is printed as its integer value so a failing row can be identified.
        EXPECT_EQ(RetentionService::selectCandidates(scanned, ruleWith(72, row.filter, row.keep), now).size(),
                  row.count)
            << "filter " << int(row.filter) << " keep " << row.keep;
    }
}

// The candidates are built by hand as path, modification time and size, so no file is needed. The
// cut-off is now minus 72 hours.
TEST_F(RetentionFilesTest, TheCutOffIsExclusiveAndAgeZeroMeansBeforeNow)
{
    const QDateTime cutoff = now.addSecs(-72 * 3600);
    const QList<Candidate> files{{QStringLiteral("/d/at-cutoff.jpg"), cutoff, 1},
                                 {QStringLiteral("/d/just-before.jpg"), cutoff.addMSecs(-1), 2},
                                 {QStringLiteral("/d/just-after.jpg"), cutoff.addMSecs(1), 3},
                                 {QStringLiteral("/d/at-now.jpg"), now, 4}};
    // Only a file strictly older than the cut-off is taken. The file at the cut-off and the file
    // one millisecond after it both stay.
    EXPECT_EQ(pathsOf(RetentionService::selectCandidates(files, ruleWith(72, RetentionFileFilter::all, 0), now)),
              QStringList{QStringLiteral("/d/just-before.jpg")});

    // 0 hours: everything modified before the moment of the sweep, nothing modified at it.
    EXPECT_EQ(RetentionService::selectCandidates(files, ruleWith(0, RetentionFileFilter::all, 0), now).size(), 3);
    // Zero is an accepted maximum age.
    EXPECT_EQ(RetentionService::validateMaxAge(0), std::nullopt);

    // A negative age would put the cut-off in the future and take every file, those being written too.
    EXPECT_TRUE(RetentionService::selectCandidates(files, ruleWith(-1, RetentionFileFilter::all, 0), now).isEmpty());
    // validateMaxAge refuses a negative age with this text.
    EXPECT_EQ(RetentionService::validateMaxAge(-1), QStringLiteral("The maximum age can't be negative."));
    // A huge age selects nothing and overflows nothing.
    EXPECT_TRUE(RetentionService::selectCandidates(
                    files, ruleWith(std::numeric_limits<qint64>::max(), RetentionFileFilter::all, 0), now)
                    .isEmpty());
}

// ---- removal and pruning ----

TEST_F(RetentionFilesTest, RemovalTrashesDeletesWhenRefusedAndCountsFailures)
{
    // Collects the log lines written while it is in scope; the loop below checks all of them.
    test::LogCapture log;
    // The fake trash moves files into its own folder under the temporary home and counts its
    // calls.
    test::FakeTrash trash(home.file(QStringLiteral("trash")));
    const QString a = put(QStringLiteral("a.jpg"), "1234");
    const QString b = put(QStringLiteral("b.jpg"), "123456");
    const QString gone = put(QStringLiteral("gone.jpg"), "12");
    const QString swapped = put(QStringLiteral("swapped.jpg"), "1");
    // The candidate list is taken while all four files still exist. Two of them then change behind
    // its back, so removeFiles works on a list that is out of date.
    const QList<Candidate> files = test::runTask(RetentionService::scanFolder(folder(), false));
    ASSERT_EQ(files.size(), 4);
    QFile::remove(gone);
    QFile::remove(swapped);
    ASSERT_TRUE(QDir().mkpath(swapped + QStringLiteral("/kept"))); // a folder took the file's place

    // a.jpg (4 bytes) and b.jpg (6 bytes) are removed, giving 2 files and 10 bytes. gone.jpg and
    // the path that is now a folder are counted as the 2 failures.
    const auto result = test::runTask(RetentionService::removeFiles(files, true, &trash));
    EXPECT_EQ(result, (RetentionService::RemovalResult{2, 10, 2}));
    EXPECT_TRUE(QFileInfo::exists(trash.folder() + QStringLiteral("/a.jpg")));
    EXPECT_FALSE(QFileInfo::exists(b));
    // The folder that replaced the file is left as it was.
    EXPECT_TRUE(QFileInfo::exists(swapped + QStringLiteral("/kept")));
    EXPECT_EQ(log.count(QStringLiteral("Retention could not remove %1: No such file or directory").arg(gone)), 1);
    // Only the start of this error line is checked; the reason given for the folder is not.
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Retention could not remove %1: ").arg(swapped)), 1);
    // Every line that removeFiles wrote here is an error in the retention category, so successful
    // removals write no line of their own.
    for (const auto &line : log.lines) {
        EXPECT_EQ(line.category, QStringLiteral("retention"));
        EXPECT_EQ(line.level, LogLevel::Error);
    }

    // A trash that refuses: the file is deleted and counts as removed.
    const QString c = put(QStringLiteral("c.jpg"), "123");
    // Once the trash refuses, the file is deleted outright. It still counts as removed, not as
    // failed.
    trash.refuse = true;
    EXPECT_EQ(test::runTask(RetentionService::removeFiles({{c, now, 3}}, true, &trash)),
              (RetentionService::RemovalResult{1, 3, 0}));
    EXPECT_FALSE(QFileInfo::exists(c));
    EXPECT_FALSE(QFileInfo::exists(trash.folder() + QStringLiteral("/c.jpg")));
    // Without the trash nothing is offered to it.
    const int calls = trash.calls.load();
    const QString d = put(QStringLiteral("d.jpg"), "1");
    EXPECT_EQ(test::runTask(RetentionService::removeFiles({{d, now, 1}}, false, &trash)),
              (RetentionService::RemovalResult{1, 1, 0}));
    EXPECT_EQ(trash.calls.load(), calls);
}

// Pruning removes a folder that holds only a .DS_Store file, but a .profile file keeps its folder.
TEST_F(RetentionFilesTest, PruningRemovesEmptiedFoldersDeepestFirstAndKeepsTheRoot)
{
    put(QStringLiteral("a/b/c/.DS_Store"), "x");
    put(QStringLiteral("keep/.profile"), "x");
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/.hiddenEmpty")));
    put(QStringLiteral("file.jpg"));
    // Here nullptr is passed as the trash. The 4 removed folders are a/b/c, a/b, a and
    // .hiddenEmpty. The root holds file.jpg, so it stays.
    EXPECT_EQ(test::runTask(RetentionService::pruneEmptyFolders(folder(), false, nullptr)), 4);
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/a")));
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/.hiddenEmpty")));
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("/keep/.profile")));

    // A linked folder is neither entered nor removed; the root stays even when it ends up empty.
    const QString empty = home.file(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty + QStringLiteral("/inner")));
    ASSERT_TRUE(test::makeLink(empty + QStringLiteral("/inner"), folder() + QStringLiteral("/link")));
    test::FakeTrash trash(home.file(QStringLiteral("trash")));
    // The folder reached only through the link is neither entered nor counted.
    EXPECT_EQ(test::runTask(RetentionService::pruneEmptyFolders(folder(), true, &trash)), 0);
    EXPECT_TRUE(QFileInfo(empty + QStringLiteral("/inner")).isDir());
    // Run directly on `empty`, pruning removes `inner` (1 folder) but keeps `empty` itself, even
    // though it is now empty. With a trash given, `inner` ends up in the trash folder.
    EXPECT_EQ(test::runTask(RetentionService::pruneEmptyFolders(empty, true, &trash)), 1);
    EXPECT_TRUE(QFileInfo(empty).isDir());
    EXPECT_TRUE(QFileInfo(trash.folder() + QStringLiteral("/inner")).isDir());
}

} // namespace
} // namespace vigilex
