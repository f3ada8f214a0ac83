/*
 * Asks logind over D-Bus whether a machine restart is allowed, and requests one. Both coroutines
 * use either the system bus or, when an address is given, a private connection with a unique name.
 * The BusConnection guard closes that private connection when the coroutine finishes, whichever
 * co_return it takes. refusal() sends CanReboot and turns any answer other than "yes" into a
 * message. restart() sends Reboot and, once logind has replied without an error, calls the
 * termination callback before returning success; the two static helpers turn a D-Bus error into
 * the number and text of the failure message.
 */
#include "platform/linux/LogindRestart.h"

#include "platform/linux/DBusNames.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QUuid>
#include <qcoro/qcorodbuspendingcall.h>

namespace vigilex {

namespace {

// Disconnects a private bus connection when the restart is over.
struct BusConnection
{
    QDBusConnection connection;
    // Empty for the shared system bus, so only a private connection opened by this code is torn
    // down by name.
    QString privateName;
    ~BusConnection()
    {
        if (!privateName.isEmpty()) {
            QDBusConnection::disconnectFromBus(privateName);
        }
    }
};

// Queued, so the exit happens on a later turn of the event loop, after restart() has returned its
// result; it does nothing when no application object exists.
void quitApplication()
{
    if (auto *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
}

} // namespace

LogindRestart::LogindRestart(QString busAddress, Terminate terminate)
    : m_busAddress(std::move(busAddress)), m_terminate(std::move(terminate))
{
}

// Qt gives error names it does not know the kind Other; these and NoError give 0, while for
// example an access-denied reply gives its nonzero ErrorType value.
int LogindRestart::errorNumber(const QDBusError &error)
{
    const QDBusError::ErrorType type = error.type();
    return type == QDBusError::Other || type == QDBusError::NoError ? 0 : static_cast<int>(type);
}

QString LogindRestart::errorMessage(const QDBusError &error)
{
    return error.message().isEmpty() ? QStringLiteral("Unknown") : error.message();
}

QCoro::Task<std::optional<QString>> LogindRestart::refusal()
{
    // Each private connection gets a fresh UUID in its name, so concurrent calls do not share or
    // close each other's connection.
    BusConnection bus{
        m_busAddress.isEmpty()
            ? QDBusConnection::systemBus()
            : QDBusConnection::connectToBus(m_busAddress, QStringLiteral("vigilex-can-restart-") +
                                                              QUuid::createUuid().toString(QUuid::WithoutBraces)),
        {}};
    if (!m_busAddress.isEmpty()) {
        bus.privateName = bus.connection.name();
    }
    // Without a bus, as without a usable reply below, no refusal is reported; only an explicit
    // answer other than "yes" counts.
    if (!bus.connection.isConnected()) {
        co_return std::nullopt;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(dbus::login1::service, dbus::login1::path,
                                                             dbus::login1::manager, QStringLiteral("CanReboot"));
    const QDBusMessage reply = co_await bus.connection.asyncCall(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return std::nullopt;
    }
    // CanReboot answers with a word such as "yes", "no" or "challenge"; "challenge" gives "...does
    // not allow a restart now (challenge)".
    const QString answer = reply.arguments().constFirst().toString();
    if (answer == QLatin1String("yes")) {
        co_return std::nullopt;
    }
    co_return QStringLiteral("Restart failed: the system does not allow a restart now (%1)").arg(answer);
}

QCoro::Task<RestartResult> LogindRestart::restart()
{
    // Chosen locally, so the default queued quit is used when no callback was given, without
    // changing m_terminate.
    const Terminate terminate = m_terminate ? m_terminate : Terminate(quitApplication);
    BusConnection bus{
        m_busAddress.isEmpty()
            ? QDBusConnection::systemBus()
            : QDBusConnection::connectToBus(m_busAddress, QStringLiteral("vigilex-restart-") +
                                                              QUuid::createUuid().toString(QUuid::WithoutBraces)),
        {}};
    if (!m_busAddress.isEmpty()) {
        bus.privateName = bus.connection.name();
    }
    if (!bus.connection.isConnected()) {
        co_return RestartResult{false, QStringLiteral("Failed to create restart script")};
    }
    QDBusMessage call = QDBusMessage::createMethodCall(dbus::login1::service, dbus::login1::path, dbus::login1::manager,
                                                       QStringLiteral("Reboot"));
    // No interactive authorisation: nobody may be at the machine to answer a password prompt.
    call << false;
    const QDBusMessage reply = co_await bus.connection.asyncCall(call);
    // Only an error reply fails; any other reply, with or without arguments, counts as accepted.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError error(reply);
        co_return RestartResult{
            false,
            QStringLiteral("Restart failed (%1): %2").arg(QString::number(errorNumber(error)), errorMessage(error))};
    }
    // With the default callback the quit is only queued, so the success result still reaches the
    // caller.
    terminate();
    co_return RestartResult{true, QStringLiteral("Restart initiated")};
}

} // namespace vigilex
