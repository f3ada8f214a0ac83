#include "platform/linux/LogindWakeSource.h"
#include "platform/linux/ReachabilityPathMonitor.h"
#include "support/Async.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");

QDBusMessage prepareForSleep(bool sleeping)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                   QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    return signal;
}

// logind on a private bus: a connection that owns org.freedesktop.login1 and sends its sleep signal, and
// an impostor that sends the same signal without owning the name.
class LogindWakeSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        logind = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fake-logind"));
        ASSERT_TRUE(logind.isConnected());
        ASSERT_TRUE(logind.registerService(kLogind));
        impostor = QDBusConnection::connectToBus(bus.address(), QStringLiteral("impostor"));
        ASSERT_TRUE(impostor.isConnected());
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    }

    // Sends `message` from `from`, then (once the daemon has taken it) a resume from logind, and waits for
    // the wake that resume gives: messages reach the source in that order, so `wakes` then tells whether
    // `message` woke it too.
    void sendThenResume(QDBusConnection &from, const QDBusMessage &message, const int &wakes)
    {
        const int before = wakes;
        ASSERT_TRUE(from.send(message));
        // A round trip to the daemon: everything `from` sent before has been routed.
        const QDBusMessage ping = from.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                                           QStringLiteral("org.freedesktop.DBus.Peer"),
                                                                           QStringLiteral("Ping")),
                                            QDBus::Block, 5000);
        ASSERT_EQ(ping.type(), QDBusMessage::ReplyMessage);
        ASSERT_TRUE(logind.send(prepareForSleep(false)));
        ASSERT_TRUE(test::waitUntil([&] { return wakes > before; }));
        QCoreApplication::processEvents();
    }

    test::PrivateBus bus;
    QDBusConnection logind{QString()};
    QDBusConnection impostor{QString()};
};

TEST_F(LogindWakeSourceTest, OnlyTheResumeOfLogindItselfIsAWake)
{
    LogindWakeSource source(bus.address());
    ASSERT_TRUE(source.isAvailable()) << source.unavailableReason().toStdString();
    int wakes = 0;
    QObject::connect(&source, &WakeSource::didWake, [&wakes] { ++wakes; });

    // Going to sleep is no wake; the resume after it is one.
    sendThenResume(logind, prepareForSleep(true), wakes);
    EXPECT_EQ(wakes, 1);
    // A resume from anyone but logind is no wake.
    sendThenResume(impostor, prepareForSleep(false), wakes);
    EXPECT_EQ(wakes, 2);
    // Every resume is a wake.
    ASSERT_TRUE(logind.send(prepareForSleep(false)));
    ASSERT_TRUE(logind.send(prepareForSleep(false)));
    EXPECT_TRUE(test::waitUntil([&] { return wakes == 4; }));
}

TEST_F(LogindWakeSourceTest, WithoutAnAddressTheSystemBusIsUsed)
{
    // This process has not touched the system bus yet; the private bus stands in for it.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());
    LogindWakeSource source;
    ASSERT_TRUE(source.isAvailable()) << source.unavailableReason().toStdString();
    int wakes = 0;
    QObject::connect(&source, &WakeSource::didWake, [&wakes] { ++wakes; });
    ASSERT_TRUE(logind.send(prepareForSleep(false)));
    ASSERT_TRUE(test::waitUntil([&] { return wakes == 1; }));
}

TEST(LogindWakeSourceWithoutBus, IsUnavailableAndSaysWhy)
{
    LogindWakeSource source(QStringLiteral("unix:path=/nonexistent/bus-socket"));
    EXPECT_FALSE(source.isAvailable());
    EXPECT_TRUE(source.unavailableReason().startsWith(QStringLiteral("no system bus")))
        << source.unavailableReason().toStdString();
}

TEST(ReachabilityPathMonitor, SiteAndOnlineAreSatisfied)
{
    using R = QNetworkInformation::Reachability;
    EXPECT_TRUE(ReachabilityPathMonitor::isSatisfied(R::Online));
    EXPECT_TRUE(ReachabilityPathMonitor::isSatisfied(R::Site));
    EXPECT_FALSE(ReachabilityPathMonitor::isSatisfied(R::Local));
    EXPECT_FALSE(ReachabilityPathMonitor::isSatisfied(R::Disconnected));
    EXPECT_FALSE(ReachabilityPathMonitor::isSatisfied(R::Unknown));
}

TEST(ReachabilityPathMonitor, ReportsTheCurrentStateAfterStartThenChangesUntilStop)
{
    ReachabilityPathMonitor monitor;
    QSignalSpy updates(&monitor, &NetworkPathMonitor::pathUpdated);
    if (!monitor.isAvailable()) {
        // No backend here: nothing is ever reported, and the reason is given.
        EXPECT_FALSE(monitor.unavailableReason().isEmpty());
        monitor.start();
        QCoreApplication::processEvents();
        EXPECT_EQ(updates.count(), 0);
        return;
    }
    using R = QNetworkInformation::Reachability;
    monitor.reportReachability(R::Disconnected);
    EXPECT_EQ(updates.count(), 0); // not started

    monitor.start();
    EXPECT_EQ(updates.count(), 0); // the first report comes on a later turn
    ASSERT_TRUE(test::waitUntil([&] { return updates.count() == 1; }));
    EXPECT_EQ(updates.at(0).at(0).toBool(),
              ReachabilityPathMonitor::isSatisfied(QNetworkInformation::instance()->reachability()));

    monitor.reportReachability(R::Local);
    monitor.reportReachability(R::Online);
    ASSERT_EQ(updates.count(), 3);
    EXPECT_FALSE(updates.at(1).at(0).toBool());
    EXPECT_TRUE(updates.at(2).at(0).toBool());

    // A start followed at once by a stop reports nothing, not even the pending first state.
    monitor.stop();
    monitor.start();
    monitor.stop();
    monitor.reportReachability(R::Online);
    QCoreApplication::processEvents();
    EXPECT_EQ(updates.count(), 3);
}

} // namespace
} // namespace vigilex
