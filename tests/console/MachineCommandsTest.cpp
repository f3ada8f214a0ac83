/*
 * Tests the remote-commands part of a machine page: the function that builds the payload menu, the
 * page models that queue deploy, restore and restart commands against the fixture's scripted
 * server, and the widget section and restart sheet that drive those models. Each fixture test
 * builds a page or window for one remote machine and scripts the server's replies. It then runs
 * the returned coroutine tasks with test::runTask or test::waitUntil, and checks the commands the
 * server recorded and the feedback line. Times come from the fixture's clock, which the tests
 * advance, and ZoneForTest pins the local zone so UTC and local renderings can be compared
 * exactly.
 */
#include "console/machine/MachineAppsModel.h"
#include "console/machine/MachineCommandsModel.h"
#include "console/machine/MachineLogsModel.h"
#include "console/machine/MachineNotesModel.h"
#include "console/machine/MachinePayloadsModel.h"
#include "console/machine/MachineSectionTexts.h"
#include "console/machine/RemoteCommandsSection.h"
#include "console/machine/RestartScheduleSheet.h"

#include "MachineSectionFixture.h"
#include "core/AppPaths.h"

#include <QDateTimeEdit>
#include <QJsonArray>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <cstdlib>
#include <ctime>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

// A folder under this system's shared folder, where payloads land.
QString machineSharedPath(const char *inside)
{
    // Joins the two parts with a single slash, so a trailing slash in the inside path is kept,
    // which the restore checks rely on.
    return AppPaths::sharedFolder() + QLatin1Char('/') + QString::fromUtf8(inside);
}

using machinepage::PayloadMenuEntry;

// Fills only the id, name and target path, the fields the menu and the deploy and restore commands
// are checked against; every other member keeps its default.
RemotePayload payload(qint64 id, const QString &name, const QString &target)
{
    RemotePayload p;
    p.id = id;
    p.name = name;
    p.targetPath = target;
    return p;
}

// Builds the JSON body of a successful payload-list reply: a top-level "payloads" array with one
// object per payload. Each object carries the given id, name and target path, and the same fixed
// values for every other field.
QByteArray payloadList(const std::vector<RemotePayload> &payloads)
{
    QJsonArray list;
    for (const RemotePayload &p : payloads) {
        list.append(QJsonObject{{QStringLiteral("id"), p.id},
                                {QStringLiteral("photographer"), QStringLiteral("studio")},
                                {QStringLiteral("name"), p.name},
                                {QStringLiteral("target_path"), p.targetPath},
                                {QStringLiteral("relaunch_bundle_ids"), QJsonArray()},
                                {QStringLiteral("filename"), QStringLiteral("p.zip")},
                                {QStringLiteral("sha256"), QStringLiteral("00")},
                                {QStringLiteral("size_bytes"), 10}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("payloads"), list}}).toJson(QJsonDocument::Compact);
}

// The process's time zone for one test: local times are written in it.
class ZoneForTest
{
public:
    // Saves the current TZ value before overwriting it, so the destructor can put it back when the
    // test ends.
    explicit ZoneForTest(const char *zone) : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // tzset makes the C runtime reread TZ; without it, local-time conversions in this process
        // would keep using the old zone.
        tzset();
    }
    ~ZoneForTest()
    {
        // Restores the saved value and rereads it, so later tests see the zone they started with.
        qputenv("TZ", m_old);
        tzset();
    }

private:
    // The TZ value as read at construction.
    QByteArray m_old;
};

