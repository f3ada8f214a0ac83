/*
 * Tests the notes and collected-logs sections of a remote machine's page. It first checks the
 * helpers that trim a note and cut log text for display, then drives the widgets against the
 * fixture's demo server. Saving, deleting and collecting each report through the page's command
 * model, whose feedback message the tests poll. The saving flag and the logs reload follow that
 * message's six-second life, which the tests move with the fixture's clock. Failures are produced
 * by scripting one server response before the click.
 */
#include "console/machine/CollectedLogsSection.h"
#include "console/machine/MachineCommandsModel.h"
#include "console/machine/MachineLogsModel.h"
#include "console/machine/MachineSectionTexts.h"
#include "console/machine/NotesSection.h"

#include "MachineSectionFixture.h"

#include <QPushButton>
#include <QToolButton>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

TEST(MachineNotesLogsTextsTest, ANoteIsTrimmedOfWhiteSpaceAtItsEndsAndKeepsItsInnerLineBreaks)
{
    struct Case
    {
        const char *typed;
        std::optional<QString> saved;
    };
    // A note of only white space, including non-breaking and em spaces, gives nothing to save;
    // otherwise only the ends are trimmed, so inner blank lines and the space before "b" stay.
    const Case cases[] = {
        {"", std::nullopt},
        {"   \t ", std::nullopt},
        {"\n\n", std::nullopt},                // only line breaks: nothing to send
        {" \r\n\t\u00A0\u2003", std::nullopt}, // any white space
        {"  Moved to bay 3\t", QStringLiteral("Moved to bay 3")},
        {"\nFirst line\nsecond line\n\n", QStringLiteral("First line\nsecond line")},
        {"a\n\n b", QStringLiteral("a\n\n b")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(machinepage::noteToSave(QString::fromUtf8(c.typed)), c.saved) << c.typed;
    }
}

TEST(MachineNotesLogsTextsTest, LogCardsShowTheFirstFiveEntriesAndAtMost500CharactersIn8Lines)
{
    // Ids equal their index, so the last one shown tells both how many were kept and that they are
    // the first ones.
    std::vector<AppLogEntry> logs(12);
    for (size_t i = 0; i < logs.size(); ++i) {
        logs[i].id = qint64(i);
    }
    const std::vector<AppLogEntry> shown = machinepage::shownLogs(logs);
    ASSERT_EQ(shown.size(), 5U);
    EXPECT_EQ(shown.back().id, 4);

    struct Case
    {
        const char *what;
        QString text;
        int characters;
        int lines;
    };
    // Five characters per line, so eight lines without the final line break come to 8 * 5 - 1 = 39
    // characters.
    const QString twelveLines = QStringLiteral("line\n").repeated(12);
    // Limits traced: 2,000 characters cut to 500. Twelve lines cut to eight. Nine lines of 100
    // characters (99 plus the break) cut at 500 give five whole lines ending in a break, which
    // split counts as six parts. Empty text splits into one part.
    const Case cases[] = {
        {"empty", QString(), 0, 1},
        {"2,000 characters on one line", QString(2000, QLatin1Char('x')), 500, 1},
        {"twelve short lines", twelveLines, 8 * 5 - 1, 8},
        {"long lines cut first by characters", QString(QString(99, QLatin1Char('y')) + QLatin1Char('\n')).repeated(9),
         500, 6},
    };
    for (const Case &c : cases) {
        const QString body = machinepage::logBodyText(c.text);
        EXPECT_EQ(body.size(), c.characters) << c.what;
        EXPECT_EQ(body.split(QLatin1Char('\n')).size(), c.lines) << c.what;
        // Every body is a prefix of the input, with nothing appended.
        EXPECT_TRUE(c.text.startsWith(body)) << c.what;
    }
}

// Adds nothing to the shared fixture; it only gives these tests their own name.
class MachineNotesLogsTest : public test::MachineSectionTest
{
};

TEST_F(MachineNotesLogsTest, ANoteSavedOnThePageIsListedAfterTheReloadAndTheButtonStaysBusyForItsMessage)
{
    const auto opened = openPage(remote); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    auto *notes = test::child<machinepage::NotesSection>(view, QStringLiteral("section.notes"));
    ASSERT_NE(notes, nullptr);
    MachineDetailModel &page = view->model();
    // Waits for the demo machine's existing notes so the count before the save is known.
    ASSERT_TRUE(test::waitUntil([&] { return !page.notesModel().notes().empty(); }, 60000)); // the demo machine's notes
    const size_t before = page.notesModel().notes().size();
    EXPECT_EQ(textOf(notes, "notesCount"), QString::number(before));

    // White space alone cannot be sent.
    notes->field()->setPlainText(QStringLiteral(" \n\t\n"));
    // Send stays disabled for white space alone, matching noteToSave.
    EXPECT_FALSE(notes->sendButton()->isEnabled());
    notes->field()->setPlainText(QStringLiteral("  Lens cleaned\nby the front desk  "));
    ASSERT_TRUE(notes->sendButton()->isEnabled());
    notes->sendButton()->click();
    // The saving flag is set as soon as the click sends the note.
    EXPECT_TRUE(page.notesModel().isSavingNote());
    ASSERT_TRUE(
        test::waitUntil([&] { return page.commands().commandFeedback() == QStringLiteral("Note saved"); }, 60000));
    EXPECT_TRUE(notes->field()->toPlainText().isEmpty());
    // The listed note is the trimmed text with its inner line break kept.
    ASSERT_EQ(page.notesModel().notes().size(), before + 1);
    const auto saved =
        std::find_if(page.notesModel().notes().begin(), page.notesModel().notes().end(), [](const MachineNote &note) {
            return note.note == QStringLiteral("Lens cleaned\nby the front desk");
        });
    ASSERT_NE(saved, page.notesModel().notes().end());
    EXPECT_EQ(saved->author, QStringLiteral("Agent"));
    EXPECT_EQ(textOf(notes, "notesCount"), QString::number(before + 1));
    // Busy for the message's six seconds, then free again.
    EXPECT_TRUE(page.notesModel().isSavingNote());
    // The send button is hidden while saving.
    EXPECT_FALSE(notes->sendButton()->isVisibleTo(notes));
    // The fixture clock drives the message timer; six seconds end the message and the busy state
    // together.
    clock().advance(6s);
    ASSERT_TRUE(test::waitUntil([&] { return !page.notesModel().isSavingNote(); }));
    EXPECT_EQ(page.commands().commandFeedback(), std::nullopt);

    // A failed save keeps the text and shows the error as a failure.
    notes->field()->setPlainText(QStringLiteral("Not yet"));
    // One scripted 500 reply makes this save fail.
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_notes"), 500, QByteArrayLiteral("{}"));
    notes->sendButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return page.commands().commandFeedbackFailed(); }));
    EXPECT_TRUE(page.commands().commandFeedback()->startsWith(QStringLiteral("Error: Note save failed: ")));
    EXPECT_EQ(notes->field()->toPlainText(), QStringLiteral("Not yet"));
    clock().advance(6s);
    ASSERT_TRUE(test::waitUntil([&] { return !page.notesModel().isSavingNote(); }));

    // Deleting runs at once, without a question, then reloads the list.
    const int deletes = server.count(QStringLiteral("DELETE"), QStringLiteral("device_notes"));
    auto *card = test::child<QWidget>(notes, QStringLiteral("noteCard"));
    ASSERT_NE(card, nullptr);
    test::child<QToolButton>(card, QStringLiteral("deleteNoteButton"))->click();
    // No confirmation prompt appears before the delete.
    EXPECT_TRUE(views->prompter.shown().empty());
    ASSERT_TRUE(test::waitUntil([&] { return page.commands().commandFeedback() == QStringLiteral("Note deleted"); }));
    EXPECT_EQ(server.count(QStringLiteral("DELETE"), QStringLiteral("device_notes")), deletes + 1);
    EXPECT_EQ(page.notesModel().notes().size(), before);

    // Locked: nothing can be typed, sent or deleted.
    views->appLock.setIsLocked(true);
    EXPECT_FALSE(notes->field()->isEnabled());
    EXPECT_FALSE(notes->sendButton()->isEnabled());
    EXPECT_FALSE(test::child<QToolButton>(notes, QStringLiteral("deleteNoteButton"))->isEnabled());
}

