#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace vigilex {

// Where remote notifications come from: registration yields a device token (or an error), and each
// notification arrives as its user-info dictionary.
class PushSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks for a device token; the answer arrives as didRegister or didFailToRegister.
    virtual void registerForRemoteNotifications() = 0;

Q_SIGNALS:
    void didRegister(const QByteArray &deviceToken);
    void didFailToRegister(const QString &errorDescription);
    void didReceiveRemoteNotification(const QVariantMap &userInfo);
};

// This platform has no push service: registration never delivers a token, and commands arrive through
// the regular poll.
class LinuxPushSource final : public PushSource
{
    Q_OBJECT
public:
    using PushSource::PushSource;
    void registerForRemoteNotifications() override {}
};

// Permission to show the user notifications (alert, sound and badge options as a bit mask).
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
};

// Desktop notifications go through org.freedesktop.Notifications, which asks no permission: granted when
// a session bus is there to carry them.
class DesktopNotificationCenter final : public NotificationCenter
{
    Q_OBJECT
public:
    using NotificationCenter::NotificationCenter;
    void requestAuthorization(int options, std::function<void(bool granted)> completion) override;
};

} // namespace vigilex
