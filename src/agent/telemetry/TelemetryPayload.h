#pragma once

#include "agent/apps/AppSnapshot.h"
#include "agent/telemetry/SystemSnapshot.h"
#include "fleet/FleetAPIClient.h"
#include "records/TelemetryReport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vigilex {

// What goes into one telemetry upload: the monitor's published state and the switches as they read
// while the upload is built.
struct TelemetryInputs
{
    QString serial;
    SystemSnapshot snapshot;
    std::vector<AppSnapshot> appSnapshots;
    QStringList hungApps;
    std::optional<FleetAPIClient::SpeedTestResult> lastSpeedTest;
    // "lastPolicySyncTimestamp": seconds since 1970; 0 when never synced.
    double lastPolicySync = 0;
    bool appStateReporting = true;
    bool foregroundAppReporting = false;
    bool sensitiveTelemetryEnabled = false;
    // For the apps' uptime texts.
    QDateTime now;
};

// The telemetry report of "device_telemetry": serial, timestamp, disk_*_gb, ram_*_gb, cpu_usage,
// cpu_cores, uptime_seconds, thermal_state, os_version, model and primary_interface always; hung_apps and
// running_apps with app-state reporting; network_interfaces always, each with ip_address only when
// sensitive telemetry is on; foreground_app and foreground_bundle_id with foreground-app reporting;
// local_ip with sensitive telemetry, and wifi_ssid, browser_url and network_mounts with it when they have
// a value; battery_level and is_plugged_in with a battery; last_policy_sync after a sync; the three
// speed figures (to 2 decimals) after a speed test. Absent values are left out, never null.
TelemetryReport telemetryReport(const TelemetryInputs &inputs);
// The report's wire form, the body of the upload.
QJsonObject telemetryPayload(const TelemetryInputs &inputs);

// x to 2 decimals: x * 100 to the nearest whole number, halves away from zero, divided by 100.
double roundedToHundredths(double x);
// "normal", "fair", "serious", "critical" (the thermal state's text on the wire).
QString thermalStateText(ThermalState state);

} // namespace vigilex
