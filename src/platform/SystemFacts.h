#pragma once

#include "platform/ThermalState.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace vigilex {

// The host's cumulative CPU tick counters, folded into the four the system monitor works with: time in
// user code, in the kernel (interrupts and time stolen by a hypervisor included), idle (waiting for I/O
// included) and in user code at a lowered priority.
struct CPUTicks
{
    quint64 user = 0;
    quint64 system = 0;
    quint64 idle = 0;
    quint64 nice = 0;

    bool operator==(const CPUTicks &) const = default;
};

// Size and plain free space of a file system, in bytes.
struct DiskSpace
{
    qint64 total = 0;
    qint64 free = 0;

    bool operator==(const DiskSpace &) const = default;
};

// Physical memory and the part of it in use, in bytes.
struct MemoryFigures
{
    quint64 total = 0;
    quint64 used = 0;

    bool operator==(const MemoryFigures &) const = default;
};

// The first battery: its charge in percent and whether mains power is connected.
struct BatteryStatus
{
    int level = 0;
    bool pluggedIn = false;

    bool operator==(const BatteryStatus &) const = default;
};

// One network interface with an IPv4 address. Identified by its name.
struct NetworkInterface
{
    // The kernel's interface name, such as eth0, wlp2s0, br0 or wg0.
    QString name;
    // Exactly one of "Wi-Fi", "Ethernet", "Bridge", "VPN", "Other".
    QString type;
    // Its first IPv4 address, in dotted numeric form.
    QString ipAddress;
    // Both up and running.
    bool isActive = false;

    const QString &id() const { return name; }
    bool operator==(const NetworkInterface &) const = default;
};

// The interfaces with an IPv4 address (loopback left out) in the system's order, the primary interface
// (the one the default route leaves through; empty when none), its address (empty when none) and the name
// of the Wi-Fi network joined (absent when none, or when not asked for).
struct NetworkStatus
{
    std::vector<NetworkInterface> interfaces;
    QString primaryInterface;
    QString localIP;
    std::optional<QString> wifiSSID;

    bool operator==(const NetworkStatus &) const = default;
};

// The machine-wide figures of the system snapshot. Lives on the main thread; every read is synchronous,
// quick (a few small files or system calls), never throws, and degrades to the value given for failure.
//
// Linux: /proc, /sys, /etc/os-release, statvfs, getifaddrs and NetworkManager over D-Bus.
class SystemFacts
{
public:
    virtual ~SystemFacts() = default;

    // The file system that holds "/"; nothing when it cannot be read.
    virtual std::optional<DiskSpace> diskSpace() = 0;
    // Physical memory and the memory in use; 0 for a figure that cannot be read.
    virtual MemoryFigures memory() = 0;
    // The cumulative CPU counters; nothing when they cannot be read.
    virtual std::optional<CPUTicks> hostCPUTicks() = 0;
    // Processors online now; 0 when unknown.
    virtual int activeProcessorCount() = 0;
    // Seconds since the system started; 0 when unknown.
    virtual double uptimeSeconds() = 0;
    // The hottest state any sensor reports; nominal when there is no sensor.
    virtual ThermalState thermalState() = 0;
    // Nothing without a battery.
    virtual std::optional<BatteryStatus> batteryStatus() = 0;
    // The operating system's version as "<major>.<minor>.<patch>" in the distribution's own numbers, its
    // point release where it has one ("12.11.0", "24.04.1", "40.0.0"). Empty when unknown or not numbers.
    virtual QString osVersion() = 0;
    // The operating system's name as it calls itself ("Debian GNU/Linux"); empty when unknown.
    virtual QString osName() = 0;
    // The hardware model as the firmware names it; empty when unknown.
    virtual QString hardwareModel() = 0;
    // The interfaces and the primary one; the Wi-Fi network's name only when `withWifiName` (asking for it
    // may mean a round trip to another process).
    virtual NetworkStatus networkStatus(bool withWifiName) = 0;
    // The names of the mounted network volumes (the last part of each mount point); empty when none.
    virtual QStringList networkMountNames() = 0;
};

} // namespace vigilex
