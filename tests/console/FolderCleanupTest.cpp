// The folder clean-up page and its rule editor: the texts as functions, then the page and the sheet as a
// user drives them, over real folders and the real rules file.
#include "ConsoleTestHelpers.h"
#include "platform/WorkPool.h"

#include "console/cleanup/CleanupTexts.h"
#include "console/cleanup/FolderCleanupView.h"
#include "console/cleanup/RetentionRuleEditor.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/SegmentedControl.h"
#include "support/Async.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

namespace vigilex {
namespace {

using Candidate = FolderRetentionService::FileCandidate;
using RuleStatus = FolderRetentionService::RuleStatus;
using test::child;

using test::kUS;
using test::kUTC;

// Builds a rule from the factory for one fixed folder and changes only its age in hours, so every
// other field keeps the factory's value. Later cases lean on those values: the sweep case expects
// a preview-only outcome from such a rule without setting it.
RetentionRule ruleAged(qint64 hours)
{
    RetentionRule rule = cleanup::newRuleForFolder(QStringLiteral("/data/Captures"));
    rule.maxAgeHours = hours;
    return rule;
}

// Checks the pure text functions of the clean-up page with fixed inputs. It needs no widgets and
// no folders on disk.
TEST(CleanupTexts, SummariesStatusLinesAndActivity)
{
    // Each field is copied onto a fresh rule, and the whole one-line summary is compared.
    struct SummaryCase
    {
        qint64 hours;
        RetentionFileFilter filter;
        bool subfolders;
        bool trash;
        qint64 keepNewest;
        const char *summary;
    };
    // Whole multiples of 24 hours read as days (72 is 3 days, 48 is 2 days), while 36 stays in
    // hours and 1 takes the singular. A keep-newest count of 0 adds no clause; 5 appends one at
    // the end.
    const SummaryCase summaries[] = {
        {72, RetentionFileFilter::all, true, true, 0,
         "Keeps 3 days · All Files · Including subfolders · Moves to Trash"},
        {1, RetentionFileFilter::images, false, false, 0,
         "Keeps 1 hour · Images Only · Top level only · Deletes permanently"},
        {36, RetentionFileFilter::videos, true, true, 0,
         "Keeps 36 hours · Videos Only · Including subfolders · Moves to Trash"},
        {48, RetentionFileFilter::media, true, true, 5,
         "Keeps 2 days · Images & Videos · Including subfolders · Moves to Trash · Always keeps newest 5"},
    };
    for (const SummaryCase &c : summaries) {
        RetentionRule rule = ruleAged(c.hours);
        rule.fileFilter = c.filter;
        rule.includeSubfolders = c.subfolders;
        rule.useTrash = c.trash;
        rule.keepNewestCount = c.keepNewest;
        // The expected texts hold a non-ASCII middle dot, so they are read as UTF-8 rather than
        // Latin-1.
        EXPECT_EQ(cleanup::ruleSummary(rule), QString::fromUtf8(c.summary));
    }

    // The status, sweep and activity texts are formatted with the fixed US locale and UTC zone, so
    // the times read as shown whatever the machine's settings.
    const QDateTime run(QDate(2026, 3, 2), QTime(8, 45), kUTC);
    // Judging by the cases, a status is given as last run time, file count, byte count, a preview
    // flag and an optional error, in that order.
    struct StatusCase
    {
        RuleStatus status;
        cleanup::StatusLine line;
    };
    // An error outranks the counts: the first case is a preview with files, yet it shows the
    // orange triangle, the error text and the raised flag. With no last run there is no time
    // suffix. Previews are eye and blue, real removals are checkmark and green. 2,000,000 bytes
    // reads as "2 MB", counted in thousands.
    const StatusCase statuses[] = {
        {{run, 3, 1000, true, QStringLiteral("2 files could not be removed")},
         {QStringLiteral("exclamationmark.triangle.fill"), kit::SystemColor::orange,
          QStringLiteral("2 files could not be removed"), true, QStringLiteral("· 8:45 AM")}},
        {{std::nullopt, 0, 0, true, std::nullopt},
         {QStringLiteral("eye"), kit::SystemColor::blue, QStringLiteral("Preview: nothing to remove"), false, {}}},
        {{run, 1, 5, true, std::nullopt},
         {QStringLiteral("eye"), kit::SystemColor::blue, QStringLiteral("Preview: 1 file (5 bytes) would be removed"),
          false, QStringLiteral("· 8:45 AM")}},
        {{run, 3, 2'000'000, false, std::nullopt},
         {QStringLiteral("checkmark.circle"), kit::SystemColor::green, QStringLiteral("Removed 3 files (2 MB)"), false,
          QStringLiteral("· 8:45 AM")}},
        {{run, 0, 0, false, std::nullopt},
         {QStringLiteral("checkmark.circle"), kit::SystemColor::green, QStringLiteral("Nothing to remove"), false,
          QStringLiteral("· 8:45 AM")}},
    };
    // The expected text is streamed as the failure message, so a failing case names itself.
    for (const StatusCase &c : statuses) {
        EXPECT_EQ(cleanup::ruleStatusLine(c.status, kUS, kUTC), c.line) << c.line.text.toStdString();
    }

    // With no last sweep the text is empty; with one, only the clock time is shown.
    EXPECT_EQ(cleanup::lastSweepText(std::nullopt), QString());
    EXPECT_EQ(cleanup::lastSweepText(run, kUS, kUTC), QStringLiteral("Last sweep 8:45 AM"));

    // "Sweep Now" needs an enabled rule with a folder, in either list, and no sweep running.
    RetentionRule off = ruleAged(72);
    // A disabled rule and a rule with no folder must each be left out, whichever of the two lists
    // holds it.
    off.enabled = false;
    RetentionRule noFolder = ruleAged(72);
    noFolder.folderPath.clear();
    // The third argument says whether a sweep is already running; when it is true, even a usable
    // rule cannot start one.
    EXPECT_FALSE(cleanup::canSweep({off}, {noFolder}, false));
    EXPECT_TRUE(cleanup::canSweep({ruleAged(72)}, {}, false));
    EXPECT_TRUE(cleanup::canSweep({}, {ruleAged(72)}, false));
    EXPECT_FALSE(cleanup::canSweep({}, {ruleAged(72)}, true));

    // 101 entries: the last 20, newest first.
    QList<LogEntry> log;
    // Entry i is logged i seconds after the run, so the newest, m101, is at 8:45:00 plus 101
    // seconds, that is 8:46:41. Its time shows seconds, unlike the status lines.
    for (int i = 1; i <= 101; ++i) {
        log.append({QUuid::createUuid(), run.addSecs(i), QStringLiteral("m%1").arg(i)});
    }
    const auto rows = cleanup::recentActivity(log, kUS, kUTC);
    // Only 20 rows are kept whatever the log's length.
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows.front().message, QStringLiteral("m101"));
    EXPECT_EQ(rows.front().time, QStringLiteral("8:46:41 AM"));
    // Newest first, 20 rows run from m101 down to m82.
    EXPECT_EQ(rows.back().message, QStringLiteral("m82"));
}

// Covers the editor's age texts, the range of the age field and the preview texts.
TEST(CleanupTexts, AgeSentencesAndTheAmountFieldsRange)
{
    using kit::AgeUnit;
    // The sentence takes hours and uses the singular for 1.
    EXPECT_EQ(cleanup::ageSentence(1),
              QStringLiteral("Files older than 1 hour are removed on each sweep. Sweeps run every 15 minutes."));
    // 48 hours is worded as 2 days here too.
    EXPECT_EQ(cleanup::liveModeWarning(48),
              QStringLiteral("Live mode: files older than 2 days will be removed automatically."));
    // The field's range takes in a stored amount above 999, up to the cap.
    EXPECT_EQ(cleanup::ageFieldMaximum(AgeUnit::days, 3), 999);
    // For days the maximum is 999, raised to a larger stored amount so that amount can show
    // unclamped, but never above 36,500. So 3 gives 999, 5,000 gives 5,000 and 80,000 gives
    // 36,500.
    EXPECT_EQ(cleanup::ageFieldMaximum(AgeUnit::days, 5'000), 5'000);
    EXPECT_EQ(cleanup::ageFieldMaximum(AgeUnit::days, 80'000), 36'500);
    // In hours a stored 5,000 also widens the range.
    EXPECT_EQ(cleanup::ageFieldMaximum(AgeUnit::hours, 5'000), 5'000);

    // Preview texts: nothing, one file, 50 and 51 files.
    const QDateTime when(QDate(2026, 3, 2), QTime(8, 45), kUTC);
    EXPECT_EQ(cleanup::previewSummary({}), QStringLiteral("Nothing matches right now"));
    // A candidate is given as path, modification time and size in bytes.
    EXPECT_EQ(cleanup::previewSummary({{QStringLiteral("/a/b.jpg"), when, 5}}), QStringLiteral("1 file · 5 bytes"));
    QList<Candidate> many;
    for (int i = 0; i < 51; ++i) {
        many.append({QStringLiteral("/a/%1.jpg").arg(i), when, 1000});
    }
    // 51 files of 1,000 bytes make 51,000 bytes, shown as "51 KB".
    EXPECT_EQ(cleanup::previewSummary(many), QStringLiteral("51 files · 51 KB"));
    // At most 50 lines are listed; the rest are only counted by the "more" text.
    EXPECT_EQ(cleanup::previewLines(many, kUS, kUTC).size(), 50u);
    // A line holds the full path, the file name, the formatted time and the formatted size.
    EXPECT_EQ(cleanup::previewLines(many, kUS, kUTC).front(),
              (cleanup::PreviewLine{QStringLiteral("/a/0.jpg"), QStringLiteral("0.jpg"),
                                    QStringLiteral("Mar 2, 2026, 8:45 AM"), QStringLiteral("1 KB")}));
    // 51 files leave 1 unlisted; exactly 50 leave none, so the text is empty.
    EXPECT_EQ(cleanup::previewMoreText(51), QStringLiteral("…and 1 more"));
    EXPECT_EQ(cleanup::previewMoreText(50), QString());
}

// Fixture over a temporary home: the harness supplies fake choosers, prompter, opener and lock,
// and the page is built on its environment.
class FolderCleanupTest : public test::HomeTest
{
protected:
    // Paths are built from the agent's context, the same paths the page and the rules service see.
    QString homePath() const { return views.agent.context.paths.home; }
    // Creates the folder and any parents under the home. A failure is only recorded, and the path
    // is still returned.
    QString makeFolder(const QString &relative) const
    {
        const QString path = homePath() + QLatin1Char('/') + relative;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // Finds a child by object name with the shared helper; the result is null when nothing
    // matches.
    template<typename T> T *find(QWidget *in, const QString &name) { return child<T>(in, name); }
    // Makes the Application Support folder unusable, so every write of the rules file fails.
    void blockRulesFile() const
    {
        // The support directory is removed and a plain file is created at its path. Its parent is
        // made first so the file can be opened, and the path can then no longer hold the rules
        // file.
        const QString support = views.agent.context.paths.applicationSupport;
        QDir(support).removeRecursively();
        QDir().mkpath(QFileInfo(support).path());
        QFile blocker(support);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    // Declared before the page, so the harness exists when the page's initializer reads its
    // environment.
    test::ViewHarness views{home.path()};
    FolderCleanupView *view = new FolderCleanupView(views.environment());
};

// Each refused folder must show one alert with a single OK button and leave both the rules and the
// editor untouched.
TEST_F(FolderCleanupTest, RefusedFoldersShowTheAlertAndAddNothing)
{
    const auto window = test::shownWindow(view);
    // With no rules the page shows its empty state.
    EXPECT_TRUE(find<kit::EmptyStateView>(view, QStringLiteral("emptyState"))->isVisible());
    // A link inside the home points at a system folder. Its case expects the system message, so
    // the check goes by where a path leads, not by how it is written.
    const QString link = homePath() + QStringLiteral("/Pictures/etc-link");
    QDir().mkpath(homePath() + QStringLiteral("/Pictures"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/ssl"), link));
    const QString broad = QStringLiteral("That folder is too broad to clean safely. Choose a specific folder instead.");
    const QString system = QStringLiteral("System and app-support folders can't be cleaned.");
    struct Case
    {
        QString folder;
        QString message;
    };
    // The home itself, the root and a top-level system folder are "too broad". Folders under
    // system and app-support areas get the system message. Another user's home and a relative path
    // each get their own text.
    const Case cases[] = {
        {homePath(), broad},
        {QStringLiteral("/"), broad},
        {QStringLiteral("/etc"), broad},
        {QStringLiteral("/etc/ssl"), system},
        {link, system},
        {QStringLiteral("/usr/share/doc"), system},
        {QStringLiteral("/proc/self"), system},
        {homePath() + QStringLiteral("/.config/app"), system},
        {views.agent.context.paths.applicationSupport + QStringLiteral("/Backups"), system},
        {QStringLiteral("/Library/Caches"), system},
        {QStringLiteral("/home/someone"),
         QStringLiteral("A home folder is too broad to clean safely. Choose a folder inside it.")},
        {QStringLiteral("relative/path"), QStringLiteral("The folder path must be a full path.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // The alert count is taken before each click, so exactly one new alert per refusal can be
        // checked.
        const std::size_t before = views.prompter.shown().size();
        // The fake chooser returns this folder for its next request, as if the user had picked it.
        views.choosers.answerNext(c.folder);
        QTest::mouseClick(find<QPushButton>(view, QStringLiteral("addFolderToWatchButton")), Qt::LeftButton);
        ASSERT_EQ(views.prompter.shown().size(), before + 1);
        EXPECT_EQ(views.prompter.last().title, QStringLiteral("Can't Watch That Folder"));
        EXPECT_EQ(views.prompter.last().message, c.message);
        EXPECT_EQ(views.prompter.last().buttons, QStringList{QStringLiteral("OK")});
        // Answers the alert with its only button before the next case.
        views.prompter.answer(0);
        // A refusal adds no rule and opens no editor.
        EXPECT_TRUE(views.folderRetention.rules().empty());
        EXPECT_EQ(view->editor(), nullptr);
    }
    EXPECT_EQ(views.choosers.requests().back().title, QStringLiteral("Choose a folder for Vigilex to keep clean"));
    // A cancelled chooser does nothing.
    QTest::mouseClick(find<QPushButton>(view, QStringLiteral("addFolderToWatchButton")), Qt::LeftButton);
    // No answer is queued for this click, so the chooser acts as cancelled.
    EXPECT_TRUE(views.folderRetention.rules().empty());
    // Locked, neither add button can be pressed.
    views.appLock.setIsLocked(true);
    // Lets the lock change reach the page before the buttons are checked.
    test::settle();
    EXPECT_FALSE(find<QPushButton>(view, QStringLiteral("addFolderButton"))->isEnabled());
    EXPECT_FALSE(find<QPushButton>(view, QStringLiteral("addFolderToWatchButton"))->isEnabled());
}

// Follows a folder from the chooser into a new rule, then through the editor's age, preview
// switch, range and failed saves.
TEST_F(FolderCleanupTest, AnAddedFolderBecomesAPreviewRuleAndTheEditorSavesItsAge)
{
    const auto window = test::shownWindow(view);
    // A real folder under the home passes the checks.
    const QString captures = makeFolder(QStringLiteral("Pictures/Captures"));
    views.choosers.answerNext(captures);
    QTest::mouseClick(find<QPushButton>(view, QStringLiteral("addFolderButton")), Qt::LeftButton);
    // The new rule is named after the folder's last path part and starts in preview mode.
    ASSERT_EQ(views.folderRetention.rules().size(), 1u);
    const RetentionRule added = views.folderRetention.rules().front();
    EXPECT_EQ(added.name, QStringLiteral("Captures"));
    EXPECT_TRUE(added.dryRun);
    // Local rows are named "localRule." plus the rule id without braces; policy rows use
    // "policyRule.".
    QWidget *row = find<QWidget>(view, QStringLiteral("localRule.") + added.id.toString(QUuid::WithoutBraces));
    ASSERT_NE(row, nullptr);
    // Badges are named "badge." plus their text.
    EXPECT_NE(row->findChild<kit::CapsuleBadge *>(QStringLiteral("badge.PREVIEW ONLY")), nullptr);
    EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("ruleSummary"))->text(),
              QStringLiteral("Keeps 3 days · All Files · Including subfolders · Moves to Trash"));
    EXPECT_NE(find<QWidget>(view, QStringLiteral("section.This Computer's Folders")), nullptr);

    // The editor opened on it: 3 days.
    RetentionRuleEditor *editor = view->editor();
    ASSERT_NE(editor, nullptr);
    auto *age = find<QSpinBox>(editor, QStringLiteral("ageField"));
    auto *unit = find<kit::SegmentedControl>(editor, QStringLiteral("ageUnitPicker"));
    // 72 hours opens as 3 in the second segment, days; the first segment is hours, as the "36
    // hours" below shows.
    EXPECT_EQ(age->value(), 3);
    EXPECT_EQ(unit->currentIndex(), 1);
    // Hours, 36: "36 hours"; then a huge amount is held at the cap.
    QTest::mouseClick(unit->segment(0), Qt::LeftButton);
    // After switching to hours, 36 is read as 36 hours, not days.
    age->setValue(36);
    EXPECT_EQ(find<QLabel>(editor, QStringLiteral("ageSentence"))->text(),
              QStringLiteral("Files older than 36 hours are removed on each sweep. Sweeps run every 15 minutes."));
    // Clicking the preview switch turns preview off, which shows the live warning and stores the
    // rule with dry run off.
    QTest::mouseClick(find<QCheckBox>(editor, QStringLiteral("previewModeSwitch")), Qt::LeftButton);
    EXPECT_TRUE(find<QWidget>(editor, QStringLiteral("liveModeWarning"))->isVisible());
    // A good save closes the sheet and writes 36 hours.
    QTest::mouseClick(find<QPushButton>(editor, QStringLiteral("saveButton")), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(view->editor(), nullptr);
    EXPECT_EQ(views.folderRetention.rules().front().maxAgeHours, 36);
    EXPECT_FALSE(views.folderRetention.rules().front().dryRun);

    // Reopened from the row: 36 opens as hours; 5,000 days opens unclamped.
    RetentionRule aged = views.folderRetention.rules().front();
    // 5,000 days is stored as 120,000 hours straight into the service, bypassing the editor. The
    // row is then looked up afresh.
    aged.maxAgeHours = 5'000 * 24;
    ASSERT_TRUE(views.folderRetention.upsertRule(aged));
    row = find<QWidget>(view, QStringLiteral("localRule.") + added.id.toString(QUuid::WithoutBraces));
    QTest::mouseClick(row->findChild<QToolButton *>(QStringLiteral("editButton")), Qt::LeftButton);
    editor = view->editor();
    ASSERT_NE(editor, nullptr);
    age = find<QSpinBox>(editor, QStringLiteral("ageField"));
    // The stored amount opens as 5,000 days, above 999, because the field's maximum follows it.
    EXPECT_EQ(age->value(), 5'000);
    // 5,000 is now the field's top, so a larger value is clamped to it.
    age->setValue(9'999'999); // beyond the range: held at the cap
    EXPECT_EQ(age->value(), 5'000);
    // Typed digits join the field's existing text; whatever the spin box accepts stays within
    // 36,500.
    QTest::keyClicks(age, QStringLiteral("9999999"));
    EXPECT_LE(age->value(), 36'500);
    // The model takes any amount, but the hours it computes are capped at the service's limit.
    editor->model().setAgeValue(9'999'999);
    EXPECT_EQ(editor->model().computedMaxAgeHours(), FolderRetentionService::maxAgeHoursLimit);

    // A write that fails keeps the sheet open and says why; the file on disk is not changed.
    blockRulesFile();
    // With the rules file blocked, the save fails: the same editor stays open and shows the
    // not-saved message.
    QTest::mouseClick(find<QPushButton>(editor, QStringLiteral("saveButton")), Qt::LeftButton);
    test::settle();
    ASSERT_EQ(view->editor(), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(find<QLabel>(editor, QStringLiteral("validationErrorText"))->text(), cleanup::ruleNotSavedMessage);

    // On the page, a failed switch or delete shows the alert.
    editor->reject();
    // After the sheet is dismissed, the row is found again before its switch is used.
    test::settle();
    row = find<QWidget>(view, QStringLiteral("localRule.") + added.id.toString(QUuid::WithoutBraces));
    // Toggling the switch needs a write too, and its failure is reported in an alert rather than
    // in a sheet.
    QTest::mouseClick(row->findChild<QCheckBox *>(QStringLiteral("enableSwitch")), Qt::LeftButton);
    ASSERT_FALSE(views.prompter.empty());
    EXPECT_EQ(views.prompter.last().title, QStringLiteral("Rules Not Saved"));
}

// Covers the folder check on Save and how policy rules are listed apart from local ones.
TEST_F(FolderCleanupTest, SaveRefusesAnEmptyFolderAndTheListShowsPolicyRulesApart)
{
    const auto window = test::shownWindow(view);
    // Policy rules come straight from the service; this one has no folder.
    RetentionRule fromPolicy = ruleAged(48);
    fromPolicy.name = QStringLiteral("Studio dumps");
    fromPolicy.folderPath.clear();
    views.folderRetention.setPolicyRules({fromPolicy});
    test::settle();
    QWidget *row = find<QWidget>(view, QStringLiteral("policyRule.") + fromPolicy.id.toString(QUuid::WithoutBraces));
    ASSERT_NE(row, nullptr);
    // A policy row carries the FLEET badge and no switch or edit button. Its open button is off
    // because it has no folder. Sweep Now is off because the only rule has no folder.
    EXPECT_NE(row->findChild<kit::CapsuleBadge *>(QStringLiteral("badge.FLEET")), nullptr);
    EXPECT_EQ(row->findChild<QCheckBox *>(), nullptr);
    EXPECT_EQ(row->findChild<QToolButton *>(QStringLiteral("editButton")), nullptr);
    EXPECT_FALSE(row->findChild<QToolButton *>(QStringLiteral("openButton"))->isEnabled());
    EXPECT_FALSE(find<QPushButton>(view, QStringLiteral("sweepNowButton"))->isEnabled());

    // An editor on a rule without a folder: Save says so and stays open; the preview cannot start.
    RetentionRule blank = ruleAged(72);
    blank.folderPath.clear();
    // Opens the editor on a rule given directly, not picked from the page.
    view->editRule(blank);
    RetentionRuleEditor *editor = view->editor();
    ASSERT_NE(editor, nullptr);
    // With no folder the preview cannot start, and the folder label says none is chosen.
    EXPECT_FALSE(find<QPushButton>(editor, QStringLiteral("previewButton"))->isEnabled());
    EXPECT_EQ(find<QLabel>(editor, QStringLiteral("folderPathLabel"))->text(), QStringLiteral("None selected"));
    QTest::mouseClick(find<QPushButton>(editor, QStringLiteral("saveButton")), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(find<QLabel>(editor, QStringLiteral("validationErrorText"))->text(),
              QStringLiteral("Choose a folder first."));
    // "Change…" to a refused folder keeps the folder; to a good one takes it.
    views.choosers.answerNext(QStringLiteral("/etc"));
    // A refused folder from "Change…" leaves the rule's folder empty.
    QTest::mouseClick(find<QPushButton>(editor, QStringLiteral("changeFolderButton")), Qt::LeftButton);
    EXPECT_TRUE(editor->model().rule().folderPath.isEmpty());
    const QString good = makeFolder(QStringLiteral("Videos/Raw"));
    views.choosers.answerNext(good);
    // A good folder is taken, clears the validation error and enables the preview.
    QTest::mouseClick(find<QPushButton>(editor, QStringLiteral("changeFolderButton")), Qt::LeftButton);
    EXPECT_EQ(editor->model().rule().folderPath, good);
    EXPECT_FALSE(editor->model().validationError().has_value());
    EXPECT_TRUE(find<QPushButton>(editor, QStringLiteral("previewButton"))->isEnabled());
    editor->reject();

    // "Open in File Manager" reaches the opener only for an existing folder.
    RetentionRule local = ruleAged(72);
    // Three requests follow: an existing folder, a plain file and a missing path. Only the first
    // reaches the opener, and it is recorded in canonical form.
    local.folderPath = good;
    view->openInFileManager(local);
    QFile file(good + QStringLiteral("/a-file.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    local.folderPath = file.fileName();
    view->openInFileManager(local);
    local.folderPath = good + QStringLiteral("/missing");
    view->openInFileManager(local);
    EXPECT_EQ(views.opener.shownFolders, QStringList{QFileInfo(good).canonicalFilePath()});
}

// A sweep must update the existing rows, their open menu and the switch's focus rather than
// rebuilding them.
TEST_F(FolderCleanupTest, ASweepUpdatesTheRowsInPlace)
{
    const auto window = test::shownWindow(view);
    // One 5-byte file, modified 10 days before the agent clock's now, is older than both the
    // 72-hour and the 48-hour rule allow.
    const QString dumps = makeFolder(QStringLiteral("Pictures/dumps"));
    QFile file(dumps + QStringLiteral("/old.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.flush();
    ASSERT_TRUE(file.setFileTime(views.agent.clock.now().addDays(-10), QFileDevice::FileModificationTime));
    file.close();
    RetentionRule local = ruleAged(72);
    local.folderPath = dumps;
    // A local rule and a policy rule watch the same folder.
    ASSERT_TRUE(views.folderRetention.upsertRule(local));
    RetentionRule fromPolicy = ruleAged(48);
    fromPolicy.name = QStringLiteral("Studio dumps");
    fromPolicy.folderPath = dumps;
    views.folderRetention.setPolicyRules({fromPolicy});
    test::settle();
    // Guarded pointers turn null if a row is destroyed, so the later checks catch a rebuild.
    const QPointer<QWidget> localRow =
        find<QWidget>(view, QStringLiteral("localRule.") + local.id.toString(QUuid::WithoutBraces));
    const QPointer<QWidget> policyRow =
        find<QWidget>(view, QStringLiteral("policyRule.") + fromPolicy.id.toString(QUuid::WithoutBraces));
    ASSERT_TRUE(localRow && policyRow);
    const QLabel *noStatus = localRow->findChild<QLabel *>(QStringLiteral("ruleStatus"));
    // Before any sweep, the status label is either absent or hidden.
    EXPECT_TRUE(!noStatus || !noStatus->isVisibleTo(localRow));

    // A row's menu stays open through a sweep, which changes the statuses, the log and the time.
    Q_EMIT policyRow->customContextMenuRequested(QPoint(4, 4));
    // The signal is emitted directly to open the row's menu; the menu is then held by a guarded
    // pointer.
    test::settle();
    const QPointer<QMenu> menu = policyRow->findChild<QMenu *>(QStringLiteral("ruleMenu"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->isVisible());
    // Runs the whole sweep of all rules to its end.
    test::runTask(views.folderRetention.sweepAll());
    test::settle();
    ASSERT_FALSE(views.folderRetention.log().isEmpty());
    // The menu survived the sweep and is still shown, so the row under it was not replaced.
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    menu->close();
    test::settle();
    ASSERT_TRUE(localRow && policyRow);
    // The rows show the sweep's outcome in place.
    auto *status = localRow->findChild<QLabel *>(QStringLiteral("ruleStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisibleTo(localRow));
    // The local rule is a preview, so the old file is reported as would-be removed; the text
    // matches the status line function.
    EXPECT_EQ(status->text(), QStringLiteral("Preview: 1 file (5 bytes) would be removed"));

    // The keyboard focus on a row's switch stays there through the next sweep.
    auto *enabled = localRow->findChild<QCheckBox *>(QStringLiteral("enableSwitch"));
    // The window is activated so the focus can actually land on the switch.
    window->activateWindow();
    enabled->setFocus(Qt::TabFocusReason);
    test::settle();
    ASSERT_EQ(QApplication::focusWidget(), enabled);
    // A second sweep must leave focus and the checked state as they were.
    test::runTask(views.folderRetention.sweepAll());
    test::settle();
    EXPECT_EQ(QApplication::focusWidget(), enabled);
    EXPECT_TRUE(enabled->isChecked());
    // One activity row per log entry, capped at 20 as in the activity texts.
    EXPECT_EQ(view->findChildren<QWidget *>(QStringLiteral("activityRow")).size(),
              std::min<qsizetype>(views.folderRetention.log().size(), 20));
}

// Checks that the sheet lays out wide enough for a long folder name.
TEST_F(FolderCleanupTest, TheRuleSheetIsWideEnoughForItsContent)
{
    const auto window = test::shownWindow(view);
    RetentionRule rule = ruleAged(72);
    // The long folder name pushes the folder row's width.
    rule.folderPath = makeFolder(QStringLiteral("Pictures/A folder with a rather long name for the sheet"));
    view->editRule(rule);
    RetentionRuleEditor *editor = view->editor();
    ASSERT_NE(editor, nullptr);
    // Waits for the sheet to be shown and laid out before any size is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    test::settle();
    // Every group, the folder's "Change…" and the file types are shown whole, inside the sheet.
    const QList<QWidget *> parts = {find<QWidget>(editor, QStringLiteral("changeFolderButton")),
                                    find<QWidget>(editor, QStringLiteral("fileTypesPicker")),
                                    find<QWidget>(editor, QStringLiteral("ageUnitPicker"))};
    // The three named parts plus every group box are checked; at least 7 means at least four
    // boxes.
    QList<QWidget *> checked = parts;
    for (QGroupBox *box : editor->findChildren<QGroupBox *>()) {
        checked.append(box);
    }
    ASSERT_GE(checked.size(), 7);
    for (QWidget *part : checked) {
        // Unnamed group boxes are traced by their title instead.
        SCOPED_TRACE(part->objectName().isEmpty() ? part->property("title").toString().toStdString()
                                                  : part->objectName().toStdString());
        // Each part is at least its minimum width, and its right edge, mapped into the sheet, lies
        // inside it.
        EXPECT_GE(part->width(), part->minimumSizeHint().width());
        const QRect inSheet(part->mapTo(editor, QPoint(0, 0)), part->size());
        EXPECT_LE(inSheet.right(), editor->rect().right());
    }
    // The three named parts must also reach their full preferred width.
    for (QWidget *part : parts) {
        EXPECT_GE(part->width(), part->sizeHint().width()) << part->objectName().toStdString();
    }
}

// Runs a real preview scan, then checks that a scan outliving a folder change never fills the new
// folder's list.
TEST_F(FolderCleanupTest, ThePreviewScansARealTreeAndDropsAStalePreview)
{
    const auto window = test::shownWindow(view);
    const QString dumps = makeFolder(QStringLiteral("Pictures/dumps"));
    const QString other = makeFolder(QStringLiteral("Pictures/other"));
    const QDateTime now = views.agent.clock.now();
    // Writes 5 bytes and backdates the modification time by the given hours from the agent clock.
    auto put = [&](const QString &folder, const QString &name, qint64 ageHours) {
        const QString path = folder + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("12345");
        file.flush(); // before the time is set, or closing would set it again
        EXPECT_TRUE(file.setFileTime(now.addSecs(-ageHours * 3600), QFileDevice::FileModificationTime));
    };
    // Images older than 72 hours: newest.jpg (80), older.png (90), sub/deep.jpg (95) and
    // oldest.jpg (100). clip.mov is a video, fresh.jpg is only 1 hour old, and the other folder
    // lies outside the scan.
    put(dumps, QStringLiteral("newest.jpg"), 80);
    put(dumps, QStringLiteral("older.png"), 90);
    put(dumps, QStringLiteral("oldest.jpg"), 100);
    put(dumps, QStringLiteral("clip.mov"), 100);
    put(dumps, QStringLiteral("fresh.jpg"), 1);
    put(dumps, QStringLiteral("sub/deep.jpg"), 95);
    put(other, QStringLiteral("x.jpg"), 200);

    RetentionRule rule = ruleAged(72);
    rule.folderPath = dumps;
    rule.fileFilter = RetentionFileFilter::images;
    // The kept count applies across all matching images, fresh ones included. So fresh.jpg and
    // newest.jpg use up both places, leaving three old images.
    rule.keepNewestCount = 2;
    view->editRule(rule);
    RetentionRuleEditor *editor = view->editor();
    ASSERT_NE(editor, nullptr);
    RetentionRuleEditorModel &model = editor->model();
    QTest::mouseClick(find<QPushButton>(editor, QStringLiteral("previewButton")), Qt::LeftButton);
    // Polls the event loop until the preview ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isPreviewing(); }));
    ASSERT_TRUE(model.previewFiles().has_value());
    QStringList names;
    for (const Candidate &file : *model.previewFiles()) {
        names << QFileInfo(file.path).fileName();
    }
    // Newest first: the two newest images (the fresh one and newest.jpg) kept, the film left out.
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("older.png"), QStringLiteral("deep.jpg"), QStringLiteral("oldest.jpg")}));
    // 3 files of 5 bytes each make 15 bytes.
    EXPECT_EQ(find<QLabel>(editor, QStringLiteral("previewSummary"))->text(), QStringLiteral("3 files · 15 bytes"));
    EXPECT_EQ(find<QTableWidget>(editor, QStringLiteral("previewList"))->rowCount(), 3);

    // A preview still running when the folder changes is dropped: the new folder shows no list until its
    // own preview ends, however late the old scan ends. The old scan is held until after the change.
    const QList<Candidate> oldScan = FolderRetentionService::scanFolderNow(dumps, true);
    ASSERT_FALSE(oldScan.isEmpty());
    QPromise<QList<Candidate>> held;
    held.start();
    int scans = 0;
    // The first scan waits on the held future; every later one runs the real scan. The counter and
    // the promise are captured by reference and outlive the editor's use here.
    model.setScanner([&held, &scans](QString path, bool sub) -> QCoro::Task<QList<Candidate>> {
        if (++scans == 1) {
            co_return co_await held.future();
        }
        co_return co_await FolderRetentionService::scanFolder(std::move(path), sub);
    });
    QTest::mouseClick(find<QPushButton>(editor, QStringLiteral("previewButton")), Qt::LeftButton);
    // The preview is now waiting on the held future.
    ASSERT_TRUE(model.isPreviewing());
    views.choosers.answerNext(other);
    QTest::mouseClick(find<QPushButton>(editor, QStringLiteral("changeFolderButton")), Qt::LeftButton);
    // Changing the folder ends the preview state at once and clears its files.
    EXPECT_FALSE(model.isPreviewing());
    EXPECT_FALSE(model.previewFiles().has_value());
    // The old folder's result arrives only now, after the change, and must be ignored.
    held.addResult(oldScan);
    held.finish();
    test::settle();
    EXPECT_FALSE(model.previewFiles().has_value()) << "the old folder's files never show for the new folder";
    QTest::mouseClick(find<QPushButton>(editor, QStringLiteral("previewButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isPreviewing(); }));
    // Drains the shared work pool and the event loop, so no part of either scan is still pending.
    vigilex::workPool().waitForDone();
    test::settle();
    ASSERT_TRUE(model.previewFiles().has_value());
    // The only image there is among the newest kept.
    EXPECT_TRUE(model.previewFiles()->isEmpty());
    EXPECT_EQ(find<QLabel>(editor, QStringLiteral("previewSummary"))->text(),
              QStringLiteral("Nothing matches right now"));
    // An empty result hides the list.
    EXPECT_FALSE(find<QTableWidget>(editor, QStringLiteral("previewList"))->isVisible());
    // The preview wrote and removed nothing.
    EXPECT_TRUE(QFile::exists(dumps + QStringLiteral("/oldest.jpg")));
    EXPECT_TRUE(views.folderRetention.log().isEmpty());
}

} // namespace
} // namespace vigilex
