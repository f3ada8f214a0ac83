#pragma once

#include "agent/AgentContext.h"
#include "agent/ServiceTask.h"
#include "agent/enforcement/LogEntry.h"
#include "core/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace vigilex {

class AlertService;

// Keeps this machine's network shares mounted. One loop task: the first check 20 seconds after the
// start, then every 60 seconds (300 in low-data mode).
class NetworkShareMonitor : public QObject
{
    Q_OBJECT
public:
    explicit NetworkShareMonitor(const AgentContext &context, QObject *parent = nullptr);

    const QString &serial() const { return m_context.serial; }
    AlertService *alertService() const;
    void setAlertService(AlertService *service);
    const QList<LogEntry> &log() const { return m_log; }

    // Nothing while the task exists; otherwise loads "monitored_shares.json" and starts the check loop.
    void start();
    // The observed loop task; the service host cancels and clears it on stop.
    ServiceTask *task() const { return m_task; }

Q_SIGNALS:
    void logChanged();

private:
    // Checks every monitored share; returns the wait before the next check.
    QCoro::Task<Millis> checkPass(CancelToken token);

    const AgentContext &m_context;
    Clock &m_clock;
    QPointer<AlertService> m_alertService;
    QList<LogEntry> m_log;
    ServiceTask *m_task;
};

} // namespace vigilex
