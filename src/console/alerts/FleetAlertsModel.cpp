#include "console/alerts/FleetAlertsModel.h"

#include "console/alerts/AlertTexts.h"
#include "console/base/FleetAlertRule.h"
#include "console/roster/MachineRosterProvider.h"
#include "core/AppLog.h"
#include "fleet/FleetAPIClient.h"
#include "platform/Clock.h"

#include <QJsonValue>

#include <chrono>

namespace vigilex::alerts {

FleetAlertsModel::FleetAlertsModel(FleetAPIClient &fleet, Clock &clock, MachineRosterProvider &roster,
                                   QString thisSerial, QObject *parent)
    : QObject(parent), m_fleet(fleet), m_clock(clock), m_roster(roster), m_thisSerial(std::move(thisSerial))
{
}

FleetAlertsModel::~FleetAlertsModel()
{
    if (m_loop) {
        m_loop->cancel();
    }
}

void FleetAlertsModel::start()
{
    if (m_loop) {
        return;
    }
    m_loop = CancelToken();
    runLoop(QPointer<FleetAlertsModel>(this), *m_loop);
}

void FleetAlertsModel::stop()
{
    if (!m_loop) {
        return;
    }
    m_loop->cancel();
    m_loop.reset();
    m_loads.invalidate();
    setLoading(false);
}

QCoro::Task<> FleetAlertsModel::runLoop(QPointer<FleetAlertsModel> self, CancelToken token)
{
    if (!self) {
        co_return;
    }
    Clock &clock = self->m_clock;
    co_await self->load();
    while (self && !token.isCancelled()) {
        co_await clock.sleep(std::chrono::seconds(periodSeconds), token);
        // A pause cut short by the page going away ends the loop without another load.
        if (!self || token.isCancelled()) {
            co_return;
        }
        co_await self->load();
    }
}

void FleetAlertsModel::refresh()
{
    load();
}

QCoro::Task<> FleetAlertsModel::load()
{
    QPointer<FleetAlertsModel> self(this);
    const quint64 mine = m_loads.next();
    setLoading(true);
    Q_EMIT loadStarted();
    QList<QJsonObject> received;
    QString error;
    bool ok = false;
    try {
        received = co_await m_fleet.fetchFleetAlerts(fetchLimit);
        ok = true;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self || !m_loads.isCurrent(mine)) {
        co_return; // the page went away, or a newer load decides the list
    }
    setLoading(false);
    if (!ok) {
        if (m_lastError != error) {
            m_lastError = error;
            Q_EMIT lastErrorChanged();
        }
        co_return;
    }
    QSet<QString> serials;
    serials.reserve(qsizetype(m_roster.machines().size()));
    for (const RosterMachine &machine : m_roster.machines()) {
        serials.insert(machine.serialNumber);
    }
    QList<QJsonObject> kept;
    for (const QJsonObject &alert : received) {
        const QJsonValue serial = alert.value(QLatin1String("serial"));
        if (!alert.isEmpty() && serial.isString() && serials.contains(serial.toString())) {
            kept.append(alert);
        }
    }
    if (!m_lastError.isEmpty()) {
        m_lastError.clear();
        Q_EMIT lastErrorChanged();
    }
    const bool first = !m_hasLoaded;
    m_hasLoaded = true;
    if (first || kept != m_alerts) {
        m_alerts = std::move(kept);
        Q_EMIT alertsChanged();
    }
}

QList<QJsonObject> FleetAlertsModel::activeAlerts() const
{
    QList<QJsonObject> active;
    for (const QJsonObject &alert : m_alerts) {
        if (isUnacknowledgedForeignAlert(alert, m_thisSerial)) {
            active.append(alert);
        }
    }
    return active;
}

QString FleetAlertsModel::acknowledgeKey(qint64 id)
{
    return QStringLiteral("ack:") + QString::number(id);
}

QString FleetAlertsModel::restartKey(const QString &serial, const QString &bundleId)
{
    return QStringLiteral("restart:") + serial + QLatin1Char('\n') + bundleId;
}

QCoro::Task<> FleetAlertsModel::acknowledge(qint64 id)
{
    QPointer<FleetAlertsModel> self(this);
    if (id <= 0) {
        // Nothing on the server can be acknowledged without an id: say so instead of sending 0.
        showFeedback(noIdText(), true);
        co_return;
    }
    const QString key = acknowledgeKey(id);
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
        error = QString::fromUtf8(e.what());
    }
    if (!self) {
        co_return;
    }
    if (!ok) {
        setBusy(key, false);
        logError(QStringLiteral("Failed to acknowledge fleet alert %1: %2").arg(id).arg(error),
                 QStringLiteral("general"));
        showFeedback(acknowledgeFailedText(error), true);
        co_return;
    }
    co_await load();
    if (!self) {
        co_return;
    }
    setBusy(key, false);
    showFeedback(acknowledgedText(), false);
}

QCoro::Task<> FleetAlertsModel::restartApp(QString serial, QString bundleId, QString appName)
{
    QPointer<FleetAlertsModel> self(this);
    const QString key = restartKey(serial, bundleId);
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
        error = QString::fromUtf8(e.what());
    }
    if (!self) {
        co_return;
    }
    setBusy(key, false);
    if (!queued) {
        logError(QStringLiteral("Failed to queue restart_app for %1 on %2: %3").arg(bundleId, serial, error),
                 QStringLiteral("general"));
        showFeedback(restartFailedText(appName, error), true);
    } else if (*queued) {
        showFeedback(restartQueuedText(appName), false);
    } else {
        showFeedback(restartNotQueuedText(appName), true);
    }
}

void FleetAlertsModel::showFeedback(const QString &text, bool isError)
{
    if (m_feedback != text || m_feedbackIsError != isError) {
        m_feedback = text;
        m_feedbackIsError = isError;
        Q_EMIT feedbackChanged();
    }
    clearFeedbackLater(QPointer<FleetAlertsModel>(this), text);
}

QCoro::Task<> FleetAlertsModel::clearFeedbackLater(QPointer<FleetAlertsModel> self, QString text)
{
    if (!self) {
        co_return;
    }
    Clock &clock = self->m_clock;
    co_await clock.sleep(std::chrono::seconds(feedbackSeconds));
    if (!self || self->m_feedback != text) {
        co_return;
    }
    self->m_feedback.clear();
    self->m_feedbackIsError = false;
    Q_EMIT self->feedbackChanged();
}

void FleetAlertsModel::setLoading(bool loading)
{
    if (m_loading != loading) {
        m_loading = loading;
        Q_EMIT loadingChanged();
    }
}

void FleetAlertsModel::setBusy(const QString &key, bool busy)
{
    const bool changed = busy ? !m_busy.contains(key) : m_busy.contains(key);
    if (!changed) {
        return;
    }
    if (busy) {
        m_busy.insert(key);
    } else {
        m_busy.remove(key);
    }
    Q_EMIT busyChanged();
}

} // namespace vigilex::alerts
