/*
 * Builds the agent's services once in the constructor and wires the parts that do not depend on
 * running. startServices then wires the rest and starts them in a fixed order, and stopServices
 * stops them again. While the services run, a watchdog loop refreshes this machine's reporting
 * health and restarts a heartbeat loop that is missing, stopped or silent too long.
 * m_servicesStarted guards both start and stop, and m_watchdogLooked marks the watchdog's first
 * pass. The static login-item policy reads and writes only the settings and platform handed to it.
 */
#include "app/ServiceHost.h"

#include "agent/alerts/AlertService.h"
#include "agent/commands/CommandPoller.h"
#include "agent/commands/RemoteMessageController.h"
#include "agent/enforcement/FolderRetentionService.h"
#include "agent/enforcement/NetworkShareMonitor.h"
#include "agent/enforcement/PolicyEngine.h"
#include "agent/heartbeat/VigilexHeartbeatManager.h"
#include "agent/payloads/PayloadDeployer.h"
#include "agent/payloads/WorkspacePayloadAppControl.h"
#include "agent/permissions/SystemPermissions.h"
#include "agent/telemetry/SystemMonitor.h"
#include "agent/updates/UpdateService.h"
#include "agent/updates/UpdateServiceCommands.h"
#include "core/AppLock.h"
#include "core/FleetSettingsStore.h"
#include "core/KeepAlive.h"
#include "credentials/CredentialManager.h"
#include "platform/LoginItem.h"
#include "platform/Notifications.h"
#include "platform/PushSource.h"

#include <QCoreApplication>
#include <utility>

