// The alert service between real parts: the dev fleet server (paired, keys checked), the roster it serves,
// and the desktop notification backend talking to a notification server on a private bus.
#include "AlertTestSupport.h"

#include "platform/linux/DesktopNotificationCenter.h"
#include "support/NotificationServerMock.h"

namespace vigilex {
namespace {

using namespace std::chrono_literals;
using test::AlertTest;
using test::NotificationServerMock;
using test::runTask;
using test::waitUntil;

class AlertEndToEndTest : public AlertTest
{
protected:
    void SetUp() override
    {
        AlertTest::SetUp();
        ASSERT_TRUE(notificationServer.isReady()) << "the notification server did not start";
        server.setRequireAuth(true);
        desktop = std::make_unique<DesktopNotificationCenter>(notificationServer.connection());
        agent->context.platform.notifications = desktop.get();
        pair();
    }
    void TearDown() override
    {
        service.reset();
        AlertTest::TearDown();
        desktop.reset();
    }

    NotificationServerMock notificationServer;
    std::unique_ptr<DesktopNotificationCenter> desktop;
};

TEST_F(AlertEndToEndTest, TelemetryAndSilentMachinesReachTheServerAndTheDesktop)
{
    // This machine's disk fills: the loop raises a warning, the desktop shows it, the fleet hears of it.
    service->setReadingSource([] {
        TelemetryReading reading = test::diskReading(0.85);
        reading.diskFree = 3 * test::kGiB / 2;
        return reading;
    });
    service->start();
    clock().advance(30s);
    ASSERT_TRUE(notificationServer.waitForNotifyCalls(1));
    settle();
    ASSERT_EQ(alertPosts(), 1);
    const auto disk = notificationServer.notifyCalls().at(0);
    EXPECT_EQ(disk.summary, QStringLiteral("Disk Space Low"));
    EXPECT_EQ(disk.body, QStringLiteral("Storage is 85% full (1.5 GB free)"));
    EXPECT_EQ(disk.hints.value(QStringLiteral("urgency")).toInt(), 1);
    const auto report = server.received();
    const auto post = std::find_if(report.begin(), report.end(), [](const auto &request) {
        return request.path == QStringLiteral("/api/device_alert");
    });
    ASSERT_NE(post, report.end());
    EXPECT_FALSE(post->headers.value(QStringLiteral("x-fleet-key")).isEmpty());
    const QJsonObject body = QJsonDocument::fromJson(post->body).object();
    EXPECT_EQ(body.value(QStringLiteral("category")).toString(), QStringLiteral("disk"));
    EXPECT_EQ(body.value(QStringLiteral("photographer")).toString(), account());
    service->task()->cancel();

    // The roster from the server: this machine checked in with that request (real time). Seen 13 hours on
    // it is silent: a critical alert, reported and summed up in a critical notification.
    server.registerMachine({agent->context.serial, {}, QStringLiteral("Front <desk>"), {}, {}, {}});
    const std::vector<RosterMachine> roster = runTask(agent->fleet.fetchFleetMachines());
    ASSERT_EQ(roster.size(), 1u);
    ASSERT_TRUE(roster[0].lastCheckIn);
    clock().setNow(roster[0].lastCheckIn->addSecs(13 * 3600 + 60));
    service->checkOfflineMachines(roster, 2);
    ASSERT_TRUE(notificationServer.waitForNotifyCalls(2));
    settle();
    ASSERT_EQ(alertPosts(), 2);
    const auto summary = notificationServer.notifyCalls().at(1);
    EXPECT_EQ(summary.summary, QStringLiteral("Front <desk> Offline"));
    EXPECT_EQ(summary.body, QStringLiteral("No contact for 13 hours"));
    EXPECT_EQ(summary.hints.value(QStringLiteral("urgency")).toInt(), 2);
    EXPECT_EQ(summary.replacesId, 0u);

    // Back in contact, then silent for 3 hours: the new summary takes the place of the earlier one.
    clock().setNow(*roster[0].lastCheckIn);
    service->checkOfflineMachines(roster, 2);
    ASSERT_EQ(service->activeAlerts().size(), 1);
    EXPECT_EQ(service->activeAlerts().at(0).category, VigilexAlert::Category::disk);
    clock().setNow(roster[0].lastCheckIn->addSecs(3 * 3600 + 60));
    service->checkOfflineMachines(roster, 2);
    ASSERT_TRUE(notificationServer.waitForNotifyCalls(3));
    const auto calls = notificationServer.notifyCalls();
    const auto replacement = calls.at(2);
    EXPECT_EQ(replacement.summary, QStringLiteral("Front <desk> \u2014 No Recent Data"));
    EXPECT_EQ(replacement.body, QStringLiteral("Last seen 3 hours ago"));
    EXPECT_EQ(replacement.replacesId, 2u);
    EXPECT_EQ(replacement.hints.value(QStringLiteral("urgency")).toInt(), 1);

    // A raised alert whose text holds markup characters shows them as written.
    VigilexAlert share = test::networkAlert(QStringLiteral("Share <Photos> Unavailable"));
    share.message = QStringLiteral("smb://nas/<Photos> & more is not reachable");
    service->raise(share);
    ASSERT_TRUE(notificationServer.waitForNotifyCalls(4));
    const auto raised = notificationServer.notifyCalls().at(3);
    EXPECT_EQ(raised.summary, QStringLiteral("Share <Photos> Unavailable"));
    EXPECT_EQ(raised.body, QStringLiteral("smb://nas/&lt;Photos&gt; &amp; more is not reachable"));
    EXPECT_EQ(raised.replacesId, 0u);
}

} // namespace
} // namespace vigilex
