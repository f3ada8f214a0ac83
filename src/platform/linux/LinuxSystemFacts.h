#pragma once

#include "platform/SystemFacts.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vigilex {

// One IPv4 entry of the system's interface address list.
struct InterfaceAddress
{
    QString name;
    // The interface flags (IFF_UP, IFF_RUNNING, IFF_LOOPBACK, ...).
    unsigned flags = 0;
    // Dotted numeric form; empty when it could not be converted.
    QString ipv4;

    bool operator==(const InterfaceAddress &) const = default;
};

// SystemFacts from the Linux kernel's files below a root folder ("/" for the machine; tests pass a
// fixture tree):
//
//   disk        statvfs of the root folder: size = f_blocks, free = f_bfree (the plain free space,
//               blocks kept for the superuser included), in units of f_frsize
//   memory      <root>/proc/meminfo: total = MemTotal, used = MemTotal - MemAvailable
//   CPU         the "cpu" line of <root>/proc/stat: user; nice; system + irq + softirq + steal; idle + iowait
//   processors  sysconf(_SC_NPROCESSORS_ONLN)
//   uptime      the first figure of <root>/proc/uptime
//   thermal     <root>/sys/class/thermal/thermal_zone*: each zone's temp against its lowest passive, hot
//               and critical trip points (fair, serious, critical); the hottest zone counts; trip points
//               at or below 0 °C are taken as unset; no readable zone: nominal
//   battery     the first (by name) supply of type "Battery" below <root>/sys/class/power_supply that
//               powers the machine (scope not "Device"), its "capacity"; plugged in when a "Mains"
//               supply reports online = 1
//   OS version  VERSION_ID of <root>/etc/os-release (else <root>/usr/lib/os-release) as the distribution
//               writes it, or its point release where one extends it: the first word of VERSION there
//               (Ubuntu's "24.04.1 LTS"), else <root>/etc/debian_version (Debian's "12.11"); as three
//               numbers ("12.11.0", "24.04.1")
//   OS name     NAME of the same file, unquoted ("Debian GNU/Linux")
//   model       <root>/sys/class/dmi/id/product_name
//               (the OS name and version and the model are read once: an upgrade of the system, like that of the
//               libraries the program runs on, takes effect when the program starts again)
//   network     the IPv4 entries of getifaddrs; the primary interface is the default route of
//               <root>/proc/net/route with the lowest metric; types from <root>/sys/class/net/<name>:
//               "wireless" -> Wi-Fi, "bridge" -> Bridge, "tun_flags" or a wireguard uevent -> VPN,
//               link type 1 (ARPHRD_ETHER) -> Ethernet, else Other; loopback (by its flag) left out; the
//               Wi-Fi network's name from NetworkManager
//   mounts      <root>/proc/self/mountinfo: cifs, smb3, nfs, nfs4 and fuse.sshfs mounts, and the network
//               shares GVfs shows below <runtime folder>/gvfs
class LinuxSystemFacts final : public SystemFacts
{
public:
    struct Options
    {
        QString root = QStringLiteral("/");
        // The user's runtime folder, where GVfs mounts its shares ("<runtimeDir>/gvfs"); empty: none.
        QString runtimeDir;
        // The interface address list; unset: getifaddrs.
        std::function<std::vector<InterfaceAddress>()> interfaceAddresses;
        // The name of the Wi-Fi network an interface has joined; unset: NetworkManager on the system bus.
        std::function<std::optional<QString>(const QString &interface)> wifiNetworkName;
    };

    LinuxSystemFacts();
    explicit LinuxSystemFacts(Options options);

    std::optional<DiskSpace> diskSpace() override;
    MemoryFigures memory() override;
    std::optional<CPUTicks> hostCPUTicks() override;
    int activeProcessorCount() override;
    double uptimeSeconds() override;
    ThermalState thermalState() override;
    std::optional<BatteryStatus> batteryStatus() override;
    QString osVersion() override;
    QString osName() override;
    QString hardwareModel() override;
    NetworkStatus networkStatus(bool withWifiName) override;
    QStringList networkMountNames() override;

    // --- the readers, for tests ---

    static std::optional<CPUTicks> parseCPUTicks(const QByteArray &procStat);
    static MemoryFigures parseMemInfo(const QByteArray &meminfo);
    // VERSION_ID of an os-release text, or the point release that extends it by more numbers: the first word
    // of VERSION, else the text of debian_version; its first three numbers as written, a missing one 0 ("12"
    // and "12.11" -> "12.11.0"; "24.04" and VERSION "24.04.1 LTS" -> "24.04.1"; "40" -> "40.0.0"). Empty when
    // VERSION_ID is missing, longer than 32 characters or not numbers joined by "." ("rolling").
    static QString parseOsVersion(const QByteArray &osRelease, const QByteArray &debianVersion);
    // NAME of an os-release text, unquoted; empty when it has none.
    static QString parseOsName(const QByteArray &osRelease);
    // The interface of the default route with the lowest metric (the first of equals); empty when none.
    static QString parseDefaultRoute(const QByteArray &procNetRoute);
    // The interface type of `name` from its sysfs folder below `sysClassNet`.
    static QString interfaceType(const QString &sysClassNet, const QString &name);
    // The interface address list of this machine (IPv4 entries, in the system's order).
    static std::vector<InterfaceAddress> systemInterfaceAddresses();

private:
    QString path(const char *relative) const;
    // The text of <root>/etc/os-release, else <root>/usr/lib/os-release; empty when neither can be read.
    QByteArray osRelease() const;

    Options m_options;
    std::optional<QString> m_osVersion;
    std::optional<QString> m_osName;
    std::optional<QString> m_hardwareModel;
};

// The name (SSID) of the Wi-Fi network that `interface` has joined, asked of NetworkManager on `bus`:
// the device of the interface, its active access point, that point's SSID (UTF-8, invalid bytes
// replaced). Nothing when NetworkManager does not run or answer within `timeoutMs`, the interface is no
// Wi-Fi device, or it has joined no network. Blocks the calling thread for the round trips.
std::optional<QString> networkManagerWifiName(const QDBusConnection &bus, const QString &interface, int timeoutMs);

} // namespace vigilex
