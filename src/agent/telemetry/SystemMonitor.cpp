#include "agent/telemetry/SystemMonitor.h"

#include "core/FleetSettingsStore.h"


namespace vigilex {

SystemMonitor::SystemMonitor(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock), m_task(new ServiceTask(this))
{
    connect(m_task, &ServiceTask::changed, this, &SystemMonitor::runningChanged);
}

void SystemMonitor::start()
{
    if (m_task->exists()) {
        return;
    }
    m_task->startPeriodic(m_clock, this, &SystemMonitor::runPass);
}

void SystemMonitor::stop()
{
    m_task->cancel();
}

QCoro::Task<Millis> SystemMonitor::runPass(CancelToken)
{
    const bool lowData = m_context.settings->lowDataMode();
    co_return lowData ? Seconds(60) : Seconds(15);
}

} // namespace vigilex
