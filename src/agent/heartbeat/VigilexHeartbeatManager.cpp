/*
 * Runs the agent's fleet heartbeat: it builds a morvane::Heartbeat sender with an endpoint,
 * intervals and a fetcher that posts over FleetTransport, and feeds it payloads made from the
 * active credential set. start() caches the agent mode and version before configuring the sender,
 * so payloads carry them. It also hooks wake and network-path signals to fire immediate beats, and
 * starts an hourly credential scan that copies the account and location into the defaults.
 * setHeartbeat keeps one sender at a time; stop() and the destructor stop it and the monitoring.
 */
#include "agent/heartbeat/VigilexHeartbeatManager.h"

#include "agent/LogCategories.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "credentials/CredentialManager.h"
#include "fleet/FleetSecretManager.h"
#include "fleet/FleetTransport.h"
#include "platform/NetworkPath.h"
#include "platform/SystemWake.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace vigilex {

namespace {

// What the machine serial is when nothing identifies the machine.
const QString kNoMachineSerial = QStringLiteral("UNKNOWN");

// One beat over the fleet road: the transport refuses anything but https (http to loopback only), reads the
// status from the reply and reports a failed exchange as a transport failure, thrown with its text.
QCoro::Task<morvane::HeartbeatResponse> postOnFleetRoad(QPointer<FleetTransport> transport, QNetworkRequest request,
                                                        QByteArray body)
{
    // A destroyed transport leaves the fetch to fail as a thrown error, like any other failed
    // exchange.
    if (!transport) {
        throw std::runtime_error("The request was cancelled.");
    }
    FleetRequest fleetRequest;
    fleetRequest.url = request.url();
    fleetRequest.method = HttpMethod::Post;
    // Every raw header of the request is copied over unchanged.
    const QList<QByteArray> names = request.rawHeaderList();
    for (const QByteArray &name : names) {
        fleetRequest.setHeader(name, request.rawHeader(name));
    }
    fleetRequest.body = std::move(body);
    // A transfer timeout set on the request becomes the idle limit, and the total limit is raised
    // to the idle limit when it is smaller.
    const Millis idle = request.transferTimeout() > 0 ? Millis(request.transferTimeout()) : kFleetSessionLimits.idle;
    const TransferLimits limits{idle, std::max(idle, kFleetSessionLimits.total)};
    const HttpExchange answer = co_await transport->perform(std::move(fleetRequest), limits);
    if (answer.transportFailed) {
        throw std::runtime_error(answer.errorText.toStdString());
    }
    morvane::HeartbeatResponse response;
    // A status of 0 or below is left out of the response.
    if (answer.status > 0) {
        response.httpStatus = answer.status;
    }
    response.body = answer.body;
    co_return response;
}

// Wraps a payload that is already built in a task, the form the sender's payload provider returns.
QCoro::Task<morvane::HeartbeatPayload> readyPayload(morvane::HeartbeatPayload payload)
{
    co_return payload;
}

} // namespace

QCoro::Task<> VigilexHeartbeatManager::sleepOnClock(Clock *clock, std::chrono::milliseconds duration,
                                                    QPointer<morvane::HeartbeatStopFlag> stop)
{
    // With no flag, or one already stopped, there is no wait at all.
    if (!stop || stop->isStopped()) {
        co_return;
    }
    // The connection lasts for this wait only: the flag lives as long as the sender, across every beat.
    CancelToken token;
    // The stopped signal cancels the token, which ends the sleep early.
    const QMetaObject::Connection watch =
        QObject::connect(stop.data(), &morvane::HeartbeatStopFlag::stopped, stop.data(), [token] { token.cancel(); });
    co_await clock->sleep(duration, token);
    // Disconnecting after the wait keeps one connection per wait from piling up on the long-lived
    // flag.
    QObject::disconnect(watch);
}

VigilexHeartbeatManager::VigilexHeartbeatManager(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock),
      m_credentials(new morvane::CredentialManager(context.credentialStorage, *context.credentialClock, this)),
      m_scanTask(new ServiceTask(this)), m_transport(new FleetTransport(*context.clock, this))
{
    // The folders the scan visits are the context's: the Desktop, Documents (and its Credentials folder)
    // and the shared credentials folder.
    m_credentials->setDesktopURLProvider(
        [desktop = context.paths.desktop]() -> std::optional<QUrl> { return QUrl::fromLocalFile(desktop); });
    const QString documents = context.paths.documents;
    m_credentials->setAdditionalScanLocations({
        {QUrl::fromLocalFile(documents), false},
        {QUrl::fromLocalFile(documents + QStringLiteral("/Credentials")), false},
        {QUrl::fromLocalFile(context.paths.morvaneShared), true},
    });
}

VigilexHeartbeatManager::~VigilexHeartbeatManager()
{
    // Pending transfers are aborted first, so no post is still waiting on the transport while the
    // rest shuts down.
    m_transport->abortAll();
    stopNetworkMonitoring();
    if (m_heartbeat) {
        m_heartbeat->stop();
    }
}

