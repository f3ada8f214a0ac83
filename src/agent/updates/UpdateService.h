#pragma once

#include "agent/AgentContext.h"
#include "agent/ServiceTask.h"
#include "core/Clock.h"

#include <QObject>

namespace vigilex {

// Checks, downloads, installs and reverts updates of the maker's applications. One loop task: check,
// then sleep 300 seconds.
class UpdateService : public QObject
{
    Q_OBJECT
public:
    explicit UpdateService(const AgentContext &context, QObject *parent = nullptr);

    // Nothing while the task exists; otherwise starts the update loop.
    void start();
    // The observed loop task; the service host cancels and clears it on stop.
    ServiceTask *task() const { return m_task; }

private:
    QCoro::Task<Millis> check(CancelToken token);

    const AgentContext &m_context;
    Clock &m_clock;
    ServiceTask *m_task;
};

} // namespace vigilex
