/*
 * Turns telemetry readings into alerts on a repeating service loop, and merges them with the
 * offline and network alerts that other callers raise. Each new telemetry alert passes a throttle
 * keyed by category and severity. It then goes into a history capped at 50 entries, becomes a
 * local notification filtered by its machine's location rule, and is posted to the fleet server in
 * a coroutine that nobody awaits. raise() skips the throttle but refuses an alert whose category
 * and title are already in force. Reports reach the service only through a QPointer, so a service
 * destroyed before its post begins sends nothing.
 */
#include "agent/alerts/AlertService.h"

#include "agent/LogCategories.h"
#include "agent/telemetry/SystemMonitor.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "core/FleetSettingsStore.h"
#include "fleet/APIError.h"
#include "fleet/FleetAPIClient.h"
#include "platform/Notifications.h"
#include "records/JsonKit.h"

#include <exception>

namespace vigilex {

AlertService::AlertService(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock), m_task(new ServiceTask(this))
{
}

FleetSettingsStore &AlertService::settings() const
{
    return *m_context.settings;
}

FleetAPIClient &AlertService::api() const
{
    return *m_context.fleet;
}

SystemMonitor *AlertService::monitor() const
{
    return m_monitor;
}

QString AlertService::throttleKey(const VigilexAlert &alert)
{
    return rawValue(alert.category) + QLatin1Char('_') + rawValue(alert.severity);
}

// ---- Observable state ---------------------------------------------------------------------------------

void AlertService::setCachedPushToken(std::optional<QString> token)
{
    // The optional comparison checks both presence and value, so replacing a token with an equal
    // one, or empty with empty, stays silent.
    if (token == m_cachedPushToken) {
        return;
    }
    m_cachedPushToken = std::move(token);
    Q_EMIT cachedPushTokenChanged();
}

void AlertService::setPushTokenRegistered(bool registered)
{
    if (m_pushTokenRegistered == registered) {
        return;
    }
    m_pushTokenRegistered = registered;
    Q_EMIT pushTokenRegisteredChanged();
}

void AlertService::setThresholds(const AlertThresholds &thresholds)
{
    if (thresholds == m_thresholds) {
        return;
    }
    m_thresholds = thresholds;
    Q_EMIT thresholdsChanged();
}

void AlertService::setActiveAlerts(QList<VigilexAlert> alerts)
{
    // Every replacement notifies, also one that changes nothing.
    m_activeAlerts = std::move(alerts);
    Q_EMIT activeAlertsChanged();
}

void AlertService::insertIntoHistory(const VigilexAlert &alert)
{
    m_alertHistory.prepend(alert);
    // At the limit, the prepend makes 51 entries and the oldest one, at the back, is dropped.
    if (m_alertHistory.size() > historyLimit) {
        m_alertHistory.removeLast();
    }
    Q_EMIT alertHistoryChanged();
}

// ---- The evaluation loop ------------------------------------------------------------------------------

void AlertService::setSystemMonitor(SystemMonitor *monitor)
{
    m_monitor = monitor;
    // The QPointer turns a destroyed monitor into empty readings instead of a dangling reference.
    const QPointer<SystemMonitor> source(monitor);
    setReadingSource([source] { return source ? telemetryReading(*source) : TelemetryReading{}; });
}

void AlertService::setReadingSource(ReadingSource source)
{
    m_readingSource = std::move(source);
}

void AlertService::start()
{
    // The interval is read before each sleep, so a change of low-data mode takes effect at the next sleep.
    m_task->start(m_clock, this, &AlertService::evaluationPass, evaluationInterval());
}

void AlertService::stop()
{
    m_task->cancel();
}

Millis AlertService::evaluationInterval() const
{
    return settings().lowDataMode() ? Seconds(300) : Seconds(30);
}

QCoro::Task<NextPass> AlertService::evaluationPass(CancelToken)
{
    evaluate(m_readingSource ? m_readingSource() : TelemetryReading{});
    // The returned interval is the loop's next sleep, which is why a low-data change takes effect
    // after the current pass.
    co_return evaluationInterval();
}

void AlertService::evaluate(const TelemetryReading &reading)
{
    // Only alerts of this reading go through the throttle. Offline and network alerts are carried
    // over unchanged, because telemetryAlerts never produces them.
    const QList<VigilexAlert> fresh = telemetryAlerts(reading, m_thresholds, serial(), m_clock.now());
    QList<VigilexAlert> next = fresh;
    for (const VigilexAlert &alert : std::as_const(m_activeAlerts)) {
        if (alert.category == VigilexAlert::Category::offline || alert.category == VigilexAlert::Category::network) {
            next.append(alert);
        }
    }
    setActiveAlerts(std::move(next));
    recordAndReport(fresh);
}

// ---- Recording, notifications and reports -------------------------------------------------------------

void AlertService::recordAndReport(const QList<VigilexAlert> &alerts)
{
    for (const VigilexAlert &alert : alerts) {
        const QString key = throttleKey(alert);
        const QDateTime now = m_clock.now();
        const auto last = m_lastReported.constFind(key);
        // The time is measured in milliseconds against 300000. A key recorded 299 s ago is
        // skipped; one recorded 300 s ago passes and is stamped again. A condition that never
        // clears is therefore recorded once every 300 s.
        if (last != m_lastReported.cend() && last->msecsTo(now) < reportIntervalSeconds * 1000) {
            continue;
        }
        m_lastReported.insert(key, now);
        Q_EMIT lastReportedChanged();
        insertIntoHistory(alert);
        postLocalNotification(alert);
        startReport(alert, QStringLiteral("Alert report failed: "));
    }
}

void AlertService::raise(const VigilexAlert &alert)
{
    // Only category and title count as a match; severity, serial and message are ignored.
    for (const VigilexAlert &active : std::as_const(m_activeAlerts)) {
        if (active.category == alert.category && active.title == alert.title) {
            return;
        }
    }
    // Unlike evaluated alerts, a raised alert bypasses the report throttle.
    m_activeAlerts.append(alert);
    Q_EMIT activeAlertsChanged();
    insertIntoHistory(alert);
    postLocalNotification(alert);
    startReport(alert, QStringLiteral("Alert report failed: "));
}

void AlertService::resolve(VigilexAlert::Category category, const QString &title)
{
    // activeAlertsChanged fires even when nothing matched and nothing was removed.
    m_activeAlerts.removeIf(
        [&](const VigilexAlert &alert) { return alert.category == category && alert.title == title; });
    Q_EMIT activeAlertsChanged();
}

bool AlertService::locationAllows(const QString &serial, VigilexAlert::Category category) const
{
    // Notifying is the default: each missing piece lets the alert through, whether no codes are
    // learned, the serial has no code, or the code has no rule.
    if (m_serialLocationCodes.isEmpty()) {
        return true;
    }
    const auto code = m_serialLocationCodes.constFind(serial);
    if (code == m_serialLocationCodes.cend()) {
        return true;
    }
    const std::optional<LocationNotificationRule> rule = settings().locationRule(*code);
    if (!rule) {
        return true;
    }
    return rule->allows(rawValue(category), m_clock.now());
}

bool AlertService::shouldNotify(const VigilexAlert &alert) const
{
    return locationAllows(alert.serial, alert.category);
}

void AlertService::postLocalNotification(const VigilexAlert &alert)
{
    // Without a notification center nothing is shown, but the caller still records and reports the
    // alert.
    NotificationCenter *center = m_context.platform.notifications;
    if (!center || !shouldNotify(alert)) {
        return;
    }
    LocalNotification notification;
    // The identifier comes from the alert's own id, so separate alerts do not replace each other's
    // notifications.
    notification.identifier = uuidText(alert.id);
    notification.title = alert.title;
    notification.body = alert.message;
    notification.categoryIdentifier = alertNotificationCategory;
    notification.critical = alert.severity == VigilexAlert::Severity::critical;
    center->notify(notification);
}

AlertReport AlertService::alertReport(const VigilexAlert &alert) const
{
    AlertReport report;
    report.serial = alert.serial;
    report.severity = alert.severity;
    report.category = rawValue(alert.category);
    report.title = alert.title;
    report.message = alert.message;
    report.timestamp = wholeSeconds(alert.timestamp);
    report.photographer = m_context.defaults().stringValue(FleetSettingsStore::photographerKey);
    return report;
}

QJsonObject AlertService::alertPayload(const VigilexAlert &alert) const
{
    return alertReport(alert).toJson(KeyStyle::Wire);
}

QCoro::Task<> AlertService::reportToFleet(VigilexAlert alert)
{
    co_await report(QPointer<AlertService>(this), std::move(alert), QStringLiteral("Alert report failed: "));
}

void AlertService::startReport(const VigilexAlert &alert, const QString &failurePrefix)
{
    // Its own task, begun once the caller has returned; nobody waits for it.
    [](QPointer<AlertService> self, VigilexAlert alert, QString prefix) -> QCoro::Task<> {
        // Waiting one turn lets the caller finish its state updates first. The QPointer is checked
        // afterwards because the service may be destroyed during that wait.
        co_await nextTurn();
        if (self) {
            co_await report(self, std::move(alert), std::move(prefix));
        }
    }(QPointer<AlertService>(this), alert, failurePrefix);
}

QCoro::Task<> AlertService::report(QPointer<AlertService> self, VigilexAlert alert, QString failurePrefix)
{
    if (!self) {
        co_return;
    }
    const QJsonObject body = self->alertPayload(alert);
    // The client reference is taken before the await because `self` may be destroyed while the
    // post is in flight.
    FleetAPIClient &api = self->api(); // outlives every service
    try {
        co_await api.postAlert(body);
    } catch (const std::exception &error) {
        // The failure is only logged: no retry happens and the alert stays recorded and throttled.
        logError(failurePrefix + errorText(error), logcat::alerts);
    }
}

} // namespace vigilex
