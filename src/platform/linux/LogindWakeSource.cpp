/*
 * Turns logind's PrepareForSleep signal into didWake notices. The constructor connects to the
 * system bus, or to a private bus at the given address, and subscribes the prepareForSleep slot.
 * It then records either availability or the reason it failed. The destructor undoes the
 * subscription and closes a private connection, in both cases through the stored connection name.
 */
#include "platform/linux/LogindWakeSource.h"

#include "platform/linux/DBusNames.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QUuid>

namespace vigilex {

namespace {

const QString kSignal = QStringLiteral("PrepareForSleep");

} // namespace

LogindWakeSource::LogindWakeSource(const QString &busAddress, QObject *parent) : WakeSource(parent)
{
    m_privateConnection = !busAddress.isEmpty();
    QDBusConnection bus =
        m_privateConnection
            ? QDBusConnection::connectToBus(busAddress, QStringLiteral("vigilex-wake-") +
                                                            QUuid::createUuid().toString(QUuid::WithoutBraces))
            : QDBusConnection::systemBus();
    // Stored even when the connection failed, so the destructor can still close a private
    // connection that never connected.
    m_connectionName = bus.name();
    if (!bus.isConnected()) {
        const QString detail = bus.lastError().message();
        m_reason = QStringLiteral("no system bus") + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
        return;
    }
    if (!bus.connect(dbus::login1::service, dbus::login1::path, dbus::login1::manager, kSignal, this,
                     SLOT(prepareForSleep(bool)))) {
        const QString detail = bus.lastError().message();
        m_reason = QStringLiteral("logind's sleep signal cannot be followed") +
                   (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
        return;
    }
    m_available = true;
}

LogindWakeSource::~LogindWakeSource()
{
    QDBusConnection bus(m_connectionName);
    // Unsubscribes only when the constructor's connect succeeded, so it matches exactly the
    // subscription that was made.
    if (m_available) {
        bus.disconnect(dbus::login1::service, dbus::login1::path, dbus::login1::manager, kSignal, this,
                       SLOT(prepareForSleep(bool)));
    }
    if (m_privateConnection) {
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
}

void LogindWakeSource::prepareForSleep(bool sleeping)
{
    if (!sleeping) {
        Q_EMIT didWake();
    }
}

} // namespace vigilex
