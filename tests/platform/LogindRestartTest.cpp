/*
 * Tests the restart that asks logind to reboot over D-Bus, against a fake logind manager on a
 * private bus. SetUp exports the fake under logind's service name and object path on its own named
 * connection, and TearDown drops that connection by the same name. Each test then points a
 * LogindRestart at the bus address. The fake records the flag Reboot was called with, can answer
 * Reboot with a set error, and gives a set CanReboot answer. Together these cover an accepted
 * restart that quits the application, refusals, the CanReboot gate, an unreachable bus and the
 * error-number mapping.
 */
#include "platform/linux/LogindRestart.h"
#include "support/Async.h"
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

namespace vigilex {
namespace {

using test::PrivateBus;

// logind's manager as far as a restart needs it: answers Reboot as told and remembers its argument.
class FakeLogind : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // When set, Reboot answers with this D-Bus error; when empty, the slot returns normally and Qt
    // sends an empty success reply.
    std::optional<QPair<QString, QString>> refusal; // error name and message
    // Stays empty until Reboot is called, so tests can tell whether a reboot was asked for at all
    // and with which flag.
    std::optional<bool> interactive;
    QString canReboot = QStringLiteral("yes");

public Q_SLOTS:
    QString CanReboot() { return canReboot; }
    // sendErrorReply comes from QDBusContext and applies to the call being served, so it has to be
    // made inside this slot.
    void Reboot(bool interactiveArgument)
    {
        interactive = interactiveArgument;
        if (refusal) {
            sendErrorReply(refusal->first, refusal->second);
        }
    }
};

class LogindRestartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        // A separately named connection, so TearDown can disconnect exactly this one by the same
        // name.
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fake-logind"));
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.login1")));
        ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                              QDBusConnection::ExportAllSlots));
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind")); }

    PrivateBus bus;
    FakeLogind logind;
};

// No termination callback is passed here, so the quit that ends exec must come from
// LogindRestart's own termination.
TEST_F(LogindRestartTest, AcceptedRestartReportsFirstAndThenQuitsTheApplicationWithExitCodeZero)
{
    std::optional<RestartResult> result;
    bool resultSeenBeforeQuit = false;
    // The real termination: a queued quit of the application.
    QTimer::singleShot(0, [&] {
        [](LogindRestart restart, std::optional<RestartResult> *out) -> QCoro::Task<> {
            *out = co_await restart.restart();
        }(LogindRestart(bus.address()), &result);
    });
    QObject context;
    // aboutToQuit fires as exec shuts down, so reading result there shows whether it was set
    // before the quit took effect.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &context,
                     [&] { resultSeenBeforeQuit = result.has_value(); });
    // A safety net so a broken restart cannot hang the test.
    QTimer safety;
    safety.setSingleShot(true);
    // Exit code 7 tells a timeout apart from the expected 0.
    QObject::connect(&safety, &QTimer::timeout, &context, [] { QCoreApplication::exit(7); });
    safety.start(20000);

    // Returns only after something calls quit or exit; a passing run ends with 0 from the
    // restart's termination.
    const int exitCode = QCoreApplication::exec();
    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (RestartResult{true, QStringLiteral("Restart initiated")}));
    // Compared with false, not just has_value: the reboot must be requested without interactive
    // authorisation.
    EXPECT_EQ(logind.interactive, false);
    EXPECT_TRUE(resultSeenBeforeQuit);
}

TEST_F(LogindRestartTest, RefusalsAreReportedWithTheirNumberAndMessage)
{
    struct Case
    {
        const char *name;
        QString errorName;
        QString message;
        QString expected;
    };
    // The expected strings show the mapping: AccessDenied keeps its QDBusError number, the other
    // two error names give 0, and an empty message reads "Unknown".
    const Case cases[] = {
        {"access denied", QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
         QStringLiteral("Permission denied"),
         QStringLiteral("Restart failed (%1): Permission denied").arg(int(QDBusError::AccessDenied))},
        {"logind's own error without a message", QStringLiteral("org.freedesktop.login1.OperationInProgress"),
         QString(), QStringLiteral("Restart failed (0): Unknown")},
        {"interactive authorisation needed",
         QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
         QStringLiteral("Interactive authentication required."),
         QStringLiteral("Restart failed (0): Interactive authentication required.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same fake serves every case, so each iteration overwrites the refusal left by the
        // one before.
        logind.refusal = qMakePair(c.errorName, c.message);
        bool terminated = false;
        const RestartResult result =
            test::runTask(LogindRestart(bus.address(), [&terminated] { terminated = true; }).restart());
        EXPECT_EQ(result, (RestartResult{false, c.expected}));
        EXPECT_FALSE(terminated);
    }
}

TEST_F(LogindRestartTest, OnlyAYesToCanRebootLetsTheRestartBeAnnounced)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("yes"), std::nullopt},
        {QStringLiteral("challenge"),
         QStringLiteral("Restart failed: the system does not allow a restart now (challenge)")},
        {QStringLiteral("no"), QStringLiteral("Restart failed: the system does not allow a restart now (no)")},
        {QStringLiteral("na"), QStringLiteral("Restart failed: the system does not allow a restart now (na)")},
    };
    for (const auto &[answer, expected] : cases) {
        SCOPED_TRACE(answer.toStdString());
        logind.canReboot = answer;
        // refusal() only asks CanReboot: it gives nullopt for "yes" and otherwise a message with
        // the answer in parentheses.
        EXPECT_EQ(test::runTask(LogindRestart(bus.address(), [] {}).refusal()), expected);
    }
    // No case calls Reboot, so interactive must still be empty.
    EXPECT_FALSE(logind.interactive.has_value()) << "asking restarts nothing";
}

TEST_F(LogindRestartTest, NoBusMeansTheRequestCannotBeMade)
{
    bool terminated = false;
    const RestartResult result =
        test::runTask(LogindRestart(QStringLiteral("unix:path=/nonexistent/bus-socket"), [&terminated] {
                          terminated = true;
                      }).restart());
    EXPECT_EQ(result, (RestartResult{false, QStringLiteral("Failed to create restart script")}));
    EXPECT_FALSE(terminated);
}

// errorNumber returns the QDBusError type as an int, and errorMessage gives "Unknown" when the
// message is empty.
TEST(LogindRestartMapping, ErrorNumbersFollowTheStandardErrorKinds)
{
    EXPECT_EQ(LogindRestart::errorNumber(QDBusError(QDBusError::AccessDenied, QStringLiteral("x"))),
              int(QDBusError::AccessDenied));
    EXPECT_EQ(LogindRestart::errorNumber(QDBusError(QDBusError::NoReply, QStringLiteral("x"))),
              int(QDBusError::NoReply));
    EXPECT_EQ(LogindRestart::errorMessage(QDBusError(QDBusError::NoReply, QString())), QStringLiteral("Unknown"));
}

} // namespace
} // namespace vigilex

#include "LogindRestartTest.moc"
