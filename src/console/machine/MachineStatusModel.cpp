/*
 * Keeps the machine's fleet status and newest telemetry sample for the page, fetching both through
 * the page's fleet client for the page's serial. Each load draws a number from its own request
 * generation before it awaits. After the await it applies its result only when the model still
 * exists and that number is still current, so a late reply to an older request is dropped.
 * dropStaleReplies invalidates both generations, and changed() announces every update to what the
 * getters return.
 */
#include "console/machine/MachineStatusModel.h"

#include "agent/LogCategories.h"
#include "console/machine/MachineDetailModel.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "fleet/FleetAPIClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <exception>

namespace vigilex {

namespace {

// The sample with the greatest time: by the times they name when both read, else by their texts.
const DeviceTelemetrySnapshot *newestSample(const std::vector<DeviceTelemetrySnapshot> &samples)
{
    const DeviceTelemetrySnapshot *newest = nullptr;
    std::optional<QDateTime> newestTime;
    for (const DeviceTelemetrySnapshot &sample : samples) {
        const std::optional<QDateTime> time = sample.createdTime();
        bool later = false;
        if (!newest) {
            later = true;
        } else if (time && newestTime) {
            later = *time > *newestTime;
        } else {
            later = sample.createdAt > newest->createdAt;
        }
        if (later) {
            newest = &sample;
            newestTime = time;
        }
    }
    return newest;
}

} // namespace

MachineStatusModel::MachineStatusModel(MachineDetailModel &page) : QObject(&page), m_page(page) {}

void MachineStatusModel::dropStaleReplies()
{
    m_statusRequests.invalidate();
    m_telemetryRequests.invalidate();
    if (m_telemetryLoading) {
        m_telemetryLoading = false;
        Q_EMIT changed();
    }
}

QCoro::Task<> MachineStatusModel::loadFleetStatus()
{
    // The QPointer notices if the model is destroyed during the await, and no member is touched
    // until it has been checked.
    QPointer<MachineStatusModel> self(this);
    // Read before the await, so the failure log names the serial this request was made for.
    const QString serial = m_page.serial();
    const quint64 mine = m_statusRequests.next();
    std::optional<FleetDeviceStatus> status;
    QString error;
    try {
        status = co_await m_page.fleet().fetchDeviceStatus(serial);
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    // A load started later has drawn a newer number, so this reply is dropped even when it
    // succeeded.
    if (!self || !m_statusRequests.isCurrent(mine)) {
        co_return;
    }
    if (!status) {
        logError(QStringLiteral("Failed to load fleet status for %1: %2").arg(serial, error), logcat::general);
    }
    // A failed load leaves status empty, so it also clears a status shown before, and the signal
    // fires only when the value really changes.
    if (m_fleetStatus != status) {
        m_fleetStatus = std::move(status);
        Q_EMIT changed();
    }
}

QCoro::Task<> MachineStatusModel::loadTelemetry()
{
    QPointer<MachineStatusModel> self(this);
    const QString serial = m_page.serial();
    const quint64 mine = m_telemetryRequests.next();
    // Only a change of the flag is announced. A load that starts while another runs keeps it set,
    // and the stale one returns without clearing it, which leaves that to the newest load or to
    // dropStaleReplies.
    if (!m_telemetryLoading) {
        m_telemetryLoading = true;
        Q_EMIT changed();
    }
    std::optional<DeviceTelemetrySnapshot> latest;
    bool ok = false;
    QString error;
    try {
        const FleetAPIClient::QueryItems query{{QStringLiteral("serial"), serial},
                                               {QStringLiteral("hours"), QString::number(kLatestTelemetryHours)}};
        const QByteArray body = co_await m_page.fleet().getData(QStringLiteral("device_telemetry"), query);
        // readTelemetry throws on an unreadable body, which lands in the catch below with ok still
        // false.
        const std::vector<DeviceTelemetrySnapshot> samples = readTelemetry(body);
        if (const DeviceTelemetrySnapshot *newest = newestSample(samples)) {
            latest = *newest;
        }
        ok = true;
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    if (!self || !m_telemetryRequests.isCurrent(mine)) {
        co_return;
    }
    if (!ok) {
        logError(QStringLiteral("Failed to load telemetry for %1: %2").arg(serial, error), logcat::general);
    }
    // Assigned even on failure, so a failed load shows no sample rather than an older one.
    m_telemetry = std::move(latest);
    m_telemetryLoading = false;
    Q_EMIT changed();
}

std::vector<DeviceTelemetrySnapshot> MachineStatusModel::readTelemetry(const QByteArray &body)
{
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    // A body that is not a JSON object, or has no "telemetry" array, counts as unreadable just
    // like a parse error.
    const QJsonValue list = document.isObject() ? document.object().value(QLatin1String("telemetry")) : QJsonValue();
    if (parse.error != QJsonParseError::NoError || !list.isArray()) {
        throw APIError::serverError(FleetAPIClient::decodeFailureText(QStringLiteral("Device telemetry"), body));
    }
    const QJsonArray array = list.toArray();
    std::vector<DeviceTelemetrySnapshot> samples;
    samples.reserve(static_cast<size_t>(array.size()));
    for (const QJsonValue &element : array) {
        if (!element.isObject()) {
            continue;
        }
        try {
            samples.push_back(DeviceTelemetrySnapshot::fromJson(element.toObject(), KeyStyle::Wire));
        } catch (const std::exception &) {
            // One sample the server garbled costs that sample, not the whole history.
        }
    }
    return samples;
}

} // namespace vigilex
