// The administrator message's controller: persisted before it is shown, replaced, closed, restored, and
// its dismissal reported once to the development fleet server.
#include "agent/commands/RemoteMessageController.h"
#include "AgentTestSupport.h"
#include "support/AgentHarness.h"
#include "support/Async.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

// Records what the controller asks of the screen, and what was persisted at that moment.
class RecordingPresenter final : public RemoteMessagePresenter
{
public:
    explicit RecordingPresenter(FleetSettingsStore &settings) : m_settings(settings) {}

    void showPanel(const RemoteMessage &message, std::function<void()> onDismiss) override
    {
        shown.push_back(message);
        persistedWhenShown.push_back(m_settings.activeRemoteMessage());
        dismiss = std::move(onDismiss);
        visible = true;
    }
    void hidePanel() override
    {
        ++hides;
        visible = false;
    }

    std::vector<RemoteMessage> shown;
    std::vector<std::optional<RemoteMessage>> persistedWhenShown;
    std::function<void()> dismiss;
    bool visible = false;
    int hides = 0;

private:
    FleetSettingsStore &m_settings;
};

class RemoteMessageControllerTest : public test::AgentTest
{
protected:
    void SetUp() override
    {
        server.setRequireAuth(false);
        ASSERT_GT(server.start(), 0);
        agent = std::make_unique<test::TestAgent>(home.path(), server.baseUrl());
        presenter = std::make_unique<RecordingPresenter>(agent->settings);
        controller = std::make_unique<RemoteMessageController>(agent->context);
        controller->setPresenter(presenter.get());
    }
    void TearDown() override
    {
        controller.reset();
        server.stop();
    }

    RemoteMessage message(const QString &text, bool dismissable, std::optional<QString> title = std::nullopt)
    {
        QMap<QString, QString> params{{QStringLiteral("message"), text}};
        if (title) {
            params.insert(QStringLiteral("title"), *title);
        }
        params.insert(QStringLiteral("dismissable"), dismissable ? QStringLiteral("true") : QStringLiteral("FALSE"));
        const qint64 id = server.queueCommand(agent->context.serial, QStringLiteral("show_message"), params);
        return *RemoteMessage::fromCommand(id, params, agent->clock.now());
    }

    std::optional<devserver::FleetDevServer::CommandRecord> command(qint64 id) const
    {
        for (const auto &record : server.commands()) {
            if (record.id == id) {
                return record;
            }
        }
        return std::nullopt;
    }
    int resultPosts() const
    {
        return server.count(QStringLiteral("POST"), QStringLiteral("/api/device_command_result"));
    }

    devserver::FleetDevServer server;
    std::unique_ptr<test::TestAgent> agent;
    std::unique_ptr<RecordingPresenter> presenter;
    std::unique_ptr<RemoteMessageController> controller;
    test::LogCapture log;
};

TEST_F(RemoteMessageControllerTest, APresentedMessageIsPersistedBeforeItIsShown)
{
    const RemoteMessage first = message(QStringLiteral("Doors open at six"), true, QStringLiteral("Heads up"));
    controller->present(first);

    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->shown[0], first);
    EXPECT_EQ(presenter->persistedWhenShown[0], first);
    EXPECT_EQ(controller->activeMessage(), first);
    EXPECT_TRUE(controller->hasPanel());
    EXPECT_EQ(agent->settings.activeRemoteMessage(), first);
    EXPECT_EQ(log.count(QStringLiteral("Displaying admin message (dismissable)")), 1);

    // A second message replaces the first, which is never reported.
    const RemoteMessage second = message(QStringLiteral("Stay until cleared"), false);
    controller->present(second);
    ASSERT_EQ(presenter->shown.size(), 2u);
    EXPECT_EQ(presenter->persistedWhenShown[1], second);
    EXPECT_EQ(controller->activeMessage(), second);
    EXPECT_EQ(agent->settings.activeRemoteMessage(), second);
    EXPECT_EQ(log.count(QStringLiteral("Displaying admin message (locked)")), 1);

    // Presenting the same message again rebuilds the panel.
    controller->present(second);
    EXPECT_EQ(presenter->shown.size(), 3u);

    QCoreApplication::processEvents();
    EXPECT_EQ(resultPosts(), 0);
}

TEST_F(RemoteMessageControllerTest, CloseRemovesTheMessageFromTheSettingsAndTheScreenAndReportsNothing)
{
    controller->present(message(QStringLiteral("Hello"), true));
    controller->close();
    EXPECT_FALSE(controller->activeMessage());
    EXPECT_FALSE(controller->hasPanel());
    EXPECT_FALSE(presenter->visible);
    EXPECT_FALSE(agent->defaults.contains(FleetSettingsStore::activeRemoteMessageKey));
    EXPECT_EQ(log.lines.size(), 1u) << "only the display line";
    QCoreApplication::processEvents();
    EXPECT_EQ(resultPosts(), 0);
}

