#pragma once

#include "platform/SystemFacts.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace vigilex {

// One measurement of this machine by the system monitor: what alerts, policy enforcement, the dashboard,
// the menu and the telemetry upload read. A plain value; the empty snapshot has every number 0, every
// text empty, no battery figures, no browser address or Wi-Fi name, empty lists. A figure whose
// measurement failed or is switched off keeps its empty value.
struct SystemSnapshot
{
    // Bytes of the file system that holds "/": its size, size minus free, and its plain free space.
    qint64 diskTotal = 0;
    qint64 diskUsed = 0;
    qint64 diskFree = 0;
    // Bytes of physical memory and of memory in use (total minus what is available to programs).
    quint64 ramTotal = 0;
    quint64 ramUsed = 0;
    // ramUsed / max(ramTotal, 1), 0 to 1.
    double ramPressure = 0;
    // Percent (0 to 100) of the whole machine since the previous measurement; 0 at the first.
    double cpuUsage = 0;
    // Processors online.
    int cpuCoreCount = 0;
    double uptimeSeconds = 0;
    ThermalState thermalState = ThermalState::nominal;
    // The battery's charge in percent and whether mains power is connected; both absent without a battery.
    std::optional<int> batteryLevel;
    std::optional<bool> isPluggedIn;
    // "<major>.<minor>.<patch>" of the distribution, its point release where it has one ("12.11.0"); see
    // SystemFacts::osVersion.
    QString osVersion;
    QString modelName;
    // The frontmost application's name and bundle identifier; empty when none or not measured.
    QString foregroundApp;
    QString foregroundBundleId;
    // The address shown by the frontmost browser; never measured on this platform.
    std::optional<QString> browserURL;
    // The interfaces with an IPv4 address (loopback left out), in the system's order.
    std::vector<NetworkInterface> networkInterfaces;
    // The primary interface's name and its address; empty when none (the address also when not measured).
    QString primaryInterface;
    QString localIP;
    // The Wi-Fi network joined; absent when none or not measured.
    std::optional<QString> wifiSSID;
    // The names of the mounted network volumes; empty when none or not measured.
    QStringList networkMounts;
    // When the snapshot was taken (UTC).
    QDateTime timestamp;

    // The uptime as a short text: "<d>d <h>h" from one day on, "<h>h <m>m" from one hour, else "<m>m".
    QString uptimeText() const { return uptimeText(uptimeSeconds); }
    static QString uptimeText(double seconds);
};

} // namespace vigilex
