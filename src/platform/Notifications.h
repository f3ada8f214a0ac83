#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace vigilex {

// One local notification, shown at once.
struct LocalNotification
{
    // The request's identity: a notification with the identifier of one shown earlier takes its place.
    QString identifier;
    QString title;
    // Plain text; the backend escapes it where the notification server reads markup.
    QString body;
    // The kind of notification ("VIGILEX_ALERT", "VIGILEX_OFFLINE").
    QString categoryIdentifier;
    // Shown and sounded as critical rather than as an ordinary notification.
    bool critical = false;

    bool operator==(const LocalNotification &) const = default;
};

// Local notifications and the permission to show them (alert, sound and badge options as a bit mask).
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static constexpr int optionAlert = 4;
    static constexpr int optionSound = 2;
    static constexpr int optionBadge = 1;

    // Answers `completion(granted)` later, on the main thread.
    virtual void requestAuthorization(int options, std::function<void(bool granted)> completion) = 0;
    // Shows the notification; returns at once. What becomes of it (no permission, no server) is not reported.
    virtual void notify(const LocalNotification &notification) = 0;

    enum class AuthorizationStatus { notDetermined, denied, authorized, provisional, ephemeral };
    // Answers the current permission later, on the main thread. By default: authorized when a request
    // would be granted, else not determined.
    virtual void getAuthorizationStatus(std::function<void(AuthorizationStatus)> completion)
    {
        requestAuthorization(0, [completion = std::move(completion)](bool granted) {
            if (completion) {
                completion(granted ? AuthorizationStatus::authorized : AuthorizationStatus::notDetermined);
            }
        });
    }
};

} // namespace vigilex