namespace vigilex {

namespace {

// The poller is checked only when the coroutine runs, so a poller deleted between queueing and
// running yields no poll.
QCoro::Task<> pollNowTask(QPointer<CommandPoller> poller)
{
    if (poller) {
        co_await poller->pollNow();
    }
}

} // namespace

void pollCommandsSoon(CommandPoller *poller)
{
    if (!poller) {
        return;
    }
    QPointer<CommandPoller> target(poller);
    // The poller is the context object, so Qt drops the queued call if the poller is destroyed
    // first; the QPointer also covers deletion once the call is under way.
    QMetaObject::invokeMethod(
        poller, [target] { pollNowTask(target); }, Qt::QueuedConnection);
}

ServiceHost::ServiceHost(const AgentContext &context, AppLock *appLock, QObject *parent)
    : QObject(parent), m_context(context), m_clock(context.clock),
      m_heartbeatManager(new VigilexHeartbeatManager(context, this)),
      m_messageController(new RemoteMessageController(context, this)),
      // The services, in this order, none started and none wired to another yet.
      m_appLock(appLock ? appLock : new AppLock(context.defaults(), context.serial, *context.keychain, this)),
      m_alertService(new AlertService(context, this)), m_policyEngine(new PolicyEngine(context, this)),
      m_commandPoller(new CommandPoller(context, this)), m_updateService(new UpdateService(context, this)),
      m_systemMonitor(new SystemMonitor(context, this)), m_folderRetention(new FolderRetentionService(context, this)),
      m_shareMonitor(new NetworkShareMonitor(context, this)), m_systemPermissions(new SystemPermissions(context, this)),
      m_watchdog(new ServiceTask(this))
{
    // A lock passed in is reparented, so the host owns and destroys it either way.
    m_appLock->setParent(this);
    m_payloadApps = std::make_unique<WorkspacePayloadAppControl>(context);
    m_updateCommands = std::make_unique<UpdateServiceCommands>(*m_updateService);
    // These links hold from construction on, before any start; the destructor clears the app
    // control again.
    m_commandPoller->setMessageController(m_messageController);
    m_commandPoller->payloadDeployer().setAppControl(m_payloadApps.get());
    connect(m_watchdog, &ServiceTask::changed, this, &ServiceHost::watchdogTaskChanged);
    // A self-update's swap script waits for the agent to end before it swaps the bundles.
    connect(m_updateService, &UpdateService::quitRequested, this, [] { QCoreApplication::exit(0); });
}

ServiceHost::~ServiceHost()
{
    // Cancelled first so no watchdog pass runs during teardown.
    m_watchdog->cancel();
    // The unique_ptr members die before the QObject base deletes the child poller, so the poller's
    // raw pointers to them are cleared here rather than left dangling.
    m_commandPoller->payloadDeployer().setAppControl(nullptr);
    m_commandPoller->setUpdateCommands(nullptr);
}

void ServiceHost::startServices()
{
    if (m_servicesStarted) {
        return;
    }
    // The signal goes out before any service is wired or started.
    setServicesStarted(true);

    VigilexHeartbeatManager &heartbeat = *m_heartbeatManager;
    // Credentials are scanned and their defaults synced before any service starts.
    heartbeat.credentials().scan(false);
    heartbeat.syncCredentialDefaults();

    // Set only on start; the destructor clears them.
    m_commandPoller->setUpdateCommands(m_updateCommands.get());
    m_commandPoller->setTelemetry(m_systemMonitor);
    m_commandPoller->start();
    // A message that was on screen when the program last ended comes back as the poller starts.
    m_messageController->restorePersistedMessage();

    // Each service gets its collaborators before its own start call.
    m_policyEngine->setUpdateService(m_updateService);
    m_policyEngine->setSystemMonitor(m_systemMonitor);
    m_policyEngine->setFolderRetention(m_folderRetention);
    m_policyEngine->setShareMonitor(m_shareMonitor);
    m_policyEngine->start();

    m_updateService->start();
    m_systemMonitor->start();
    m_folderRetention->start();

    // The alert service is handed over before it starts itself, a few lines further on.
    m_shareMonitor->setAlertService(m_alertService);
    m_shareMonitor->start();

    m_alertService->setSystemMonitor(m_systemMonitor);
    m_alertService->start();
    m_systemPermissions->check();
    requestNotificationAuthorization();

    // Heartbeat starts after every other service; the callback's QPointer makes a restore reported
    // after the host is gone do nothing.
    heartbeat.start();
    QPointer<ServiceHost> self(this);
    heartbeat.setOnConnectivityRestored([self] {
        if (self) {
            pollCommandsSoon(self->m_commandPoller);
        }
    });

    startWatchdog();
}

void ServiceHost::stopServices()
{
    if (!m_servicesStarted) {
        return;
    }
    setServicesStarted(false);
    // The watchdog goes first so it cannot restart the heartbeat loop while the services stop; the
    // heartbeat stops last.
    m_watchdog->cancel();
    m_commandPoller->stop();
    m_policyEngine->stop();
    m_updateService->stop();
    m_systemMonitor->stop();
    m_folderRetention->stop();
    m_shareMonitor->stop();
    m_alertService->stop();
    m_heartbeatManager->stop();
}

void ServiceHost::requestNotificationAuthorization()
{
    NotificationCenter *notifications = m_context.platform.notifications;
    if (!notifications) {
        return;
    }
    // Guards the completion, which answers later, against an alert service already destroyed.
    QPointer<AlertService> alerts(m_alertService);
    // A refusal or a failure changes nothing and shows nothing.
    notifications->requestAuthorization(NotificationCenter::optionAlert | NotificationCenter::optionSound |
                                            NotificationCenter::optionBadge,
                                        [alerts](bool granted) {
                                            if (alerts) {
                                                alerts->handleNotificationAuthorization(granted);
                                            }
                                        });
}

void ServiceHost::setServicesStarted(bool started)
{
    // Emits only on a real change, so repeated calls with the same value stay silent.
    if (m_servicesStarted == started) {
        return;
    }
    m_servicesStarted = started;
    Q_EMIT servicesStartedChanged(started);
}

void ServiceHost::setOwnReportingHealth(ReportingHealth health)
{
    if (m_ownReportingHealth == health) {
        return;
    }
    m_ownReportingHealth = health;
    Q_EMIT ownReportingHealthChanged(health);
}

void ServiceHost::startWatchdog()
{
    // Cancelling first makes a repeated start replace the old loop, and the flag is reset so the
    // new loop's first pass only takes health again.
    m_watchdog->cancel();
    m_watchdogLooked = false;
    // The first pass comes after 3 seconds; each pass then returns the delay before the next.
    m_watchdog->start(*m_clock, this, &ServiceHost::watchdogPass, Seconds(3));
}

QCoro::Task<NextPass> ServiceHost::watchdogPass(CancelToken)
{
    // The first look, 3 seconds after the start, only takes this machine's health.
    if (std::exchange(m_watchdogLooked, true)) {
        // std::exchange returns the old value: false on the first pass (health only), true on
        // every later one (full pass).
        runWatchdogPass();
    } else {
        setOwnReportingHealth(ReportingHealth::thisMac(*m_heartbeatManager, m_clock->now()));
    }
    co_return Seconds(60);
}

void ServiceHost::runWatchdogPass()
{
    setOwnReportingHealth(ReportingHealth::thisMac(*m_heartbeatManager, m_clock->now()));
    const FleetSettingsStore &settings = *m_context.settings;
    // Health is refreshed regardless; restarts happen only when both auto-restart and auto-start
    // are on.
    if (!settings.autoRestartServices() || !settings.autoStartServices()) {
        return;
    }
    checkHeartbeatLoop(*m_heartbeatManager, m_clock->now());
}

void ServiceHost::checkHeartbeatLoop(VigilexHeartbeatManager &manager, const QDateTime &now)
{
    morvane::Heartbeat *heartbeat = manager.heartbeat();
    if (!heartbeat || !heartbeat->isRunning()) {
        manager.restartHeartbeatLoop();
        return;
    }
    const std::optional<QDateTime> lastSuccess = heartbeat->lastSuccessAt();
    // A loop that has never succeeded is left running, because there is no success time to measure
    // a stall from.
    if (!lastSuccess) {
        return;
    }
    // The limit is 2,700,000 ms, or 45 minutes: a last success 46 minutes ago (2,760,000 ms)
    // restarts the loop, while exactly 45 minutes does not.
    if (lastSuccess->msecsTo(now) > 2700 * 1000) {
        manager.restartHeartbeatLoop();
    }
}

void ServiceHost::applyLoginItemPolicy(FleetSettingsStore &settings, const AgentPlatform &platform,
                                       const QString &executablePath)
{
    if (settings.keepAliveAgentEnabled()) {
        // Only a successful install drops the login item; a failed or absent keep-alive agent
        // falls through to the one-time login item.
        if (installKeepAliveAgent(platform.keepAlive, executablePath)) {
            if (platform.loginItem) {
                platform.loginItem->unregisterItem();
            }
            return;
        }
    } else {
        removeKeepAliveAgent(platform.keepAlive);
    }
    applyDefaultLoginItemOnce(settings, platform.loginItem, executablePath);
}

void ServiceHost::applyDefaultLoginItemOnce(FleetSettingsStore &settings, LoginItem *loginItem,
                                            const QString &executablePath)
{
    UserDefaults &defaults = settings.defaults();
    if (defaults.boolValue(FleetSettingsStore::didApplyDefaultLoginItemKey)) {
        return;
    }
    // The flag is set before registering, so a failed registration or a null login item is never
    // retried; an item already enabled is left as it is.
    defaults.set(FleetSettingsStore::didApplyDefaultLoginItemKey, true);
    if (loginItem && loginItem->status() != LoginItem::Status::enabled) {
        loginItem->registerItem(executablePath);
    }
}

} // namespace vigilex
