#include "agent/alerts/AlertService.h"

#include "agent/telemetry/SystemMonitor.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "core/MachineSerial.h"
#include "fleet/FleetAPIClient.h"

#include <qcoro/qcorotimer.h>

#include <exception>

namespace vigilex {

AlertService::AlertService(Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_serial(machineSerialNumber()), m_task(new ServiceTask(this))
{
}

void AlertService::setCachedPushToken(std::optional<QString> token)
{
    if (token == m_cachedPushToken) {
        return;
    }
    m_cachedPushToken = std::move(token);
    Q_EMIT cachedPushTokenChanged();
}

void AlertService::setActiveAlerts(QList<VigilexAlert> alerts)
{
    if (alerts == m_activeAlerts) {
        return;
    }
    m_activeAlerts = std::move(alerts);
    Q_EMIT activeAlertsChanged();
}

void AlertService::start(SystemMonitor *monitor)
{
    if (m_task->exists()) {
        return;
    }
    m_monitor = monitor;
    m_task->startPeriodic(m_clock, this, &AlertService::evaluate);
}

QCoro::Task<Millis> AlertService::evaluate(CancelToken)
{
    co_return Seconds(60);
}

void AlertService::registerPushToken()
{
    if (!m_cachedPushToken || !FleetAPIClient::shared().isPaired()) {
        return;
    }
    const UserDefaults &defaults = FleetSettingsStore::shared().defaults();
    const std::optional<QString> photographer = defaults.stringValue(QStringLiteral("vigilex_photographer"));
    const std::optional<QString> eventcode = defaults.stringValue(QStringLiteral("vigilex_eventcode"));
    const QString scope =
        defaults.stringValue(QStringLiteral("vigilex_alert_scope")).value_or(QStringLiteral("photographer"));
    ++m_pushTokenRegistrations;
    sendPushToken(QPointer<AlertService>(this), m_serial, *m_cachedPushToken, photographer, eventcode, scope);
}

QCoro::Task<> AlertService::sendPushToken(QPointer<AlertService> self, QString serial, QString token,
                                          std::optional<QString> photographer, std::optional<QString> eventcode,
                                          QString alertScope)
{
    // Run after the caller returns, like any task started from the main thread.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self) {
        co_return;
    }
    const bool agentMode = FleetSettingsStore::shared().defaults().boolValue(QStringLiteral("agentMode"));
    try {
        co_await FleetAPIClient::shared().registerPushToken(serial, token, agentMode, photographer, eventcode,
                                                            alertScope);
        if (self) {
            self->setPushTokenRegistered(true);
        }
    } catch (const std::exception &error) {
        if (self) {
            self->setPushTokenRegistered(false);
        }
        logError(QStringLiteral("Push token registration failed: ") + QString::fromUtf8(error.what()),
                 QStringLiteral("alerts"));
    }
}

void AlertService::setPushTokenRegistered(bool registered)
{
    if (m_pushTokenRegistered == registered) {
        return;
    }
    m_pushTokenRegistered = registered;
    Q_EMIT pushTokenRegisteredChanged();
}

SystemMonitor *AlertService::monitor() const
{
    return m_monitor;
}

} // namespace vigilex
