// The batch command sheet: its rules as tables, and batches sent to the development fleet server through the
// sheet as the main window opens it.
#include "ConsoleTestHelpers.h"
#include "console/commands/BatchCommandModel.h"
#include "console/commands/BatchCommandSheet.h"
#include "console/shell/ContentView.h"
#include "support/Async.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

using devserver::FleetDevServer;
using namespace std::chrono_literals;

// Builds a roster entry with only the serial and display name set; every other field keeps
// RosterMachine's defaults, so the model tests depend on nothing else about a machine.
RosterMachine batchMachine(const QString &serial, const QString &name)
{
    RosterMachine m;
    m.serialNumber = serial;
    m.displayName = name;
    return m;
}

// Each batch command becomes one "key|label|symbol|field[ required]" row, so the whole rule set is
// checked as a single table in the order batchCommands() returns it.
TEST(BatchCommandTexts, CommandsLabelsAndTheBundleIdentifierRule)
{
    QStringList table;
    for (const BatchCommand &command : batchCommands()) {
        table << command.key + QLatin1Char('|') + command.label + QLatin1Char('|') + command.symbol + QLatin1Char('|') +
                     (bundleIdApplies(command.key) ? "field" : "-") +
                     (bundleIdRequired(command.key) ? " required" : "");
    }
    // Reading the table: restart takes no bundle identifier, the three app commands show the field
    // and require it, and collect_logs shows the field without requiring it.
    EXPECT_EQ(table, (QStringList{
                         "restart|Restart Computer|restart.circle|-",
                         "restart_app|Restart App|arrow.clockwise|field required",
                         "quit_app|Quit App|xmark.circle|field required",
                         "launch_app|Launch App|play.circle|field required",
                         "collect_logs|Collect Logs|doc.text.magnifyingglass|field",
                     }));
    // Zero and three take the plural wording; only a count of one is singular.
    EXPECT_EQ(sendButtonText(0), QStringLiteral("Send to 0 machines"));
    EXPECT_EQ(sendButtonText(1), QStringLiteral("Send to 1 machine"));
    EXPECT_EQ(sendButtonText(3), QStringLiteral("Send to 3 machines"));
    EXPECT_EQ(restartQuestion(1), QStringLiteral("Restart 1 machine?"));
    EXPECT_EQ(restartQuestion(12), QStringLiteral("Restart 12 machines?"));
    // A result's line is the machine name, a colon and a space, then the message; the success flag
    // does not appear in the text.
    EXPECT_EQ((BatchResult{QStringLiteral("Booth"), true, QStringLiteral("Queued")}.line()),
              QStringLiteral("Booth: Queued"));
}

// Each model test gets its own home directory, and the harness built on it supplies the fleet
// client the model is given; these tests never send, so no server stands behind it.
class BatchCommandModelTest : public test::HomeTest
{
protected:
    test::ViewHarness views{home.path()};
};

