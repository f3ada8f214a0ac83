/*
 * Holds the fleet's alert list and runs the fleet API calls behind the alerts page: loads on each
 * pass or on demand, acknowledging an alert, and queueing an app restart on a machine. Each load
 * takes a number from loads(), and only the newest one writes its result. Acknowledge and restart
 * are guarded by string busy keys, so each action runs at most once at a time, and their outcomes
 * surface through the transient feedback text. State changes end in notifyChanged, which the page
 * listens to.
 */
#include "console/alerts/FleetAlertsModel.h"

#include "agent/LogCategories.h"
#include "console/alerts/AlertTexts.h"
#include "console/base/FleetAlertRule.h"
#include "console/roster/MachineRosterProvider.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "fleet/FleetAPIClient.h"

#include <chrono>

namespace vigilex::alerts {

FleetAlertsModel::FleetAlertsModel(FleetAPIClient &fleet, Clock &clock, MachineRosterProvider &roster,
                                   QString thisSerial, QObject *parent)
    : view::PageModel(clock, parent), m_fleet(fleet), m_roster(roster), m_thisSerial(std::move(thisSerial)),
      m_feedback(clock, std::chrono::seconds(feedbackSeconds))
{
}

FleetAlertsModel::~FleetAlertsModel() = default;

// Each pass awaits one full load and then asks for the next pass after periodSeconds.
QCoro::Task<NextPass> FleetAlertsModel::pass(CancelToken)
{
    co_await load();
    co_return std::chrono::seconds(periodSeconds);
}

// Clears the loading flag when passes stop, so no spinner or loading label stays on.
void FleetAlertsModel::stopped()
{
    setLoading(false);
}

void FleetAlertsModel::refresh()
{
    load();
}

// self detects the model's destruction across the co_await, since the coroutine resumes after the
// fetch.
QCoro::Task<> FleetAlertsModel::load()
{
    QPointer<FleetAlertsModel> self(this);
    // mine identifies this load. A later load makes it stale.
    const quint64 mine = loads().next();
    setLoading(true);
    // Emitted before the fetch, so listeners (the page reloads its location rules) act while the
    // request runs.
    Q_EMIT loadStarted();
    std::vector<FleetAlert> received;
    QString error;
    bool ok = false;
    try {
        received = co_await m_fleet.fetchFleetAlertRecords(fetchLimit);
        ok = true;
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    if (!self || !loads().isCurrent(mine)) {
        co_return; // the page went away, or a newer load decides the list
    }
    // m_loading is written directly. Either notifyChanged below also carries this change.
    m_loading = false;
    // A failure keeps the previous m_alerts and m_hasLoaded, so a reload that fails after a
    // success still shows the old list.
    if (!ok) {
        m_lastError = error;
        m_lastErrorNotPaired = !m_fleet.isPaired();
        notifyChanged();
        co_return;
    }
    // Only alerts whose serial belongs to a roster machine are kept. Alerts with an empty serial
    // or a serial not in the roster are dropped.
    QSet<QString> serials;
    serials.reserve(qsizetype(m_roster.machines().size()));
    for (const RosterMachine &machine : m_roster.machines()) {
        serials.insert(machine.serialNumber);
    }
    std::vector<FleetAlert> kept;
    kept.reserve(received.size());
    for (FleetAlert &alert : received) {
        if (!alert.serial.isEmpty() && serials.contains(alert.serial)) {
            kept.push_back(std::move(alert));
        }
    }
    m_lastError.clear();
    m_lastErrorNotPaired = false;
    m_hasLoaded = true;
    m_alerts = std::move(kept);
    // The loading state changed in any case: one signal for all of it.
    notifyChanged();
}

// Returns copies of the stored alerts that isUnacknowledgedForeignAlert accepts for this machine's
// serial.
std::vector<FleetAlert> FleetAlertsModel::activeAlerts() const
{
    std::vector<FleetAlert> active;
    for (const FleetAlert &alert : m_alerts) {
        if (isUnacknowledgedForeignAlert(alert, m_thisSerial)) {
            active.push_back(alert);
        }
    }
    return active;
}

// For example, id 42 gives "ack:42".
QString FleetAlertsModel::acknowledgeKey(qint64 id)
{
    return QStringLiteral("ack:") + QString::number(id);
}

// The newline separates serial and bundle id. For example, "C02X" and "com.app" give
// "restart:C02X\ncom.app".
QString FleetAlertsModel::restartKey(const QString &serial, const QString &bundleId)
{
    return QStringLiteral("restart:") + serial + QLatin1Char('\n') + bundleId;
}

// An id of zero or below shows an error and sends nothing.
QCoro::Task<> FleetAlertsModel::acknowledge(qint64 id)
{
    QPointer<FleetAlertsModel> self(this);
    if (id <= 0) {
        // Nothing on the server can be acknowledged without an id: say so instead of sending 0.
        m_feedback.show(noIdText(), true);
        co_return;
    }
    const QString key = acknowledgeKey(id);
    // A second acknowledge of the same alert while one is pending is ignored.
    if (isBusy(key)) {
        co_return;
    }
    setBusy(key, true);
    QString error;
    bool ok = false;
    try {
        co_await m_fleet.acknowledgeAlert(id);
        ok = true;
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    if (!ok) {
        // Logged whether or not the page is still there to show it.
        logError(QStringLiteral("Failed to acknowledge fleet alert %1: %2").arg(id).arg(error), logcat::general);
    }
    if (!self) {
        co_return;
    }
    if (!ok) {
        setBusy(key, false);
        m_feedback.show(acknowledgeFailedText(error), true);
        co_return;
    }
    // On success the list is reloaded before the busy key is cleared, so the button stays disabled
    // until the refreshed list arrives.
    co_await load();
    if (!self) {
        co_return;
    }
    setBusy(key, false);
    m_feedback.show(acknowledgedText(), false);
}

// queued stays empty when the call throws. It is false when the server answered without queueing
// the command.
QCoro::Task<> FleetAlertsModel::restartApp(QString serial, QString bundleId, QString appName)
{
    QPointer<FleetAlertsModel> self(this);
    const QString key = restartKey(serial, bundleId);
    // A repeat restart of the same app on the same machine is ignored while one is pending.
    if (isBusy(key)) {
        co_return;
    }
    setBusy(key, true);
    QString error;
    std::optional<bool> queued;
    QMap<QString, QString> params;
    params.insert(QStringLiteral("bundle_id"), bundleId);
    try {
        const FleetCommandResponse response =
            co_await m_fleet.sendCommand(serial, QStringLiteral("restart_app"), std::move(params));
        queued = response.queued;
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    if (!queued) {
        // Logged whether or not the page is still there to show it.
        logError(QStringLiteral("Failed to queue restart_app for %1 on %2: %3").arg(bundleId, serial, error),
                 logcat::general);
    }
    if (!self) {
        co_return;
    }
    setBusy(key, false);
    // There are three outcomes: the call failed, the command was queued, or the server declined to
    // queue it. Only queued counts as success.
    if (!queued) {
        m_feedback.show(restartFailedText(appName, error), true);
    } else if (*queued) {
        m_feedback.show(restartQueuedText(appName), false);
    } else {
        m_feedback.show(restartNotQueuedText(appName), true);
    }
}

// A signal is sent only when the value actually changes.
void FleetAlertsModel::setLoading(bool loading)
{
    if (m_loading != loading) {
        m_loading = loading;
        notifyChanged();
    }
}

void FleetAlertsModel::setBusy(const QString &key, bool busy)
{
    // changed is true only when busy is true and the key is absent, or busy is false and the key
    // is present. Repeated calls with the same state are therefore silent.
    const bool changed = busy ? !m_busy.contains(key) : m_busy.contains(key);
    if (!changed) {
        return;
    }
    if (busy) {
        m_busy.insert(key);
    } else {
        m_busy.remove(key);
    }
    notifyChanged();
}

} // namespace vigilex::alerts