// Table-driven check of machinepage::payloadMenu. Deploy entries come first in payload order, then
// a divider, then one restore entry per distinct target folder; with no payloads, a placeholder
// replaces them, and its words depend on whether the list failed. Payloads 1 and 3 share
// Studio/Presets/, so three deploys give only two restores, Booth before Presets. The "&" in "Cam
// & Lens" and "R&D" is doubled because menu text reads a single ampersand as a shortcut marker.
TEST(MachineCommandsTextsTest, TheDeployMenuListsPayloadsThenTheSortedDistinctRestoreFolders)
{
    using K = PayloadMenuEntry::Kind;
    struct Case
    {
        const char *what;
        std::vector<RemotePayload> payloads;
        // Whether the payload list failed to load; when there are no payloads, this picks the
        // placeholder wording.
        bool unavailable;
        // Expected kind and visible text of each entry, in order; dividers have empty text.
        std::vector<std::pair<K, QString>> menu;
        QStringList targets; // of the restore entries, as sent
    };
    const std::vector<Case> cases = {
        {"no payloads",
         {},
         false,
         {{K::placeholder, QStringLiteral("No payloads uploaded yet")}, {K::divider, {}}},
         {}},
        {"list failed", {}, true, {{K::placeholder, QStringLiteral("Payload list unavailable")}, {K::divider, {}}}, {}},
        {"three payloads, two folders, a trailing slash and an ampersand",
         {payload(1, QStringLiteral("Cam & Lens"), machineSharedPath("Studio/Presets/")),
          payload(2, QStringLiteral("Booth"), machineSharedPath("Booth")),
          payload(3, QStringLiteral("Presets v2"), machineSharedPath("Studio/Presets/"))},
         false,
         {{K::deploy, QStringLiteral("Cam && Lens")},
          {K::deploy, QStringLiteral("Booth")},
          {K::deploy, QStringLiteral("Presets v2")},
          {K::divider, {}},
          {K::restore, QStringLiteral("Restore previous Booth folder")},
          {K::restore, QStringLiteral("Restore previous Presets folder")}},
         {machineSharedPath("Booth"), machineSharedPath("Studio/Presets/")}},
        {"a folder named with an ampersand",
         {payload(4, QStringLiteral("Q"), machineSharedPath("R&D"))},
         false,
         {{K::deploy, QStringLiteral("Q")},
          {K::divider, {}},
          {K::restore, QStringLiteral("Restore previous R&&D folder")}},
         {machineSharedPath("R&D")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PayloadMenuEntry> menu = machinepage::payloadMenu(c.payloads, c.unavailable);
        // ASSERT ends this case on a size mismatch, so the loop below never indexes past the
        // expected list.
        ASSERT_EQ(menu.size(), c.menu.size());
        QStringList targets;
        for (size_t i = 0; i < menu.size(); ++i) {
            EXPECT_EQ(menu[i].kind, c.menu[i].first) << i;
            EXPECT_EQ(menu[i].text, c.menu[i].second) << i;
            // Restore targets are gathered in menu order, so their order, not just their set, is
            // compared with the sent paths, trailing slash included.
            if (menu[i].kind == K::restore) {
                targets << menu[i].targetPath;
            }
            if (menu[i].kind == K::deploy) {
                // Deploys come first, so each deploy's index into the payload list equals its menu
                // position.
                EXPECT_EQ(menu[i].payloadIndex, static_cast<qsizetype>(i));
            }
        }
        EXPECT_EQ(targets, c.targets);
    }
}

class MachineCommandsTest : public test::MachineSectionTest
{
};

// Drives the payloads and commands models directly. A deploy and a restore each queue one command,
// and two kinds of refusal mark the feedback as failed without dropping the payload list. A failed
// list fetch sets the unavailable flag, and a locked console blocks every sending path.
TEST_F(MachineCommandsTest, DeployAndRestoreQueueTheirCommandsAndTheLineKeepsTheOutcomesKind)
{
    auto page = model(remote);
    const std::vector<RemotePayload> payloads = {
        payload(11, QStringLiteral("Error log"), machineSharedPath("Logs")),
        payload(12, QStringLiteral("Cam & Lens"), machineSharedPath("Studio/Presets/"))};
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("payloads"), 200, payloadList(payloads));
    test::runTask(page->payloadsModel().loadPayloads());
    ASSERT_EQ(page->payloadsModel().availablePayloads().size(), 2U);
    EXPECT_FALSE(page->payloadsModel().payloadsUnavailable());

    // A payload named "Error log" deploys successfully: the line is a success, whatever its words.
    QCoro::Task<> deploying = page->payloadsModel().queuePayloadDeploy(page->payloadsModel().availablePayloads()[0]);
    // The task has already run up to its first wait, so the sending flag is set and earlier
    // feedback is cleared before runTask drives it to the end.
    EXPECT_TRUE(page->commands().isSendingCommand());
    EXPECT_EQ(page->commands().commandFeedback(), std::nullopt);
    test::runTask(std::move(deploying));
    auto commands = server.commands(remote);
    ASSERT_EQ(commands.size(), 1U);
    EXPECT_EQ(commands[0].command, QStringLiteral("deploy_payload"));
    // The payload's numeric id travels as its decimal string: 11 becomes "11".
    EXPECT_EQ(commands[0].params, (QMap<QString, QString>{{QStringLiteral("payload_id"), QStringLiteral("11")}}));
    // The feedback quotes the payload name and the id the server gave the queued command.
    EXPECT_EQ(page->commands().commandFeedback(),
              QStringLiteral("\"Error log\" deploy queued (ID: %1)").arg(commands[0].id));
    EXPECT_FALSE(page->commands().commandFeedbackFailed());
    EXPECT_FALSE(page->commands().isSendingCommand());

    // The restore sends the folder as the payload lists it, trailing slash and all.
    test::runTask(page->payloadsModel().queuePayloadRestore(machineSharedPath("Studio/Presets/")));
    commands = server.commands(remote);
    ASSERT_EQ(commands.size(), 2U);
    EXPECT_EQ(commands[1].command, QStringLiteral("restore_payload_backup"));
    EXPECT_EQ(commands[1].params->value(QStringLiteral("target_path")), machineSharedPath("Studio/Presets/"));
    EXPECT_EQ(page->commands().commandFeedback(), QStringLiteral("Restore queued (ID: %1)").arg(commands[1].id));

    // Refused and failed requests are failures; the payload list stays.
    struct Refusal
    {
        int status;
        QByteArray body;
        QString feedbackStart;
    };
    // One refusal is a 200 reply saying the command was not queued, the other an HTTP 500; only
    // the start of each feedback text is checked.
    for (const Refusal &r : {Refusal{200, commandReply(false), QStringLiteral("Error: Command was not queued")},
                             Refusal{500, QByteArrayLiteral("{}"), QStringLiteral("Error: ")}}) {
        server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_command"), r.status, r.body);
        test::runTask(page->payloadsModel().queuePayloadDeploy(page->payloadsModel().availablePayloads()[1]));
        ASSERT_TRUE(page->commands().commandFeedback().has_value());
        EXPECT_TRUE(page->commands().commandFeedback()->startsWith(r.feedbackStart))
            << page->commands().commandFeedback()->toStdString();
        EXPECT_TRUE(page->commands().commandFeedbackFailed());
        EXPECT_FALSE(page->commands().isSendingCommand());
        EXPECT_EQ(page->payloadsModel().availablePayloads().size(), 2U);
    }

    // A list that cannot be fetched is unavailable, not empty-handed "none".
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("payloads"), 500, QByteArrayLiteral("{}"));
    test::runTask(page->payloadsModel().loadPayloads());
    EXPECT_TRUE(page->payloadsModel().availablePayloads().empty());
    EXPECT_TRUE(page->payloadsModel().payloadsUnavailable());

    // While the console is locked the model sends nothing at all.
    views->appLock.setIsLocked(true);
    // Snapshot of the fixture's command count; every call below must leave it unchanged.
    const int sent = commandsSent();
    test::runTask(page->payloadsModel().queuePayloadDeploy(payloads[0]));
    test::runTask(page->payloadsModel().queuePayloadRestore(payloads[0].targetPath));
    test::runTask(page->commands().sendRestartNow());
    test::runTask(page->apps().sendAppCommand(QStringLiteral("com.morvane.QUAV-Capture"), QStringLiteral("quit_app")));
    test::runTask(page->logsModel().collectLogsNow());
    page->commands().beginRestartSchedule({std::nullopt, QStringLiteral("Booth")});
    // Scheduling is refused twice over: the check is false, and the attempt returns false.
    EXPECT_FALSE(page->commands().canScheduleRestart());
    EXPECT_FALSE(test::runTask(page->commands().scheduleRestart()));
    page->notesModel().setNewNoteText(QStringLiteral("Locked out"));
    EXPECT_FALSE(page->notesModel().canSaveNote());
    test::runTask(page->notesModel().saveNote());
    EXPECT_EQ(commandsSent(), sent);
    // Notes go to a separate endpoint, so they are counted there rather than among commands.
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("device_notes")), 0);
}

