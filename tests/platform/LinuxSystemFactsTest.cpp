/*
 * Exercises LinuxSystemFacts in three ways: static parsers fed literal text, accessors reading a
 * FixtureRoot tree that Options::root points at, and the NetworkManager Wi-Fi lookup called over a
 * private D-Bus. NetworkFixture also replaces interface enumeration and the Wi-Fi name lookup
 * through Options callbacks, recording which interfaces were asked, so the typing, primary choice
 * and asking order of networkStatus can be checked. The tables of cases pin down how missing,
 * empty or malformed files give empty values instead of failing.
 */
#include "platform/linux/LinuxSystemFacts.h"
#include "support/Async.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#include <net/if.h>

#include <optional>

namespace vigilex {
namespace {

// A fixture tree standing in for "/": files written below a temporary folder.
class FixtureRoot
{
public:
    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }
    // Parent folders are created first; ASSERT_TRUE in this void helper returns from the helper
    // only, so the calling test goes on after a failed open.
    void write(const QString &relative, const QByteArray &contents) const
    {
        const QString target = file(relative);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(contents);
    }
    void mkdir(const QString &relative) const { QDir().mkpath(file(relative)); }
    // Removes a folder and everything below it.
    void remove(const QString &relative) const { QDir(file(relative)).removeRecursively(); }

