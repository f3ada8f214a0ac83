/*
 * Sends local notifications to the session bus's notification server one at a time. notify()
 * appends to a queue and starts a single drain coroutine, guarded by m_draining; the coroutine
 * asks for the server's capabilities while they are unknown, then sends each queued notification
 * with Notify. The id the server answers is remembered per identifier, so a later notification
 * with that identifier passes it as replaces_id. The coroutine holds only a QPointer, rechecked
 * after every await, so the center may be destroyed mid-drain. A change of the service's owner
 * clears the learned capabilities and ids.
 */
#include "platform/linux/DesktopNotificationCenter.h"

#include "platform/linux/DBusNames.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <qcoro/qcorodbuspendingcall.h>

#include <algorithm>

namespace vigilex {

namespace {

// Each call in drain gets 10 seconds; an unanswered call comes back as an error reply and the loop
// goes on.
constexpr int kCallTimeoutMs = 10000;

QDBusMessage methodCall(const QString &method)
{
    return QDBusMessage::createMethodCall(dbus::notifications::service, dbus::notifications::path,
                                          dbus::notifications::interface, method);
}

} // namespace

DesktopNotificationCenter::DesktopNotificationCenter(QObject *parent)
    : DesktopNotificationCenter(QDBusConnection::sessionBus(), parent)
{
}

DesktopNotificationCenter::DesktopNotificationCenter(const QDBusConnection &bus, QObject *parent)
    : NotificationCenter(parent), m_bus(bus)
{
    // Without a connection no watcher is made; notify then drops everything and authorisation is
    // answered as refused or not determined.
    if (m_bus.isConnected()) {
        m_watcher = new QDBusServiceWatcher(dbus::notifications::service, m_bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
        // Any owner change, a server leaving or a new one taking the name, makes the markup answer
        // and the server ids stale.
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { forgetServer(); });
    }
}

DesktopNotificationCenter::~DesktopNotificationCenter() = default;

void DesktopNotificationCenter::requestAuthorization(int, std::function<void(bool granted)> completion)
{
    const bool granted = m_bus.isConnected();
    // Queued, so completion always runs after requestAuthorization has returned, never inside it.
    QMetaObject::invokeMethod(
        this,
        [completion = std::move(completion), granted] {
            if (completion) {
                completion(granted);
            }
        },
        Qt::QueuedConnection);
}

void DesktopNotificationCenter::getAuthorizationStatus(std::function<void(AuthorizationStatus)> completion)
{
    const auto answer = [this, completion](AuthorizationStatus status) {
        QMetaObject::invokeMethod(
            this,
            [completion, status] {
                if (completion) {
                    completion(status);
                }
            },
            Qt::QueuedConnection);
    };
    if (!m_bus.isConnected()) {
        answer(AuthorizationStatus::notDetermined);
        return;
    }
    // The reply's content is ignored: any answer that is not an error means a server is there.
    auto *watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(methodCall(QStringLiteral("GetServerInformation"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, completion](QDBusPendingCallWatcher *) {
        // deleteLater, not delete, because the watcher is still emitting this very signal.
        watcher->deleteLater();
        if (completion) {
            completion(watcher->isError() ? AuthorizationStatus::notDetermined : AuthorizationStatus::authorized);
        }
    });
}

void DesktopNotificationCenter::notify(const LocalNotification &notification)
{
    if (!m_bus.isConnected()) {
        return;
    }
    m_queue.push_back(notification);
    // A notification queued while the running drain awaits a reply is picked up by that loop, so
    // Notify calls stay in order.
    if (!m_draining) {
        m_draining = true;
        drain(QPointer<DesktopNotificationCenter>(this));
    }
}

QVariantMap DesktopNotificationCenter::hints(const LocalNotification &notification)
{
    // "urgency" is a byte: 0 low, 1 normal, 2 critical.
    return {{QStringLiteral("urgency"), QVariant::fromValue<uchar>(notification.critical ? 2 : 1)}};
}

// Escaping turns "a < b" into "a &lt; b", which a markup-reading server shows as "a < b" again.
QString DesktopNotificationCenter::bodyText(const QString &body, bool serverReadsMarkup)
{
    return serverReadsMarkup ? body.toHtmlEscaped() : body;
}

QCoro::Task<> DesktopNotificationCenter::drain(QPointer<DesktopNotificationCenter> self)
{
    while (self && !self->m_queue.empty()) {
        // Copied so the awaited call does not depend on self, which may be destroyed while
        // waiting.
        const QDBusConnection bus = self->m_bus;
        if (!self->m_bodyMarkup) {
            const QDBusMessage reply =
                co_await bus.asyncCall(methodCall(QStringLiteral("GetCapabilities")), kCallTimeoutMs);
            if (!self) {
                co_return;
            }
            // An unanswered question is asked again with the next notification.
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                self->m_bodyMarkup =
                    reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
            }
        }
        const LocalNotification notification = self->m_queue.front();
        self->m_queue.pop_front();
        QDBusMessage call = methodCall(QStringLiteral("Notify"));
        // Notify's arguments in order: application name, replaces_id (0 for a new notification),
        // no icon, summary, body, no actions, hints, and -1 for the server's own expiry.
        call << QString::fromLatin1(applicationName) << self->shownId(notification.identifier).value_or(0u) << QString()
             << notification.title << bodyText(notification.body, self->m_bodyMarkup.value_or(false)) << QStringList()
             << hints(notification) << qint32(-1);
        const QDBusMessage reply = co_await bus.asyncCall(call, kCallTimeoutMs);
        if (!self) {
            co_return;
        }
        // A refusal is not reported: the notification is simply not shown.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            self->remember(notification.identifier, reply.arguments().constFirst().toUInt());
        }
    }
    if (self) {
        // Reset only once the queue is empty, so the next notify starts a new drain.
        self->m_draining = false;
    }
}

std::optional<uint> DesktopNotificationCenter::shownId(const QString &identifier) const
{
    // Linear search over at most rememberedIdentifiers entries.
    const auto it = std::find_if(m_shown.begin(), m_shown.end(),
                                 [&identifier](const auto &entry) { return entry.first == identifier; });
    if (it == m_shown.end()) {
        return std::nullopt;
    }
    return it->second;
}

void DesktopNotificationCenter::remember(const QString &identifier, uint id)
{
    // An identifier is kept once: its old entry goes and the new one is appended, so the list
    // stays ordered by last use.
    std::erase_if(m_shown, [&identifier](const auto &entry) { return entry.first == identifier; });
    m_shown.emplace_back(identifier, id);
    // Example: 200 entries and a new identifier make 201, and the oldest is erased, back to 200; a
    // repeated identifier never grows the list.
    if (m_shown.size() > rememberedIdentifiers) {
        m_shown.erase(m_shown.begin());
    }
}

void DesktopNotificationCenter::forgetServer()
{
    m_bodyMarkup.reset();
    m_shown.clear();
}

} // namespace vigilex
