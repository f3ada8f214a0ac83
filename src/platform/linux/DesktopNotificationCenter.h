#pragma once

#include "platform/Notifications.h"

#include <QDBusConnection>
#include <QPointer>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <deque>
#include <optional>
#include <utility>
#include <vector>

class QDBusServiceWatcher;

namespace vigilex {

// Desktop notifications through org.freedesktop.Notifications on the session bus, which asks no
// permission: authorisation is granted when a bus is there to carry them.
//
// notify() queues the notification; one call after another goes to the server ("Notify"), so that a
// notification whose identifier was shown before replaces it (its "replaces_id" is the id the server gave
// the earlier one). Critical notifications carry urgency 2 (critical), others urgency 1 (normal). The
// server's capabilities are asked once ("GetCapabilities"); when it reads markup in bodies
// ("body-markup"), the body is escaped so that it shows as the plain text it is. When the server goes or
// another takes its name, what was learned about it is forgotten.
class DesktopNotificationCenter final : public NotificationCenter
{
    Q_OBJECT
public:
    // On the session bus.
    explicit DesktopNotificationCenter(QObject *parent = nullptr);
    explicit DesktopNotificationCenter(const QDBusConnection &bus, QObject *parent = nullptr);
    ~DesktopNotificationCenter() override;

    void requestAuthorization(int options, std::function<void(bool granted)> completion) override;
    void notify(const LocalNotification &notification) override;
    // Authorized when the desktop's notification service answers, else not determined.
    void getAuthorizationStatus(std::function<void(AuthorizationStatus)> completion) override;

    static constexpr auto applicationName = "QUAV Vigilex";
    // The "hints" argument of Notify for a notification.
    static QVariantMap hints(const LocalNotification &notification);
    // The body as sent: escaped for a server that reads markup, unchanged otherwise.
    static QString bodyText(const QString &body, bool serverReadsMarkup);
    // How many identifiers are remembered for replacement (the oldest is forgotten first).
    static constexpr std::size_t rememberedIdentifiers = 200;

private:
    static QCoro::Task<> drain(QPointer<DesktopNotificationCenter> self);
    std::optional<uint> shownId(const QString &identifier) const;
    void remember(const QString &identifier, uint id);
    void forgetServer();

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    std::deque<LocalNotification> m_queue;
    bool m_draining = false;
    std::optional<bool> m_bodyMarkup;              // unknown until the server answered
    std::vector<std::pair<QString, uint>> m_shown; // identifier -> the server's id, oldest first
};

} // namespace vigilex
