#include "agent/updates/UpdateService.h"


namespace vigilex {

UpdateService::UpdateService(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock), m_task(new ServiceTask(this))
{
}

void UpdateService::start()
{
    if (m_task->exists()) {
        return;
    }
    m_task->startPeriodic(m_clock, this, &UpdateService::check);
}

QCoro::Task<Millis> UpdateService::check(CancelToken)
{
    co_return Seconds(300);
}

} // namespace vigilex
