#include "agent/enforcement/FolderRetentionService.h"

#include <QPointer>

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
    QPointer<FolderRetentionService> self(this);
    m_task->start([self, clock = &m_clock](CancelToken token) -> QCoro::Task<> {
        co_await clock->sleep(Seconds(30), token);
        while (!token.isCancelled() && self) {
            co_await self->sweepAll(token);
            if (token.isCancelled() || !self) {
                co_return;
            }
            co_await clock->sleep(Seconds(900), token);
        }
    });
}

QCoro::Task<> FolderRetentionService::sweepAll(CancelToken)
{
    co_return;
}

} // namespace vigilex
