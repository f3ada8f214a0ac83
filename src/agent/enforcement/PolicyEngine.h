#pragma once

#include "agent/AgentContext.h"
#include "agent/ServiceTask.h"
#include "agent/enforcement/LogEntry.h"
#include "core/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace vigilex {

class FolderRetentionService;
class NetworkShareMonitor;
class SystemMonitor;
class UpdateService;

// Enforces this machine's device policy. One loop task: enforce, sync, then sleep 10 seconds
// (120 in low-data mode).
class PolicyEngine : public QObject
{
    Q_OBJECT
public:
    explicit PolicyEngine(const AgentContext &context, QObject *parent = nullptr);

    const QString &serial() const { return m_context.serial; }

    UpdateService *updateService() const;
    void setUpdateService(UpdateService *service);
    SystemMonitor *systemMonitor() const;
    void setSystemMonitor(SystemMonitor *monitor);
    FolderRetentionService *folderRetention() const;
    void setFolderRetention(FolderRetentionService *service);
    NetworkShareMonitor *shareMonitor() const;
    void setShareMonitor(NetworkShareMonitor *monitor);

    bool isPaused() const { return m_isPaused; }
    const QList<LogEntry> &log() const { return m_log; }

    // Nothing while the task exists; otherwise loads the stored policies and starts the loop.
    void start();
    // The observed loop task; the service host cancels and clears it on stop.
    ServiceTask *task() const { return m_task; }

Q_SIGNALS:
    void pausedChanged(bool paused);
    void logChanged();

private:
    QCoro::Task<Millis> runPass(CancelToken token);

    const AgentContext &m_context;
    Clock &m_clock;
    QPointer<UpdateService> m_updateService;
    QPointer<SystemMonitor> m_systemMonitor;
    QPointer<FolderRetentionService> m_folderRetention;
    QPointer<NetworkShareMonitor> m_shareMonitor;
    bool m_isPaused = false;
    QList<LogEntry> m_log;
    ServiceTask *m_task;
};

} // namespace vigilex
