/*
 * Tests how Heartbeat finds the machine's serial number and its computer name. The serial test
 * builds each shared machine-serial fixture case under a temporary root and checks the fallback
 * chain: the case's identity, then the name from the supplied lookup, then "unknown". The
 * environment test points the DMI and machine-id sources into a temporary home through environment
 * variables. The computer-name tests start a private D-Bus daemon and serve a fake hostname1
 * object on a worker thread, then compare the answer with the trimmed pretty name or the kernel
 * host name.
 */
#include "heartbeat/Heartbeat.h"
#include "support/MachineSerialCases.h"
#include "support/PrivateBus.h"
#include "support/TempHome.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

namespace morvane {
namespace {

using vigilex::test::MachineSerialCase;

QString kernelHostName()
{
    // The buffer is zeroed, and gethostname is given one byte less than its size, so the last byte
    // stays zero and the name ends even when it is cut short.
    char name[HOST_NAME_MAX + 1] = {};
    ::gethostname(name, sizeof(name) - 1);
    return QString::fromLocal8Bit(name);
}

TEST(HeartbeatSerial, TheSameChainAsTheMachineSerialThenTheComputerNameThenUnknown)
{
    for (const MachineSerialCase &c : vigilex::test::machineSerialCases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(vigilex::test::writeMachineSerialFixture(root.path(), c));

        // With a name lookup that answers, a case without an identity expects "Studio 4" instead
        // of a serial.
        const auto named = [] { return std::optional<QString>(QStringLiteral("Studio 4")); };
        EXPECT_EQ(Heartbeat::serialNumber(SerialSources::underRoot(root.path(), named)),
                  c.identity.value_or(QStringLiteral("Studio 4")));

        const auto nameless = [] { return std::optional<QString>(); };
        EXPECT_EQ(Heartbeat::serialNumber(SerialSources::underRoot(root.path(), nameless)),
                  c.identity.value_or(QStringLiteral("unknown")));
        // An empty name counts as no name, so the expected value is "unknown" again. The root also
        // ends in a slash here, and that must not change which sources are found.
        const auto emptyName = [] { return std::optional<QString>(QString()); };
        EXPECT_EQ(Heartbeat::serialNumber(SerialSources::underRoot(root.path() + QStringLiteral("/"), emptyName)),
                  c.identity.value_or(QStringLiteral("unknown")));
    }
}

TEST(HeartbeatSerial, TheEnvironmentPointsTheSourcesElsewhere)
{
    vigilex::test::TempHome home;
    const QString root = home.path();
    // The DMI serial file exists but cannot be read, so the chain falls through to the machine-id
    // file, whose value is expected in upper case.
    ASSERT_TRUE(vigilex::test::makeUnreadableFile(vigilex::test::dmiSerialFileUnder(root)));
    home.writeFile(QStringLiteral("etc/machine-id"), vigilex::test::kCaseMachineId);
    home.setEnv("VIGILEX_DMI_DIR", vigilex::test::dmiFolderUnder(root));
    home.setEnv("VIGILEX_MACHINE_ID_FILE", vigilex::test::machineIdFileUnder(root));
    // Called without sources, it reads the files that the two environment variables point to, as
    // SerialSources::system() confirms below.
    EXPECT_EQ(Heartbeat::serialNumber(), vigilex::test::kCaseMachineIdUpper);
    const SerialSources sources = SerialSources::system();
    EXPECT_EQ(sources.dmiSerialFile, vigilex::test::dmiSerialFileUnder(root));
    EXPECT_EQ(sources.machineIdFile, vigilex::test::machineIdFileUnder(root));
}

// hostname1 as far as the computer name needs it. It lives in a thread of its own: the lookup blocks the
// calling thread while it waits for the answer.
class FakeHostname : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.hostname1")
    Q_PROPERTY(QString PrettyHostname READ prettyHostname)
public:
    explicit FakeHostname(QString pretty) : m_pretty(std::move(pretty)) {}
    // This is the read accessor of the PrettyHostname property, which is exported over D-Bus when
    // the object is registered.
    QString prettyHostname() const { return m_pretty; }

private:
    QString m_pretty;
};

class ComputerNameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        worker.start();
    }
    void TearDown() override
    {
        // The connection is closed first so that the bus stops routing calls to the fake.
        // deleteLater then runs in the worker's event loop, which is why quit and wait come only
        // after it.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-hostname1"));
        if (fake) {
            fake->deleteLater();
        }
        worker.quit();
        worker.wait();
    }
    void serve(const QString &pretty)
    {
        fake = new FakeHostname(pretty);
        // Without the move, the fake would answer on the test thread, which is blocked while the
        // lookup waits.
        fake->moveToThread(&worker);
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fake-hostname1"));
        ASSERT_TRUE(connection.isConnected());
        // ExportAllProperties is what makes PrettyHostname readable by the lookup.
        ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/hostname1"), fake,
                                              QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.hostname1")));
    }

    vigilex::test::PrivateBus bus;
    QThread worker;
    FakeHostname *fake = nullptr;
};

TEST_F(ComputerNameTest, ThePrettyHostNameWhenSet)
{
    // The blanks at both ends are trimmed away, and the inner blanks are kept.
    serve(QStringLiteral("  Studio 4 Kiosk "));
    EXPECT_EQ(Heartbeat::computerName(bus.address()), QStringLiteral("Studio 4 Kiosk"));
}

TEST_F(ComputerNameTest, TheKernelHostNameWhenThePrettyOneIsEmpty)
{
    serve(QString());
    EXPECT_EQ(Heartbeat::computerName(bus.address()), kernelHostName());
}

TEST_F(ComputerNameTest, TheKernelHostNameWithoutHostname1OrWithoutABus)
{
    // Nothing serves hostname1 on the private bus. The second address names a socket that does not
    // exist, so no bus can be reached at all.
    EXPECT_EQ(Heartbeat::computerName(bus.address()), kernelHostName());
    EXPECT_EQ(Heartbeat::computerName(QStringLiteral("unix:path=/nonexistent/bus-socket")), kernelHostName());
}

} // namespace
} // namespace morvane

#include "HeartbeatSerialTest.moc"
