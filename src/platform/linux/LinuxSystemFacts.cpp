/*
 * Reads this computer's facts from the files of /proc, /sys and /etc under a configurable root, so
 * a test can point it at a fixture tree: disk space, memory, CPU ticks, uptime, thermal state,
 * battery, OS name and version, hardware model, network interfaces, Wi-Fi name and network mounts.
 * Most public readers join path() with a relative path and hand the text to a static parse
 * function (parseMemInfo, parseCPUTicks, parseOsVersion, parseDefaultRoute) that holds the format
 * rules and can be fed text directly. A failed read gives an empty, zero or absent result, not an
 * error. OS version, OS name and hardware model are read once and kept in the object, while the
 * other figures are read anew on each call. Interface addresses and the Wi-Fi name come from
 * getifaddrs and NetworkManager over D-Bus unless the options supply functions in their place.
 */
#include "platform/linux/LinuxSystemFacts.h"

#include "platform/linux/MountInfo.h"
#include "platform/linux/SmallFile.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vigilex {

namespace {

bool exists(const QString &path)
{
    // access with F_OK tests existence only; a path whose parent folder cannot be searched fails
    // too and so counts as missing.
    return ::access(QFile::encodeName(path).constData(), F_OK) == 0;
}

std::optional<qint64> readInteger(const QString &path)
{
    // A missing file or text that is no whole number gives nothing, so callers can tell an absent
    // value from 0: "45000\n" gives 45000, "" gives nothing.
    const auto data = readSmallFile(path, 256);
    if (!data) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = data->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QByteArray readTrimmed(const QString &path)
{
    // An unreadable file reads as empty, so comparisons such as type == "Battery" simply fail.
    return readSmallFile(path, 4096).value_or(QByteArray()).trimmed();
}

// The entries of a folder, in name order, hidden ones left out.
QStringList folderEntries(const QString &path)
{
    // QDir::System keeps entries such as broken links and special files, which the other filters
    // would drop.
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// A kernel interface name is used as a path component only when it is one.
bool isPlainName(const QString &name)
{
    // Rejecting "", ".", ".." and any slash keeps a joined path inside sys/class/net: "../x" is
    // typed "Other" and no file outside is read.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/'));
}

quint64 field(const QList<QByteArray> &fields, qsizetype index)
{
    // A field the line lacks counts as 0, so a kernel's shorter "cpu" line still sums.
    return index < fields.size() ? fields[index].toULongLong() : 0;
}

// The GVfs share folders that reach other machines, by their scheme.
bool isGvfsNetworkShare(const QString &folderName)
{
    static const QSet<QString> schemes{
        QStringLiteral("smb-share"), QStringLiteral("sftp"), QStringLiteral("ftp"), QStringLiteral("ftps"),
        QStringLiteral("dav"),       QStringLiteral("davs"), QStringLiteral("nfs"), QStringLiteral("afp-volume"),
    };
    // colon > 0 requires a non-empty scheme before the colon: "sftp:host=example.org" gives
    // "sftp", and a name without a colon is never a share.
    const qsizetype colon = folderName.indexOf(QLatin1Char(':'));
    return colon > 0 && schemes.contains(folderName.left(colon));
}

// A GVfs share's name: its "share" setting ("smb-share:server=nas,share=photos" -> "photos"), else its
// "host" or "server" ("sftp:host=example.org" -> "example.org"), else the folder name.
QString gvfsShareName(const QString &folderName)
{
    const qsizetype colon = folderName.indexOf(QLatin1Char(':'));
    QMap<QString, QString> settings;
    // Only the text after the first colon is split; a setting without '=', with an empty key or
    // with an empty value is dropped.
    for (const QString &setting : folderName.mid(colon + 1).split(QLatin1Char(','))) {
        const qsizetype equals = setting.indexOf(QLatin1Char('='));
        if (equals > 0 && equals + 1 < setting.size()) {
            settings.insert(setting.left(equals), setting.mid(equals + 1));
        }
    }
    // The order of the keys is the order of preference, so an SMB share is named by its share and
    // not its server.
    for (const char *key : {"share", "host", "server"}) {
        const QString value = settings.value(QLatin1String(key));
        if (!value.isEmpty()) {
            // Values are percent-encoded in folder names: "share=my%20photos" becomes "my photos".
            return QUrl::fromPercentEncoding(value.toUtf8());
        }
    }
    return folderName;
}

// The value of `key` (with its '=') in an os-release text, without its quotes; empty when it has none.
QByteArray osReleaseValue(const QByteArray &osRelease, const char *key)
{
    for (const QByteArray &rawLine : osRelease.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        // The key carries its '=', and lines are trimmed first, so "NAME=" never matches
        // "PRETTY_NAME=" and "VERSION=" never matches "VERSION_ID="; the first matching line wins.
        if (!line.startsWith(key)) {
            continue;
        }
        QByteArray value = line.mid(qstrlen(key)).trimmed();
        // Quotes come off only when both ends carry the same one; escapes inside are kept as
        // written.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.mid(1, value.size() - 2);
        }
        return value;
    }
    return {};
}

// The longest version text shown; a longer one is no version.
constexpr qsizetype maxVersionLength = 32;

// Whether `version` is numbers joined by "." ("12", "24.04.1").
bool isDottedNumbers(const QByteArray &version)
{
    // Built once and shared by every call.
    static const QRegularExpression dottedNumbers(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    return dottedNumbers.match(QString::fromLatin1(version)).hasMatch();
}

// `candidate` when it is `version` with more numbers ("12.11" of "12", "24.04.1" of "24.04"), else `version`.
QByteArray closerRelease(const QByteArray &version, const QByteArray &candidate)
{
    // With version "12", candidate "12.11" starts with "12." and is dotted numbers, so it wins;
    // "120.1" does not start with "12." and "trixie/sid" is not numbers, so "12" stays.
    return candidate.size() <= maxVersionLength && candidate.startsWith(version + '.') && isDottedNumbers(candidate)
               ? candidate
               : version;
}

} // namespace

LinuxSystemFacts::LinuxSystemFacts() : LinuxSystemFacts(Options{}) {}

LinuxSystemFacts::LinuxSystemFacts(Options options) : m_options(std::move(options))
{
    // An empty root becomes "/", so path() always yields an absolute path.
    if (m_options.root.isEmpty()) {
        m_options.root = QStringLiteral("/");
    }
}

QString LinuxSystemFacts::path(const char *relative) const
{
    // One trailing slash is dropped before joining: root "/tmp/fixture/" and "proc/meminfo" give
    // "/tmp/fixture/proc/meminfo", and root "/" gives "/proc/meminfo".
    QString base = m_options.root;
    if (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base + QLatin1Char('/') + QLatin1String(relative);
}

// ---------------------------------------------------------------------------------------------------
// Disk, memory, CPU, uptime

std::optional<DiskSpace> LinuxSystemFacts::diskSpace()
{
    struct statvfs info
    {
    };
    // The file system measured is the one holding the root folder itself.
    if (::statvfs(QFile::encodeName(m_options.root).constData(), &info) != 0) {
        return std::nullopt;
    }
    // f_frsize is the unit the block counts are in; f_bsize stands in when it is 0.
    const unsigned long unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    const auto bytes = [unit](unsigned long long blocks) -> qint64 {
        constexpr auto max = static_cast<unsigned long long>(std::numeric_limits<qint64>::max());
        // Counts too large for qint64 saturate instead of wrapping: with a 4096-byte unit, any
        // count above max / 4096 reports the maximum. A unit of 0 gives 0 bytes.
        if (unit != 0 && blocks > max / unit) {
            return std::numeric_limits<qint64>::max();
        }
        return static_cast<qint64>(blocks * unit);
    };
    // f_bfree counts every free block, including those reserved for the superuser.
    return DiskSpace{bytes(info.f_blocks), bytes(info.f_bfree)};
}

MemoryFigures LinuxSystemFacts::parseMemInfo(const QByteArray &meminfo)
{
    std::optional<quint64> total;
    std::optional<quint64> available;
    for (const QByteArray &line : meminfo.split('\n')) {
        // simplified() collapses the padding: "MemTotal:   16303512 kB" splits into "MemTotal:",
        // "16303512" and "kB".
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) {
            continue;
        }
        bool ok = false;
        const quint64 kilobytes = parts[1].toULongLong(&ok);
        // A count over max / 1024 is skipped so the multiplication by 1024 cannot wrap.
        if (!ok || kilobytes > std::numeric_limits<quint64>::max() / 1024) {
            continue;
        }
        if (parts[0] == "MemTotal:") {
            total = kilobytes * 1024;
        } else if (parts[0] == "MemAvailable:") {
            available = kilobytes * 1024;
        }
    }
    MemoryFigures figures;
    figures.total = total.value_or(0);
    // Used is set only when both lines were found and available does not exceed total; otherwise
    // it keeps its default. Total 16 GiB with 10 GiB available gives 6 GiB used.
    if (total && available && *available <= *total) {
        figures.used = *total - *available;
    }
    return figures;
}

MemoryFigures LinuxSystemFacts::memory()
{
    return parseMemInfo(readSmallFile(path("proc/meminfo")).value_or(QByteArray()));
}

std::optional<CPUTicks> LinuxSystemFacts::parseCPUTicks(const QByteArray &procStat)
{
    for (const QByteArray &line : procStat.split('\n')) {
        // The trailing space picks the aggregate "cpu" line and skips per-processor lines such as
        // "cpu0".
        if (!line.startsWith("cpu ")) {
            continue;
        }
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "cpu" user nice system idle [iowait irq softirq steal guest guest_nice]; guest time is already
        // part of user time.
        if (fields.size() < 5) {
            return std::nullopt;
        }
        // The eight values that are summed are checked as numbers, because field() would silently
        // turn a bad one into 0; the guest fields after them are neither checked nor used.
        for (qsizetype i = 1; i < std::min<qsizetype>(fields.size(), 9); ++i) {
            bool ok = false;
            fields[i].toULongLong(&ok);
            if (!ok) {
                return std::nullopt;
            }
        }
        CPUTicks ticks;
        ticks.user = field(fields, 1);
        ticks.nice = field(fields, 2);
        // "cpu 10 2 5 100 3 1 1 0" gives user 10, nice 2, system 5+1+1+0 = 7 and idle 100+3 = 103,
        // iowait counting as idle time.
        ticks.system = field(fields, 3) + field(fields, 6) + field(fields, 7) + field(fields, 8);
        ticks.idle = field(fields, 4) + field(fields, 5);
        return ticks;
    }
    return std::nullopt;
}

std::optional<CPUTicks> LinuxSystemFacts::hostCPUTicks()
{
    const auto stat = readSmallFile(path("proc/stat"));
    return stat ? parseCPUTicks(*stat) : std::nullopt;
}

int LinuxSystemFacts::activeProcessorCount()
{
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf's -1 on failure becomes 0; a count beyond int is clamped.
    return count > 0 ? static_cast<int>(std::min<long>(count, std::numeric_limits<int>::max())) : 0;
}

double LinuxSystemFacts::uptimeSeconds()
{
    const auto data = readSmallFile(path("proc/uptime"), 256);
    if (!data) {
        return 0;
    }
    bool ok = false;
    // The file holds two numbers, uptime then idle time; only the first is taken, and a negative
    // or unreadable one gives 0.
    const double seconds = data->simplified().split(' ').value(0).toDouble(&ok);
    return ok && seconds >= 0 ? seconds : 0;
}

// ---------------------------------------------------------------------------------------------------
// Thermal state and battery

ThermalState LinuxSystemFacts::thermalState()
{
    const QString thermal = path("sys/class/thermal");
    ThermalState hottest = ThermalState::nominal;
    for (const QString &zone : folderEntries(thermal)) {
        if (!zone.startsWith(QLatin1String("thermal_zone"))) {
            continue;
        }
        const QString folder = thermal + QLatin1Char('/') + zone;
        // Zone temperature and trip points are compared in the same units as read, so no
        // conversion is needed.
        const std::optional<qint64> temp = readInteger(folder + QLatin1String("/temp"));
        if (!temp) {
            continue;
        }
        // The lowest trip point of each kind; the kernel numbers them from 0 without gaps.
        std::optional<qint64> passive, hot, critical;
        // The scan stops at the first trip point without a type file, or after 64 of them.
        for (int n = 0; n < 64; ++n) {
            const QString prefix = folder + QStringLiteral("/trip_point_%1_").arg(n);
            const auto type = readSmallFile(prefix + QLatin1String("type"), 64);
            if (!type) {
                break;
            }
            const std::optional<qint64> tripTemp = readInteger(prefix + QLatin1String("temp"));
            // A trip point at or below zero is skipped and does not count as a threshold.
            if (!tripTemp || *tripTemp <= 0) {
                continue;
            }
            const QByteArray kind = type->trimmed();
            std::optional<qint64> *slot = kind == "passive"    ? &passive
                                          : kind == "hot"      ? &hot
                                          : kind == "critical" ? &critical
                                                               : nullptr;
            // A kind met more than once keeps its lowest temperature, the first one crossed.
            if (slot && (!*slot || *tripTemp < **slot)) {
                *slot = tripTemp;
            }
        }
        ThermalState state = ThermalState::nominal;
        // The most severe crossed threshold decides: temp 95000 with passive 85000 and critical
        // 105000 gives fair.
        if (critical && *temp >= *critical) {
            state = ThermalState::critical;
        } else if (hot && *temp >= *hot) {
            state = ThermalState::serious;
        } else if (passive && *temp >= *passive) {
            state = ThermalState::fair;
        }
        // Across zones the greatest state by the enum's ordering is kept, so one hot zone sets the
        // result.
        hottest = std::max(hottest, state);
    }
    return hottest;
}

std::optional<BatteryStatus> LinuxSystemFacts::batteryStatus()
{
    const QString supplies = path("sys/class/power_supply");
    std::optional<QString> battery;
    bool pluggedIn = false;
    // Supplies come in name order, so with two own batteries the first by name (BAT0 before BAT1)
    // is reported.
    for (const QString &name : folderEntries(supplies)) {
        const QString folder = supplies + QLatin1Char('/') + name;
        const QByteArray type = readTrimmed(folder + QLatin1String("/type"));
        if (type == "Battery") {
            // Batteries of attached devices (mice, headsets) say so; the machine's own do not.
            if (!battery && readTrimmed(folder + QLatin1String("/scope")) != "Device") {
                battery = folder;
            }
        } else if (type == "Mains") {
            // Any mains supply reporting online 1 marks the machine plugged in; supply types other
            // than Battery and Mains are ignored, and an unreadable online counts as not plugged.
            pluggedIn = pluggedIn || readInteger(folder + QLatin1String("/online")) == 1;
        }
    }
    if (!battery) {
        return std::nullopt;
    }
    const std::optional<qint64> capacity = readInteger(*battery + QLatin1String("/capacity"));
    // A capacity outside the int range is treated like an unreadable one.
    if (!capacity || *capacity < std::numeric_limits<int>::min() || *capacity > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return BatteryStatus{static_cast<int>(*capacity), pluggedIn};
}

// ---------------------------------------------------------------------------------------------------
// OS version and model

QString LinuxSystemFacts::parseOsVersion(const QByteArray &osRelease, const QByteArray &debianVersion)
{
    // The fleet reads "<major>.<minor>.<patch>", so a VERSION_ID that is not numbers ("rolling", "12 (bookworm)")
    // is no version to send.
    QByteArray version = osReleaseValue(osRelease, "VERSION_ID=");
    // An empty or missing VERSION_ID fails the pattern too, so such systems report an empty
    // version.
    if (version.size() > maxVersionLength || !isDottedNumbers(version)) {
        return {};
    }
    // Ubuntu names its point release in VERSION ("24.04.1 LTS (Noble Numbat)") and not in VERSION_ID.
    version = closerRelease(version, osReleaseValue(osRelease, "VERSION=").split(' ').value(0));
    // Debian keeps its point release in debian_version ("12.11"); a derivative's VERSION_ID counts on its
    // own, and testing's file holds code names ("trixie/sid"), neither of which extends VERSION_ID.
    version = closerRelease(version, debianVersion.trimmed());
    // The first three numbers in the distribution's own digits ("24.04" stays "24.04"), a missing one 0.
    QList<QByteArray> numbers = version.split('.').mid(0, 3);
    while (numbers.size() < 3) {
        numbers.append(QByteArrayLiteral("0"));
    }
    return QString::fromLatin1(numbers.join('.'));
}

QString LinuxSystemFacts::parseOsName(const QByteArray &osRelease)
{
    // NAME without its quotes: NAME="Debian GNU/Linux" gives "Debian GNU/Linux", and no NAME line
    // gives an empty name.
    return QString::fromUtf8(osReleaseValue(osRelease, "NAME=")).trimmed();
}

QByteArray LinuxSystemFacts::osRelease() const
{
    // etc/os-release is preferred and usr/lib/os-release is the fallback, the lookup order the
    // os-release format sets.
    auto data = readSmallFile(path("etc/os-release"), 65536);
    if (!data) {
        data = readSmallFile(path("usr/lib/os-release"), 65536);
    }
    return data.value_or(QByteArray());
}

QString LinuxSystemFacts::osVersion()
{
    // The result is cached even when empty, so a failed first read is not retried for the object's
    // lifetime; the same holds for the name and model below.
    if (!m_osVersion) {
        m_osVersion =
            parseOsVersion(osRelease(), readSmallFile(path("etc/debian_version"), 256).value_or(QByteArray()));
    }
    return *m_osVersion;
}

QString LinuxSystemFacts::osName()
{
    if (!m_osName) {
        m_osName = parseOsName(osRelease());
    }
    return *m_osName;
}

QString LinuxSystemFacts::hardwareModel()
{
    if (!m_hardwareModel) {
        // Empty when the machine exposes no DMI product name.
        m_hardwareModel = QString::fromUtf8(readTrimmed(path("sys/class/dmi/id/product_name")));
    }
    return *m_hardwareModel;
}

// ---------------------------------------------------------------------------------------------------
// Network

QString LinuxSystemFacts::parseDefaultRoute(const QByteArray &procNetRoute)
{
    QString best;
    std::optional<quint64> bestMetric;
    const QList<QByteArray> lines = procNetRoute.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        if (fields.size() < 8) {
            continue;
        }
        bool flagsOk = false, metricOk = false;
        // Flags are hexadecimal, the metric decimal.
        const uint flags = fields[3].toUInt(&flagsOk, 16);
        const quint64 metric = fields[6].toULongLong(&metricOk);
        constexpr uint routeUp = 0x1;
        if (!flagsOk || !metricOk || !(flags & routeUp) || fields[1] != "00000000" || fields[7] != "00000000") {
            continue;
        }
        // The lowest metric wins and ties keep the earlier line: eth0 at metric 100 beats wlan0 at
        // 600.
        if (!bestMetric || metric < *bestMetric) {
            bestMetric = metric;
            best = QString::fromUtf8(fields[0]);
        }
    }
    return best;
}

QString LinuxSystemFacts::interfaceType(const QString &sysClassNet, const QString &name)
{
    if (!isPlainName(name)) {
        return QStringLiteral("Other");
    }
    const QString folder = sysClassNet + QLatin1Char('/') + name;
    // Checks run in this order because a Wi-Fi card or bridge also reports link type 1 and would
    // otherwise be typed Ethernet.
    if (exists(folder + QLatin1String("/wireless")) || exists(folder + QLatin1String("/phy80211"))) {
        return QStringLiteral("Wi-Fi");
    }
    if (exists(folder + QLatin1String("/bridge"))) {
        return QStringLiteral("Bridge");
    }
    // tun_flags marks tun and tap devices; a WireGuard interface names itself in its uevent.
    if (exists(folder + QLatin1String("/tun_flags")) ||
        readSmallFile(folder + QLatin1String("/uevent"), 4096).value_or(QByteArray()).contains("DEVTYPE=wireguard")) {
        return QStringLiteral("VPN");
    }
    constexpr qint64 linkTypeEthernet = 1; // ARPHRD_ETHER
    if (readInteger(folder + QLatin1String("/type")) == linkTypeEthernet) {
        return QStringLiteral("Ethernet");
    }
    return QStringLiteral("Other");
}

std::vector<InterfaceAddress> LinuxSystemFacts::systemInterfaceAddresses()
{
    std::vector<InterfaceAddress> list;
    struct ifaddrs *addresses = nullptr;
    if (::getifaddrs(&addresses) != 0) {
        return list;
    }
    for (struct ifaddrs *entry = addresses; entry; entry = entry->ifa_next) {
        // Only IPv4 entries carrying an address and a name are taken, so an interface without an
        // IPv4 address is not listed.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) {
            continue;
        }
        InterfaceAddress address;
        address.name = QString::fromUtf8(entry->ifa_name);
        address.flags = entry->ifa_flags;
        char text[INET_ADDRSTRLEN] = {};
        const auto *inet = reinterpret_cast<const struct sockaddr_in *>(entry->ifa_addr);
        // When conversion fails the entry is still listed, its ipv4 left at its default.
        if (::inet_ntop(AF_INET, &inet->sin_addr, text, sizeof text)) {
            address.ipv4 = QString::fromLatin1(text);
        }
        list.push_back(address);
    }
    ::freeifaddrs(addresses);
    return list;
}

NetworkStatus LinuxSystemFacts::networkStatus(bool withWifiName)
{
    NetworkStatus status;
    status.primaryInterface = parseDefaultRoute(readSmallFile(path("proc/net/route")).value_or(QByteArray()));

    const QString sysClassNet = path("sys/class/net");
    const std::vector<InterfaceAddress> addresses =
        m_options.interfaceAddresses ? m_options.interfaceAddresses() : systemInterfaceAddresses();
    QSet<QString> seen;
    for (const InterfaceAddress &address : addresses) {
        // The first entry per name wins, so an interface with several IPv4 addresses reports its
        // first.
        if (seen.contains(address.name)) {
            continue;
        }
        seen.insert(address.name);
        // A loopback name is marked seen before being skipped, so its later entries are skipped as
        // well.
        if (address.flags & IFF_LOOPBACK) {
            continue;
        }
        NetworkInterface interface;
        interface.name = address.name;
        interface.type = interfaceType(sysClassNet, address.name);
        interface.ipAddress = address.ipv4;
        // Active needs both flags: up but without a link (IFF_RUNNING clear) is inactive.
        interface.isActive = (address.flags & IFF_UP) && (address.flags & IFF_RUNNING);
        // localIP stays unset when the primary interface has no IPv4 entry.
        if (interface.name == status.primaryInterface) {
            status.localIP = interface.ipAddress;
        }
        status.interfaces.push_back(interface);
    }

    if (withWifiName) {
        // The primary interface when it is a Wi-Fi one, then every Wi-Fi interface by name.
        QStringList candidates;
        if (!status.primaryInterface.isEmpty() &&
            interfaceType(sysClassNet, status.primaryInterface) == QLatin1String("Wi-Fi")) {
            candidates << status.primaryInterface;
        }
        for (const QString &name : folderEntries(sysClassNet)) {
            if (!candidates.contains(name) && interfaceType(sysClassNet, name) == QLatin1String("Wi-Fi")) {
                candidates << name;
            }
        }
        for (const QString &name : candidates) {
            // Each candidate may cost up to three D-Bus calls of 250 ms each; the first candidate
            // that yields a name ends the search.
            status.wifiSSID = m_options.wifiNetworkName
                                  ? m_options.wifiNetworkName(name)
                                  : networkManagerWifiName(QDBusConnection::systemBus(), name, 250);
            if (status.wifiSSID) {
                break;
            }
        }
    }
    return status;
}

QStringList LinuxSystemFacts::networkMountNames()
{
    static const QSet<QString> networkTypes{
        QStringLiteral("cifs"), QStringLiteral("smb3"),       QStringLiteral("nfs"),
        QStringLiteral("nfs4"), QStringLiteral("fuse.sshfs"),
    };
    QString runtimeDir = m_options.runtimeDir;
    // Trailing slashes are stripped but a lone "/" is kept, so the prefix test below reads
    // "<runtimeDir>/".
    while (runtimeDir.size() > 1 && runtimeDir.endsWith(QLatin1Char('/'))) {
        runtimeDir.chop(1);
    }
    QStringList names;
    // Read through readSmallFile with an 8 MiB limit, since hosts with many mounts have long
    // mountinfo files.
    const auto mountinfo = readSmallFile(path("proc/self/mountinfo"), 8 << 20);
    if (!mountinfo) {
        return names;
    }
    for (const MountInfoLine &line : parseMountInfo(*mountinfo)) {
        const QString &type = line.fsType;
        const QString &mountPoint = line.mountPoint;
        if (networkTypes.contains(type)) {
            // The last path component names the mount: "/mnt/nas" gives "nas", and a mount at "/"
            // gives an empty name and is skipped.
            const QString name = mountPoint.section(QLatin1Char('/'), -1);
            if (!name.isEmpty()) {
                names << name;
            }
        } else if (type == QLatin1String("fuse.gvfsd-fuse") && !runtimeDir.isEmpty() &&
                   mountPoint.startsWith(runtimeDir + QLatin1Char('/'))) {
            for (const QString &share : QDir(mountPoint).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
                if (isGvfsNetworkShare(share)) {
                    names << gvfsShareName(share);
                }
            }
        }
    }
    return names;
}

// ---------------------------------------------------------------------------------------------------
// NetworkManager

std::optional<QString> networkManagerWifiName(const QDBusConnection &bus, const QString &interface, int timeoutMs)
{
    // Without a connection no call is attempted.
    if (!bus.isConnected()) {
        return std::nullopt;
    }
    const QString service = QStringLiteral("org.freedesktop.NetworkManager");
    QDBusConnection connection(bus);

    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/NetworkManager"),
                                                       service, QStringLiteral("GetDeviceByIpIface"));
    call << interface;
    // Blocking call with the given timeout; an interface NetworkManager does not manage gets an
    // error reply and so nothing.
    const QDBusMessage device = connection.call(call, QDBus::Block, timeoutMs);
    if (device.type() != QDBusMessage::ReplyMessage || device.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QString devicePath = qvariant_cast<QDBusObjectPath>(device.arguments().constFirst()).path();
    // "/" is the path NetworkManager uses for no object.
    if (devicePath.isEmpty() || devicePath == QLatin1String("/")) {
        return std::nullopt;
    }

    // One property of an object, unwrapped from the variant Get answers with.
    const auto property = [&](const QString &objectPath, const QString &interfaceName,
                              const QString &name) -> std::optional<QVariant> {
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << interfaceName << name;
        const QDBusMessage reply = connection.call(get, QDBus::Block, timeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return std::nullopt;
        }
        // Get answers with a variant wrapping the value; the wrapper is removed here.
        return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    };

    const auto accessPoint =
        property(devicePath, service + QLatin1String(".Device.Wireless"), QStringLiteral("ActiveAccessPoint"));
    // A wired device has no Wireless interface, so the Get fails and nothing is returned; "/"
    // below means not associated.
    if (!accessPoint || !accessPoint->canConvert<QDBusObjectPath>()) {
        return std::nullopt;
    }
    const QString accessPointPath = qvariant_cast<QDBusObjectPath>(*accessPoint).path();
    if (accessPointPath.isEmpty() || accessPointPath == QLatin1String("/")) {
        return std::nullopt;
    }
    const auto ssid = property(accessPointPath, service + QLatin1String(".AccessPoint"), QStringLiteral("Ssid"));
    // Ssid is a byte array; any other type is treated as missing.
    if (!ssid || ssid->typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    const QByteArray bytes = ssid->toByteArray();
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    // The raw SSID bytes are decoded as UTF-8, invalid sequences turning into replacement
    // characters.
    return QString::fromUtf8(bytes);
}

} // namespace vigilex
