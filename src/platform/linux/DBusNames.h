#pragma once

// The names of the system D-Bus services the Linux backends talk to, named once.

#include <QString>

namespace vigilex::dbus {

// logind's manager (reboot, sleep signals).
namespace login1 {
inline const QString service = QStringLiteral("org.freedesktop.login1");
inline const QString path = QStringLiteral("/org/freedesktop/login1");
inline const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace login1

// The desktop's notification server.
namespace notifications {
inline const QString service = QStringLiteral("org.freedesktop.Notifications");
inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
inline const QString interface = QStringLiteral("org.freedesktop.Notifications");
} // namespace notifications

} // namespace vigilex::dbus