TEST_F(BatchCommandModelTest, EnablingParametersAndTheMachinesOfABatch)
{
    // Four machines are offered: S1 twice under different names, and S3 with an empty name. The
    // duplicate and the nameless entry are what the target checks at the end depend on.
    BatchCommandModel model({batchMachine("S1", "Booth"), batchMachine("S2", "Atelier"),
                             batchMachine("S1", "Booth again"), batchMachine("S3", QString())},
                            views.agent.fleet);
    // A new model starts on restart with nothing selected, so it cannot send and its button counts
    // zero machines.
    EXPECT_EQ(model.command(), QStringLiteral("restart"));
    EXPECT_FALSE(model.canSend());
    EXPECT_EQ(model.sendButtonText(), QStringLiteral("Send to 0 machines"));
    // selectAll gives distinct serials, so the duplicated S1 counts once: three selected, not
    // four.
    model.selectAll();
    EXPECT_EQ(model.selectedSerials(), (QSet<QString>{"S1", "S2", "S3"}));
    EXPECT_EQ(model.sendButtonText(), QStringLiteral("Send to 3 machines"));
    model.selectNone();
    EXPECT_FALSE(model.canSend());

    // One row per command and typed bundle text, with whether sending is allowed and which
    // bundle_id, if any, the request should carry.
    struct Case
    {
        const char *command;
        const char *bundleId;
        bool canSend;
        std::optional<QString> sentBundleId; // none: no parameters at all
    };
    // The rows show the text is trimmed of spaces and newlines first. Blank text blocks the
    // commands that require it, collect_logs sends a parameter only when trimmed text remains, and
    // restart ignores leftover text.
    const Case cases[] = {
        {"restart", "com.left.over", true, std::nullopt},
        {"restart_app", "", false, std::nullopt},
        {"quit_app", "   ", false, std::nullopt},
        {"launch_app", " com.morvane.Tamsel\n", true, QStringLiteral("com.morvane.Tamsel")},
        {"collect_logs", "", true, std::nullopt},
        {"collect_logs", "  ", true, std::nullopt},
        {"collect_logs", "com.morvane.Tamsel", true, QStringLiteral("com.morvane.Tamsel")},
    };
    // S9 is not among the offered machines, yet it is still taken into the selection; the
    // selection then stays fixed while the loop changes only the command and the bundle text.
    model.setSelectedSerials({"S2", "S9", "S1"});
    for (const Case &c : cases) {
        // The trace quotes the bundle text, so a failure on the whitespace-only rows can be told
        // apart from the empty ones.
        SCOPED_TRACE(std::string(c.command) + " '" + c.bundleId + "'");
        model.setCommand(QString::fromLatin1(c.command));
        model.setBundleId(QString::fromLatin1(c.bundleId));
        EXPECT_EQ(model.canSend(), c.canSend);
        const BatchRequest request = model.request();
        EXPECT_EQ(request.command, QString::fromLatin1(c.command));
        if (c.sentBundleId) {
            ASSERT_TRUE(request.params.has_value());
            EXPECT_EQ(*request.params, (QMap<QString, QString>{{"bundle_id", *c.sentBundleId}}));
        } else {
            EXPECT_FALSE(request.params.has_value());
        }
    }
    // The machines in the order offered, a duplicated serial once under its first name, an unknown serial
    // by itself; a machine without a name by its serial.
    const BatchRequest request = model.request();
    // Target order follows the offered list, not the order given to setSelectedSerials: S2 was
    // passed first, yet S1 leads, and the unoffered S9 comes last.
    ASSERT_EQ(request.targets.size(), 3U);
    EXPECT_EQ(request.targets[0], (std::pair<QString, QString>{"S1", "Booth"}));
    EXPECT_EQ(request.targets[1], (std::pair<QString, QString>{"S2", "Atelier"}));
    EXPECT_EQ(request.targets[2], (std::pair<QString, QString>{"S9", "S9"}));
    // S3 was offered with an empty name, so machineName falls back to its serial.
    EXPECT_EQ(model.machineName(QStringLiteral("S3")), QStringLiteral("S3"));
    // The list model keeps all four offered entries, duplicate included, unlike the de-duplicated
    // targets.
    EXPECT_EQ(model.machinesModel()->rowCount(), 4);
}

// Each sheet test runs a real development fleet server. It pairs the harness with it and registers
// three machines in two locations before building the main window around a ContentView.
class BatchSheetTest : public test::HomeTest
{
protected:
    void SetUp() override
    {
        // start() yields a positive value only when the server is listening; without that, every
        // later request would fail.
        ASSERT_GT(server.start(), 0);
        // The harness is created only after start, so it can be given the server's base URL.
        views = std::make_unique<test::ViewHarness>(home.path(), server.baseUrl());
        views->pair(server);
        server.registerMachine({QStringLiteral("C02-ARRIVALS"),
                                {},
                                QStringLiteral("Arrivals & Departures"),
                                QStringLiteral("LDN"),
                                QStringLiteral("London"),
                                {}});
        server.registerMachine({QStringLiteral("C02-BOOTH"),
                                {},
                                QStringLiteral("Booth"),
                                QStringLiteral("LDN"),
                                QStringLiteral("London"),
                                {}});
        server.registerMachine({QStringLiteral("C02-CAFE"),
                                {},
                                QStringLiteral("Café"),
                                QStringLiteral("PAR"),
                                QStringLiteral("Paris"),
                                {}});
        // The content view sits in a shown 900 by 600 window, so the window-modal sheet has a
        // parent window on screen.
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        view = new ContentView(views->environment(), window.get());
        layout->addWidget(view);
        window->resize(900, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Four roster machines: the three registered here and one the roster holds besides.
        // Waiting for them means the sheet's list offers every machine before the test selects
        // any.
        ASSERT_TRUE(test::waitUntil([this] { return views->roster.machines().size() == 4; }));
    }

    // Opens the sheet from the main window's "Batch Actions" and selects the machines with these names.
    BatchCommandSheet *openSheet(const QStringList &names)
    {
        // Opening goes through the toolbar button, as a user does; batchSheet() then returns the
        // sheet the view holds.
        QTest::mouseClick(test::child<QToolButton>(view, QStringLiteral("batchActionsButton")), Qt::LeftButton);
        BatchCommandSheet *sheet = view->batchSheet();
        EXPECT_NE(sheet, nullptr);
        // A missing sheet is recorded as a failure and returned as null instead of being
        // dereferenced below.
        if (!sheet) {
            return nullptr;
        }
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        // Settling lets the machine list fill and lay out before its rows are read.
        test::settle();
        auto *list = test::child<QListView>(sheet, QStringLiteral("batchMachineList"));
        // Rows are matched by their displayed text, so machines are picked by name; Select adds
        // each match without clearing earlier ones.
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (names.contains(index.data().toString())) {
                list->selectionModel()->select(index, QItemSelectionModel::Select);
            }
        }
        return sheet;
    }

