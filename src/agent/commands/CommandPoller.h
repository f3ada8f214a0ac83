#pragma once

#include "agent/AgentContext.h"
#include "agent/ServiceTask.h"
#include "core/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vigilex {

class SystemMonitor;
class UpdateService;

// Polls the fleet server for this machine's commands and carries them out. Two loop tasks: the command
// poll (every 30 seconds, 120 in low-data mode) and the schedule check (every 30 seconds).
class CommandPoller : public QObject
{
    Q_OBJECT
public:
    explicit CommandPoller(const AgentContext &context, QObject *parent = nullptr);

    const QString &serial() const { return m_context.serial; }

    UpdateService *updateService() const;
    void setUpdateService(UpdateService *service);
    SystemMonitor *systemMonitor() const;
    void setSystemMonitor(SystemMonitor *monitor);

    // Nothing while the poll task exists; otherwise marks the poller as polling and starts the command-poll
    // and schedule-check tasks.
    void start();
    // Cancels both tasks and clears the polling mark.
    void stop();
    bool isPolling() const { return m_isPolling; }
    ServiceTask *pollTask() const { return m_pollTask; }
    ServiceTask *scheduleTask() const { return m_scheduleTask; }

    // One command poll at once. Never throws.
    QCoro::Task<> pollNow();
    // How many polls have begun in this object's life.
    int pollCount() const { return m_pollCount; }

Q_SIGNALS:
    void pollingChanged(bool polling);
    void pollStarted();

private:
    void setPolling(bool polling);
    QCoro::Task<> pollOnce();
    QCoro::Task<Millis> schedulePass(CancelToken token);

    const AgentContext &m_context;
    Clock &m_clock;
    QPointer<UpdateService> m_updateService;
    QPointer<SystemMonitor> m_systemMonitor;
    bool m_isPolling = false;
    int m_pollCount = 0;
    ServiceTask *m_pollTask;
    ServiceTask *m_scheduleTask;
};

} // namespace vigilex
