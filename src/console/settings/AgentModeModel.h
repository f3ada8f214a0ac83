#pragma once

#include "console/settings/FleetAccountModel.h"
#include "platform/Notifications.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vigilex {

struct AgentContext;
class AlertService;
class VigilexHeartbeatManager;

namespace settings {

QString agentModeNote();
inline const QString noCredentialsText = QStringLiteral(
    "No credentials found. Place credentials.xml on your Desktop or add manually in the Credentials tab.");
QString notificationStatusText(NotificationCenter::AuthorizationStatus status);
// Orange while the text says "denied" or "not determined", green otherwise.
Tone notificationStatusTone(const QString &text);
// Red while the text contains "Failed", green otherwise.
Tone testPushTone(const QString &text);
QString pushTokenText(bool registered);

// The test alert's six entries for this machine's serial at `now`.
QJsonObject testAlertBody(const QString &serial, const QDateTime &now);

} // namespace settings

// The Agent Mode section's state and actions: agent mode itself, the notification status and the test push.
class AgentModeModel : public QObject
{
    Q_OBJECT
public:
    AgentModeModel(const AgentContext &context, AlertService &alerts, VigilexHeartbeatManager &heartbeat,
                   QObject *parent = nullptr);

    bool agentMode() const;
    // Stores the switch, asks for notification permission when on, and lets the next heartbeat report it.
    void setAgentMode(bool on);

    const std::optional<QString> &notificationStatus() const { return m_notificationStatus; }
    const std::optional<QString> &testPushStatus() const { return m_testPushStatus; }

    void checkStatus();
    void registerToken();
    QCoro::Task<> sendTestPush();

Q_SIGNALS:
    void changed();

private:
    void askForPermission();

    const AgentContext &m_context;
    AlertService &m_alerts;
    VigilexHeartbeatManager &m_heartbeat;
    std::optional<QString> m_notificationStatus;
    std::optional<QString> m_testPushStatus;
};

} // namespace vigilex
