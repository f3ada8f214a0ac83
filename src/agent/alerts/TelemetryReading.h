#pragma once

#include "platform/ThermalState.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace vigilex {

class SystemMonitor;

// The figures of one system sample that the telemetry alert rules read, as plain values. The loop reads
// one from the system monitor at each evaluation (telemetryReading()); tests write them directly.
struct TelemetryReading
{
    using ThermalState = vigilex::ThermalState;

    // One running application, as the hung-application rule reads it.
    struct App
    {
        QString name;
        qint32 pid = 0;
        double memoryMB = 0;
        bool isResponding = true;

        bool operator==(const App &) const = default;
    };

    // Byte counts; 0 totals before the first measurement.
    qint64 diskTotal = 0;
    qint64 diskUsed = 0;
    qint64 diskFree = 0;
    quint64 ramTotal = 0;
    quint64 ramUsed = 0;
    // Percent of the whole machine.
    double cpuUsage = 0;
    int cpuCoreCount = 0;
    double uptimeSeconds = 0;
    ThermalState thermalState = ThermalState::nominal;
    // Percent; none without a battery.
    std::optional<int> batteryLevel;
    // None when the power source is not known.
    std::optional<bool> isPluggedIn;
    // The latest per-application samples, in the monitor's order.
    QList<App> apps;

    bool operator==(const TelemetryReading &) const = default;
};

// The system monitor's latest sample and per-application samples as a reading.
TelemetryReading telemetryReading(const SystemMonitor &monitor);

} // namespace vigilex
