/*
 * Builds one telemetry upload from a TelemetryInputs bundle. telemetryReport copies the snapshot's
 * figures with byte-to-GiB conversion and gates private fields on the three switches. It also
 * replaces non-finite doubles so the JSON carries only real numbers. telemetryPayload serialises
 * that report with wire keys.
 */
#include "agent/telemetry/TelemetryPayload.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace vigilex {

namespace {

// Bytes per GiB, so 1073741824 bytes become 1.0 in a *_gb field.
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// Latest moment the upload writes as a date (the end of year 9999), in seconds since 1970.
constexpr double kLatestDateSeconds = 253402300799.0;

// A figure that JSON can carry: not-a-number and infinities (which it cannot) go out as 0.
double finite(double x)
{
    return std::isfinite(x) ? x : 0.0;
}

RunningAppReport appReport(const AppSnapshot &app, const QDateTime &now)
{
    RunningAppReport report;
    report.bundleId = app.bundleId;
    report.name = app.name;
    report.pid = app.pid;
    report.cpuPercent = finite(app.cpuPercent);
    report.memoryMb = finite(app.memoryMB);
    report.isResponding = app.isResponding;
    // An app without an uptime text gets an empty string rather than losing the field.
    report.uptime = app.uptimeText(now).value_or(QString());
    return report;
}

} // namespace

double roundedToHundredths(double x)
{
    return std::round(x * 100.0) / 100.0;
}

QString thermalStateText(ThermalState state)
{
    return rawValue(state);
}

TelemetryReport telemetryReport(const TelemetryInputs &in)
{
    const SystemSnapshot &s = in.snapshot;
    TelemetryReport report;
    report.serial = in.serial;
    report.timestamp = wholeSeconds(s.timestamp);
    report.diskTotalGb = static_cast<double>(s.diskTotal) / kGiB;
    report.diskUsedGb = static_cast<double>(s.diskUsed) / kGiB;
    report.diskFreeGb = static_cast<double>(s.diskFree) / kGiB;
    report.ramTotalGb = static_cast<double>(s.ramTotal) / kGiB;
    report.ramUsedGb = static_cast<double>(s.ramUsed) / kGiB;
    report.cpuUsage = finite(s.cpuUsage);
    report.cpuCores = s.cpuCoreCount;
    // The uptime is truncated before clamping: 3600.9 s goes out as 3600, a negative value as 0.
    // The 9e15 cap keeps the cast within qint64.
    const double uptime = std::trunc(finite(s.uptimeSeconds));
    report.uptimeSeconds = static_cast<qint64>(std::clamp(uptime, 0.0, 9.0e15));
    report.thermalState = s.thermalState;
    report.osVersion = s.osVersion;
    report.model = s.modelName;

    // With app-state reporting off, both app fields stay unset and are left out of the upload.
    if (in.appStateReporting) {
        report.hungApps = in.hungApps;
        std::vector<RunningAppReport> apps;
        for (const AppSnapshot &app : in.appSnapshots) {
            apps.push_back(appReport(app, in.now));
        }
        report.runningApps = std::move(apps);
    }

    report.primaryInterface = s.primaryInterface;
    for (const NetworkInterface &interface : s.networkInterfaces) {
        NetworkInterfaceReport entry;
        entry.name = interface.name;
        entry.type = interface.type;
        entry.isActive = interface.isActive;
        // Every interface goes out with its name, type and activity; its address goes out only
        // with sensitive telemetry.
        if (in.sensitiveTelemetryEnabled) {
            entry.ipAddress = interface.ipAddress;
        }
        report.networkInterfaces.push_back(entry);
    }

    if (in.foregroundAppReporting) {
        report.foregroundApp = s.foregroundApp;
        report.foregroundBundleId = s.foregroundBundleId;
    }
    if (in.sensitiveTelemetryEnabled) {
        report.browserURL = s.browserURL;
        report.localIP = s.localIP;
        report.wifiSSID = s.wifiSSID;
        // An empty mount list is left out rather than sent as an empty array.
        if (!s.networkMounts.isEmpty()) {
            report.networkMounts = s.networkMounts;
        }
    }
    if (s.batteryLevel) {
        report.batteryLevel = *s.batteryLevel;
        // A battery reading without a plug reading counts as unplugged.
        report.isPluggedIn = s.isPluggedIn.value_or(false);
    }
    // Only times after 0 and up to the end of year 9999 are written. 0 (never synced), non-finite
    // and out-of-range values leave the field out. The fraction is dropped: 12.7 becomes 12000 ms.
    if (std::isfinite(in.lastPolicySync) && in.lastPolicySync > 0 && in.lastPolicySync <= kLatestDateSeconds) {
        const auto ms = static_cast<qint64>(std::floor(in.lastPolicySync) * 1000.0);
        report.lastPolicySync = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    }
    if (in.lastSpeedTest) {
        // Example: 93.456 Mbps goes out as 93.46 (9345.6 rounds to 9346, then is divided by 100).
        report.speedDownloadMbps = roundedToHundredths(finite(in.lastSpeedTest->downloadMbps));
        report.speedUploadMbps = roundedToHundredths(finite(in.lastSpeedTest->uploadMbps));
        report.speedLatencyMs = roundedToHundredths(finite(in.lastSpeedTest->latencyMs));
    }
    return report;
}

QJsonObject telemetryPayload(const TelemetryInputs &in)
{
    return telemetryReport(in).toJson(KeyStyle::Wire);
}

} // namespace vigilex
