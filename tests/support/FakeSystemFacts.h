/*
 * Gives tests system figures to set as public fields, each returned as it stands by its getter.
 * The network reads also count calls, and networkStatus() drops the Wi-Fi name unless asked for
 * it.
 */
#pragma once

// System figures that the test sets. Defaults describe a small laptop on Ethernet with a battery.

#include "platform/SystemFacts.h"

namespace vigilex::test {

class FakeSystemFacts final : public SystemFacts
{
public:
    std::optional<DiskSpace> diskSpace() override { return disk; }
    MemoryFigures memory() override { return memoryFigures; }
    std::optional<CPUTicks> hostCPUTicks() override { return cpuTicks; }
    int activeProcessorCount() override { return processors; }
    double uptimeSeconds() override { return uptime; }
    ThermalState thermalState() override { return thermal; }
    std::optional<BatteryStatus> batteryStatus() override { return battery; }
    QString osVersion() override { return os; }
    QString osName() override { return osNameText; }
    QString hardwareModel() override { return model; }
    NetworkStatus networkStatus(bool withWifiName) override
    {
        ++networkReads;
        // Keeps the flag of the latest call, so a test can check what the caller asked for.
        lastWithWifiName = withWifiName;
        NetworkStatus status = network;
        if (!withWifiName) {
            // Only the returned copy loses its SSID; network keeps it, so a later call that asks
            // for the name still gets it.
            status.wifiSSID.reset();
        }
        return status;
    }
    QStringList networkMountNames() override
    {
        ++mountReads;
        return mounts;
    }

    // A shift by 30 gives gibibytes: 500 and 200 GiB here, and 16 and 4 GiB for memory below.
    std::optional<DiskSpace> disk = DiskSpace{500LL << 30, 200LL << 30};
    MemoryFigures memoryFigures{16ULL << 30, 4ULL << 30};
    // Left empty, so hostCPUTicks() answers with no ticks until a test sets some.
    std::optional<CPUTicks> cpuTicks;
    int processors = 8;
    // This is 10800 + 1500 = 12300 seconds.
    double uptime = 3 * 3600 + 25 * 60;
    ThermalState thermal = ThermalState::nominal;
    std::optional<BatteryStatus> battery = BatteryStatus{87, true};
    QString os = QStringLiteral("12.11.0");
    QString osNameText = QStringLiteral("Debian GNU/Linux");
    QString model = QStringLiteral("Test Laptop 14");
    NetworkStatus network{{{QStringLiteral("eth0"), QStringLiteral("Ethernet"), QStringLiteral("192.0.2.10"), true},
                           {QStringLiteral("wlan0"), QStringLiteral("Wi-Fi"), QStringLiteral("198.51.100.7"), true}},
                          QStringLiteral("eth0"),
                          QStringLiteral("192.0.2.10"),
                          QStringLiteral("Venue-Guest")};
    QStringList mounts{QStringLiteral("Photos")};

    // Counters raised on each read, so tests can check how often the network and the mounts were
    // read.
    int networkReads = 0;
    int mountReads = 0;
    bool lastWithWifiName = false;
};

} // namespace vigilex::test