TEST_F(MachineNotesLogsTest, CollectNowQueuesTheCollectionAndReloadsTheLogsNineSecondsLater)
{
    const auto opened = openPage(remote); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    auto *logs = test::child<machinepage::CollectedLogsSection>(view, QStringLiteral("section.collectedLogs"));
    ASSERT_NE(logs, nullptr);
    MachineDetailModel &page = view->model();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Waits for the first load only, so later load counts are measured from it.
            return server.count(QStringLiteral("GET"), QStringLiteral("device_logs")) == 1 &&
                   !page.logsModel().isLoadingLogs();
        },
        60000));
    const int loads = server.count(QStringLiteral("GET"), QStringLiteral("device_logs"));
    const size_t before = page.logsModel().appLogs().size();

    logs->collectButton()->click();
    ASSERT_TRUE(
        test::waitUntil([&] { return page.commands().commandFeedback() == QStringLiteral("Log collection queued"); }));
    EXPECT_FALSE(page.commands().commandFeedbackFailed());
    ASSERT_EQ(server.commands(remote).back().command, QStringLiteral("collect_logs"));
    // The command carries no parameters, or an empty set.
    EXPECT_FALSE(server.commands(remote).back().params.has_value() &&
                 !server.commands(remote).back().params->isEmpty());
    // The demo server runs the queued command once; the log it uploads is what the reload picks
    // up.
    EXPECT_EQ(server.stepDemo(), 1); // the machine uploads its log
    // Six seconds of the message, three more, then the reload.
    clock().advance(6s);
    ASSERT_TRUE(test::waitUntil([&] { return !page.commands().commandFeedback().has_value(); }));
    // When the six-second message ends no reload has happened yet; it comes three seconds later,
    // nine in all.
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("device_logs")), loads);
    clock().advance(3s);
    ASSERT_TRUE(test::waitUntil(
        [&] { return page.logsModel().appLogs().size() == before + 1 && !page.logsModel().isLoadingLogs(); }));
    // The newly uploaded log is listed first.
    EXPECT_EQ(page.logsModel().appLogs().front().bundleId, QStringLiteral("system"));
    const QList<QWidget *> cards = logs->findChildren<QWidget *>(QStringLiteral("logCard"));
    // At most five cards, as shownLogs keeps.
    EXPECT_EQ(cards.size(), std::min<qsizetype>(5, static_cast<qsizetype>(page.logsModel().appLogs().size())));
    EXPECT_FALSE(logs->findChild<QLabel *>(QStringLiteral("logsEmpty"))->isVisibleTo(logs));

    // Refused: an error for six seconds, no reload.
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_command"), 200, commandReply(false));
    logs->collectButton()->click();
    ASSERT_TRUE(test::waitUntil(
        [&] { return page.commands().commandFeedback() == QStringLiteral("Error: Log collection was not queued"); }));
    EXPECT_TRUE(page.commands().commandFeedbackFailed());

    // Locked: the button is disabled.
    views->appLock.setIsLocked(true);
    // While locked, collection cannot be started.
    EXPECT_FALSE(logs->collectButton()->isEnabled());
}

} // namespace
} // namespace vigilex
