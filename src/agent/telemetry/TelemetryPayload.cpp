#include "agent/telemetry/TelemetryPayload.h"

#include <QJsonArray>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace vigilex {

namespace {

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// Latest moment the upload writes as a date (the end of year 9999), in seconds since 1970.
constexpr double kLatestDateSeconds = 253402300799.0;

// A figure that JSON can carry: not-a-number and infinities (which it cannot) go out as 0.
double finite(double x)
{
    return std::isfinite(x) ? x : 0.0;
}

QJsonObject appObject(const AppSnapshot &app, const QDateTime &now)
{
    return QJsonObject{
        {QStringLiteral("bundle_id"), app.bundleId},
        {QStringLiteral("name"), app.name},
        {QStringLiteral("pid"), app.pid},
        {QStringLiteral("cpu_percent"), finite(app.cpuPercent)},
        {QStringLiteral("memory_mb"), finite(app.memoryMB)},
        {QStringLiteral("is_responding"), app.isResponding},
        {QStringLiteral("uptime"), app.uptimeText(now).value_or(QString())},
    };
}

} // namespace

double roundedToHundredths(double x)
{
    return std::round(x * 100.0) / 100.0;
}

QString thermalStateText(ThermalState state)
{
    switch (state) {
    case ThermalState::nominal:
        return QStringLiteral("normal");
    case ThermalState::fair:
        return QStringLiteral("fair");
    case ThermalState::serious:
        return QStringLiteral("serious");
    case ThermalState::critical:
        return QStringLiteral("critical");
    }
    return QStringLiteral("unknown");
}

QString internetDateTimeText(const QDateTime &moment)
{
    return moment.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QJsonObject telemetryPayload(const TelemetryInputs &in)
{
    const SystemSnapshot &s = in.snapshot;
    QJsonObject body;
    body.insert(QStringLiteral("serial"), in.serial);
    body.insert(QStringLiteral("timestamp"), internetDateTimeText(s.timestamp));
    body.insert(QStringLiteral("disk_total_gb"), static_cast<double>(s.diskTotal) / kGiB);
    body.insert(QStringLiteral("disk_used_gb"), static_cast<double>(s.diskUsed) / kGiB);
    body.insert(QStringLiteral("disk_free_gb"), static_cast<double>(s.diskFree) / kGiB);
    body.insert(QStringLiteral("ram_total_gb"), static_cast<double>(s.ramTotal) / kGiB);
    body.insert(QStringLiteral("ram_used_gb"), static_cast<double>(s.ramUsed) / kGiB);
    body.insert(QStringLiteral("cpu_usage"), finite(s.cpuUsage));
    body.insert(QStringLiteral("cpu_cores"), s.cpuCoreCount);
    const double uptime = std::trunc(finite(s.uptimeSeconds));
    body.insert(QStringLiteral("uptime_seconds"), static_cast<qint64>(std::clamp(uptime, 0.0, 9.0e15)));
    body.insert(QStringLiteral("thermal_state"), thermalStateText(s.thermalState));
    body.insert(QStringLiteral("os_version"), s.osVersion);
    body.insert(QStringLiteral("model"), s.modelName);

    if (in.appStateReporting) {
        body.insert(QStringLiteral("hung_apps"), QJsonArray::fromStringList(in.hungApps));
        QJsonArray apps;
        for (const AppSnapshot &app : in.appSnapshots) {
            apps.append(appObject(app, in.now));
        }
        body.insert(QStringLiteral("running_apps"), apps);
    }

    body.insert(QStringLiteral("primary_interface"), s.primaryInterface);
    QJsonArray interfaces;
    for (const NetworkInterface &interface : s.networkInterfaces) {
        QJsonObject entry{
            {QStringLiteral("name"), interface.name},
            {QStringLiteral("type"), interface.type},
            {QStringLiteral("is_active"), interface.isActive},
        };
        if (in.sensitiveTelemetryEnabled) {
            entry.insert(QStringLiteral("ip_address"), interface.ipAddress);
        }
        interfaces.append(entry);
    }
    body.insert(QStringLiteral("network_interfaces"), interfaces);

    if (in.foregroundAppReporting) {
        body.insert(QStringLiteral("foreground_app"), s.foregroundApp);
        body.insert(QStringLiteral("foreground_bundle_id"), s.foregroundBundleId);
    }
    if (in.sensitiveTelemetryEnabled) {
        if (s.browserURL) {
            body.insert(QStringLiteral("browser_url"), *s.browserURL);
        }
        body.insert(QStringLiteral("local_ip"), s.localIP);
        if (s.wifiSSID) {
            body.insert(QStringLiteral("wifi_ssid"), *s.wifiSSID);
        }
        if (!s.networkMounts.isEmpty()) {
            body.insert(QStringLiteral("network_mounts"), QJsonArray::fromStringList(s.networkMounts));
        }
    }
    if (s.batteryLevel) {
        body.insert(QStringLiteral("battery_level"), *s.batteryLevel);
        body.insert(QStringLiteral("is_plugged_in"), s.isPluggedIn.value_or(false));
    }
    if (std::isfinite(in.lastPolicySync) && in.lastPolicySync > 0 && in.lastPolicySync <= kLatestDateSeconds) {
        const auto ms = static_cast<qint64>(std::floor(in.lastPolicySync) * 1000.0);
        body.insert(QStringLiteral("last_policy_sync"),
                    internetDateTimeText(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())));
    }
    if (in.lastSpeedTest) {
        body.insert(QStringLiteral("speed_download_mbps"), roundedToHundredths(finite(in.lastSpeedTest->downloadMbps)));
        body.insert(QStringLiteral("speed_upload_mbps"), roundedToHundredths(finite(in.lastSpeedTest->uploadMbps)));
        body.insert(QStringLiteral("speed_latency_ms"), roundedToHundredths(finite(in.lastSpeedTest->latencyMs)));
    }
    return body;
}

} // namespace vigilex
