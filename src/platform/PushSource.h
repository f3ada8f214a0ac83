#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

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

} // namespace vigilex
