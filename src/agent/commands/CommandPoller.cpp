#include "agent/commands/CommandPoller.h"

#include "agent/telemetry/SystemMonitor.h"
#include "agent/updates/UpdateService.h"
#include "core/FleetSettingsStore.h"

namespace vigilex {

CommandPoller::CommandPoller(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock), m_pollTask(new ServiceTask(this)),
      m_scheduleTask(new ServiceTask(this))
{
}

void CommandPoller::start()
{
    if (m_pollTask->exists()) {
        return;
    }
    setPolling(true);
    QPointer<CommandPoller> self(this);
    m_pollTask->startPeriodic(m_clock, [self](CancelToken) -> QCoro::Task<Millis> {
        if (self) {
            co_await self->pollOnce();
        }
        const bool lowData =
            self && self->m_context.settings->lowDataMode();
        co_return lowData ? Seconds(120) : Seconds(30);
    });
    m_scheduleTask->start([self, clock = &m_clock](CancelToken token) -> QCoro::Task<> {
        // The schedule loop sleeps first: no check runs at start.
        while (!token.isCancelled()) {
            co_await clock->sleep(Seconds(30), token);
            if (token.isCancelled() || !self) {
                co_return;
            }
            co_await self->schedulePass(token);
        }
    });
}

void CommandPoller::stop()
{
    m_pollTask->cancel();
    m_scheduleTask->cancel();
    setPolling(false);
}

QCoro::Task<> CommandPoller::pollNow()
{
    co_await pollOnce();
}

QCoro::Task<> CommandPoller::pollOnce()
{
    ++m_pollCount;
    Q_EMIT pollStarted();
    co_return;
}

QCoro::Task<Millis> CommandPoller::schedulePass(CancelToken)
{
    co_return Seconds(30);
}

void CommandPoller::setPolling(bool polling)
{
    if (m_isPolling == polling) {
        return;
    }
    m_isPolling = polling;
    Q_EMIT pollingChanged(polling);
}

UpdateService *CommandPoller::updateService() const
{
    return m_updateService;
}

void CommandPoller::setUpdateService(UpdateService *service)
{
    m_updateService = service;
}

SystemMonitor *CommandPoller::systemMonitor() const
{
    return m_systemMonitor;
}

void CommandPoller::setSystemMonitor(SystemMonitor *monitor)
{
    m_systemMonitor = monitor;
}

} // namespace vigilex
