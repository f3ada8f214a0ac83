#pragma once

#include "console/base/RequestGeneration.h"
#include "fleet/FleetRecords.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vigilex {

class MachineDetailModel;

// The machine's fleet status and its latest telemetry sample, over the page model: what the header cards,
// the scout cards and the running apps show. The page model's loop loads both at every pass (the status
// alone on this computer's page); a stopped page drops the replies still on their way (dropStaleReplies).
class MachineStatusModel : public QObject
{
    Q_OBJECT
public:
    // The latest sample is the newest of the last hour's.
    static constexpr int kLatestTelemetryHours = 1;

    explicit MachineStatusModel(MachineDetailModel &page);

    const std::optional<FleetDeviceStatus> &fleetStatus() const { return m_fleetStatus; }
    const std::optional<DeviceTelemetrySnapshot> &telemetry() const { return m_telemetry; }
    bool telemetryLoading() const { return m_telemetryLoading; }

    // Each never throws and applies only the newest reply.
    QCoro::Task<> loadFleetStatus();
    QCoro::Task<> loadTelemetry();

    // The samples of a "device_telemetry" body, in the server's order. A sample that does not read is left
    // out and the others kept; throws APIError (serverError) when the body itself does not read.
    static std::vector<DeviceTelemetrySnapshot> readTelemetry(const QByteArray &body);

    // Replies still on their way are not applied, and no load counts as running.
    void dropStaleReplies();

Q_SIGNALS:
    void changed();

private:
    MachineDetailModel &m_page;
    std::optional<FleetDeviceStatus> m_fleetStatus;
    std::optional<DeviceTelemetrySnapshot> m_telemetry;
    bool m_telemetryLoading = false;
    view::RequestGeneration m_statusRequests;
    view::RequestGeneration m_telemetryRequests;
};

} // namespace vigilex
