/*
 * Presents and changes the Agent Mode settings. Free functions turn a notification authorization
 * status and a test-push result into texts and tones, and build the JSON body of a test alert.
 * AgentModeModel holds the two status lines and runs the actions. Agent mode is stored in the user
 * defaults, and each change is copied into the heartbeat manager's cache. Permission requests go
 * through the platform notification center, and its answer goes to the alert service. Every state
 * change emits changed(), and a view then re-reads the getters.
 */
#include "console/settings/AgentModeModel.h"

#include "agent/AgentContext.h"
#include "agent/alerts/AlertService.h"
#include "agent/heartbeat/VigilexHeartbeatManager.h"
#include "core/DescribedError.h"
#include "core/FleetSettingsStore.h"
#include "core/PlatformWording.h"
#include "core/UserDefaults.h"
#include "fleet/FleetAPIClient.h"
#include "fleet/FleetSecretManager.h"
#include "platform/Clock.h"

#include <QPointer>

namespace vigilex {
namespace settings {

QString agentModeNote()
{
    return QStringLiteral("Enable Agent Mode on devices used by support staff. When a fleet machine reports a "
                          "critical alert (disk full, app hung, etc.), agents are notified when it arrives with the "
                          "regular check-in; alerts are not pushed on this system.");
}

QString notificationStatusText(NotificationCenter::AuthorizationStatus status)
{
    using Status = NotificationCenter::AuthorizationStatus;
    // Each enumerator returns its own line. The return after the switch only covers a value
    // outside the enumeration.
    switch (status) {
    case Status::notDetermined:
        return QStringLiteral("Notifications: not determined — tap Request Permission");
    case Status::denied:
        return QStringLiteral("Notifications: denied — open Settings to enable");
    case Status::authorized:
        return QStringLiteral("Notifications: authorized");
    case Status::provisional:
        return QStringLiteral("Notifications: provisional");
    case Status::ephemeral:
        return QStringLiteral("Notifications: ephemeral");
    }
    return QStringLiteral("Notifications: unknown");
}

Tone notificationStatusTone(const QString &text)
{
    // The tone comes from the words of the shown text, not from the status. The fallback
    // "Notifications: unknown" contains neither phrase, so it shows green.
    return text.contains(QStringLiteral("denied")) || text.contains(QStringLiteral("not determined")) ? Tone::orange
                                                                                                      : Tone::green;
}

Tone testPushTone(const QString &text)
{
    return text.contains(QStringLiteral("Failed")) ? Tone::red : Tone::green;
}

QString pushTokenText(bool registered)
{
    return QStringLiteral("Push token: ") +
           (registered ? QStringLiteral("registered") : QStringLiteral("not registered"));
}

QJsonObject testAlertBody(const QString &serial, const QDateTime &now)
{
    return QJsonObject{
        {QStringLiteral("serial"), serial},
        {QStringLiteral("severity"), QStringLiteral("critical")},
        {QStringLiteral("category"), QStringLiteral("test")},
        {QStringLiteral("title"), QStringLiteral("Test Push Notification")},
        {QStringLiteral("message"),
         QStringLiteral("If you see this, alerts from ") + serial + QStringLiteral(" are reaching agents.")},
        {QStringLiteral("timestamp"), FleetSecretManager::internetDateTime(now)},
    };
}

} // namespace settings

// The three references are kept, not copied, so the context, alert service and heartbeat manager
// must outlive the model.
AgentModeModel::AgentModeModel(const AgentContext &context, AlertService &alerts, VigilexHeartbeatManager &heartbeat,
                               QObject *parent)
    : QObject(parent), m_context(context), m_alerts(alerts), m_heartbeat(heartbeat)
{
}

bool AgentModeModel::agentMode() const
{
    return m_context.defaults().boolValue(FleetSettingsStore::agentModeKey);
}

void AgentModeModel::setAgentMode(bool on)
{
    // The value is stored first and then read back through agentMode(), so the heartbeat cache
    // gets what the defaults hold. Switching off stores false and asks for nothing.
    m_context.defaults().set(FleetSettingsStore::agentModeKey, on);
    if (on) {
        askForPermission();
    }
    m_heartbeat.setCachedAgentMode(agentMode());
    Q_EMIT changed();
}

void AgentModeModel::askForPermission()
{
    NotificationCenter *center = m_context.platform.notifications;
    // Without a notification center no request is made, and the alert service hears nothing.
    if (!center) {
        return;
    }
    // The answer arrives later in a callback. The guarded pointer turns it into a no-op if the
    // alert service is gone by then.
    QPointer<AlertService> alerts(&m_alerts);
    center->requestAuthorization(NotificationCenter::optionAlert | NotificationCenter::optionSound |
                                     NotificationCenter::optionBadge,
                                 [alerts](bool granted) {
                                     if (alerts) {
                                         alerts->handleNotificationAuthorization(granted);
                                     }
                                 });
}

void AgentModeModel::checkStatus()
{
    NotificationCenter *center = m_context.platform.notifications;
    // The status callback may run after this model is deleted, so it writes only while the guarded
    // pointer is still set.
    QPointer self(this);
    const auto show = [self](NotificationCenter::AuthorizationStatus status) {
        if (self) {
            self->m_notificationStatus = settings::notificationStatusText(status);
            Q_EMIT self->changed();
        }
    };
    // Without a notification center the line shows the not-determined text, as if no answer had
    // been given.
    if (!center) {
        show(NotificationCenter::AuthorizationStatus::notDetermined);
        return;
    }
    center->getAuthorizationStatus(show);
}

void AgentModeModel::registerToken()
{
    // With a cached push token it is registered at once; without one, only the permission request
    // is repeated.
    if (m_alerts.cachedPushToken()) {
        m_alerts.registerPushToken();
    } else {
        askForPermission();
    }
}

QCoro::Task<> AgentModeModel::sendTestPush()
{
    QPointer self(this);
    // The "Sending..." line is emitted before the request, so the view shows progress during the
    // await.
    m_testPushStatus = QStringLiteral("Sending...");
    Q_EMIT changed();
    const QJsonObject body = settings::testAlertBody(m_context.serial, m_context.clock->now());
    FleetAPIClient *fleet = m_context.fleet;
    QString outcome;
    // Any std::exception from the post becomes a "Failed: " line, which testPushTone colours red.
    // Success gives the sent line, which shows green.
    try {
        co_await fleet->postAlert(body);
        outcome = QStringLiteral("Sent — check your notifications");
    } catch (const std::exception &error) {
        outcome = QStringLiteral("Failed: ") + errorText(error);
    }
    // The outcome is computed in any case but written only if the model still exists after the
    // await.
    if (!self) {
        co_return;
    }
    m_testPushStatus = outcome;
    Q_EMIT changed();
}

} // namespace vigilex
