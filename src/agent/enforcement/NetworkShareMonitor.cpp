#include "agent/enforcement/NetworkShareMonitor.h"

#include "agent/alerts/AlertService.h"
#include "core/FleetSettingsStore.h"
#include "core/MachineSerial.h"

namespace vigilex {

NetworkShareMonitor::NetworkShareMonitor(Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_serial(machineSerialNumber()), m_task(new ServiceTask(this))
{
}

void NetworkShareMonitor::start()
{
    if (m_task->exists()) {
        return;
    }
    QPointer<NetworkShareMonitor> self(this);
    m_task->start([self, clock = &m_clock](CancelToken token) -> QCoro::Task<> {
        co_await clock->sleep(Seconds(20), token);
        while (!token.isCancelled() && self) {
            co_await self->checkAll(token);
            if (token.isCancelled() || !self) {
                co_return;
            }
            const bool lowData = FleetSettingsStore::shared().defaults().boolValue(QStringLiteral("lowDataMode"));
            co_await clock->sleep(lowData ? Seconds(300) : Seconds(60), token);
        }
    });
}

QCoro::Task<> NetworkShareMonitor::checkAll(CancelToken)
{
    co_return;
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
