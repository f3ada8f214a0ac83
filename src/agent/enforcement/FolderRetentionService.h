#pragma once

#include "agent/AgentContext.h"
#include "agent/ServiceTask.h"
#include "agent/enforcement/LogEntry.h"
#include "core/Clock.h"

#include <QDateTime>
#include <QObject>

#include <optional>

namespace vigilex {

// Keeps this machine's folder clean-up rules and sweeps them: 30 seconds after the start, then every
// 900 seconds.
class FolderRetentionService : public QObject
{
    Q_OBJECT
public:
    // Empty rules, policy rules, log and rule status; no last sweep; not sweeping; no task.
    explicit FolderRetentionService(const AgentContext &context, QObject *parent = nullptr);

    const QList<LogEntry> &log() const { return m_log; }
    const std::optional<QDateTime> &lastSweep() const { return m_lastSweep; }
    bool isSweeping() const { return m_isSweeping; }

    // Nothing while the task exists; otherwise loads "retention_rules.json" and starts the sweep loop.
    void start();
    // The observed loop task; the service host cancels and clears it on stop.
    ServiceTask *task() const { return m_task; }

Q_SIGNALS:
    void logChanged();
    void sweepingChanged(bool sweeping);

private:
    // Sweeps every rule; returns the wait before the next sweep.
    QCoro::Task<Millis> sweepPass(CancelToken token);

    const AgentContext &m_context;
    Clock &m_clock;
    QList<LogEntry> m_log;
    std::optional<QDateTime> m_lastSweep;
    bool m_isSweeping = false;
    ServiceTask *m_task;
};

} // namespace vigilex