    // Any root passed in options is overwritten, so a facts object always reads this tree.
    LinuxSystemFacts facts(LinuxSystemFacts::Options options = {}) const
    {
        options.root = path();
        return LinuxSystemFacts(std::move(options));
    }

private:
    // The folder and everything written below it are deleted when the fixture goes out of scope.
    QTemporaryDir m_dir;
};

TEST(LinuxSystemFactsTest, CpuLineFoldsIowaitIntoIdleAndInterruptsAndStealIntoSystem)
{
    // user nice system idle iowait irq softirq steal guest guest_nice
    const auto ticks = LinuxSystemFacts::parseCPUTicks("cpu  100 20 30 400 50 6 7 8 9 10\ncpu0 1 2 3 4 5 6 7 8 9 10\n");
    ASSERT_TRUE(ticks);
    // Fields are user, system, idle, nice: system is 30 + 6 + 7 + 8 = 51, idle 400 + 50 = 450, and
    // guest and guest_nice are not added anywhere.
    EXPECT_EQ(*ticks, (CPUTicks{100, 30 + 6 + 7 + 8, 400 + 50, 20}));
    // Old kernels list only the first four counters.
    EXPECT_EQ(LinuxSystemFacts::parseCPUTicks("cpu 1 2 3 4\n"), (CPUTicks{1, 3, 4, 2}));
    // Only a line starting with the aggregate "cpu" label is accepted.
    EXPECT_FALSE(LinuxSystemFacts::parseCPUTicks("cpu0 1 2 3 4\n"));
    EXPECT_FALSE(LinuxSystemFacts::parseCPUTicks("cpu 1 2 x 4\n"));
    EXPECT_FALSE(LinuxSystemFacts::parseCPUTicks("cpu 1 2\n"));
    EXPECT_FALSE(LinuxSystemFacts::parseCPUTicks(""));
}

TEST(LinuxSystemFactsTest, MemoryInUseIsTotalMinusAvailable)
{
    FixtureRoot root;
    root.write(QStringLiteral("proc/meminfo"), "MemTotal:       16384000 kB\n"
                                               "MemFree:         1000000 kB\n"
                                               "MemAvailable:   12288000 kB\n"
                                               "Buffers:          200000 kB\n");
    const MemoryFigures memory = root.facts().memory();
    // meminfo figures are in kB and come back in bytes, multiplied by 1024.
    EXPECT_EQ(memory.total, 16384000ULL * 1024);
    EXPECT_EQ(memory.used, (16384000ULL - 12288000ULL) * 1024);

    // Without MemAvailable nothing counts as used.
    EXPECT_EQ(LinuxSystemFacts::parseMemInfo("MemTotal: 1000 kB\n"), (MemoryFigures{1024000, 0}));
    // Available above total also gives 0 used rather than a wrapped unsigned value.
    EXPECT_EQ(LinuxSystemFacts::parseMemInfo("MemTotal: 1000 kB\nMemAvailable: 2000 kB\n"),
              (MemoryFigures{1024000, 0}));
    EXPECT_EQ(LinuxSystemFacts::parseMemInfo(""), (MemoryFigures{0, 0}));
    // No meminfo file at all gives zeros.
    EXPECT_EQ(FixtureRoot().facts().memory(), (MemoryFigures{0, 0}));
}

TEST(LinuxSystemFactsTest, UptimeModelAndDiskOfTheRoot)
{
    FixtureRoot root;
    root.write(QStringLiteral("proc/uptime"), "86399.87 123456.00\n");
    root.write(QStringLiteral("sys/class/dmi/id/product_name"), "ThinkPad X1 Carbon Gen 11\n");
    LinuxSystemFacts facts = root.facts();
    EXPECT_DOUBLE_EQ(facts.uptimeSeconds(), 86399.87);
    EXPECT_EQ(facts.hardwareModel(), QStringLiteral("ThinkPad X1 Carbon Gen 11"));
    // Disk space is read from the real file system under the temporary folder, so only its bounds
    // are checked.
    const std::optional<DiskSpace> disk = facts.diskSpace();
    ASSERT_TRUE(disk);
    EXPECT_GT(disk->total, 0);
    EXPECT_GE(disk->free, 0);
    EXPECT_LE(disk->free, disk->total);
    // Only a lower bound is checked, since the count does not come from the fixture.
    EXPECT_GE(facts.activeProcessorCount(), 1);

    FixtureRoot empty;
    LinuxSystemFacts none = empty.facts();
    EXPECT_EQ(none.uptimeSeconds(), 0);
    EXPECT_EQ(none.hardwareModel(), QString());
    EXPECT_FALSE(none.hostCPUTicks());
    EXPECT_EQ(none.osVersion(), QString());
    EXPECT_FALSE(
        LinuxSystemFacts(LinuxSystemFacts::Options{empty.file(QStringLiteral("missing")), {}, {}, {}}).diskSpace());
}

// The fleet reads the version as three numbers; the point release is kept, in the distribution's own digits.
TEST(LinuxSystemFactsTest, OsVersionIsThreeNumbersOfTheDistributionsOwnWithItsPointRelease)
{
    const struct
    {
        const char *osRelease;
        const char *debianVersion; // null: no etc/debian_version
        const char *version;
    } cases[] = {
        // Debian: VERSION_ID names the major release, debian_version the point release.
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n", "12.11\n",
         "12.11.0"},
        {"VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n", nullptr, "12.0.0"},
        {"VERSION_ID=\"12\"\n", "  12.4  \n", "12.4.0"},
        // Debian testing has no VERSION_ID, and code names in debian_version.
        {"PRETTY_NAME=\"Debian GNU/Linux trixie/sid\"\nVERSION_CODENAME=trixie\n", "trixie/sid\n", ""},
        // Ubuntu: its own digits kept ("04"); its point release is in VERSION.
        {"VERSION_ID=\"24.04\"\nVERSION=\"24.04 LTS (Noble Numbat)\"\n", "trixie/sid\n", "24.04.0"},
        {"VERSION=\"24.04.1 LTS (Noble Numbat)\"\nVERSION_ID=\"24.04\"\n", "trixie/sid\n", "24.04.1"},
        // Fedora-like, Alpine-like, a calendar and a rolling release.
        {"NAME=\"Fedora Linux\"\nVERSION=\"40 (Workstation Edition)\"\nVERSION_ID=40\n", nullptr, "40.0.0"},
        {"VERSION_ID='3.18.4'\n", nullptr, "3.18.4"},
        {"VERSION_ID=\"2024.1.7.9\"\n", nullptr, "2024.1.7"},
        {"VERSION_ID=rolling\n", nullptr, ""},
        {"NAME=\"Arch Linux\"\nBUILD_ID=rolling\n", nullptr, ""},
        // A derivative's debian_version is Debian's numbering, not its own.
        {"VERSION_ID=\"5\"\nVERSION=\"5 (daedalus)\"\n", "12.5\n", "5.0.0"},
        // Point releases that do not extend VERSION_ID by numbers are left out.
        {"VERSION_ID=\"12\"\n", "120.1\n", "12.0.0"},
        {"VERSION_ID=\"12\"\n", "12.x\n", "12.0.0"},
        {"VERSION_ID=\"12\"\n", "12.\n", "12.0.0"},
        {"VERSION_ID=\"12\"\n", "12.1234567890.1234567890.1234567890\n", "12.0.0"},
        {"VERSION_ID=\"9\"\nVERSION=\"9.beta\"\n", nullptr, "9.0.0"},
        {"VERSION_ID=\"9.3\"\nVERSION=\"9 (Plow)\"\n", nullptr, "9.3.0"},
        // No version: none, empty, not numbers, or longer than any version.
        {"NAME=Debian\n", "12.11\n", ""},
        {"VERSION_ID=\"\"\n", nullptr, ""},
        {"VERSION_ID=\"12 (bookworm)\"\n", nullptr, ""},
        {"VERSION_ID=12/13\n", nullptr, ""},
        {"VERSION_ID=15.4-rc1\n", nullptr, ""},
        {"VERSION_ID=12..1\n", nullptr, ""},
        {"VERSION_ID=1234567890.1234567890.1234567890.12\n", nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.osRelease) + " | " + (c.debianVersion ? c.debianVersion : "(no file)"));
        // A fresh root for each case, so files from one case never reach the next.
        FixtureRoot root;
        root.write(QStringLiteral("etc/os-release"), c.osRelease);
        if (c.debianVersion) {
            root.write(QStringLiteral("etc/debian_version"), c.debianVersion);
        }
        EXPECT_EQ(root.facts().osVersion().toStdString(), c.version);
    }
    FixtureRoot root;
    root.write(QStringLiteral("etc/debian_version"), "12.11\n");
    // debian_version alone, without any os-release, gives no version.
    EXPECT_EQ(root.facts().osVersion().toStdString(), "");
    root.write(QStringLiteral("usr/lib/os-release"), "VERSION_ID=\"11\"\n");
    // usr/lib/os-release is read when etc/os-release is absent.
    EXPECT_EQ(root.facts().osVersion().toStdString(), "11.0.0");
    root.write(QStringLiteral("etc/os-release"), "VERSION_ID=\"12\"\n");
    // etc/os-release takes precedence, and debian_version then extends its 12 to 12.11.
    EXPECT_EQ(root.facts().osVersion().toStdString(), "12.11.0");
}

