#pragma once

#include "agent/AgentContext.h"
#include "agent/ServiceTask.h"
#include "heartbeat/Heartbeat.h"
#include "platform/Clock.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace morvane {
class CredentialManager;
}

namespace vigilex {

class FleetTransport;
class NetworkPathMonitor;

// The agent's owner of the heartbeat: configures and starts the one Heartbeat with the application's
// values, fires an extra beat when connectivity returns, rescans the credentials files every hour and
// copies the credential set in force into the settings (FleetSettingsStore::photographerKey and eventCodeKey).
// Main thread only.
//
// Beats go to the fleet server's base URL + "/heartbeat" over the fleet road (https only, http to
// loopback hosts only). They carry the context's serial, the identity of every other request; only where
// the context has none ("UNKNOWN") the heartbeat package's own chain, which then ends in the computer
// name. The connectivity triggers are the platform's wake source and network path monitor; where either
// is missing or cannot work here, that trigger is simply absent (logged once) and the beats go on.
class VigilexHeartbeatManager : public QObject
{
    Q_OBJECT
public:
    // A manager whose credential manager keeps its values in the context's credential storage, on its clock.
    explicit VigilexHeartbeatManager(const AgentContext &context, QObject *parent = nullptr);
    ~VigilexHeartbeatManager() override;

    morvane::CredentialManager &credentials() const { return *m_credentials; }
    // The current sender; null before start() and after stop().
    morvane::Heartbeat *heartbeat() const { return m_heartbeat; }
    bool cachedAgentMode() const { return m_cachedAgentMode; }
    void setCachedAgentMode(bool agentMode) { m_cachedAgentMode = agentMode; }
    const QString &appVersion() const { return m_appVersion; }

    // Run (on the main thread) after each connectivity trigger; set by the service host.
    using Hook = std::function<void()>;
    const Hook &onConnectivityRestored() const { return m_onConnectivityRestored; }
    void setOnConnectivityRestored(Hook hook) { m_onConnectivityRestored = std::move(hook); }

    // The sender's wait between beats: on `clock`, ended early by `stop`; it leaves nothing connected to `stop`
    // once it is over.
    static QCoro::Task<> sleepOnClock(Clock *clock, std::chrono::milliseconds duration,
                                      QPointer<morvane::HeartbeatStopFlag> stop);

    // How the sender performs its requests (the default posts over the fleet road); for tests.
    void setFetcher(morvane::Heartbeat::Fetcher fetcher) { m_fetcher = std::move(fetcher); }

    // Caches the agent mode and version, configures and starts a new sender, arms the connectivity
    // triggers, starts the hourly credential scan and, with an account in force, refreshes the pairing.
    void start();
    // Stops the sender and drops it, disarms the triggers, cancels the credential scan.
    void stop();
    // Replaces the sender with a new running one (its first beat goes out at once) and logs it.
    void restartHeartbeatLoop();
    // Copies the credential set in force now into FleetSettingsStore::photographerKey and eventCodeKey; clears
    // the fleet secret manager's flags when the account changes from one non-empty name to another.
    void syncCredentialDefaults();
    // The set in force now has a kx5 account and location (empty texts count as present).
    bool hasCompleteCredentials() const;

    // A change of network state from the path monitor: fires when it goes from known-unsatisfied to satisfied.
    void handlePathUpdate(bool satisfied);
    // Logs the reason, beats at once and runs the connectivity hook.
    void fireConnectivityTrigger(const QString &reason);

    // The credential scan loop's task (hourly).
    ServiceTask *scanTask() const { return m_scanTask; }
    // The endpoint the sender posts to: the fleet server's base URL + "/heartbeat".
    QString heartbeatEndpoint() const;
    // The serial the beats carry (see above); read when a sender is configured.
    QString beatSerial() const;

Q_SIGNALS:
    void heartbeatChanged();

private:
    void configureHeartbeat();
    void startNetworkMonitoring();
    void stopNetworkMonitoring();
    void startCredentialScan();
    QCoro::Task<NextPass> credentialScanPass(CancelToken token);
    void setHeartbeat(morvane::Heartbeat *heartbeat);
    morvane::HeartbeatPayload makePayload(const QString &serial, const QString &version) const;
    // One log line per missing trigger in the life of the manager.
    void noteMissingTrigger(bool &noted, const QString &trigger, const QString &reason);
    QCoro::Task<> refreshPairing(QString account);

    const AgentContext &m_context;
    Clock &m_clock;
    morvane::CredentialManager *m_credentials;
    QPointer<morvane::Heartbeat> m_heartbeat;
    bool m_cachedAgentMode = false;
    QString m_appVersion = QStringLiteral("1.0");
    Hook m_onConnectivityRestored;
    std::optional<bool> m_wasNetworkSatisfied;
    QMetaObject::Connection m_wakeObserver;
    QMetaObject::Connection m_pathObserver;
    QPointer<NetworkPathMonitor> m_pathMonitor;
    bool m_notedWakeMissing = false;
    bool m_notedPathMissing = false;
    ServiceTask *m_scanTask;
    morvane::Heartbeat::Fetcher m_fetcher;
    FleetTransport *m_transport;
};

} // namespace vigilex
