#include "agent/alerts/AlertService.h"

#include "agent/telemetry/SystemMonitor.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "fleet/FleetAPIClient.h"

#include <qcoro/qcorotimer.h>

#include <exception>

namespace vigilex {

AlertService::AlertService(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock), m_task(new ServiceTask(this))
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
    if (!m_cachedPushToken || !m_context.fleet->isPaired()) {
        return;
    }
    const UserDefaults &defaults = m_context.defaults();
    const std::optional<QString> photographer = defaults.stringValue(FleetSettingsStore::photographerKey);
    const std::optional<QString> eventcode = defaults.stringValue(FleetSettingsStore::eventCodeKey);
    const QString scope = defaults.stringValue(FleetSettingsStore::alertScopeKey).value_or(QStringLiteral("photographer"));
    ++m_pushTokenRegistrations;
    sendPushToken(QPointer<AlertService>(this), m_context.serial, *m_cachedPushToken, photographer, eventcode, scope);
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
    const bool agentMode = self->m_context.settings->agentMode();
    QPointer<FleetAPIClient> fleet(self->m_context.fleet);
    try {
        co_await fleet->registerPushToken(serial, token, agentMode, photographer, eventcode,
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
