#include "app/ProgramContext.h"

#include "agent/telemetry/DefaultsCredentialStorage.h"
#include "core/AppLog.h"
#include "core/AppPaths.h"
#include "core/FleetSettingsStore.h"
#include "core/KeychainStore.h"
#include "core/MachineSerial.h"
#include "credentials/Clock.h"
#include "fleet/FleetAPIClient.h"
#include "fleet/FleetSecretManager.h"
#include "heartbeat/Heartbeat.h"
#include "platform/Clock.h"
#include "platform/MainBundle.h"
#include "platform/linux/AutostartLoginItem.h"
#include "platform/linux/DesktopNotificationCenter.h"
#include "platform/linux/FreedesktopTrash.h"
#include "platform/linux/JournalLogReader.h"
#include "platform/linux/LinuxNetworkShares.h"
#include "platform/linux/LinuxProcessTable.h"
#include "platform/linux/LinuxPushSource.h"
#include "platform/linux/LinuxSystemFacts.h"
#include "platform/linux/LogindRestart.h"
#include "platform/linux/LogindWakeSource.h"
#include "platform/linux/PosixFileAccess.h"
#include "platform/linux/ReachabilityPathMonitor.h"
#include "platform/linux/SystemdHelperLauncher.h"
#include "platform/linux/SystemdKeepAliveAgent.h"
#include "platform/linux/X11WindowFacts.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

namespace vigilex {

namespace {

// The machine's own figures; GVfs shares are looked for in the session's runtime folder.
std::unique_ptr<LinuxSystemFacts> makeSystemFacts()
{
    LinuxSystemFacts::Options options;
    options.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return std::make_unique<LinuxSystemFacts>(std::move(options));
}

// The user units of $XDG_CONFIG_HOME; systemctl from PATH unless VIGILEX_SYSTEMCTL names another program.
SystemdKeepAliveAgent::Environment keepAliveEnvironment()
{
    SystemdKeepAliveAgent::Environment environment;
    environment.unitFolder = AppPaths::xdgConfigHome() + QStringLiteral("/systemd/user");
    const QString systemctl = qEnvironmentVariable("VIGILEX_SYSTEMCTL");
    if (!systemctl.isEmpty()) {
        environment.systemctl = systemctl;
    }
    return environment;
}

// Helpers as transient user units; the program starts again through the keep-alive unit when it runs as it.
SystemdHelperLauncher::Options helperOptions(const SystemdKeepAliveAgent *keepAlive)
{
    SystemdHelperLauncher::Options options;
    options.keepAliveUnit = SystemdKeepAliveAgent::unitName();
    options.runsUnderKeepAlive = [keepAlive] { return keepAlive->runsUnderUnit(); };
    QMap<QString, QString> environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &name : system.keys()) {
        environment.insert(name, system.value(name));
    }
    options.sessionEnvironment = SystemdHelperLauncher::sessionVariables(environment);
    return options;
}

} // namespace

