#include "agent/enforcement/FolderRetentionService.h"

namespace vigilex {

FolderRetentionService::FolderRetentionService(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock), m_task(new ServiceTask(this))
{
}

void FolderRetentionService::start()
{
    if (m_task->exists()) {
        return;
    }
    m_task->startPeriodic(m_clock, this, &FolderRetentionService::sweepPass, Seconds(30));
}

QCoro::Task<Millis> FolderRetentionService::sweepPass(CancelToken)
{
    co_return Seconds(900);
}

} // namespace vigilex
