#include "agent/enforcement/FolderRetentionService.h"

namespace vigilex {

FolderRetentionService::FolderRetentionService(Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_task(new ServiceTask(this))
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
