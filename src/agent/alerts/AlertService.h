#pragma once

#include "agent/AgentContext.h"
#include "agent/ServiceTask.h"
#include "agent/alerts/AlertSink.h"
#include "agent/alerts/VigilexAlert.h"
#include "core/Clock.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace vigilex {

class SystemMonitor;

// Raises, mutes, notifies and reports alerts from the system monitor's telemetry. One loop task: the
// alert evaluation over the monitor it was started with.
class AlertService : public QObject, public AlertSink
{
    Q_OBJECT
public:
    explicit AlertService(const AgentContext &context, QObject *parent = nullptr);

    const QString &serial() const { return m_context.serial; }

    // The current alerts of this machine; their count is shown beside the tray icon.
    const QList<VigilexAlert> &activeAlerts() const { return m_activeAlerts; }
    void raise(const VigilexAlert &) override {}
    void resolve(VigilexAlert::Category, const QString &) override {}

    // The push token of this machine as hexadecimal text, written by the application.
    const std::optional<QString> &cachedPushToken() const { return m_cachedPushToken; }
    void setCachedPushToken(std::optional<QString> token);

    // Nothing while the task exists; otherwise starts the alert evaluation over `monitor`.
    void start(SystemMonitor *monitor);
    // The observed loop task; the service host cancels and clears it on stop.
    ServiceTask *task() const { return m_task; }
    SystemMonitor *monitor() const;

    // When this machine is paired and a push token is cached, registers the token with the fleet server
    // in a task of its own; failures are logged, never thrown.
    void registerPushToken();
    // How many registrations have been started in this object's life.
    int pushTokenRegistrations() const { return m_pushTokenRegistrations; }
    // The outcome of the last registration (none before the first one ended).
    std::optional<bool> pushTokenRegistered() const { return m_pushTokenRegistered; }

Q_SIGNALS:
    void activeAlertsChanged();
    void cachedPushTokenChanged();
    void pushTokenRegisteredChanged();

protected:
    // Replaces the active alerts; notifies only on a real change.
    void setActiveAlerts(QList<VigilexAlert> alerts);

private:
    QCoro::Task<Millis> evaluate(CancelToken token);
    static QCoro::Task<> sendPushToken(QPointer<AlertService> self, QString serial, QString token,
                                       std::optional<QString> photographer, std::optional<QString> eventcode,
                                       QString alertScope);
    void setPushTokenRegistered(bool registered);

    const AgentContext &m_context;
    Clock &m_clock;
    QList<VigilexAlert> m_activeAlerts;
    std::optional<QString> m_cachedPushToken;
    QPointer<SystemMonitor> m_monitor;
    int m_pushTokenRegistrations = 0;
    std::optional<bool> m_pushTokenRegistered;
    ServiceTask *m_task;
};

} // namespace vigilex