// With the zone pinned, three renderings of the same moment differ. The sheet's default is the
// clock plus one hour, 09:15:42 + 3600 s = 10:15:42 UTC; it is sent as "10:15:42Z" and shown in
// the feedback as 11:15 AM local.
TEST_F(MachineCommandsTest, AScheduledRestartSendsTheChosenSecondsInUtcAndReportsThatMomentInLocalTime)
{
    const ZoneForTest zone("Europe/Berlin"); // one hour ahead of UTC in March
    auto page = model(remote);
    clock().advance(15min + 42s); // 09:15:42 UTC, 10:15:42 here
    page->commands().beginRestartSchedule({std::nullopt, QStringLiteral("Booth")});
    const QDateTime chosen = page->commands().restartScheduleDate();
    // The default is one hour after the clock's 09:15:42 UTC.
    EXPECT_EQ(chosen, QDateTime(QDate(2026, 3, 2), QTime(10, 15, 42), QTimeZone::utc()));

    // The reply is slow; meanwhile the sheet opens again and another time is picked. The line reports the
    // moment chosen at the press.
    server.setReplyDelay(QStringLiteral("POST"), QStringLiteral("device_command"), 300ms);
    // The delayed reply keeps this task suspended while the next lines reopen the sheet and change
    // its date.
    QCoro::Task<bool> scheduling = page->commands().scheduleRestart();
    EXPECT_FALSE(page->commands().restartScheduleTarget().has_value()); // the sheet closed at the press
    EXPECT_TRUE(page->commands().isSendingCommand());
    page->commands().beginRestartSchedule({QStringLiteral("com.morvane.QUAV-Capture"), QStringLiteral("QUAV Capture")});
    // Ten minutes later gives 10:25:42 UTC; the command still carries 10:15:42, the value taken at
    // the press.
    page->commands().setRestartScheduleDate(chosen.addSecs(600));
    EXPECT_FALSE(page->commands().canScheduleRestart()); // one page command at a time
    EXPECT_TRUE(test::runTask(std::move(scheduling)));
    // Removing the delay lets the later scheduling replies arrive at once.
    server.setReplyDelay(QStringLiteral("POST"), QStringLiteral("device_command"), 0ms);

    const auto commands = server.commands(remote);
    ASSERT_EQ(commands.size(), 1U);
    EXPECT_EQ(commands[0].command, QStringLiteral("restart"));
    // The seconds survive in the sent value even though the feedback shows only hours and minutes.
    EXPECT_EQ(commands[0].params,
              (QMap<QString, QString>{{QStringLiteral("scheduled_at"), QStringLiteral("2026-03-02T10:15:42Z")}}));
    EXPECT_EQ(
        page->commands().commandFeedback().value_or(QString()).toStdString(),
        QStringLiteral("Booth restart scheduled for Mar 2, 2026, 11:15 AM (ID: %1)").arg(commands[0].id).toStdString());
    EXPECT_FALSE(page->commands().commandFeedbackFailed());

    // The app's restart carries its bundle id; a moment already past is refused at the press.
    ASSERT_TRUE(page->commands().restartScheduleTarget().has_value());
    // The current moment counts as passed: the check rejects it, and the attempt returns false
    // without sending.
    page->commands().setRestartScheduleDate(clock().now());
    EXPECT_FALSE(page->commands().canScheduleRestart());
    EXPECT_FALSE(test::runTask(page->commands().scheduleRestart()));
    // Ninety seconds ahead, 09:15:42 + 90 s = 09:17:12 UTC, is accepted. The target is still the
    // app picked while the first restart was sending, so this becomes restart_app with its bundle
    // id.
    page->commands().setRestartScheduleDate(clock().now().addSecs(90));
    EXPECT_TRUE(test::runTask(page->commands().scheduleRestart()));
    const auto after = server.commands(remote);
    ASSERT_EQ(after.size(), 2U);
    EXPECT_EQ(after[1].command, QStringLiteral("restart_app"));
    EXPECT_EQ(after[1].params,
              (QMap<QString, QString>{{QStringLiteral("bundle_id"), QStringLiteral("com.morvane.QUAV-Capture")},
                                      {QStringLiteral("scheduled_at"), QStringLiteral("2026-03-02T09:17:12Z")}}));
}

