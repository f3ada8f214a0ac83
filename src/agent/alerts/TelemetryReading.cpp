/*
 * Copies the system monitor's latest snapshot field by field into a TelemetryReading. It also
 * appends one App entry per application snapshot, in the monitor's order, keeping only name, pid,
 * memory and responsiveness. The result is a plain value, so later samples do not change it.
 */
#include "agent/alerts/TelemetryReading.h"

#include "agent/telemetry/SystemMonitor.h"

namespace vigilex {

TelemetryReading telemetryReading(const SystemMonitor &monitor)
{
    const SystemSnapshot &snapshot = monitor.snapshot();
    TelemetryReading reading;
    reading.diskTotal = snapshot.diskTotal;
    reading.diskUsed = snapshot.diskUsed;
    reading.diskFree = snapshot.diskFree;
    reading.ramTotal = snapshot.ramTotal;
    reading.ramUsed = snapshot.ramUsed;
    reading.cpuUsage = snapshot.cpuUsage;
    reading.cpuCoreCount = snapshot.cpuCoreCount;
    reading.uptimeSeconds = snapshot.uptimeSeconds;
    reading.thermalState = snapshot.thermalState;
    reading.batteryLevel = snapshot.batteryLevel;
    reading.isPluggedIn = snapshot.isPluggedIn;
    for (const AppSnapshot &app : monitor.appSnapshots()) {
        reading.apps.append(TelemetryReading::App{app.name, app.pid, app.memoryMB, app.isResponding});
    }
    return reading;
}

} // namespace vigilex
