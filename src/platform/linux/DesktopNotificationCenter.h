#pragma once

#include "platform/Notifications.h"

namespace vigilex {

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