// Works through the real window: the section's payload menu mirrors payloadMenu, and a restore
// action queues without a prompt. Locking disables the command tiles but keeps the feedback label,
// and the restart sheet's button follows the clock.
TEST_F(MachineCommandsTest, TheSectionQueuesARestoreWithoutAQuestionFollowsTheLockAndTheSheetRefusesAPassedTime)
{
    server.scriptResponse(
        QStringLiteral("GET"), QStringLiteral("payloads"), 200,
        payloadList({payload(21, QStringLiteral("Cam & Lens"), machineSharedPath("Studio/Presets/"))}));
    const auto opened = openPage(remote); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    auto *section = test::child<machinepage::RemoteCommandsSection>(view, QStringLiteral("section.remoteCommands"));
    ASSERT_NE(section, nullptr);
    // Payloads load after the page opens, so the menu is read only once the single scripted
    // payload has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return view->model().payloadsModel().availablePayloads().size() == 1; }));
    QStringList texts;
    QAction *restore = nullptr;
    for (QAction *action : section->payloadMenu()->actions()) {
        texts << action->text();
        if (action->text().startsWith(QLatin1String("Restore"))) {
            restore = action;
        }
    }
    // A separator action has empty text, which is why the divider appears here as an empty string.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Cam && Lens"), QString(),
                                  QStringLiteral("Restore previous Presets folder")}));
    ASSERT_NE(restore, nullptr);

    // The restore is queued at once, without a question.
    restore->trigger();
    // The prompter recorded nothing, so no confirmation was asked before queueing.
    EXPECT_TRUE(views->prompter.shown().empty());
    ASSERT_TRUE(test::waitUntil([&] { return textOf(section, "commandFeedback").startsWith("Restore queued (ID: "); }));
    EXPECT_EQ(server.commands(remote).back().command, QStringLiteral("restore_payload_backup"));

    // Locked: the tiles are disabled, the line stays.
    const auto tiles = {test::child<QToolButton>(section, QStringLiteral("restartComputerButton")),
                        test::child<QToolButton>(section, QStringLiteral("deployPayloadButton")),
                        test::child<QToolButton>(section, QStringLiteral("restartLaterButton"))};
    views->appLock.setIsLocked(true);
    for (QToolButton *tile : tiles) {
        EXPECT_FALSE(tile->isEnabled()) << tile->objectName().toStdString();
    }
    // isVisibleTo checks visibility relative to the section, so it holds even when the test window
    // is not shown on screen.
    EXPECT_TRUE(section->findChild<QLabel *>(QStringLiteral("commandFeedback"))->isVisibleTo(section));
    views->appLock.setIsLocked(false);

    // "Restart at a Set Time": the sheet opens an hour ahead; once that time has passed it refuses.
    test::child<QToolButton>(section, QStringLiteral("restartLaterButton"))->click();
    auto *sheet = test::child<machinepage::RestartScheduleSheet>(view, QStringLiteral("restartScheduleSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(textOf(sheet, "restartCaption"), QStringLiteral("Booth will reboot at the time you pick."));
    EXPECT_TRUE(sheet->scheduleButton()->isEnabled());
    // The sheet opened an hour ahead, so 3601 s later its date lies one second in the past.
    clock().advance(3601s);
    sheet->refreshEnabling(); // what its one-second timer does
    EXPECT_FALSE(sheet->scheduleButton()->isEnabled());
    // The field's minimum follows the clock as well, within one second of slack against the
    // current local time.
    EXPECT_GE(sheet->dateField()->minimumDateTime(), clock().now().toLocalTime().addSecs(-1));
    // Half an hour ahead, converted to local time because the field's value is set in local time.
    sheet->dateField()->setDateTime(clock().now().addSecs(1800).toLocalTime());
    ASSERT_TRUE(sheet->scheduleButton()->isEnabled());
    const int before = commandsSent();
    sheet->scheduleButton()->click();
    ASSERT_TRUE(
        test::waitUntil([&] { return textOf(section, "commandFeedback").startsWith("Booth restart scheduled for "); }));
    EXPECT_EQ(commandsSent(), before + 1);
    // A successful schedule from the sheet clears the pending target, just as in the model test.
    EXPECT_FALSE(view->model().commands().restartScheduleTarget().has_value());
}

} // namespace
} // namespace vigilex