    // The radio button's object name is "batchCommand_" followed by the command key, so keys from
    // the command table pick the button.
    void choose(BatchCommandSheet *sheet, const QString &key)
    {
        QTest::mouseClick(test::child<QRadioButton>(sheet, QStringLiteral("batchCommand_") + key), Qt::LeftButton);
    }

    // Returns the result list's display texts row by row, in the order they were added.
    QStringList resultLines(BatchCommandSheet *sheet)
    {
        QStringList lines;
        const QAbstractItemModel *results = test::child<QListView>(sheet, QStringLiteral("batchResultList"))->model();
        for (int row = 0; row < results->rowCount(); ++row) {
            lines << results->index(row, 0).data().toString();
        }
        return lines;
    }

    // A copy of the commands the server has recorded at the moment of the call.
    std::vector<FleetDevServer::CommandRecord> commands() const { return server.commands(); }

    FleetDevServer server;
    std::unique_ptr<test::ViewHarness> views;
    std::unique_ptr<QWidget> window;
    ContentView *view = nullptr;
};

TEST_F(BatchSheetTest, OneFailureAmongThreeAndCollectLogsWithoutABundleIdentifier)
{
    BatchCommandSheet *sheet = openSheet({"Arrivals & Departures", "Booth", "Café"});
    auto *send = test::child<QPushButton>(sheet, QStringLiteral("batchSendButton"));
    EXPECT_EQ(send->text(), QStringLiteral("Send to 3 machines"));
    // The bundle identifier field only for the commands it applies to.
    auto *bundle = test::child<QLineEdit>(sheet, QStringLiteral("batchBundleIdField"));
    // The sheet opens on restart, which takes no bundle identifier, so the field starts hidden.
    EXPECT_FALSE(bundle->isVisible());
    choose(sheet, QStringLiteral("quit_app"));
    EXPECT_TRUE(bundle->isVisible());
    // quit_app requires a bundle identifier and the field is still empty, so Send is disabled.
    EXPECT_FALSE(send->isEnabled());
    choose(sheet, QStringLiteral("collect_logs"));
    EXPECT_TRUE(bundle->isVisible());
    EXPECT_EQ(bundle->placeholderText(), QStringLiteral("Bundle ID (e.g. com.morvane.Tamsel)"));
    // collect_logs does not require the field, so Send is enabled with it empty.
    ASSERT_TRUE(send->isEnabled());

    // The first request fails on the server.
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_command"), 500, R"({"error":"busy"})");
    QTest::mouseClick(send, Qt::LeftButton);
    // Three lines alone could appear before the batch ends; the re-enabled Send button is what
    // marks the batch as finished.
    ASSERT_TRUE(test::waitUntil([&] { return resultLines(sheet).size() == 3 && send->isEnabled(); }));
    const QStringList lines = resultLines(sheet);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Arrivals & Departures: "))) << lines[0].toStdString();
    // The failure's wording is not pinned down, only that it is not the success text.
    EXPECT_NE(lines[0], QStringLiteral("Arrivals & Departures: Queued"));
    EXPECT_EQ(lines.mid(1), (QStringList{"Booth: Queued", "Café: Queued"}));
    const QAbstractItemModel *results = test::child<QListView>(sheet, QStringLiteral("batchResultList"))->model();
    // SuccessRole carries each outcome separately from its text, so the first row reads as failed
    // and the second as succeeded.
    EXPECT_FALSE(results->index(0, 0).data(BatchResultListModel::SuccessRole).toBool());
    EXPECT_TRUE(results->index(1, 0).data(BatchResultListModel::SuccessRole).toBool());

    // For a developer's look at the sheet: VIGILEX_VIEW_SHOT=<file.png>.
    if (const QString shot = qEnvironmentVariable("VIGILEX_VIEW_SHOT"); !shot.isEmpty()) {
        sheet->grab().save(shot, "PNG");
    }

    // Collect Logs without a bundle identifier goes without parameters.
    const auto sent = commands();
    // The server's command record holds two entries, not three: the request answered with the
    // scripted 500 is not among them.
    ASSERT_EQ(sent.size(), 2U);
    for (const auto &command : sent) {
        EXPECT_EQ(command.command, QStringLiteral("collect_logs"));
        EXPECT_FALSE(command.params.has_value());
    }
}