QString VigilexHeartbeatManager::heartbeatEndpoint() const
{
    const QString base = fleetServerBaseURL(m_context.defaults());
    return base.isEmpty() ? QString() : base + QStringLiteral("/heartbeat");
}

void VigilexHeartbeatManager::start()
{
    // Mode and version are cached before the sender is configured, because configureHeartbeat and
    // makePayload read them.
    m_cachedAgentMode = m_context.settings->agentMode();
    m_appVersion = m_context.appVersion;
    configureHeartbeat();
    startNetworkMonitoring();
    startCredentialScan();
    // Pairing is refreshed only when the active set has a non-empty account; that task is not
    // awaited.
    const auto set = m_credentials->activeSet(m_clock.now());
    if (set && set->kx5Account && !set->kx5Account->isEmpty()) {
        refreshPairing(*set->kx5Account);
    }
}

void VigilexHeartbeatManager::stop()
{
    if (m_heartbeat) {
        m_heartbeat->stop();
    }
    // The old sender is released through setHeartbeat, which deletes it later.
    setHeartbeat(nullptr);
    stopNetworkMonitoring();
    m_scanTask->cancel();
}

void VigilexHeartbeatManager::restartHeartbeatLoop()
{
    if (m_heartbeat) {
        m_heartbeat->stop();
    }
    setHeartbeat(nullptr);
    configureHeartbeat();
    logError(QStringLiteral("Heartbeat loop restarted by watchdog"), logcat::fleet);
}

void VigilexHeartbeatManager::configureHeartbeat()
{
    morvane::HeartbeatConfig config;
    config.appType = QStringLiteral("vigilex");
    config.appVersion = m_appVersion;
    config.endpoint = heartbeatEndpoint();
    // These config values are fixed here; only the endpoint and version come from settings and
    // context.
    config.interval = 900;
    config.recoveryInterval = 120;
    config.timeout = 15;

    // An injected fetcher wins; the default one holds the transport through a QPointer, so a
    // destroyed transport makes the post throw.
    morvane::Heartbeat::Fetcher fetcher = m_fetcher;
    if (!fetcher) {
        fetcher = [transport = QPointer<FleetTransport>(m_transport)](QNetworkRequest request, QByteArray body) {
            return postOnFleetRoad(transport, std::move(request), std::move(body));
        };
    }
    // The sender's clock and sleep refer to the context's clock by pointer, so that clock must
    // outlive the sender.
    Clock *clock = &m_clock;
    auto *heartbeat = new morvane::Heartbeat(
        config, std::move(fetcher), [clock] { return clock->now(); },
        [clock](std::chrono::milliseconds duration, QPointer<morvane::HeartbeatStopFlag> stop) {
            return VigilexHeartbeatManager::sleepOnClock(clock, duration, std::move(stop));
        },
        this);
    // The serial is taken once per configuration; a change is seen only when the sender is
    // configured again.
    const QString serial = beatSerial();
    const QString version = m_appVersion;
    QPointer<VigilexHeartbeatManager> self(this);
    // An earlier sender is stopped and released, so one loop beats at a time.
    setHeartbeat(heartbeat);
    heartbeat->start([self, serial, version]() {
        // Once the manager is gone, the provider hands the sender an empty payload.
        return readyPayload(self ? self->makePayload(serial, version) : morvane::HeartbeatPayload{});
    });
}

morvane::HeartbeatPayload VigilexHeartbeatManager::makePayload(const QString &serial, const QString &version) const
{
    morvane::HeartbeatPayload payload;
    const auto set = m_credentials->activeSet(m_clock.now());
    // The event code is the active set's location; with no set or no location, it is empty.
    payload.eventcode = set ? set->kx5Location.value_or(QString()) : QString();
    payload.serial = serial;
    payload.app = QStringLiteral("vigilex");
    payload.version = version;
    payload.state.insert(QStringLiteral("status"), QStringLiteral("active"));
    payload.state.insert(QStringLiteral("agentMode"), m_cachedAgentMode);
    return payload;
}

void VigilexHeartbeatManager::setHeartbeat(morvane::Heartbeat *heartbeat)
{
    // Setting the same sender again is a no-op, so no stop and no signal follow.
    if (m_heartbeat == heartbeat) {
        return;
    }
    if (m_heartbeat) {
        m_heartbeat->stop();
        // The old sender is stopped, then deleted later through the event loop rather than at
        // once.
        m_heartbeat->deleteLater();
    }
    m_heartbeat = heartbeat;
    Q_EMIT heartbeatChanged();
}

QString VigilexHeartbeatManager::beatSerial() const
{
    // The context serial is used unless it is empty or the UNKNOWN marker; then the serial
    // provider is asked, and without one the serial is used as it is.
    if (!m_context.serial.isEmpty() && m_context.serial != kNoMachineSerial) {
        return m_context.serial;
    }
    return m_context.heartbeatSerial ? m_context.heartbeatSerial() : m_context.serial;
}

