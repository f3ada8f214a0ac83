#pragma once

#include "agent/AgentContext.h"

#include <memory>

namespace morvane {
class SystemClock;
}

namespace vigilex {

class AutostartLoginItem;
class Clock;
class FleetAPIClient;
class FleetSecretManager;
class FleetSettingsStore;
class KeychainStore;
class UserDefaults;
class DesktopNotificationCenter;
class FreedesktopTrash;
class JournalLogReader;
class LinuxNetworkShares;
class LinuxPushSource;
class LinuxSystemFacts;
class LogindRestart;
class PosixFileAccess;
class LinuxProcessTable;
class X11WindowFacts;
class LogindWakeSource;
class ReachabilityPathMonitor;
class SystemdKeepAliveAgent;
class SystemdHelperLauncher;

// The program's own AgentContext, the one bundle every service is handed: the system clock, the user
// defaults (read from AppPaths' configuration folder) and the settings store over them, the credentials
// package's storage (over the same defaults) and clock, the Keychain of the bundle identifier, the secret
// manager and fleet client for the configured server, this machine's serial
// (read here, once), the paths of AppPaths and the Linux platform backends. Built once in main, before any
// service, and kept for the life of the process; nothing here is reached any other way.
class ProgramContext
{
public:
    ProgramContext();
    ~ProgramContext();

    const AgentContext &context() const { return m_context; }

private:
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<FleetSettingsStore> m_settings;
    std::unique_ptr<morvane::SystemClock> m_credentialClock;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<FleetSecretManager> m_secrets;
    std::unique_ptr<FleetAPIClient> m_fleet;
    std::unique_ptr<LinuxPushSource> m_push;
    std::unique_ptr<DesktopNotificationCenter> m_notifications;
    std::unique_ptr<LogindRestart> m_restarter;
    std::unique_ptr<FreedesktopTrash> m_trash;
    std::unique_ptr<PosixFileAccess> m_files;
    std::unique_ptr<LinuxNetworkShares> m_shares;
    std::unique_ptr<LinuxProcessTable> m_processes;
    std::unique_ptr<X11WindowFacts> m_windows;
    std::unique_ptr<LogindWakeSource> m_wake;
    std::unique_ptr<ReachabilityPathMonitor> m_networkPath;
    std::unique_ptr<SystemdKeepAliveAgent> m_keepAlive;
    std::unique_ptr<AutostartLoginItem> m_loginItem;
    std::unique_ptr<LinuxSystemFacts> m_systemFacts;
    std::unique_ptr<SystemdHelperLauncher> m_helpers;
    std::unique_ptr<JournalLogReader> m_logs;
    AgentContext m_context;
};

} // namespace vigilex