TEST_F(BatchSheetTest, TheCommandIsFixedAtSendAndDoneMidBatchLetsTheRestGoOut)
{
    BatchCommandSheet *sheet = openSheet({"Arrivals & Departures", "Booth", "Café"});
    choose(sheet, QStringLiteral("restart_app"));
    QTest::keyClicks(test::child<QLineEdit>(sheet, QStringLiteral("batchBundleIdField")),
                     QStringLiteral("com.morvane.Tamsel"));
    // Every device_command reply is held back 200 ms, so the batch is still running when the
    // checks below are made.
    server.setReplyDelay(QStringLiteral("POST"), QStringLiteral("device_command"), 200ms);
    QTest::mouseClick(test::child<QPushButton>(sheet, QStringLiteral("batchSendButton")), Qt::LeftButton);
    // One result line means the first reply is in while two requests are still outstanding.
    ASSERT_TRUE(test::waitUntil([&] { return resultLines(sheet).size() == 1; }));
    // While sending, only the send button is disabled, with the indicator before its label.
    EXPECT_FALSE(test::child<QPushButton>(sheet, QStringLiteral("batchSendButton"))->isEnabled());
    EXPECT_TRUE(test::child<QWidget>(sheet, QStringLiteral("batchSendingIndicator"))->isVisible());
    // The command choices stay enabled during sending, which is what allows the click below.
    EXPECT_TRUE(test::child<QRadioButton>(sheet, QStringLiteral("batchCommand_restart"))->isEnabled());

    // A click on "Restart Computer" while the batch runs changes the sheet, not the batch.
    choose(sheet, QStringLiteral("restart"));
    // The model now reads restart, yet every recorded request below is restart_app with the bundle
    // identifier, because the batch kept what was set when Send was pressed.
    EXPECT_EQ(sheet->model()->command(), QStringLiteral("restart"));
    // Done while sending: the sheet closes and goes; the remaining requests are still made.
    const QPointer<BatchCommandSheet> gone(sheet);
    QTest::mouseClick(test::child<QPushButton>(sheet, QStringLiteral("batchDoneButton")), Qt::LeftButton);
    // Settling runs the deferred deletion of the closed sheet.
    test::settle();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(view->batchSheet(), nullptr);
    // The requests keep going after the sheet is gone; this waits until all three have reached the
    // server.
    ASSERT_TRUE(test::waitUntil([&] { return commands().size() == 3; }));
    QStringList serials;
    for (const auto &command : commands()) {
        EXPECT_EQ(command.command, QStringLiteral("restart_app"));
        ASSERT_TRUE(command.params.has_value());
        EXPECT_EQ(command.params->value(QStringLiteral("bundle_id")), QStringLiteral("com.morvane.Tamsel"));
        serials << command.serial;
    }
    // One request per machine, in the order of the selected machines' list.
    EXPECT_EQ(serials, (QStringList{"C02-ARRIVALS", "C02-BOOTH", "C02-CAFE"}));
    // The last reply arrives with nobody to show it.
    test::settle();
}

TEST_F(BatchSheetTest, ABatchRestartOfComputersIsConfirmedOnce)
{
    BatchCommandSheet *sheet = openSheet({"Booth", "Café"});
    QTest::mouseClick(test::child<QPushButton>(sheet, QStringLiteral("batchSendButton")), Qt::LeftButton);
    // Restart on two machines brings up one confirmation before anything is sent.
    ASSERT_EQ(views->prompter.shown().size(), 1U);
    EXPECT_EQ(views->prompter.last().title, QStringLiteral("Restart 2 machines?"));
    EXPECT_EQ(views->prompter.last().buttons.front(), QStringLiteral("Restart"));
    // Cancelled: nothing sent.
    EXPECT_TRUE(views->prompter.answer(QStringLiteral("Cancel")));
    // Settling gives any request time to go out, so the empty record shows Cancel really sent
    // nothing.
    test::settle();
    EXPECT_TRUE(commands().empty());

    // Pressing Send again asks again: the confirmation belongs to each press of Send.
    QTest::mouseClick(test::child<QPushButton>(sheet, QStringLiteral("batchSendButton")), Qt::LeftButton);
    ASSERT_EQ(views->prompter.shown().size(), 2U);
    EXPECT_TRUE(views->prompter.answer(QStringLiteral("Restart")));
    // After the confirmation, both machines get their restart, and each gets a result line.
    ASSERT_TRUE(test::waitUntil([&] { return resultLines(sheet).size() == 2; }));
    EXPECT_EQ(resultLines(sheet), (QStringList{"Booth: Queued", "Café: Queued"}));
    EXPECT_EQ(views->prompter.shown().size(), 2U); // once per batch, not per machine
    for (const auto &command : commands()) {
        EXPECT_EQ(command.command, QStringLiteral("restart"));
        EXPECT_FALSE(command.params.has_value());
    }
}

} // namespace
} // namespace vigilex
