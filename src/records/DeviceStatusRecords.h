#pragma once

#include "records/CommandRecords.h"
#include "records/ServerTime.h"
#include "records/ThermalStateText.h"

namespace vigilex {

// One reporting application of a machine, as the fleet server knows it. Read strictly.
struct FleetAppStatus
{
    QString app;
    std::optional<QString> appVersion;
    std::optional<QString> eventcode;
    std::optional<QString> locationName;
    std::optional<QString> city;
    std::optional<QString> stateRegion;
    QString status;
    std::optional<QString> lastSeen;  // server time text, never parsed
    std::optional<QString> firstSeen; // server time text, never parsed
    qint64 consecutiveMisses = 0;
    std::optional<double> uptime90d;
    // Free-form values; null, list and object values read as the empty text.
    std::optional<QMap<QString, AnyCodable>> telemetry;

    // The last report's time read from `lastSeen` (records/ServerTime.h); none when absent or unreadable.
    std::optional<QDateTime> lastSeenTime() const { return lastSeen ? parseServerTime(*lastSeen) : std::nullopt; }

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("app", self.app);
        io("appVersion", self.appVersion);
        io("eventcode", self.eventcode);
        io("locationName", self.locationName);
        io("city", self.city);
        io("stateRegion", self.stateRegion);
        io("status", self.status);
        io("lastSeen", self.lastSeen);
        io("firstSeen", self.firstSeen);
        io("consecutiveMisses", self.consecutiveMisses);
        io({"uptime90d", "uptime_90d"}, self.uptime90d);
        io("telemetry", self.telemetry);
    }
    VIGILEX_RECORD_CODING(FleetAppStatus)
};

// The reply to the device status request. Read strictly: one bad application fails it.
struct FleetDeviceStatus
{
    QString serial;
    std::vector<FleetAppStatus> apps;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("serial", self.serial);
        io("apps", self.apps);
    }
    VIGILEX_RECORD_CODING(FleetDeviceStatus)
};

// One element of a snapshot's interface list. The address is absent when the agent reports without
// sensitive telemetry; it then reads as the empty text.
struct DecodedNetworkInterface
{
    QString name;
    QString type;
    QString ip_address;
    bool is_active = false;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("name", self.name);
        io("type", self.type);
        io("ip_address", self.ip_address, Presence::Defaulted);
        io("is_active", self.is_active);
    }
    VIGILEX_RECORD_CODING(DecodedNetworkInterface)
};

// One stored telemetry sample: the agent's TelemetryReport (records/TelemetryReport.h) as the server keeps it,
// under the same keys, with its list fields held as JSON text. Read leniently: numbers may arrive as text, list fields
// arrive as JSON text inside a string, and absent fields take fixed defaults. Only a missing "serial" or a non-string
// value under a text key fails it. Identified by `createdAt` (server time text, never parsed).
struct DeviceTelemetrySnapshot
{
    QString serial;
    double diskTotalGb = 0;
    double diskUsedGb = 0;
    double diskFreeGb = 0;
    double ramTotalGb = 0;
    double ramUsedGb = 0;
    double cpuUsage = 0;
    qint64 cpuCores = 0;
    qint64 uptimeSeconds = 0;
    QString thermalState = QStringLiteral("nominal");
    QString osVersion;
    QString model;
    std::optional<qint64> batteryLevel;
    std::optional<qint64> isPluggedIn; // 1 or 0; JSON true/false read as 1/0
    QString foregroundApp;
    QString foregroundBundleId;
    std::optional<QString> browserURL;
    QString primaryInterface;
    QString localIP;
    std::optional<QString> wifiSSID;
    QString createdAt;
    QString hungApps = QStringLiteral("[]");
    QString runningApps = QStringLiteral("[]");
    QString networkInterfaces = QStringLiteral("[]");
    QString networkMounts = QStringLiteral("[]");