ProgramContext::ProgramContext()
{
    Clock &clock = Clock::system();
    m_context.clock = &clock;
    // This machine's identity, read once: every request and every service uses this value.
    m_context.serial = machineSerialNumber();
    m_context.heartbeatSerial = [] { return morvane::Heartbeat::serialNumber(); };
    m_context.bundleId = MainBundle::identifierOrDefault();
    m_context.appVersion = MainBundle::shortVersionOrDefault();
    m_context.bundlePath = MainBundle::bundlePath().isEmpty() ? MainBundle::executablePath() : MainBundle::bundlePath();
    m_context.executablePath = MainBundle::executablePath();
    m_context.paths = AgentPaths::fromAppPaths();

    // The defaults and settings, the Keychain, the secret manager and the fleet client, each built once.
    m_defaults = std::make_unique<UserDefaults>(AppPaths::configFolder() + QStringLiteral("/defaults.json"));
    m_settings = std::make_unique<FleetSettingsStore>(*m_defaults, clock);
    // The credential sets and schedules live beside the other settings.
    m_credentialClock = std::make_unique<morvane::SystemClock>();
    m_context.credentialStorage = std::make_shared<DefaultsCredentialStorage>(*m_defaults);
    m_context.credentialClock = m_credentialClock.get();
    m_keychain = std::make_unique<KeychainStore>(KeychainStore::forBundle(AppLog::bundleIdentifier()));
    const QString baseURL = fleetServerBaseURL(*m_defaults);
    const QString serial = m_context.serial;
    auto serialOfThisMachine = [serial] { return serial; };
    m_secrets = std::make_unique<FleetSecretManager>(baseURL, clock, serialOfThisMachine, *m_keychain);
    FleetAPIClient::Options fleetOptions;
    fleetOptions.baseURL = baseURL;
    fleetOptions.serial = serialOfThisMachine;
    fleetOptions.privateTempFolder = m_context.paths.privateTemp;
    if (const QString bundle = AppLog::bundleIdentifier(); !bundle.isEmpty()) {
        fleetOptions.bundleId = bundle;
    }
    if (const QString version = QCoreApplication::applicationVersion(); !version.isEmpty()) {
        fleetOptions.appVersion = version;
    }
    m_fleet = std::make_unique<FleetAPIClient>(std::move(fleetOptions), *m_defaults, clock, *m_secrets);
    m_context.settings = m_settings.get();
    m_context.keychain = m_keychain.get();
    m_context.secrets = m_secrets.get();
    m_context.fleet = m_fleet.get();

    // The Linux backends, one a line.
    m_push = std::make_unique<LinuxPushSource>();
    m_notifications = std::make_unique<DesktopNotificationCenter>();
    m_restarter = std::make_unique<LogindRestart>();
    m_trash = std::make_unique<FreedesktopTrash>();
    m_files = std::make_unique<PosixFileAccess>();
    // The platform's waits with a time limit run on the program's clock too.
    LinuxNetworkShares::Environment shareEnvironment;
    shareEnvironment.clock = &clock;
    m_shares = std::make_unique<LinuxNetworkShares>(std::move(shareEnvironment));
    LinuxProcessTable::Options processOptions;
    processOptions.clock = &clock;
    m_processes = std::make_unique<LinuxProcessTable>(std::move(processOptions));
    m_windows = std::make_unique<X11WindowFacts>(QByteArray(), clock);
    m_wake = std::make_unique<LogindWakeSource>();
    m_networkPath = std::make_unique<ReachabilityPathMonitor>();
    m_keepAlive = std::make_unique<SystemdKeepAliveAgent>(keepAliveEnvironment());
    m_loginItem = std::make_unique<AutostartLoginItem>(AppPaths::xdgConfigHome() + QStringLiteral("/autostart"));
    m_systemFacts = makeSystemFacts();
    m_helpers = std::make_unique<SystemdHelperLauncher>(helperOptions(m_keepAlive.get()));
    m_logs = std::make_unique<JournalLogReader>();

    m_context.platform.push = m_push.get();
    m_context.platform.notifications = m_notifications.get();
    m_context.platform.restarter = m_restarter.get();
    m_context.platform.trash = m_trash.get();
    m_context.platform.files = m_files.get();
    m_context.platform.shares = m_shares.get();
    m_context.platform.processes = m_processes.get();
    m_context.platform.windows = m_windows.get();
    m_context.platform.wake = m_wake.get();
    m_context.platform.networkPath = m_networkPath.get();
    m_context.platform.keepAlive = m_keepAlive.get();
    m_context.platform.loginItem = m_loginItem.get();
    m_context.platform.systemFacts = m_systemFacts.get();
    m_context.platform.helpers = m_helpers.get();
    m_context.platform.logs = m_logs.get();

    // After a suspend, sleepers look at their deadlines at once rather than at the end of their current step.
    if (auto *systemClock = dynamic_cast<SystemClock *>(m_context.clock)) {
        QObject::connect(m_wake.get(), &WakeSource::didWake, m_wake.get(),
                         [systemClock] { systemClock->recheckDeadlines(); });
    }
}

// The client and the secret manager go before the settings, the Keychain and the defaults they use.
ProgramContext::~ProgramContext()
{
    m_fleet.reset();
    m_secrets.reset();
}

} // namespace vigilex
