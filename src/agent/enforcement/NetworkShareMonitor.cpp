#include "agent/enforcement/NetworkShareMonitor.h"

#include "agent/alerts/AlertService.h"
#include "core/FleetSettingsStore.h"

namespace vigilex {

NetworkShareMonitor::NetworkShareMonitor(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock), m_task(new ServiceTask(this))
{
}

void NetworkShareMonitor::start()
{
    if (m_task->exists()) {
        return;
    }
    m_task->startPeriodic(m_clock, this, &NetworkShareMonitor::checkPass, Seconds(20));
}

QCoro::Task<Millis> NetworkShareMonitor::checkPass(CancelToken)
{
    const bool lowData = m_context.settings->lowDataMode();
    co_return lowData ? Seconds(300) : Seconds(60);
}

AlertService *NetworkShareMonitor::alertService() const
{
    return m_alertService;
}

void NetworkShareMonitor::setAlertService(AlertService *service)
{
    m_alertService = service;
}

} // namespace vigilex