TEST_F(RemoteMessageControllerTest, RestoreShowsThePersistedMessageOnlyWhenNoneIsActive)
{
    controller->restorePersistedMessage();
    EXPECT_TRUE(presenter->shown.empty());
    EXPECT_TRUE(log.lines.empty());

    const RemoteMessage persisted = message(QStringLiteral("Back after a restart"), false);
    agent->settings.setActiveRemoteMessage(persisted);
    controller->restorePersistedMessage();
    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->shown[0], persisted);
    EXPECT_EQ(log.count(QStringLiteral("Displaying admin message (locked)")), 1);

    // With a message active, a different persisted one is left alone.
    agent->settings.setActiveRemoteMessage(message(QStringLiteral("Other"), true));
    controller->restorePersistedMessage();
    EXPECT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(controller->activeMessage(), persisted);

    // An unreadable persisted value counts as none.
    RemoteMessageController fresh(agent->context);
    agent->defaults.set(FleetSettingsStore::activeRemoteMessageKey, QByteArray("{\"commandId\":"));
    fresh.restorePersistedMessage();
    EXPECT_FALSE(fresh.activeMessage());
}

TEST_F(RemoteMessageControllerTest, ALockedMessageCannotBeDismissedAtTheMachine)
{
    const RemoteMessage locked = message(QStringLiteral("Only the portal clears this"), false);
    controller->present(locked);
    ASSERT_TRUE(presenter->dismiss);
    presenter->dismiss();
    controller->handleUserDismiss();
    EXPECT_EQ(controller->activeMessage(), locked);
    EXPECT_TRUE(presenter->visible);
    EXPECT_EQ(agent->settings.activeRemoteMessage(), locked);
    QCoreApplication::processEvents();
    EXPECT_EQ(resultPosts(), 0);
}

TEST_F(RemoteMessageControllerTest, ADismissalIsReportedOnceToTheFleetServer)
{
    const RemoteMessage dismissable = message(QStringLiteral("Lunch is ready"), true);
    controller->present(dismissable);
    presenter->dismiss();

    EXPECT_FALSE(controller->activeMessage());
    EXPECT_FALSE(presenter->visible);
    EXPECT_FALSE(agent->settings.activeRemoteMessage());
    EXPECT_EQ(log.count(QStringLiteral("Admin message dismissed at the machine")), 1);

    ASSERT_TRUE(test::waitUntil([this] { return resultPosts() == 1; }));
    const auto record = command(dismissable.commandId);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->success, true);
    EXPECT_EQ(record->result, QStringLiteral("Dismissed on the machine at Mar 2, 2026, 9:00 AM"));

    // A second press (the panel is already gone) does nothing.
    presenter->dismiss();
    controller->handleUserDismiss();
    QCoreApplication::processEvents();
    EXPECT_EQ(resultPosts(), 1);
    EXPECT_EQ(log.count(QStringLiteral("Admin message dismissed at the machine")), 1);
}

TEST_F(RemoteMessageControllerTest, AFailedDismissalReportIsLoggedAndDropped)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1/api").arg(probe.serverPort());
    probe.close();
    test::TestAgent offline(home.path() + QStringLiteral("/offline"), unreachable);
    RemoteMessageController away(offline.context);
    RecordingPresenter screen(offline.settings);
    away.setPresenter(&screen);

    away.present(*RemoteMessage::fromCommand(
        7, QMap<QString, QString>{{QStringLiteral("message"), QStringLiteral("Hi")}}, offline.clock.now()));
    screen.dismiss();
    EXPECT_FALSE(screen.visible);
    EXPECT_FALSE(offline.settings.activeRemoteMessage());
    ASSERT_TRUE(test::waitUntil(
        [this] { return log.countStartingWith(QStringLiteral("Message dismissal report failed: ")) == 1; }));
    const auto failed = std::find_if(log.lines.begin(), log.lines.end(), [](const auto &line) {
        return line.message.startsWith(QStringLiteral("Message dismissal report failed: "));
    });
    EXPECT_EQ(failed->level, LogLevel::Error);
    EXPECT_EQ(failed->category, QStringLiteral("fleet"));
}

TEST_F(RemoteMessageControllerTest, WithoutAPresenterTheMessageIsStillKeptAndReplacingThePresenterTakesThePanelAway)
{
    RemoteMessageController headless(agent->context);
    const RemoteMessage kept = message(QStringLiteral("Kept"), true);
    headless.present(kept);
    EXPECT_EQ(headless.activeMessage(), kept);
    EXPECT_FALSE(headless.hasPanel());
    EXPECT_EQ(agent->settings.activeRemoteMessage(), kept);

    controller->present(kept);
    controller->setPresenter(nullptr);
    EXPECT_FALSE(presenter->visible);
    EXPECT_FALSE(controller->hasPanel());
    EXPECT_EQ(controller->activeMessage(), kept);
}

TEST(RemoteMessageDates, AbbreviatedDateAndShortTimeInLocalTime)
{
    EXPECT_EQ(RemoteMessageController::dateText(QDateTime(QDate(2026, 11, 24), QTime(17, 5), QTimeZone::utc())),
              QStringLiteral("Nov 24, 2026, 5:05 PM"));
}

} // namespace
} // namespace vigilex
