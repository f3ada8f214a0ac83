#include "agent/enforcement/PolicyEngine.h"

#include "agent/enforcement/FolderRetentionService.h"
#include "agent/enforcement/NetworkShareMonitor.h"
#include "agent/telemetry/SystemMonitor.h"
#include "agent/updates/UpdateService.h"
#include "core/FleetSettingsStore.h"

namespace vigilex {

PolicyEngine::PolicyEngine(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock), m_task(new ServiceTask(this))
{
}

void PolicyEngine::start()
{
    if (m_task->exists()) {
        return;
    }
    m_task->startPeriodic(m_clock, this, &PolicyEngine::runPass);
}

QCoro::Task<Millis> PolicyEngine::runPass(CancelToken)
{
    const bool lowData = m_context.settings->lowDataMode();
    co_return lowData ? Seconds(120) : Seconds(10);
}

UpdateService *PolicyEngine::updateService() const
{
    return m_updateService;
}

void PolicyEngine::setUpdateService(UpdateService *service)
{
    m_updateService = service;
}

SystemMonitor *PolicyEngine::systemMonitor() const
{
    return m_systemMonitor;
}

void PolicyEngine::setSystemMonitor(SystemMonitor *monitor)
{
    m_systemMonitor = monitor;
}

FolderRetentionService *PolicyEngine::folderRetention() const
{
    return m_folderRetention;
}

void PolicyEngine::setFolderRetention(FolderRetentionService *service)
{
    m_folderRetention = service;
}

NetworkShareMonitor *PolicyEngine::shareMonitor() const
{
    return m_shareMonitor;
}

void PolicyEngine::setShareMonitor(NetworkShareMonitor *monitor)
{
    m_shareMonitor = monitor;
}

} // namespace vigilex
