#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace morvane {
class Clock;
class CredentialStorage;
} // namespace morvane

namespace vigilex {

class Clock;
class FileAccess;
class FleetAPIClient;
class FleetSecretManager;
class FleetSettingsStore;
class HelperLauncher;
class KeychainStore;
class KeepAliveAgent;
class LoginItem;
class MachineRestarter;
class NetworkShares;
class NetworkPathMonitor;
class NotificationCenter;
class ProcessTable;
class PushSource;
class RecentLogReader;
class Trash;
class SystemFacts;
class UserDefaults;
class WindowFacts;
class WakeSource;

// The fixed locations the agent works in. The program takes them from AppPaths (their defaults and
// environment overrides); tests point every one into a temporary folder.
struct AgentPaths
{
    QString home;
    // "/Applications" and "~/Applications": where apps are looked for.
    QString applications;
    QString userApplications;
    // "/Users/Shared": payload targets (server paths in that form are mapped here).
    QString shared;
    // "/Users/Shared/Morvane": shared credentials files.
    QString morvaneShared;
    // "/Users/Shared/.vigilex-backups": payload backups.
    QString payloadBackups;
    // $XDG_DATA_HOME/QUAVVigilex: the program's own files.
    QString applicationSupport;
    // A 0700 folder of our own for private temporary files (created on use by its users).
    QString privateTemp;
    // $XDG_DATA_HOME/QUAVVigilex/Backups: app bundles replaced by updates, and their manifest.
    QString appBackups;
    // $XDG_CACHE_HOME/QUAVVigilex/updates: a private folder per update download or install.
    QString updateStaging;
    // The user's Desktop and Documents folders (the XDG user folders, as the credentials scan finds them).
    QString desktop;
    QString documents;

    // The program's locations, as AppPaths gives them now.
    static AgentPaths fromAppPaths();
    // Every location in its own folder below `root` (the folders are not created).
    static AgentPaths under(const QString &root);
};

// The platform facilities the agent uses. Each points at an object that outlives every service; an
// absent one means the facility does not exist here, and its users take the outcome for that case.
struct AgentPlatform
{
    PushSource *push = nullptr;
    NotificationCenter *notifications = nullptr;
    MachineRestarter *restarter = nullptr;
    // The user's trash (clean-up rules move files there); absent: files are deleted instead.
    Trash *trash = nullptr;
    FileAccess *files = nullptr;
    NetworkShares *shares = nullptr;
    // Running processes of app bundles, their figures, quit / force quit / launch.
    ProcessTable *processes = nullptr;
    // Frontmost app, top-level windows, the hang probe and bringing an app to the front.
    WindowFacts *windows = nullptr;
    // The machine woke from sleep; the network path came back.
    WakeSource *wake = nullptr;
    NetworkPathMonitor *networkPath = nullptr;
    KeepAliveAgent *keepAlive = nullptr;
    LoginItem *loginItem = nullptr;
    // Disk, memory, CPU, thermal state, battery, network and mounts of this machine.
    SystemFacts *systemFacts = nullptr;
    // Helpers that outlive the program (the self-update's swap script) and starting the program again.
    HelperLauncher *helpers = nullptr;
    // The recent system log, for the remote log collection; absent: no log can be collected.
    RecentLogReader *logs = nullptr;
};

// Everything a service uses from its surroundings, built once by the program (or a test) and handed to
// every service's constructor; it outlives them all. Services reach nothing process-wide besides it.
struct AgentContext
{
    Clock *clock = nullptr;
    FleetSettingsStore *settings = nullptr;
    FleetAPIClient *fleet = nullptr;
    FleetSecretManager *secrets = nullptr;
    // The program's secret items (share passwords; the lock hashes and the fleet secret go through the
    // lock and the secret manager, built over the same store).
    KeychainStore *keychain = nullptr;
    // Where the credentials package keeps its sets and schedules (the program's: over the user defaults),
    // and the package's clock.
    std::shared_ptr<morvane::CredentialStorage> credentialStorage;
    morvane::Clock *credentialClock = nullptr;
    // This machine's identity on the fleet server.
    QString serial;
    // The heartbeat package's own identity chain, asked only when `serial` is "UNKNOWN".
    std::function<QString()> heartbeatSerial;
    // The running program's bundle identifier and version.
    QString bundleId;
    QString appVersion;
    // Where the program runs from: its bundle ("<Name>.app"), or its executable when it runs outside one.
    QString bundlePath;
    // The running executable (empty when it cannot be told).
    QString executablePath;
    AgentPaths paths;
    AgentPlatform platform;

    UserDefaults &defaults() const;
};

} // namespace vigilex
