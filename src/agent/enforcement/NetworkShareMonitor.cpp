#include "agent/enforcement/NetworkShareMonitor.h"

#include "agent/LogCategories.h"
#include "agent/alerts/AlertSink.h"
#include "agent/enforcement/ShareMounts.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "core/KeychainStore.h"
#include "core/RecordFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace vigilex {

namespace {

constexpr std::chrono::seconds kProbeTimeout{5};
constexpr std::chrono::seconds kMountPointTimeout{8};

QString alertTitle(const MonitoredShare &share)
{
    return share.displayName() + QStringLiteral(" Unavailable");
}

// The shares of a shares file; none unless the whole content is an array of shares that all decode.
std::optional<QList<MonitoredShare>> decodeShares(const QByteArray &data)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QList<MonitoredShare> shares;
    try {
        for (const QJsonValue &value : document.array()) {
            if (!value.isObject()) {
                return std::nullopt;
            }
            shares.append(MonitoredShare::fromJson(value.toObject(), KeyStyle::File));
        }
    } catch (const DecodingError &) {
        return std::nullopt;
    }
    return shares;
}

} // namespace

NetworkShareMonitor::NetworkShareMonitor(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock), m_task(new ServiceTask(this))
{
}

QString NetworkShareMonitor::passwordKey(const QUuid &id)
{
    return QStringLiteral("share-password-") + id.toString(QUuid::WithoutBraces).toUpper();
}

void NetworkShareMonitor::setPolicyShares(QList<MonitoredShare> shares)
{
    if (m_policyShares == shares) {
        return;
    }
    m_policyShares = std::move(shares);
    Q_EMIT policySharesChanged();
}

QString NetworkShareMonitor::sharesFilePath() const
{
    return m_context.paths.applicationSupport + QStringLiteral("/monitored_shares.json");
}

RecordFile<QList<MonitoredShare>> NetworkShareMonitor::sharesFile() const
{
    return {sharesFilePath(), logcat::shares, &decodeShares, [](const QList<MonitoredShare> &shares) {
                QJsonArray array;
                for (const MonitoredShare &share : shares) {
                    array.append(share.toJson(KeyStyle::File));
                }
                return QJsonDocument(array).toJson(QJsonDocument::Indented);
            }};
}

void NetworkShareMonitor::loadShares()
{
    QDir().mkpath(m_context.paths.applicationSupport);
    std::optional<QList<MonitoredShare>> loaded = sharesFile().read().value;
    if (loaded && m_shares != *loaded) {
        m_shares = std::move(*loaded);
        Q_EMIT sharesChanged();
    }
}

bool NetworkShareMonitor::saveShares()
{
    return sharesFile().write(m_shares);
}

std::optional<QString> NetworkShareMonitor::addressRefusal(const QString &address)
{
    // The user information ends at the last "@" before the first "/" after the scheme (or the start).
    const QString text = address.trimmed();
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    const qsizetype from = scheme < 0 ? 0 : scheme + 3;
    const qsizetype slash = text.indexOf(QLatin1Char('/'), from);
    const QString authority = text.mid(from, slash < 0 ? -1 : slash - from);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0 && authority.left(at).contains(QLatin1Char(':'))) {
        return QStringLiteral("Remove the password from the address. Enter it in the Password field instead, "
                              "so it is kept in the keyring.");
    }
    return std::nullopt;
}