void VigilexHeartbeatManager::noteMissingTrigger(bool &noted, const QString &trigger, const QString &reason)
{
    // The flag is never reset by stopNetworkMonitoring, so each missing trigger is logged once per
    // manager, however often monitoring restarts.
    if (noted) {
        return;
    }
    noted = true;
    logInfo(QStringLiteral("%1 trigger unavailable (%2); heartbeats continue without it").arg(trigger, reason),
            logcat::fleet);
}

void VigilexHeartbeatManager::startNetworkMonitoring()
{
    // Stopping first means a second start never duplicates the connections.
    stopNetworkMonitoring();

    WakeSource *wake = m_context.platform.wake;
    if (wake && wake->isAvailable()) {
        m_wakeObserver =
            connect(wake, &WakeSource::didWake, this, [this] { fireConnectivityTrigger(QStringLiteral("wake")); });
    } else {
        noteMissingTrigger(m_notedWakeMissing, QStringLiteral("Wake"),
                           wake ? wake->unavailableReason() : QStringLiteral("no wake source"));
    }

    NetworkPathMonitor *path = m_context.platform.networkPath;
    if (path && path->isAvailable()) {
        m_pathObserver =
            connect(path, &NetworkPathMonitor::pathUpdated, this, &VigilexHeartbeatManager::handlePathUpdate);
        // The signal is connected before the monitor starts, so an update emitted during start is
        // also received.
        m_pathMonitor = path;
        path->start();
    } else {
        noteMissingTrigger(m_notedPathMissing, QStringLiteral("Network"),
                           path ? path->unavailableReason() : QStringLiteral("no network path monitor"));
    }
}

void VigilexHeartbeatManager::stopNetworkMonitoring()
{
    disconnect(m_wakeObserver);
    m_wakeObserver = {};
    disconnect(m_pathObserver);
    m_pathObserver = {};
    if (m_pathMonitor) {
        m_pathMonitor->stop();
    }
    m_pathMonitor = nullptr;
    // The remembered state returns to unknown, so the first update after a restart can never count
    // as a restore.
    m_wasNetworkSatisfied.reset();
}

void VigilexHeartbeatManager::handlePathUpdate(bool satisfied)
{
    // Only a change from unsatisfied to satisfied fires; the first report and repeated satisfied
    // reports do not. Reports of true, false, true fire once.
    if (satisfied && m_wasNetworkSatisfied == false) {
        fireConnectivityTrigger(QStringLiteral("network restored"));
    }
    m_wasNetworkSatisfied = satisfied;
}

void VigilexHeartbeatManager::fireConnectivityTrigger(const QString &reason)
{
    logInfo(QStringLiteral("Connectivity trigger (%1) — firing immediate beat").arg(reason), logcat::fleet);
    if (m_heartbeat) {
        m_heartbeat->sendNow();
    }
    if (m_onConnectivityRestored) {
        m_onConnectivityRestored();
    }
}

void VigilexHeartbeatManager::startCredentialScan()
{
    m_scanTask->cancel();
    // The scan task is cancelled before starting again, so only one hourly scan loop runs.
    m_scanTask->start(m_clock, this, &VigilexHeartbeatManager::credentialScanPass);
}

QCoro::Task<NextPass> VigilexHeartbeatManager::credentialScanPass(CancelToken)
{
    m_credentials->scan(false);
    syncCredentialDefaults();
    // The next pass follows an hour later.
    co_return Seconds(3600);
}

void VigilexHeartbeatManager::syncCredentialDefaults()
{
    UserDefaults &defaults = m_context.defaults();
    // The mode is refreshed each pass, so payloads pick up a changed mode within an hour.
    m_cachedAgentMode = m_context.settings->agentMode();
    const std::optional<QString> previous = defaults.stringValue(FleetSettingsStore::photographerKey);

    const auto set = m_credentials->activeSet(m_clock.now());
    if (set && set->kx5Account) {
        const QString account = *set->kx5Account;
        defaults.set(FleetSettingsStore::photographerKey, account);
        // The secret state flags are cleared under the manager's lock only when the account
        // changes from a non-empty earlier value; setting an account for the first time clears
        // nothing.
        if (previous && !previous->isEmpty() && *previous != account) {
            FleetSecretManager &secrets = *m_context.secrets;
            std::lock_guard lock(secrets.stateLock);
            secrets.isRevoked = false;
            secrets.tenantHasNoSecret = false;
            secrets.serialUnknown = false;
            secrets.needsReentry = false;
        }
    }
    if (set && set->kx5Location) {
        defaults.set(FleetSettingsStore::eventCodeKey, *set->kx5Location);
    }
}

bool VigilexHeartbeatManager::hasCompleteCredentials() const
{
    const auto set = m_credentials->activeSet(m_clock.now());
    // Complete means both values are present, even when they are empty strings.
    return set && set->kx5Account && set->kx5Location;
}

QCoro::Task<> VigilexHeartbeatManager::refreshPairing(QString account)
{
    QPointer<FleetSecretManager> secrets(m_context.secrets);
    // The identifier and version are copied into locals before the await.
    const QString bundleId = m_context.bundleId;
    const QString appVersion = m_appVersion;
    co_await secrets->refreshStatus(account, bundleId, appVersion);
}

} // namespace vigilex
