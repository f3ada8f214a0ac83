/*
 * Runs the agent's heartbeat sender and an hourly credential scan. start caches the agent mode and
 * app version, then builds a sender that posts through this object's own network manager and
 * sleeps on the program's clock. It also starts the scan loop, and refreshes fleet pairing when
 * the active credential set names an account. For each beat the sender asks makePayload, which
 * reads the active credential set at that moment. stop and restartHeartbeatLoop stop the current
 * sender before setHeartbeat releases it with deferred deletion.
 */
#include "agent/telemetry/VigilexHeartbeatManager.h"

#include "agent/telemetry/DefaultsCredentialStorage.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "credentials/CredentialManager.h"
#include "fleet/FleetSecretManager.h"
#include "fleet/FleetTransport.h"

#include <QNetworkReply>
#include <qcoro/qcoronetworkreply.h>

#include <memory>
#include <stdexcept>

namespace vigilex {

namespace {

// Keys of the settings store under which the scan writes the active set's account and location.
const QString &kPhotographerKey = FleetSettingsStore::photographerKey;
const QString &kEventCodeKey = FleetSettingsStore::eventCodeKey;

// Waits on the program's clock until the time has passed or the loop is told to stop.
QCoro::Task<> sleepOnClock(Clock *clock, std::chrono::milliseconds duration,
                           QPointer<morvane::HeartbeatStopFlag> stop)
{
    // A stop flag that is gone or already set ends the wait at once, so a stopping loop does not
    // sleep again.
    if (!stop || stop->isStopped()) {
        co_return;
    }
    CancelToken token;
    // The flag is the connection's context object, so Qt drops the connection when the flag is
    // destroyed.
    QObject::connect(stop.data(), &morvane::HeartbeatStopFlag::stopped, stop.data(), [token] { token.cancel(); });
    co_await clock->sleep(duration, token);
}

QCoro::Task<morvane::HeartbeatResponse> postWith(QPointer<QNetworkAccessManager> network, QNetworkRequest request,
                                                 QByteArray body)
{
    // The manager is held through a QPointer, so a destroyed manager turns into an exception here
    // instead of a call on freed memory.
    if (!network) {
        throw std::runtime_error("The heartbeat sender is gone.");
    }
    // The address is checked before every post; a refused address throws before any request
    // leaves.
    if (!isAllowedFleetURL(request.url())) {
        throw std::runtime_error("The fleet server address is not allowed (https, or http to this machine only).");
    }
    // Redirects are not followed: a 3xx answer comes back as its own status and is not chased to
    // another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The custom deleter runs deleteLater on every exit from this coroutine, including the throws
    // below.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network->post(request, body),
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing HTTP status means no answer arrived at all, so the reply's error text is thrown.
    // Any status, 4xx and 5xx included, is returned with its body for the sender to judge.
    if (!status.isValid()) {
        throw std::runtime_error(reply->errorString().toStdString());
    }
    co_return morvane::HeartbeatResponse{status.toInt(), reply->readAll()};
}

} // namespace

VigilexHeartbeatManager::VigilexHeartbeatManager(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock),
      m_credentials(new morvane::CredentialManager(std::make_shared<DefaultsCredentialStorage>(context.defaults()),
                                                   nullptr, this)),
      m_scanTask(new ServiceTask(this)), m_network(new QNetworkAccessManager(this))
{
    m_network->setCookieJar(nullptr);
}

VigilexHeartbeatManager::~VigilexHeartbeatManager()
{
    if (m_heartbeat) {
        m_heartbeat->stop();
    }
}

QString VigilexHeartbeatManager::heartbeatEndpoint() const
{
    const QString base = fleetServerBaseURL(m_context.defaults());
    // Without a configured base URL the endpoint is empty, not a bare "/heartbeat".
    return base.isEmpty() ? QString() : base + QStringLiteral("/heartbeat");
}

void VigilexHeartbeatManager::start()
{
    // Beats read this cached mode; each credential scan reads it again.
    m_cachedAgentMode = m_context.settings->agentMode();
    m_appVersion = m_context.appVersion;
    configureHeartbeat();
    startNetworkMonitoring();
    startCredentialScan();
    // Pairing is refreshed only when the active set has a non-empty account, and its task is not
    // awaited here.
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
    // setHeartbeat(nullptr) schedules the old sender's deletion and emits heartbeatChanged.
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
    logError(QStringLiteral("Heartbeat loop restarted by watchdog"), QStringLiteral("fleet"));
}

void VigilexHeartbeatManager::configureHeartbeat()
{
    morvane::HeartbeatConfig config;
    config.appType = QStringLiteral("vigilex");
    config.appVersion = m_appVersion;
    config.endpoint = heartbeatEndpoint();
    config.interval = 900;
    config.recoveryInterval = 120;
    config.timeout = 15;

    // A fetcher stored in m_fetcher takes the place of the network post, so beats can run without
    // a real network.
    morvane::Heartbeat::Fetcher fetcher = m_fetcher;
    if (!fetcher) {
        // The lambda holds a QPointer, so a beat after the manager is gone throws in postWith
        // instead of using it.
        fetcher = [network = QPointer<QNetworkAccessManager>(m_network)](QNetworkRequest request, QByteArray body) {
            return postWith(network, std::move(request), std::move(body));
        };
    }
    Clock *clock = &m_clock;
    auto *heartbeat = new morvane::Heartbeat(
        config, std::move(fetcher), [clock] { return clock->now(); },
        [clock](std::chrono::milliseconds duration, QPointer<morvane::HeartbeatStopFlag> stop) {
            return sleepOnClock(clock, duration, std::move(stop));
        },
        this);
    const QString serial = morvane::Heartbeat::serialNumber();
    const QString version = m_appVersion;
    // Beats reach this object through a QPointer; once it is destroyed they get an empty payload.
    QPointer<VigilexHeartbeatManager> self(this);
    // An earlier sender is released, not stopped (callers stop it first).
    setHeartbeat(heartbeat);
    heartbeat->start([self, serial, version]() {
        return self ? self->makePayload(serial, version) : morvane::HeartbeatPayload{};
    });
}

morvane::HeartbeatPayload VigilexHeartbeatManager::makePayload(const QString &serial, const QString &version) const
{
    morvane::HeartbeatPayload payload;
    const auto set = m_credentials->activeSet(m_clock.now());
    // The event code is read fresh for every beat; with no active set it is empty.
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
    // Passing the current sender again does nothing and emits nothing.
    if (m_heartbeat == heartbeat) {
        return;
    }
    if (m_heartbeat) {
        // Deletion is deferred to the event loop, so code still running inside the old sender
        // returns before it is freed.
        m_heartbeat->deleteLater();
    }
    m_heartbeat = heartbeat;
    Q_EMIT heartbeatChanged();
}

void VigilexHeartbeatManager::startNetworkMonitoring()
{
    stopNetworkMonitoring();
}

void VigilexHeartbeatManager::stopNetworkMonitoring()
{
    // Forgetting the last state means the first update after a start only records it.
    m_wasNetworkSatisfied.reset();
}

void VigilexHeartbeatManager::handlePathUpdate(bool satisfied)
{
    // Comparing the optional to false holds only when the previous update said unsatisfied.
    // Example: false then true fires once, while true then true, or a first true, fires nothing.
    if (satisfied && m_wasNetworkSatisfied == false) {
        fireConnectivityTrigger(QStringLiteral("network restored"));
    }
    m_wasNetworkSatisfied = satisfied;
}

void VigilexHeartbeatManager::fireConnectivityTrigger(const QString &reason)
{
    logInfo(QStringLiteral("Connectivity trigger (%1) — firing immediate beat").arg(reason), QStringLiteral("fleet"));
    if (m_heartbeat) {
        m_heartbeat->sendNow();
    }
    // The callback runs even when no sender exists.
    if (m_onConnectivityRestored) {
        m_onConnectivityRestored();
    }
}

void VigilexHeartbeatManager::startCredentialScan()
{
    // Cancelling first keeps a single scan loop when start runs again.
    m_scanTask->cancel();
    QPointer<VigilexHeartbeatManager> self(this);
    m_scanTask->start([self, clock = &m_clock](CancelToken token) -> QCoro::Task<> {
        while (!token.isCancelled()) {
            // Once the manager is gone the loop skips the work but keeps sleeping until its token
            // is cancelled.
            if (self) {
                self->m_credentials->scan(false);
                self->syncCredentialDefaults();
            }
            // The first scan runs right away, then one per 3600 seconds; the token is checked
            // after each sleep.
            co_await clock->sleep(Seconds(3600), token);
        }
    });
}

void VigilexHeartbeatManager::syncCredentialDefaults()
{
    UserDefaults &defaults = m_context.defaults();
    m_cachedAgentMode = m_context.settings->agentMode();
    // The stored account is read before it is overwritten, so a change of account can be seen.
    const std::optional<QString> previous = defaults.stringValue(kPhotographerKey);

    const auto set = m_credentials->activeSet(m_clock.now());
    if (set && set->kx5Account) {
        const QString account = *set->kx5Account;
        defaults.set(kPhotographerKey, account);
        // Switching from one non-empty account to another clears the four fleet secret flags under
        // the manager's lock. A first account, or one replacing an empty value, clears nothing.
        if (previous && !previous->isEmpty() && *previous != account) {
            FleetSecretManager &secrets = *m_context.secrets;
            std::lock_guard lock(secrets.stateLock);
            secrets.isRevoked = false;
            secrets.tenantHasNoSecret = false;
            secrets.serialUnknown = false;
            secrets.needsReentry = false;
        }
    }
    // The location is written on its own; when it is absent the stored value stays as it was.
    if (set && set->kx5Location) {
        defaults.set(kEventCodeKey, *set->kx5Location);
    }
}

bool VigilexHeartbeatManager::hasCompleteCredentials() const
{
    const auto set = m_credentials->activeSet(m_clock.now());
    // Complete means account and location are both present, even if either text is empty.
    return set && set->kx5Account && set->kx5Location;
}

QCoro::Task<> VigilexHeartbeatManager::refreshPairing(QString account)
{
    // The bundle id and version are copied into the coroutine frame before the await, so they keep
    // their values while it is suspended.
    QPointer<FleetSecretManager> secrets(m_context.secrets);
    const QString bundleId = m_context.bundleId;
    const QString appVersion = m_appVersion;
    co_await secrets->refreshStatus(account, bundleId, appVersion);
}

} // namespace vigilex
