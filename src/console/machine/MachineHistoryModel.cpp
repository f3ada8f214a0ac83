/*
 * Loads a machine's telemetry history for the chosen chart range and puts it in place for the
 * trend charts and the network log. loadTelemetryHistory fetches the "device_telemetry" body and
 * hands it to prepareHistory through runBlocking. When the reply returns, it applies the result
 * through applyHistory only if the model still exists, its request token is still current and the
 * range has not changed. applyHistory replaces samples, events and trends together, bumps the
 * version and emits changed(). setChartHours starts a new load for every positive range it is
 * given.
 */
#include "console/machine/MachineHistoryModel.h"

#include "agent/BlockingWork.h"
#include "agent/LogCategories.h"
#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineStatusModel.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "fleet/FleetAPIClient.h"

#include <QPointer>

#include <exception>

namespace vigilex {

MachineHistoryModel::MachineHistoryModel(MachineDetailModel &page) : QObject(&page), m_page(page) {}

PreparedHistory MachineHistoryModel::prepareHistory(const QByteArray &body)
{
    PreparedHistory prepared;
    // The samples are read first because both the network events and the trend lines are derived
    // from them.
    prepared.samples = MachineStatusModel::readTelemetry(body);
    prepared.events = deriveNetworkEvents(prepared.samples);
    prepared.trends = trends::buildTrendSeries(prepared.samples);
    return prepared;
}

void MachineHistoryModel::applyHistory(PreparedHistory history)
{
    // A snapshot count that differs from the sample count means the trends were not built from
    // these samples. For example, 0 against 500 samples triggers a rebuild, so the charts always
    // match m_history.
    if (history.trends.snapshotCount != static_cast<qsizetype>(history.samples.size())) {
        history.trends = trends::buildTrendSeries(history.samples); // made by hand, without its lines
    }
    m_history = std::move(history.samples);
    m_events = std::move(history.events);
    m_trends = std::move(history.trends);
    m_historyLoaded = true;
    // Each history put in place raises the version, even one equal to the last, so views can tell
    // arrivals apart.
    ++m_historyVersion;
    Q_EMIT changed();
}

QCoro::Task<> MachineHistoryModel::loadTelemetryHistory()
{
    // The QPointer becomes null if the model is deleted while the coroutine is suspended, and
    // every later check relies on that.
    QPointer<MachineHistoryModel> self(this);
    const QString serial = m_page.serial();
    const quint64 mine = m_requests.next();
    // The range is captured before any await so it can be compared with m_chartHours once the
    // reply is back.
    const int hours = m_chartHours;
    PreparedHistory prepared;
    bool ok = false;
    QString error;
    try {
        const FleetAPIClient::QueryItems query{{QStringLiteral("serial"), serial},
                                               {QStringLiteral("hours"), QString::number(hours)}};
        const QByteArray body = co_await m_page.fleet().getData(QStringLiteral("device_telemetry"), query);
        // Checking before decoding avoids spending worker time on a body whose result would be
        // discarded anyway.
        if (!self || !m_requests.isCurrent(mine)) {
            co_return; // no decoding for a reply nobody will see
        }
        // The body is captured by value and prepareHistory is static, so the worker half touches
        // no member of the model.
        auto work = runBlocking([body] { return prepareHistory(body); });
        prepared = co_await std::move(work);
        ok = true;
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    // This also covers failures, so a stale or superseded request returns without logging
    // anything.
    if (!self || !m_requests.isCurrent(mine) || hours != m_chartHours) {
        co_return; // a newer request, or another range, was asked for meanwhile
    }
    if (!ok) {
        logError(QStringLiteral("Failed to load telemetry history for %1: %2").arg(serial, error), logcat::general);
    }
    // When a load fails and nothing has been shown yet, the only effect is to mark the load as
    // ended, so views stop waiting for a history.
    if (!ok && m_history.empty() && m_events.empty()) {
        if (!m_historyLoaded) {
            m_historyLoaded = true;
            Q_EMIT changed();
        }
        co_return;
    }
    // The range is stamped on the trends here, on the main thread, using the value the request was
    // made with.
    prepared.trends.hours = hours;
    applyHistory(std::move(prepared));
}

void MachineHistoryModel::setChartHours(int hours)
{
    // Zero or negative ranges are ignored entirely and start no load.
    if (hours <= 0) {
        return;
    }
    // changed() fires only on a real change, but the load below runs even for the same range,
    // which acts as a refresh.
    if (m_chartHours != hours) {
        m_chartHours = hours;
        Q_EMIT changed();
    }
    // The returned task is not awaited; newer calls supersede older ones through the request
    // token.
    loadTelemetryHistory(); // the task runs on by itself
}

} // namespace vigilex