TEST(LinuxSystemFactsTest, OsNameIsTheUnquotedName)
{
    const struct
    {
        const char *osRelease;
        const char *name;
    } cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
         "Debian GNU/Linux"},
        {"NAME=Fedora\n", "Fedora"},
        {"NAME='Arch Linux'\n", "Arch Linux"},
        {"PRETTY_NAME=\"Something\"\nVERSION_ID=1\n", ""},
        {"NAME=\"\"\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.osRelease);
        EXPECT_EQ(LinuxSystemFacts::parseOsName(c.osRelease), QString::fromUtf8(c.name));
    }
    FixtureRoot root;
    EXPECT_EQ(root.facts().osName(), QString());
    // Fallback to usr/lib/os-release, then etc/os-release wins once written.
    root.write(QStringLiteral("usr/lib/os-release"), "NAME=\"Debian GNU/Linux\"\n");
    EXPECT_EQ(root.facts().osName(), QStringLiteral("Debian GNU/Linux"));
    root.write(QStringLiteral("etc/os-release"), "NAME=\"Ubuntu\"\nVERSION_ID=\"24.04\"\n");
    EXPECT_EQ(root.facts().osName(), QStringLiteral("Ubuntu"));
}

// One thermal zone: its temperature and trip points (type, temperature), all in milli-degrees.
struct Zone
{
    // Null means no temp file is written, so the zone cannot be read.
    std::optional<int> temp;
    std::vector<std::pair<const char *, int>> trips;
};

