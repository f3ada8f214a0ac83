#include "app/ProgramContext.h"

#include "agent/system/MainBundle.h"
#include "core/Clock.h"
#include "core/FleetSettingsStore.h"
#include "core/MachineSerial.h"
#include "fleet/FleetAPIClient.h"
#include "fleet/FleetSecretManager.h"
#include "platform/linux/DesktopNotificationCenter.h"
#include "platform/linux/LinuxPushSource.h"
#include "platform/linux/LogindRestart.h"
#include "platform/linux/LogindWakeSource.h"
#include "platform/linux/ReachabilityPathMonitor.h"

namespace vigilex {

ProgramContext::ProgramContext()
    : m_push(std::make_unique<LinuxPushSource>()), m_notifications(std::make_unique<DesktopNotificationCenter>()),
      m_restarter(std::make_unique<LogindRestart>()), m_wake(std::make_unique<LogindWakeSource>()),
      m_networkPath(std::make_unique<ReachabilityPathMonitor>())
{
    m_context.clock = &Clock::system();
    m_context.settings = &FleetSettingsStore::shared();
    m_context.fleet = &FleetAPIClient::shared();
    m_context.secrets = &FleetSecretManager::shared();
    m_context.serial = machineSerialNumber();
    m_context.bundleId = MainBundle::identifierOrDefault();
    m_context.appVersion = MainBundle::shortVersionOrDefault();
    m_context.paths = AgentPaths::fromAppPaths();
    m_context.platform.push = m_push.get();
    m_context.platform.notifications = m_notifications.get();
    m_context.platform.restarter = m_restarter.get();
    m_context.platform.wake = m_wake.get();
    m_context.platform.networkPath = m_networkPath.get();
}

ProgramContext::~ProgramContext() = default;

} // namespace vigilex
