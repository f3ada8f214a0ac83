#include "agent/updates/UpdateService.h"

#include <QPointer>

namespace vigilex {

UpdateService::UpdateService(Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_task(new ServiceTask(this))
{
}

void UpdateService::start()
{
    if (m_task->exists()) {
        return;
    }
    QPointer<UpdateService> self(this);
    m_task->startPeriodic(m_clock, [self](CancelToken token) -> QCoro::Task<Millis> {
        if (!self) {
            co_return Seconds(300);
        }
        co_return co_await self->check(token);
    });
}

QCoro::Task<Millis> UpdateService::check(CancelToken)
{
    co_return Seconds(300);
}

} // namespace vigilex