TEST(LinuxSystemFactsTest, ThermalStateComesFromTheHottestZoneAgainstItsTripPoints)
{
    // Trip types map as passive to fair, hot to serious and critical to critical; an active trip
    // alone does not raise the state.
    const std::vector<std::pair<const char *, int>> laptop{
        {"active", 50000}, {"passive", 80000}, {"hot", 95000}, {"critical", 105000}};
    const struct
    {
        const char *name;
        std::vector<Zone> zones;
        ThermalState expected;
    } cases[] = {
        {"no zone", {}, ThermalState::nominal},
        {"cool, above an active trip only", {{60000, laptop}}, ThermalState::nominal},
        {"passive reached", {{80000, laptop}}, ThermalState::fair},
        {"hot reached", {{96000, laptop}}, ThermalState::serious},
        {"critical reached", {{105000, laptop}}, ThermalState::critical},
        {"hottest zone counts", {{85000, laptop}, {97000, laptop}, {30000, laptop}}, ThermalState::serious},
        {"zone without trip points", {{99000, {}}}, ThermalState::nominal},
        {"trip points at 0 are unset", {{45000, {{"critical", 0}, {"hot", -273000}}}}, ThermalState::nominal},
        {"lowest trip of a kind counts", {{86000, {{"passive", 95000}, {"passive", 85000}}}}, ThermalState::fair},
        {"unreadable zone skipped", {{std::nullopt, laptop}, {81000, laptop}}, ThermalState::fair},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureRoot root;
        // A cooling device folder sits beside the zones, so entries that are not thermal zones
        // must be passed over.
        root.mkdir(QStringLiteral("sys/class/thermal/cooling_device0"));
        for (size_t z = 0; z < c.zones.size(); ++z) {
            const QString zone = QStringLiteral("sys/class/thermal/thermal_zone%1/").arg(z);
            root.mkdir(zone);
            if (c.zones[z].temp) {
                root.write(zone + QStringLiteral("temp"), QByteArray::number(*c.zones[z].temp) + '\n');
            }
            for (size_t t = 0; t < c.zones[z].trips.size(); ++t) {
                root.write(zone + QStringLiteral("trip_point_%1_type").arg(t),
                           QByteArray(c.zones[z].trips[t].first) + '\n');
                root.write(zone + QStringLiteral("trip_point_%1_temp").arg(t),
                           QByteArray::number(c.zones[z].trips[t].second) + '\n');
            }
        }
        EXPECT_EQ(root.facts().thermalState(), c.expected);
    }
}

// One power supply: its folder name and files.
struct Supply
{
    const char *name;
    std::vector<std::pair<const char *, const char *>> files;
};

