#pragma once

// A desktop notification server for tests: a private dbus-daemon and, on it, python3-dbusmock's
// "notification_daemon" template (org.freedesktop.Notifications), both as child processes. Tests connect
// to address(), hand the connection to the code under test and read back the Notify calls the server got.

#include "support/Async.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <vector>

namespace vigilex::test {

class NotificationServerMock
{
public:
    // One Notify call as the server received it.
    struct Call
    {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    // `capabilities`: what GetCapabilities answers, separated by spaces.
    explicit NotificationServerMock(const QString &capabilities = QStringLiteral("body body-markup"))
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000)) {
            return;
        }
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        if (m_address.isEmpty()) {
            return;
        }
        m_connectionName = QStringLiteral("notification-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_connection = QDBusConnection::connectToBus(m_address, m_connectionName);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_server.setProcessEnvironment(environment);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QByteArray parameters =
            QJsonDocument(QJsonObject{{QStringLiteral("capabilities"), capabilities}}).toJson(QJsonDocument::Compact);
        // The system's interpreter, where the Debian package puts the module.
        m_server.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                        QStringLiteral("notification_daemon"), QStringLiteral("--parameters"),
                        QString::fromUtf8(parameters)});
        m_server.waitForStarted(5000);
        m_ready = waitUntil(
            [this] {
                return m_connection.isConnected() &&
                       m_connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
            },
            20000);
    }

    ~NotificationServerMock()
    {
        QDBusConnection::disconnectFromBus(m_connectionName);
        for (QProcess *process : {&m_server, &m_daemon}) {
            if (process->state() == QProcess::NotRunning) {
                continue;
            }
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }

    NotificationServerMock(const NotificationServerMock &) = delete;
    NotificationServerMock &operator=(const NotificationServerMock &) = delete;

    // The server owns its name on the private bus.
    bool isReady() const { return m_ready; }
    QString address() const { return m_address; }
    // A connection of the test's own to the private bus.
    QDBusConnection connection() const { return m_connection; }

    // The Notify calls received so far, in order.
    std::vector<Call> notifyCalls() const
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetMethodCalls"));
        ask << QStringLiteral("Notify");
        const QDBusMessage reply = m_connection.call(ask);
        std::vector<Call> calls;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return calls;
        }
        const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            quint64 timestamp = 0;
            QList<QDBusVariant> arguments;
            list.beginStructure();
            list >> timestamp >> arguments;
            list.endStructure();
            if (arguments.size() != 8) {
                continue;
            }
            Call call;
            call.appName = arguments.at(0).variant().toString();
            call.replacesId = arguments.at(1).variant().toUInt();
            call.summary = arguments.at(3).variant().toString();
            call.body = arguments.at(4).variant().toString();
            call.hints = qdbus_cast<QVariantMap>(arguments.at(6).variant());
            call.expireTimeout = arguments.at(7).variant().toInt();
            calls.push_back(call);
        }
        list.endArray();
        return calls;
    }

    // Waits until the server has received `count` Notify calls; false when it did not in time.
    bool waitForNotifyCalls(std::size_t count) const
    {
        return waitUntil([&] { return notifyCalls().size() >= count; }, 10000);
    }

private:
    QProcess m_daemon;
    QProcess m_server;
    QString m_address;
    QString m_connectionName;
    QDBusConnection m_connection{QString()};
    bool m_ready = false;
};

} // namespace vigilex::test
