#include "platform/linux/DesktopNotificationCenter.h"

#include <QDBusConnection>

namespace vigilex {

void DesktopNotificationCenter::requestAuthorization(int, std::function<void(bool granted)> completion)
{
    const bool granted = QDBusConnection::sessionBus().isConnected();
    QMetaObject::invokeMethod(
        this,
        [completion = std::move(completion), granted] {
            if (completion) {
                completion(granted);
            }
        },
        Qt::QueuedConnection);
}

} // namespace vigilex