TEST(LinuxSystemFactsTest, BatteryIsTheFirstMachineBatteryAndMainsTellsPluggedIn)
{
    const Supply bat0{"BAT0", {{"type", "Battery"}, {"capacity", "76"}, {"status", "Charging"}}};
    const Supply acOnline{"AC", {{"type", "Mains"}, {"online", "1"}}};
    const Supply acOffline{"AC", {{"type", "Mains"}, {"online", "0"}}};
    // scope Device marks a peripheral's battery, which is never taken as the machine's.
    const Supply mouse{"AAA-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "12"}}};
    const struct
    {
        const char *name;
        std::vector<Supply> supplies;
        std::optional<BatteryStatus> expected;
    } cases[] = {
        {"desktop without supplies", {}, std::nullopt},
        {"desktop with mains only", {acOnline}, std::nullopt},
        {"laptop on mains", {bat0, acOnline}, BatteryStatus{76, true}},
        {"laptop on battery", {bat0, acOffline}, BatteryStatus{76, false}},
        {"battery without a mains supply", {bat0}, BatteryStatus{76, false}},
        {"a mouse's battery is not the machine's", {mouse, bat0, acOnline}, BatteryStatus{76, true}},
        {"only a mouse's battery", {mouse, acOnline}, std::nullopt},
        {"first battery by name",
         {{"BAT1", {{"type", "Battery"}, {"capacity", "40"}}}, bat0},
         BatteryStatus{76, false}},
        {"capacity unreadable", {{"BAT0", {{"type", "Battery"}, {"capacity", "n/a"}}}, acOnline}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureRoot root;
        // The folder exists even when there are no supplies, so an empty listing is what gets
        // tested.
        root.mkdir(QStringLiteral("sys/class/power_supply"));
        for (const Supply &supply : c.supplies) {
            for (const auto &[file, value] : supply.files) {
                root.write(
                    QStringLiteral("sys/class/power_supply/%1/%2").arg(QLatin1String(supply.name), QLatin1String(file)),
                    QByteArray(value) + '\n');
            }
        }
        EXPECT_EQ(root.facts().batteryStatus(), c.expected);
    }
}

TEST(LinuxSystemFactsTest, DefaultRouteWithTheLowestMetricIsPrimary)
{
    // The header line is skipped; the columns are tab-separated as in /proc/net/route.
    const QByteArray header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // The eth0 line with a nonzero destination is not a default route; of the default routes, eth0
    // at metric 100 beats wlan0 at 600, and wg0 ties at 100 but comes later.
    EXPECT_EQ(LinuxSystemFacts::parseDefaultRoute(header +
                                                  "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                                                  "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                                                  "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                                  "wg0\t00000000\t00000000\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"),
              QStringLiteral("eth0"));
    // A route that is not up does not count.
    EXPECT_EQ(
        LinuxSystemFacts::parseDefaultRoute(header + "eth0\t00000000\t0100A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"),
        QString());
    // A table with only the header has no default route.
    EXPECT_EQ(LinuxSystemFacts::parseDefaultRoute(header), QString());
}

class NetworkFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QByteArray header =
            "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
        // enp3s0 has the lower metric, so it is the primary interface unless the route file is
        // rewritten.
        root.write(QStringLiteral("proc/net/route"),
                   header + "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                            "enp3s0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
        // Each interface's type file is written; the extra folders and files below give wlp2s0,
        // br0, tun0 and wg0 their kinds.
        netDevice("lo", "772");
        netDevice("enp3s0", "1");
        netDevice("wlp2s0", "1");
        root.mkdir(QStringLiteral("sys/class/net/wlp2s0/wireless"));
        netDevice("br0", "1");
        root.mkdir(QStringLiteral("sys/class/net/br0/bridge"));
        netDevice("tun0", "65534");
        root.write(QStringLiteral("sys/class/net/tun0/tun_flags"), "0x1001\n");
        netDevice("wg0", "65534");
        root.write(QStringLiteral("sys/class/net/wg0/uevent"), "DEVTYPE=wireguard\nINTERFACE=wg0\nIFINDEX=9\n");
        netDevice("ppp0", "512");
        // wlan1 has no address in these tests, yet it is still asked for a Wi-Fi name.
        netDevice("wlan1", "1");
        root.mkdir(QStringLiteral("sys/class/net/wlan1/phy80211"));
    }
    void netDevice(const char *name, const char *type)
    {
        root.write(QStringLiteral("sys/class/net/%1/type").arg(QLatin1String(name)), QByteArray(type) + '\n');
    }
    LinuxSystemFacts facts()
    {
        LinuxSystemFacts::Options options;
        // Both callbacks replace real lookups; the Wi-Fi one records each interface asked, in
        // order, and answers only for interfaces in ssids.
        options.interfaceAddresses = [this] { return addresses; };
        options.wifiNetworkName = [this](const QString &interface) -> std::optional<QString> {
            askedForWifi << interface;
            return ssids.contains(interface) ? std::optional(ssids.value(interface)) : std::nullopt;
        };
        return root.facts(std::move(options));
    }

    static constexpr unsigned upRunning = IFF_UP | IFF_RUNNING;
    FixtureRoot root;
    std::vector<InterfaceAddress> addresses;
    QMap<QString, QString> ssids;
    QStringList askedForWifi;
};

TEST_F(NetworkFixture, InterfacesAreTypedFromSysfsListedOnceAndLoopbackIsDropped)
{
    addresses = {
        {QStringLiteral("lo"), IFF_UP | IFF_RUNNING | IFF_LOOPBACK, QStringLiteral("127.0.0.1")},
        {QStringLiteral("enp3s0"), upRunning, QStringLiteral("192.168.0.20")},
        {QStringLiteral("wlp2s0"), upRunning, QStringLiteral("192.168.1.33")},
        {QStringLiteral("enp3s0"), upRunning, QStringLiteral("10.0.0.5")},
        {QStringLiteral("br0"), IFF_UP, QStringLiteral("172.17.0.1")},
        {QStringLiteral("tun0"), upRunning, QStringLiteral("10.8.0.2")},
        {QStringLiteral("wg0"), upRunning, QStringLiteral("10.9.0.2")},
        {QStringLiteral("ppp0"), upRunning, QStringLiteral("100.64.0.1")},
        {QStringLiteral("gone0"), 0, QStringLiteral("169.254.1.1")},
        {QStringLiteral("lo"), IFF_UP | IFF_LOOPBACK, QStringLiteral("127.0.0.2")},
    };
    // With false, the Wi-Fi name is not looked up at all.
    const NetworkStatus status = facts().networkStatus(false);
    const std::vector<NetworkInterface> expected{
        {QStringLiteral("enp3s0"), QStringLiteral("Ethernet"), QStringLiteral("192.168.0.20"), true},
        {QStringLiteral("wlp2s0"), QStringLiteral("Wi-Fi"), QStringLiteral("192.168.1.33"), true},
        {QStringLiteral("br0"), QStringLiteral("Bridge"), QStringLiteral("172.17.0.1"), false},
        {QStringLiteral("tun0"), QStringLiteral("VPN"), QStringLiteral("10.8.0.2"), true},
        {QStringLiteral("wg0"), QStringLiteral("VPN"), QStringLiteral("10.9.0.2"), true},
        {QStringLiteral("ppp0"), QStringLiteral("Other"), QStringLiteral("100.64.0.1"), true},
        {QStringLiteral("gone0"), QStringLiteral("Other"), QStringLiteral("169.254.1.1"), false},
    };
    EXPECT_EQ(status.interfaces, expected);
    EXPECT_EQ(status.primaryInterface, QStringLiteral("enp3s0"));
    // The local IP is the primary interface's first address.
    EXPECT_EQ(status.localIP, QStringLiteral("192.168.0.20"));
    EXPECT_FALSE(status.wifiSSID);
    EXPECT_TRUE(askedForWifi.isEmpty());
}

TEST_F(NetworkFixture, WifiNameIsAskedForThePrimaryWifiInterfaceFirst)
{
    addresses = {{QStringLiteral("wlp2s0"), upRunning, QStringLiteral("192.168.1.33")}};
    ssids.insert(QStringLiteral("wlp2s0"), QStringLiteral("Venue Guest"));

    // The primary (enp3s0) has no address: no local IP; the Wi-Fi interfaces are asked in name order.
    NetworkStatus status = facts().networkStatus(true);
    EXPECT_EQ(status.localIP, QString());
    EXPECT_EQ(status.wifiSSID, QStringLiteral("Venue Guest"));
    // wlan1 is asked first by name order and answers nothing, so wlp2s0 is asked next.
    EXPECT_EQ(askedForWifi, QStringList{QStringLiteral("wlan1")} << QStringLiteral("wlp2s0"));

    // With the Wi-Fi interface as the primary, it is asked first.
    askedForWifi.clear();
    root.write(QStringLiteral("proc/net/route"),
               "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
               "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n");
    status = facts().networkStatus(true);
    EXPECT_EQ(status.primaryInterface, QStringLiteral("wlp2s0"));
    EXPECT_EQ(status.localIP, QStringLiteral("192.168.1.33"));
    EXPECT_EQ(status.wifiSSID, QStringLiteral("Venue Guest"));
    // The primary answered, so no other interface was asked.
    EXPECT_EQ(askedForWifi, QStringList{QStringLiteral("wlp2s0")});

    // Joined to nothing: no name.
    ssids.clear();
    EXPECT_FALSE(facts().networkStatus(true).wifiSSID);
}

TEST(LinuxSystemFactsTest, TheMachinesOwnInterfaceListHasNoLoopbackAndNumericAddresses)
{
    const NetworkStatus status = LinuxSystemFacts().networkStatus(false);
    for (const NetworkInterface &interface : status.interfaces) {
        EXPECT_NE(interface.name, QStringLiteral("lo"));
        // Three dots is the dotted IPv4 form, so each listed address is numeric IPv4.
        EXPECT_EQ(interface.ipAddress.count(QLatin1Char('.')), 3) << interface.ipAddress.toStdString();
    }
}

TEST(LinuxSystemFactsTest, NetworkMountsAreNamedAfterTheirMountPoints)
{
    FixtureRoot root;
    const QString runtime = root.file(QStringLiteral("run/user/1000"));
    // GVfs folders below the runtime folder; the share name is percent-decoded, giving "event
    // photos".
    root.mkdir(QStringLiteral("run/user/1000/gvfs/smb-share:server=nas,share=event%20photos"));
    root.mkdir(QStringLiteral("run/user/1000/gvfs/sftp:host=example.org"));
    root.mkdir(QStringLiteral("run/user/1000/gvfs/mtp:host=Phone"));
    root.mkdir(QStringLiteral("run/user/1000/gvfs/gphoto2:host=Camera"));
    // The \040 escape in a mount point becomes a space; cifs, nfs4, fuse.sshfs, nfs and smb3
    // mounts count, ext4 and vfat do not, and the line without fields is skipped.
    root.write(QStringLiteral("proc/self/mountinfo"),
               "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
               "60 22 0:50 / /mnt/photo\\040share rw,relatime shared:30 - cifs //nas/photo rw,vers=3.1.1\n"
               "61 22 0:51 / /srv/nfsdata rw shared:31 master:2 - nfs4 nas:/data rw\n"
               "62 22 0:52 / /home/u/remote rw - fuse.sshfs u@host: rw\n"
               "63 22 0:53 / /media/usb rw - vfat /dev/sdb1 rw\n"
               "64 22 0:54 / /mnt/old rw - nfs nas:/old rw\n"
               "65 22 0:55 / /mnt/s3 rw - smb3 //nas/s3 rw\n"
               "66 22 0:56 / " +
                   runtime.toUtf8() +
                   "/gvfs rw,nosuid,nodev - fuse.gvfsd-fuse gvfsd-fuse rw\n"
                   "67 22 0:57 / /elsewhere/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
                   "broken line\n");
    LinuxSystemFacts::Options options;
    // The runtime folder is given with a trailing slash; only the gvfsd-fuse mount at its gvfs
    // folder is looked into, not the one under /elsewhere.
    options.runtimeDir = runtime + QLatin1Char('/');
    // mtp and gphoto2 folders are not in the list, only the sftp host and the smb share.
    const QStringList expected{QStringLiteral("photo share"), QStringLiteral("nfsdata"), QStringLiteral("remote"),
                               QStringLiteral("old"),         QStringLiteral("s3"),      QStringLiteral("example.org"),
                               QStringLiteral("event photos")};
    EXPECT_EQ(root.facts(options).networkMountNames(), expected);

    // Without a runtime folder GVfs shares are not looked for; without mountinfo there is nothing.
    EXPECT_EQ(root.facts().networkMountNames().size(), 5);
    EXPECT_TRUE(FixtureRoot().facts().networkMountNames().isEmpty());
}

// ---------------------------------------------------------------------------------------------------
// NetworkManager over D-Bus, on a private bus

using test::PrivateBus;

// Answers GetDeviceByIpIface from the devices map that the test fills.
class FakeNetworkManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
public:
    QMap<QString, QString> devices; // interface -> device path

public Q_SLOTS:
    // After sendErrorReply the caller receives the error, and the empty path returned here is not
    // sent.
    QDBusObjectPath GetDeviceByIpIface(const QString &interface)
    {
        if (!devices.contains(interface)) {
            sendErrorReply(QStringLiteral("org.freedesktop.NetworkManager.UnknownDevice"), QStringLiteral("No device"));
            return {};
        }
        return QDBusObjectPath(devices.value(interface));
    }
};

class FakeWirelessDevice : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.Device.Wireless")
    Q_PROPERTY(QDBusObjectPath ActiveAccessPoint READ activeAccessPoint)
public:
    QDBusObjectPath activeAccessPoint() const { return QDBusObjectPath(accessPoint); }
    // "/" is the path that means no access point, so a new device is joined to nothing.
    QString accessPoint = QStringLiteral("/");
};

