#include "app/ProgramContext.h"

#include "agent/system/MainBundle.h"
#include "core/Clock.h"
#include "core/FleetSettingsStore.h"
#include "core/MachineSerial.h"
#include "fleet/FleetAPIClient.h"
#include "fleet/FleetSecretManager.h"
#include "platform/linux/DesktopNotificationCenter.h"
#include "platform/linux/LinuxProcessTable.h"
#include "platform/linux/LinuxPushSource.h"
#include "platform/linux/LinuxSystemFacts.h"
#include "platform/linux/LogindRestart.h"
#include "platform/linux/X11WindowFacts.h"

namespace vigilex {

namespace {

// The machine's own figures; GVfs shares are looked for in the session's runtime folder.
std::unique_ptr<LinuxSystemFacts> makeSystemFacts()
{
    LinuxSystemFacts::Options options;
    options.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return std::make_unique<LinuxSystemFacts>(std::move(options));
}

} // namespace

ProgramContext::ProgramContext()
    : m_push(std::make_unique<LinuxPushSource>()), m_notifications(std::make_unique<DesktopNotificationCenter>()),
      m_restarter(std::make_unique<LogindRestart>()), m_processes(std::make_unique<LinuxProcessTable>()),
      m_windows(std::make_unique<X11WindowFacts>()), m_systemFacts(makeSystemFacts())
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
    m_context.platform.processes = m_processes.get();
    m_context.platform.windows = m_windows.get();
    m_context.platform.systemFacts = m_systemFacts.get();
}

ProgramContext::~ProgramContext() = default;

} // namespace vigilex