std::optional<QString> NetworkShareMonitor::mountRefusal(const MonitoredShare &share)
{
    const std::optional<QUrl> url = share.url();
    if (url && url->scheme().compare(QLatin1String("afp"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("AFP shares cannot be mounted on this system. Use an SMB or NFS address instead.");
    }
    return std::nullopt;
}

bool NetworkShareMonitor::upsertShare(const MonitoredShare &share)
{
    if (addressRefusal(share.address)) {
        logError(QStringLiteral("A share address with a password in it was not stored"), logcat::shares);
        return false;
    }
    auto it = std::find_if(m_shares.begin(), m_shares.end(), [&](const MonitoredShare &s) { return s.id == share.id; });
    if (it != m_shares.end()) {
        *it = share;
    } else {
        m_shares.append(share);
    }
    Q_EMIT sharesChanged();
    return saveShares();
}

void NetworkShareMonitor::deleteShare(const MonitoredShare &share)
{
    const qsizetype removed = m_shares.removeIf([&](const MonitoredShare &s) { return s.id == share.id; });
    if (removed > 0) {
        Q_EMIT sharesChanged();
    }
    if (m_health.remove(share.id) > 0) {
        Q_EMIT healthChanged();
    }
    m_context.keychain->remove(passwordKey(share.id));
    saveShares();
    clearAlert(share);
}

bool NetworkShareMonitor::setPassword(const QString &password, const MonitoredShare &share)
{
    const QString key = passwordKey(share.id);
    if (password.isEmpty()) {
        m_context.keychain->remove(key);
        // Removing reports nothing: the item is gone only when a read finds nothing.
        return m_context.keychain->readDetailed(key).status == KeychainStore::ReadStatus::NotFound;
    }
    const bool stored = m_context.keychain->save(password, key);
    if (!stored) {
        logError(QStringLiteral("Could not store the password of a share in the keychain"), logcat::shares);
    }
    return stored;
}

int NetworkShareMonitor::problemShareCount() const
{
    int count = 0;
    for (const QList<MonitoredShare> *list : {&m_policyShares, &m_shares}) {
        for (const MonitoredShare &share : *list) {
            const auto it = m_health.constFind(share.id);
            if (share.enabled && it != m_health.constEnd() && isFailure(it->status)) {
                ++count;
            }
        }
    }
    return count;
}

void NetworkShareMonitor::appendLog(const QString &message)
{
    appendLogEntry(m_log, LogEntry{QUuid::createUuid(), m_clock.now(), message});
    Q_EMIT logChanged();
}

void NetworkShareMonitor::start()
{
    if (m_task->exists()) {
        return;
    }
    loadShares();
    m_task->start(m_clock, this, &NetworkShareMonitor::checkPass, Seconds(20));
}

void NetworkShareMonitor::stop()
{
    m_task->cancel();
}

QCoro::Task<NextPass> NetworkShareMonitor::checkPass(CancelToken)
{
    QPointer<NetworkShareMonitor> self(this);
    co_await checkAll();
    if (!self) {
        co_return std::nullopt;
    }
    co_return m_context.settings->lowDataMode() ? Seconds(300) : Seconds(60);
}

QCoro::Task<> NetworkShareMonitor::checkAll()
{
    if (m_isChecking) {
        co_return;
    }
    QPointer<NetworkShareMonitor> self(this);
    setChecking(true);
    const QList<MonitoredShare> all = m_policyShares + m_shares;
    for (const MonitoredShare &share : all) {
        co_await check(share);
        if (!self) {
            co_return;
        }
    }
    m_lastCheck = m_clock.now();
    Q_EMIT lastCheckChanged();
    setChecking(false);
}

QCoro::Task<> NetworkShareMonitor::checkNow()
{
    co_await checkAll();
}

QCoro::Task<> NetworkShareMonitor::check(MonitoredShare share)
{
    QPointer<NetworkShareMonitor> self(this);
    if (!share.enabled) {
        ShareHealth health;
        health.status = ShareStatus::disabled;
        health.lastChecked = m_clock.now();
        storeHealth(share, health);
        co_return;
    }
    const std::optional<QUrl> url = share.url();
    if (!url || url->host().isEmpty() || !share.shareName()) {
        setHealth(share, ShareStatus::unknown, QStringLiteral("Invalid share address"), std::nullopt);
        co_return;
    }
    if (const std::optional<QString> refusal = mountRefusal(share)) {
        recordFailure(share, ShareStatus::notMounted, *refusal);
        co_return;
    }
    NetworkShares *shares = platform();
    if (!shares) {
        setHealth(share, ShareStatus::unknown, QStringLiteral("Shares cannot be checked on this system"), std::nullopt);
        co_return;
    }
    const QString host = share.typedHost();
    const std::optional<QString> mountPoint = findMountPoint(share, shares->readMountTable());
    if (mountPoint) {
        const bool responds = co_await shares->pathResponds(*mountPoint, kMountPointTimeout);
        if (!self) {
            co_return;
        }
        if (responds) {
            recordRecovery(share, *mountPoint);
            co_return;
        }
        appendLog(share.displayName() + QStringLiteral(": mount at ") + *mountPoint +
                  QStringLiteral(" is not responding"));
        if (!share.autoRemount) {
            recordFailure(share, ShareStatus::stale, QStringLiteral("Share is mounted but not responding"));
            co_return;
        }
        setHealth(share, ShareStatus::remounting, QStringLiteral("Reconnecting after stale mount…"), *mountPoint);
        const bool released = co_await shares->forceUnmount(*mountPoint);
        if (!self) {
            co_return;
        }
        if (!released) {
            recordFailure(share, ShareStatus::stale, QStringLiteral("Could not release the stale mount"));
            co_return;
        }
        const bool answers = co_await shares->probeHost(host, share.defaultPort(), kProbeTimeout);
        if (!self) {
            co_return;
        }
        if (!answers) {
            recordFailure(share, ShareStatus::stale, QStringLiteral("Server not answering"));
            co_return;
        }
        co_await mount(share);
        co_return;
    }
    const bool answers = co_await shares->probeHost(host, share.defaultPort(), kProbeTimeout);
    if (!self) {
        co_return;
    }
    if (!answers) {
        recordFailure(share, ShareStatus::hostUnreachable, QStringLiteral("No answer from ") + host);
        co_return;
    }
    if (share.autoRemount) {
        setHealth(share, ShareStatus::remounting, QStringLiteral("Server reachable — mounting…"), std::nullopt);
        co_await mount(share);
        co_return;
    }
    recordFailure(share, ShareStatus::notMounted, QStringLiteral("Server reachable but share is not mounted"));
}

QCoro::Task<std::optional<QString>> NetworkShareMonitor::mountNow(MonitoredShare share)
{
    const std::optional<QUrl> url = share.url();
    if (!url || url->host().isEmpty()) {
        co_return QStringLiteral("Invalid share address");
    }
    if (std::optional<QString> refusal = mountRefusal(share)) {
        recordFailure(share, ShareStatus::notMounted, *refusal);
        co_return refusal;
    }
    const QString host = share.typedHost();
    QPointer<NetworkShareMonitor> self(this);
    NetworkShares *shares = platform();
    const bool answers = shares && co_await shares->probeHost(host, share.defaultPort(), kProbeTimeout);
    if (!self) {
        co_return std::nullopt;
    }
    if (!answers) {
        recordFailure(share, ShareStatus::hostUnreachable, QStringLiteral("No answer from ") + host);
        co_return QStringLiteral("The server ") + host + QStringLiteral(" is not answering.");
    }
    co_return co_await mount(share);
}

QCoro::Task<std::optional<QString>> NetworkShareMonitor::mount(MonitoredShare share)
{
    QPointer<NetworkShareMonitor> self(this);
    const MountResult result = co_await mountShare(share);
    if (!self) {
        co_return std::nullopt;
    }
    if (!result.success) {
        appendLog(share.displayName() + QStringLiteral(": mount failed — ") + result.text);
        logError(QStringLiteral("Mount failed for ") + share.address + QStringLiteral(": ") + result.text,
                 logcat::shares);
        recordFailure(share, ShareStatus::notMounted, result.text);
        co_return result.text;
    }
    appendLog(share.displayName() + QStringLiteral(": mounted at ") + result.text);
    logInfo(QStringLiteral("Mounted ") + share.address + QStringLiteral(" at ") + result.text, logcat::shares);
    recordRecovery(share, result.text);
    co_return std::nullopt;
}

QCoro::Task<MountResult> NetworkShareMonitor::mountShare(MonitoredShare share)
{
    const std::optional<QUrl> url = share.url();
    NetworkShares *shares = platform();
    if (!url || !shares) {
        co_return MountResult::failed(QStringLiteral("Invalid share address"));
    }
    std::optional<QString> password = m_context.keychain->read(passwordKey(share.id));
    if (password && password->isEmpty()) {
        password.reset();
    }
    QPointer<NetworkShareMonitor> self(this);
    MountResult result = co_await shares->mount(*url, share.username, password);
    if (!self) {
        co_return result;
    }
    if (!result.success) {
        if (result.errorNumber != 0) {
            // A system error has its fixed text; a tool failure without one keeps the tool's own words.
            result.text =
                result.errorNumber > 0 || result.text.isEmpty() ? mountErrorMessage(result.errorNumber) : result.text;
        }
        co_return result;
    }
    if (result.text.isEmpty()) {
        result.text = findMountPoint(share, shares->readMountTable()).value_or(QStringLiteral("unknown location"));
    }
    co_return result;
}

void NetworkShareMonitor::setChecking(bool checking)
{
    if (m_isChecking == checking) {
        return;
    }
    m_isChecking = checking;
    Q_EMIT isCheckingChanged();
}

void NetworkShareMonitor::storeHealth(const MonitoredShare &share, ShareHealth health)
{
    m_health.insert(share.id, std::move(health));
    Q_EMIT healthChanged();
}

void NetworkShareMonitor::setHealth(const MonitoredShare &share, ShareStatus status, const QString &detail,
                                    std::optional<QString> mountPoint)
{
    ShareHealth health = m_health.value(share.id);
    health.status = status;
    health.detail = detail;
    health.lastChecked = m_clock.now();
    health.mountPoint = std::move(mountPoint);
    storeHealth(share, health);
}

void NetworkShareMonitor::recordFailure(const MonitoredShare &share, ShareStatus status, const QString &detail)
{
    ShareHealth health = m_health.value(share.id);
    health.status = status;
    health.detail = detail;
    health.lastChecked = m_clock.now();
    health.mountPoint.reset();
    health.consecutiveFailures += 1;
    const qint64 failures = health.consecutiveFailures;
    storeHealth(share, health);
    if (failures == 1) {
        appendLog(share.displayName() + QStringLiteral(": ") + detail);
    } else if (failures >= 3) {
        raiseUnavailableAlert(share, detail);
    }
}

void NetworkShareMonitor::recordRecovery(const MonitoredShare &share, const QString &mountPoint)
{
    const auto previous = m_health.constFind(share.id);
    const bool wasFailing = previous != m_health.constEnd() && isFailure(previous->status);
    ShareHealth health;
    health.status = ShareStatus::mounted;
    health.detail = QStringLiteral("Available at ") + mountPoint;
    health.lastChecked = m_clock.now();
    health.mountPoint = mountPoint;
    health.consecutiveFailures = 0;
    storeHealth(share, health);
    if (wasFailing) {
        appendLog(share.displayName() + QStringLiteral(": connection recovered"));
        logInfo(QStringLiteral("Share recovered: ") + share.address, logcat::shares);
    }
    clearAlert(share);
}

void NetworkShareMonitor::raiseUnavailableAlert(const MonitoredShare &share, const QString &detail)
{
    if (m_alerted.contains(share.id)) {
        return;
    }
    const QString title = alertTitle(share);
    // The title is remembered, so the alert is found again after the share is renamed.
    m_alerted.insert(share.id, title);
    if (!m_alertService) {
        return;
    }
    VigilexAlert alert;
    alert.id = QUuid::createUuid();
    alert.timestamp = m_clock.now();
    alert.severity = VigilexAlert::Severity::warning;
    alert.category = VigilexAlert::Category::network;
    alert.title = title;
    alert.message = detail;
    alert.serial = m_context.serial;
    m_alertService->raise(alert);
}

void NetworkShareMonitor::clearAlert(const MonitoredShare &share)
{
    const auto it = m_alerted.constFind(share.id);
    if (it == m_alerted.constEnd()) {
        return;
    }
    const QString title = *it;
    m_alerted.erase(it);
    if (m_alertService) {
        m_alertService->resolve(VigilexAlert::Category::network, title);
    }
}

} // namespace vigilex
