#pragma once

#include "agent/AgentContext.h"
#include "agent/ServiceTask.h"
#include "core/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>

namespace vigilex {

// Samples this machine and reports it to the fleet server. One loop task: a pass every 15 seconds
// (60 in low-data mode).
class SystemMonitor : public QObject
{
    Q_OBJECT
public:
    // The local figures read by alerts, policy enforcement, the dashboard and the menu.
    struct SystemSnapshot
    {
        QDateTime takenAt;
        bool operator==(const SystemSnapshot &) const = default;
    };

    explicit SystemMonitor(const AgentContext &context, QObject *parent = nullptr);

    const QString &serial() const { return m_context.serial; }
    const SystemSnapshot &snapshot() const { return m_snapshot; }

    // Starts the sampling and reporting loop; nothing while it runs.
    void start();
    // Cancels and clears the loop.
    void stop();
    bool isRunning() const { return m_task->exists(); }
    ServiceTask *task() const { return m_task; }

Q_SIGNALS:
    void runningChanged();
    void snapshotChanged();

private:
    QCoro::Task<Millis> runPass(CancelToken token);

    const AgentContext &m_context;
    Clock &m_clock;
    SystemSnapshot m_snapshot;
    ServiceTask *m_task;
};

} // namespace vigilex