    // Parsed once while reading from the four list texts; empty when a text does not parse. Never written.
    QStringList decodedHungApps;
    QStringList decodedRunningApps;
    std::vector<DecodedNetworkInterface> decodedNetworkInterfaces;
    QStringList decodedNetworkMounts;

    // The thermal state the text names (the wire's texts and "nominal", records/ThermalStateText.h); none for
    // another text.
    std::optional<ThermalState> thermalStateValue() const { return thermalStateFromText(thermalState); }
    // The sample's time read from `createdAt` (records/ServerTime.h); none when it does not read.
    std::optional<QDateTime> createdTime() const { return parseServerTime(createdAt); }

    // "<h>h <m>m" below a day, else "<d>d <h>h".
    QString uptimeText() const;
    // "Wi-Fi (<ssid>)", "Ethernet" (en*), "Bridge" (bridge*), the interface name, or "No network".
    QString connectionLabel() const;

    // Fills the decoded lists from the list texts (fromJson does this).
    void decodeLists();

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        const TextOr empty;
        const TextOr emptyList{QStringLiteral("[]")};
        io("serial", self.serial);
        io.custom("thermalState", self.thermalState, TextOr{QStringLiteral("nominal")});
        io.custom("osVersion", self.osVersion, empty);
        io.custom("model", self.model, empty);
        io.custom("foregroundApp", self.foregroundApp, empty);
        io.custom("foregroundBundleId", self.foregroundBundleId, empty);
        io("browserURL", self.browserURL);
        io.custom("primaryInterface", self.primaryInterface, empty);
        io.custom("localIP", self.localIP, empty);
        io("wifiSSID", self.wifiSSID);
        io.custom("createdAt", self.createdAt, empty);
        io.custom("hungApps", self.hungApps, emptyList);
        io.custom("runningApps", self.runningApps, emptyList);
        io.custom("networkInterfaces", self.networkInterfaces, emptyList);
        io.custom("networkMounts", self.networkMounts, emptyList);
        io.custom("diskTotalGb", self.diskTotalGb, LenientNumber{});
        io.custom("diskUsedGb", self.diskUsedGb, LenientNumber{});
        io.custom("diskFreeGb", self.diskFreeGb, LenientNumber{});
        io.custom("ramTotalGb", self.ramTotalGb, LenientNumber{});
        io.custom("ramUsedGb", self.ramUsedGb, LenientNumber{});
        io.custom("cpuUsage", self.cpuUsage, LenientNumber{});
        io.custom("cpuCores", self.cpuCores, LenientInteger{});
        io.custom("uptimeSeconds", self.uptimeSeconds, LenientInteger{});
        io.custom("batteryLevel", self.batteryLevel, LenientOptionalInteger{});
        io.custom("isPluggedIn", self.isPluggedIn, LenientOptionalInteger{true});
    }
    static DeviceTelemetrySnapshot fromJson(const QJsonObject &object, KeyStyle style, const QString &path = {})
    {
        auto snapshot = decodeFields<DeviceTelemetrySnapshot>(object, style, path);
        snapshot.decodeLists();
        return snapshot;
    }
    QJsonObject toJson(KeyStyle style) const { return encodeFields(*this, style); }
    bool operator==(const DeviceTelemetrySnapshot &) const = default;
};

// The reply to the telemetry request: samples in the server's order; one bad sample fails it.
struct DeviceTelemetryResponse
{
    std::vector<DeviceTelemetrySnapshot> telemetry;

    template<typename Io, typename Self> static void fields(Io &io, Self &self) { io("telemetry", self.telemetry); }
    VIGILEX_RECORD_CODING(DeviceTelemetryResponse)
};

// A JSON array held in a text, parsed from its UTF-8 bytes: a list of strings, or none when the text is not
// valid JSON, not an array, or holds an element of another type.
std::optional<QStringList> stringListFromJsonText(const QString &text);

} // namespace vigilex
