#pragma once

// The telemetry report an agent uploads ("device_telemetry"), declared once: the agent builds it from its
// system snapshot and writes it with toJson(KeyStyle::Wire); the server stores it as a sample, which the
// console reads back as a DeviceTelemetrySnapshot (records/DeviceStatusRecords.h) under the same keys.
// Fields that are optional here are left out of the report when empty, never written as null. Times are
// internet date-times; the agent gives them in whole seconds (a record read with a fraction writes it back).

#include "records/JsonKit.h"
#include "records/ServerTime.h"
#include "records/ThermalStateText.h"

namespace vigilex {

// One running application of the report.
struct RunningAppReport
{
    QString bundleId;
    QString name;
    qint64 pid = 0;
    double cpuPercent = 0;
    double memoryMb = 0;
    bool isResponding = true;
    QString uptime;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("bundleId", self.bundleId);
        io("name", self.name);
        io("pid", self.pid);
        io("cpuPercent", self.cpuPercent);
        io("memoryMb", self.memoryMb);
        io("isResponding", self.isResponding);
        io("uptime", self.uptime);
    }
    VIGILEX_RECORD_CODING(RunningAppReport)
};

// One network interface of the report; the address only with sensitive telemetry.
struct NetworkInterfaceReport
{
    QString name;
    QString type;
    std::optional<QString> ipAddress;
    bool isActive = false;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("name", self.name);
        io("type", self.type);
        io("ipAddress", self.ipAddress);
        io("isActive", self.isActive);
    }
    VIGILEX_RECORD_CODING(NetworkInterfaceReport)
};

struct TelemetryReport
{
    QString serial;
    // When the snapshot was taken.
    QDateTime timestamp;
    double diskTotalGb = 0;
    double diskUsedGb = 0;
    double diskFreeGb = 0;
    double ramTotalGb = 0;
    double ramUsedGb = 0;
    double cpuUsage = 0;
    qint64 cpuCores = 0;
    qint64 uptimeSeconds = 0;
    ThermalState thermalState = ThermalState::nominal;
    QString osVersion;
    QString model;
    // With app-state reporting.
    std::optional<QStringList> hungApps;
    std::optional<std::vector<RunningAppReport>> runningApps;
    QString primaryInterface;
    std::vector<NetworkInterfaceReport> networkInterfaces;
    // With foreground-app reporting.
    std::optional<QString> foregroundApp;
    std::optional<QString> foregroundBundleId;
    // With sensitive telemetry (the address, network and mounts only when known).
    std::optional<QString> browserURL;
    std::optional<QString> localIP;
    std::optional<QString> wifiSSID;
    std::optional<QStringList> networkMounts;
    // With a battery.
    std::optional<qint64> batteryLevel;
    std::optional<bool> isPluggedIn;
    // After a policy sync.
    std::optional<QDateTime> lastPolicySync;
    // After a speed test, to 2 decimals.
    std::optional<double> speedDownloadMbps;
    std::optional<double> speedUploadMbps;
    std::optional<double> speedLatencyMs;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("serial", self.serial);
        io.custom("timestamp", self.timestamp, InternetTimeText{Fraction::KeepMilliseconds});
        io("diskTotalGb", self.diskTotalGb);
        io("diskUsedGb", self.diskUsedGb);
        io("diskFreeGb", self.diskFreeGb);
        io("ramTotalGb", self.ramTotalGb);
        io("ramUsedGb", self.ramUsedGb);
        io("cpuUsage", self.cpuUsage);
        io("cpuCores", self.cpuCores);
        io("uptimeSeconds", self.uptimeSeconds);
        io.custom("thermalState", self.thermalState, ThermalStateField{});
        io("osVersion", self.osVersion);
        io("model", self.model);
        io("hungApps", self.hungApps);
        io("runningApps", self.runningApps);
        io("primaryInterface", self.primaryInterface);
        io("networkInterfaces", self.networkInterfaces);
        io("foregroundApp", self.foregroundApp);
        io("foregroundBundleId", self.foregroundBundleId);
        io("browserURL", self.browserURL);
        io("localIP", self.localIP);
        io("wifiSSID", self.wifiSSID);
        io("networkMounts", self.networkMounts);
        io("batteryLevel", self.batteryLevel);
        io("isPluggedIn", self.isPluggedIn);
        io.custom("lastPolicySync", self.lastPolicySync, InternetTimeField{Fraction::KeepMilliseconds});
        io("speedDownloadMbps", self.speedDownloadMbps);
        io("speedUploadMbps", self.speedUploadMbps);
        io("speedLatencyMs", self.speedLatencyMs);
    }
    VIGILEX_RECORD_CODING(TelemetryReport)
};

} // namespace vigilex
