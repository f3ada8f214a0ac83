#pragma once

#include "agent/AgentContext.h"
#include "agent/ServiceTask.h"
#include "console/base/ReportingHealth.h"
#include "console/base/ViewEnvironment.h"
#include "platform/Clock.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace vigilex {

class AlertService;
class AppLock;
class FleetSettingsStore;
class LoginItem;
class NotificationCenter;
class PushSource;
class CommandPoller;
class FolderRetentionService;
class NetworkShareMonitor;
class PolicyEngine;
class RemoteMessageController;
class SystemMonitor;
class SystemPermissions;
class UpdateService;
class UpdateServiceCommands;
class VigilexHeartbeatManager;
class WorkspacePayloadAppControl;

// The single owner of every long-running agent service. Creates them once, in a fixed order; wires and
// starts them (startServices), stops them (stopServices), keeps this machine's reporting health up to date
// and, while the services run, runs a watchdog that restarts a stalled heartbeat loop. Also holds the
// launch-time login-item policy (keep-alive unit, else an autostart login item). Main thread only.
class ServiceHost : public QObject
{
    Q_OBJECT
public:
    // Every service over `context`, which must outlive the host. `appLock` (taken over by the host) is the
    // lock of the views; a fresh AppLock over the context's user defaults when absent.
    explicit ServiceHost(const AgentContext &context, AppLock *appLock = nullptr, QObject *parent = nullptr);
    ~ServiceHost() override;

    AppLock &appLock() const { return *m_appLock; }
    AlertService &alertService() const { return *m_alertService; }
    PolicyEngine &policyEngine() const { return *m_policyEngine; }
    CommandPoller &commandPoller() const { return *m_commandPoller; }
    UpdateService &updateService() const { return *m_updateService; }
    SystemMonitor &systemMonitor() const { return *m_systemMonitor; }
    FolderRetentionService &folderRetention() const { return *m_folderRetention; }
    NetworkShareMonitor &shareMonitor() const { return *m_shareMonitor; }
    SystemPermissions &systemPermissions() const { return *m_systemPermissions; }
    VigilexHeartbeatManager &heartbeatManager() const { return *m_heartbeatManager; }
    // The administrator's message on this machine (the command poller's show and clear go to it).
    RemoteMessageController &messageController() const { return *m_messageController; }
    PushSource *pushSource() const { return m_context.platform.push; }
    Clock &clock() const { return *m_clock; }
    const AgentContext &context() const { return m_context; }

    // True between startServices and stopServices.
    bool servicesStarted() const { return m_servicesStarted; }
    // This machine's health as the watchdog last saw it.
    ReportingHealth ownReportingHealth() const { return m_ownReportingHealth; }
    // The running watchdog loop (compare for identity); null when none.
    ServiceLoop *watchdogTask() const { return m_watchdog->loop(); }

    // The services for the views (every one but the command poller), with `openWindow` as the opener.

    // Wires and starts every service once; nothing when they run already. The services' loops exist when
    // it returns, and their first passes run from the next turn of the event loop on, in this order.
    void startServices();
    // Stops every service and the watchdog; nothing unless they run.
    void stopServices();

    // At every launch: with the keep-alive agent on (the default), installs the platform's keep-alive agent
    // for `executablePath` and drops the login item; with it off, removes the agent; when it is off or its
    // installation failed, registers the login item once in the life of the user account. An absent
    // keep-alive agent counts as a failed installation; an absent login item is left alone.
    static void applyLoginItemPolicy(FleetSettingsStore &settings, const AgentPlatform &platform,
                                     const QString &executablePath);
    // Registers the login item on the first call ever ("vigilex_didApplyDefaultLoginItem").
    static void applyDefaultLoginItemOnce(FleetSettingsStore &settings, LoginItem *loginItem,
                                          const QString &executablePath);

Q_SIGNALS:
    void servicesStartedChanged(bool started);
    void ownReportingHealthChanged(vigilex::ReportingHealth health);
    void watchdogTaskChanged();

private:
    void setServicesStarted(bool started);
    void setOwnReportingHealth(ReportingHealth health);
    void requestNotificationAuthorization();
    void startWatchdog();
    void runWatchdogPass();
    static void checkHeartbeatLoop(VigilexHeartbeatManager &manager, const QDateTime &now);
    QCoro::Task<NextPass> watchdogPass(CancelToken token);

    const AgentContext &m_context;
    Clock *m_clock;
    VigilexHeartbeatManager *m_heartbeatManager;
    RemoteMessageController *m_messageController;

    AppLock *m_appLock;
    AlertService *m_alertService;
    PolicyEngine *m_policyEngine;
    CommandPoller *m_commandPoller;
    UpdateService *m_updateService;
    std::unique_ptr<UpdateServiceCommands> m_updateCommands;
    SystemMonitor *m_systemMonitor;
    FolderRetentionService *m_folderRetention;
    NetworkShareMonitor *m_shareMonitor;
    SystemPermissions *m_systemPermissions;
    // The payload commands' app control over the app model.
    std::unique_ptr<WorkspacePayloadAppControl> m_payloadApps;

    bool m_servicesStarted = false;
    ReportingHealth m_ownReportingHealth = ReportingHealth::unknown;
    ServiceTask *m_watchdog;
    // The watchdog has taken its first look since it started.
    bool m_watchdogLooked = false;
};

// Starts a command poll on the next turn of the event loop (the poller is taken now).
void pollCommandsSoon(CommandPoller *poller);

} // namespace vigilex