class FakeAccessPoint : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.AccessPoint")
    Q_PROPERTY(QByteArray Ssid READ ssid)
public:
    QByteArray ssid() const { return bytes; }
    QByteArray bytes;
};

class NetworkManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // PrivateBus gives an empty address when its dbus-daemon did not start.
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("nm-client")));
        ASSERT_TRUE(client->isConnected());
    }
    // Named connections are dropped so the next test's connectToBus with the same name opens a new
    // connection instead of reusing this bus's one.
    void TearDown() override
    {
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("nm-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-nm"));
    }
    // Called partway through a test, so asks before it find no NetworkManager service; the object
    // paths match those the test puts in devices and accessPoint.
    void serve()
    {
        QDBusConnection service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fake-nm"));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.NetworkManager")));
        const auto all = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties;
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/NetworkManager"), &manager, all));
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/NetworkManager/Devices/3"), &device, all));
        ASSERT_TRUE(
            service.registerObject(QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/7"), &accessPoint, all));
    }
    // Asks from a worker thread (the reader blocks), answering on this one.
    std::optional<QString> ask(const QString &interface)
    {
        // The connection is copied into the task, and the lookup itself gives up after 3000 ms.
        QFuture<std::optional<QString>> answer = QtConcurrent::run(
            [connection = *client, interface] { return networkManagerWifiName(connection, interface, 3000); });
        EXPECT_TRUE(test::waitUntil([&] { return answer.isFinished(); }, 10000));
        return answer.result();
    }

    PrivateBus bus;
    std::unique_ptr<QDBusConnection> client;
    FakeNetworkManager manager;
    FakeWirelessDevice device;
    FakeAccessPoint accessPoint;
};

