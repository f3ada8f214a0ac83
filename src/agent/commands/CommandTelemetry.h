#pragma once

#include <QJsonObject>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vigilex {

// What the command poller asks of the system monitor for the telemetry report it sends after a
// successful app command: fresh snapshots and the telemetry upload built from them. Without one that
// report is left out.
class CommandTelemetry
{
public:
    virtual ~CommandTelemetry() = default;

    // Takes fresh snapshots and answers the telemetry upload for `serial` (the body of
    // "device_telemetry"). Never throws. Main thread.
    virtual QCoro::Task<QJsonObject> freshTelemetryPayload(QString serial) = 0;
};

} // namespace vigilex
