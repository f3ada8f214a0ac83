/*
 * Drives DesktopNotificationCenter against a mock notification server reached over its own bus
 * connection. The capabilities the mock advertises decide whether bodies are escaped. Critical
 * notifications carry urgency 2 and others urgency 1. An identifier shown before makes the next
 * Notify call replace the id the server returned for it. Each test checks that the mock is ready,
 * gives its connection to a center, sends notifications, waits until the mock has recorded the
 * expected number of Notify calls, and only then inspects them. Authorization answers are checked
 * to follow whether the connection exists, and to arrive only after events are processed.
 */
#include "platform/linux/DesktopNotificationCenter.h"
#include "support/Async.h"
#include "support/NotificationServerMock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

using test::NotificationServerMock;

LocalNotification notification(const QString &identifier, const QString &title, const QString &body, bool critical)
{
    // The fourth field is the same fixed string for every notification in these tests. Only
    // identifier, title, body and criticality vary.
    return LocalNotification{identifier, title, body, QStringLiteral("VIGILEX_ALERT"), critical};
}

TEST(DesktopNotificationCenter, ServerThatReadsMarkupGetsEscapedBodiesAndCriticalUrgency)
{
    // The mock advertises this space-separated capability list. "body-markup" is what makes the
    // center escape bodies.
    NotificationServerMock server(QStringLiteral("body body-markup actions"));
    ASSERT_TRUE(server.isReady()) << "the notification server did not start";
    DesktopNotificationCenter center(server.connection());

    center.notify(notification(QStringLiteral("A"), QStringLiteral("Disk <Almost> Full"),
                               QStringLiteral("Storage is <b>93%</b> full & \"rising\""), true));
    center.notify(notification(QStringLiteral("B"), QStringLiteral("High CPU Usage"),
                               QStringLiteral("CPU at 91% across 8 cores"), false));
    ASSERT_TRUE(server.waitForNotifyCalls(2));

    const auto calls = server.notifyCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].appName, QStringLiteral("QUAV Vigilex"));
    EXPECT_EQ(calls[0].replacesId, 0u);
    // The summary is never markup; the body is escaped so it shows as written.
    EXPECT_EQ(calls[0].summary, QStringLiteral("Disk <Almost> Full"));
    // <, >, & and " each become their entity, so the server shows the literal text and does not
    // read the <b> as bold.
    EXPECT_EQ(calls[0].body, QStringLiteral("Storage is &lt;b&gt;93%&lt;/b&gt; full &amp; &quot;rising&quot;"));
    // Critical maps to urgency 2 and the normal case to 1. An expire timeout of -1 leaves the
    // display time to the server.
    EXPECT_EQ(calls[0].hints.value(QStringLiteral("urgency")).toInt(), 2);
    EXPECT_EQ(calls[0].expireTimeout, -1);
    EXPECT_EQ(calls[1].body, QStringLiteral("CPU at 91% across 8 cores"));
    EXPECT_EQ(calls[1].hints.value(QStringLiteral("urgency")).toInt(), 1);
    EXPECT_EQ(calls[1].replacesId, 0u);
}

TEST(DesktopNotificationCenter, ServerWithoutMarkupGetsTheBodyUnchanged)
{
    // Without "body-markup" in the capabilities, the same kind of text is sent unescaped.
    NotificationServerMock server(QStringLiteral("body"));
    ASSERT_TRUE(server.isReady()) << "the notification server did not start";
    DesktopNotificationCenter center(server.connection());

    center.notify(notification(QStringLiteral("A"), QStringLiteral("T"), QStringLiteral("a < b & c"), false));
    ASSERT_TRUE(server.waitForNotifyCalls(1));
    EXPECT_EQ(server.notifyCalls().at(0).body, QStringLiteral("a < b & c"));
}

TEST(DesktopNotificationCenter, AnIdentifierShownBeforeReplacesItsNotification)
{
    NotificationServerMock server;
    ASSERT_TRUE(server.isReady()) << "the notification server did not start";
    DesktopNotificationCenter center(server.connection());

    // Given one after the other without waiting: the second still knows the first one's id.
    center.notify(notification(QStringLiteral("offline_summary"), QStringLiteral("2 machines offline"),
                               QStringLiteral("A, B"), false));
    // An unrelated identifier sent in between must not disturb which server id "offline_summary"
    // maps to.
    center.notify(notification(QStringLiteral("E3B0C442-98FC-1C14-9AFB-F4C8996FB924"), QStringLiteral("Other"),
                               QStringLiteral("x"), false));
    center.notify(notification(QStringLiteral("offline_summary"), QStringLiteral("3 machines offline"),
                               QStringLiteral("1 critical \u2014 A, B, C"), true));
    ASSERT_TRUE(server.waitForNotifyCalls(3));

    const auto calls = server.notifyCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].replacesId, 0u);
    EXPECT_EQ(calls[1].replacesId, 0u);
    // The mock numbers notifications from 1: the first summary was 1.
    EXPECT_EQ(calls[2].replacesId, 1u);
    EXPECT_EQ(calls[2].summary, QStringLiteral("3 machines offline"));
    EXPECT_EQ(calls[2].body, QStringLiteral("1 critical \u2014 A, B, C"));
}

TEST(DesktopNotificationCenter, PermissionFollowsTheBusAndNothingIsSentWithoutOne)
{
    NotificationServerMock server;
    ASSERT_TRUE(server.isReady()) << "the notification server did not start";
    DesktopNotificationCenter connected(server.connection());
    // No connection was ever opened under this name, so this center has no bus to talk to.
    DesktopNotificationCenter unconnected(QDBusConnection(QStringLiteral("no-such-connection")));

    std::vector<bool> answers;
    connected.requestAuthorization(7, [&](bool granted) { answers.push_back(granted); });
    unconnected.requestAuthorization(7, [&](bool granted) { answers.push_back(granted); });
    EXPECT_TRUE(answers.empty()); // answered later, never inside the request
    QCoreApplication::processEvents();
    // Answers arrive in request order: the connected center grants, the unconnected one refuses.
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));

    unconnected.notify(notification(QStringLiteral("A"), QStringLiteral("T"), QStringLiteral("B"), false));
    connected.notify(notification(QStringLiteral("B"), QStringLiteral("T"), QStringLiteral("B"), false));
    ASSERT_TRUE(server.waitForNotifyCalls(1));
    // Only the connected center's notification arrives; the one sent without a bus produced no
    // call.
    EXPECT_EQ(server.notifyCalls().size(), 1u);
}

} // namespace
} // namespace vigilex