TEST_F(NetworkManagerTest, TheSsidOfTheActiveAccessPointIsTheWifiName)
{
    // NetworkManager not running.
    EXPECT_EQ(ask(QStringLiteral("wlp2s0")), std::nullopt);

    serve();
    manager.devices.insert(QStringLiteral("wlp2s0"), QStringLiteral("/org/freedesktop/NetworkManager/Devices/3"));
    // Not joined to any network.
    EXPECT_EQ(ask(QStringLiteral("wlp2s0")), std::nullopt);

    device.accessPoint = QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/7");
    // SSID bytes are decoded as UTF-8.
    accessPoint.bytes = QByteArray("Venue \xe2\x80\x93 Guest");
    EXPECT_EQ(ask(QStringLiteral("wlp2s0")), QString::fromUtf8("Venue \xe2\x80\x93 Guest"));

    // Invalid UTF-8 is replaced, an empty SSID is no name, an unknown interface has none.
    accessPoint.bytes = QByteArray("Caf\xe9");
    // A lone byte that is not valid UTF-8 becomes the replacement character.
    EXPECT_EQ(ask(QStringLiteral("wlp2s0")), QStringLiteral("Caf") + QChar(QChar::ReplacementCharacter));
    accessPoint.bytes.clear();
    EXPECT_EQ(ask(QStringLiteral("wlp2s0")), std::nullopt);
    // eth0 is not in devices, so the manager answers with an error and the result is no name.
    EXPECT_EQ(ask(QStringLiteral("eth0")), std::nullopt);
}

} // namespace
} // namespace vigilex

#include "LinuxSystemFactsTest.moc"
