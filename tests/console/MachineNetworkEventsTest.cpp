/*
 * Tests deriveNetworkEvents, which compares consecutive telemetry samples of one machine and turns
 * each difference into a titled event. It covers address, Wi-Fi network, primary interface,
 * interface list and mounts. It also tests the text helpers of the network log and the reading of
 * the server's timestamps. sample() builds snapshots that are equal except for what a case
 * changes, and described() flattens the events to one line each so a whole result compares in one
 * assertion. The last test sets the process time zone through TZ to check that server times are
 * read in UTC.
 */
#include "console/kit/Formatters.h"
#include "console/machine/MachineSectionTexts.h"
#include "console/machine/NetworkEvents.h"

#include <QSet>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <ctime>

namespace vigilex {
namespace {

// One entry of a sample's interface list, pushed into decodedNetworkInterfaces in the order given.
struct Interface
{
    const char *name;
    const char *type;
    const char *address;
    bool active;
};

// Defaults give a sample with an address, no Wi-Fi network, en0 as primary and no interfaces or
// mounts, so two samples differ only in what a case passes.
DeviceTelemetrySnapshot sample(const char *at, const char *ip = "10.0.0.2", std::optional<QString> ssid = std::nullopt,
                               const char *primary = "en0", std::vector<Interface> interfaces = {},
                               QStringList mounts = {})
{
    DeviceTelemetrySnapshot s;
    s.serial = QStringLiteral("C02");
    s.createdAt = QString::fromLatin1(at);
    s.localIP = QString::fromLatin1(ip);
    s.wifiSSID = std::move(ssid);
    s.primaryInterface = QString::fromLatin1(primary);
    for (const Interface &i : interfaces) {
        s.decodedNetworkInterfaces.push_back(
            {QString::fromLatin1(i.name), QString::fromLatin1(i.type), QString::fromLatin1(i.address), i.active});
    }
    s.decodedNetworkMounts = std::move(mounts);
    return s;
}

// "title: detail @ timestamp" of each event, in order.
QStringList described(const std::vector<NetworkEvent> &events)
{
    QStringList lines;
    for (const NetworkEvent &e : events) {
        lines << e.title + QStringLiteral(": ") + e.detail + QStringLiteral(" @ ") + e.timestamp;
    }
    return lines;
}

// Five minutes apart in the server's "yyyy-MM-dd HH:mm:ss" form; each event carries the later
// sample's time.
const char *const T1 = "2026-03-02 08:00:00";
const char *const T2 = "2026-03-02 08:05:00";
const char *const T3 = "2026-03-02 08:10:00";

TEST(MachineNetworkEventsTest, EachKindOfChangeBetweenTwoSamplesGivesItsEvent)
{
    const QString wifi = QStringLiteral("Studio");
    // Each case pairs two samples with the exact lines expected; an empty list means no event.
    struct Case
    {
        const char *name;
        DeviceTelemetrySnapshot a;
        DeviceTelemetrySnapshot b;
        QStringList expected;
    };
    // Losing or finding an address gives nothing; only a change between two non-empty addresses
    // does. Absent and empty SSIDs compare equal, SSIDs differing in letter case do not. For two
    // entries with one name the first gives type and address. In the step-order case awdl0 comes
    // before en1 although en1 is listed first, so interface events follow name order.
    const std::vector<Case> cases{
        {"identical samples", sample(T1), sample(T2), {}},
        {"address changed",
         sample(T1, "10.0.0.2"),
         sample(T2, "10.0.0.9"),
         {QStringLiteral("IP Changed: 10.0.0.2 \u2192 10.0.0.9 @ 2026-03-02 08:05:00")}},
        {"address lost", sample(T1, "10.0.0.2"), sample(T2, ""), {}},
        {"address found", sample(T1, ""), sample(T2, "10.0.0.2"), {}},
        {"Wi-Fi lost",
         sample(T1, "10.0.0.2", wifi),
         sample(T2, "10.0.0.2", QString()),
         {QStringLiteral("Wi-Fi Disconnected: Was Studio @ 2026-03-02 08:05:00")}},
        {"Wi-Fi joined",
         sample(T1),
         sample(T2, "10.0.0.2", wifi),
         {QStringLiteral("Wi-Fi Connected: Studio @ 2026-03-02 08:05:00")}},
        {"network changed, letter case counts",
         sample(T1, "10.0.0.2", wifi),
         sample(T2, "10.0.0.2", QStringLiteral("studio")),
         {QStringLiteral("SSID Changed: Studio \u2192 studio @ 2026-03-02 08:05:00")}},
        {"absent and empty SSID are the same",
         sample(T1, "10.0.0.2", std::nullopt),
         sample(T2, "10.0.0.2", QString()),
         {}},
        {"two wired interfaces both read Ethernet",
         sample(T1, "10.0.0.2", std::nullopt, "en0"),
         sample(T2, "10.0.0.2", std::nullopt, "en1"),
         {QStringLiteral("Interface Switched: Ethernet \u2192 Ethernet @ 2026-03-02 08:05:00")}},
        {"interface up without an address ends in the dash",
         sample(T1),
         sample(T2, "10.0.0.2", std::nullopt, "en0", {{"utun3", "vpn", "", true}}),
         {QStringLiteral("Interface Up: utun3 (vpn) \u2014  @ 2026-03-02 08:05:00")}},
        {"listed but inactive counts as down",
         sample(T1, "10.0.0.2", std::nullopt, "en0", {{"en1", "ethernet", "10.1.0.2", true}}),
         sample(T2, "10.0.0.2", std::nullopt, "en0", {{"en1", "ethernet", "10.1.0.2", false}}),
         {QStringLiteral("Interface Down: en1 (ethernet) @ 2026-03-02 08:05:00")}},
        {"first of two same-named interfaces gives type and address",
         sample(T1),
         sample(T2, "10.0.0.2", std::nullopt, "en0",
                {{"en5", "usb", "192.168.5.1", false}, {"en5", "ethernet", "10.5.0.1", true}}),
         {QStringLiteral("Interface Up: en5 (usb) \u2014 192.168.5.1 @ 2026-03-02 08:05:00")}},
        {"interface readdressed",
         sample(T1, "10.0.0.2", std::nullopt, "en0", {{"en0", "ethernet", "10.0.0.2", true}}),
         sample(T2, "10.0.0.2", std::nullopt, "en0", {{"en0", "ethernet", "10.0.0.3", true}}),
         {QStringLiteral("en0 IP Changed: 10.0.0.2 \u2192 10.0.0.3 @ 2026-03-02 08:05:00")}},
        {"interface address lost gives nothing",
         sample(T1, "10.0.0.2", std::nullopt, "en0", {{"en0", "ethernet", "10.0.0.2", true}}),
         sample(T2, "10.0.0.2", std::nullopt, "en0", {{"en0", "ethernet", "", true}}),
         {}},
        {"a mount listed twice is added once",
         sample(T1),
         sample(T2, "10.0.0.2", std::nullopt, "en0", {}, {QStringLiteral("//nas/a"), QStringLiteral("//nas/a")}),
         {QStringLiteral("Mount Added: //nas/a @ 2026-03-02 08:05:00")}},
        {"mounts added before removed",
         sample(T1, "10.0.0.2", std::nullopt, "en0", {}, {QStringLiteral("//nas/old")}),
         sample(T2, "10.0.0.2", std::nullopt, "en0", {}, {QStringLiteral("//nas/new")}),
         {QStringLiteral("Mount Added: //nas/new @ 2026-03-02 08:05:00"),
          QStringLiteral("Mount Removed: //nas/old @ 2026-03-02 08:05:00")}},
        {"one pair in step order: address, Wi-Fi, primary, interfaces",
         sample(T1, "10.0.0.2", std::nullopt, "en0"),
         sample(T2, "10.0.0.3", wifi, "en1", {{"en1", "wifi", "10.0.0.3", true}, {"awdl0", "other", "", true}}),
         {QStringLiteral("IP Changed: 10.0.0.2 \u2192 10.0.0.3 @ 2026-03-02 08:05:00"),
          QStringLiteral("Wi-Fi Connected: Studio @ 2026-03-02 08:05:00"),
          QStringLiteral("Interface Switched: Ethernet \u2192 Wi-Fi (Studio) @ 2026-03-02 08:05:00"),
          QStringLiteral("Interface Up: awdl0 (other) \u2014  @ 2026-03-02 08:05:00"),
          QStringLiteral("Interface Up: en1 (wifi) \u2014 10.0.0.3 @ 2026-03-02 08:05:00")}},
    };
    // SCOPED_TRACE puts the case name in any failure message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(described(deriveNetworkEvents({c.a, c.b})), c.expected);
    }
}

TEST(MachineNetworkEventsTest, HistoriesInAnyOrderGiveTheSameEventsNewestFirstWithFreshIds)
{
    // Fewer than two samples, or samples with nothing changed, give no events.
    EXPECT_TRUE(deriveNetworkEvents({}).empty());
    EXPECT_TRUE(deriveNetworkEvents({sample(T1)}).empty());
    EXPECT_TRUE(deriveNetworkEvents({sample(T1), sample(T2), sample(T3)}).empty());

    const std::vector<DeviceTelemetrySnapshot> history{sample(T1, "10.0.0.1"), sample(T2, "10.0.0.2"),
                                                       sample(T3, "10.0.0.3")};
    const QStringList expected{QStringLiteral("IP Changed: 10.0.0.2 \u2192 10.0.0.3 @ 2026-03-02 08:10:00"),
                               QStringLiteral("IP Changed: 10.0.0.1 \u2192 10.0.0.2 @ 2026-03-02 08:05:00")};
    // Events come newest first: the change at T3 precedes the one at T2.
    const std::vector<NetworkEvent> first = deriveNetworkEvents(history);
    EXPECT_EQ(described(first), expected);
    // Input order does not matter, since the history is ordered by time before comparing.
    EXPECT_EQ(described(deriveNetworkEvents({history[2], history[0], history[1]})), expected);
    const std::vector<NetworkEvent> second = deriveNetworkEvents(history);
    // Identifiers are new on each call and distinct within one result, so they cannot match events
    // across calls.
    EXPECT_NE(first[0].id, second[0].id);
    EXPECT_NE(first[0].id, first[1].id);
    // An address change uses this icon and color.
    EXPECT_EQ(first[0].icon, QStringLiteral("arrow.triangle.swap"));
    EXPECT_EQ(first[0].color, QStringLiteral("blue"));

    // Samples of the same time are compared in their input order.
    const std::vector<NetworkEvent> tied =
        deriveNetworkEvents({sample(T1, "10.0.0.1"), sample(T2, "10.0.0.5"), sample(T2, "10.0.0.6")});
    EXPECT_EQ(described(tied),
              (QStringList{QStringLiteral("IP Changed: 10.0.0.1 \u2192 10.0.0.5 @ 2026-03-02 08:05:00"),
                           QStringLiteral("IP Changed: 10.0.0.5 \u2192 10.0.0.6 @ 2026-03-02 08:05:00")}));
}

TEST(MachineNetworkEventsTest, FiveHundredSamplesWithOneChangeEachGiveEveryEventAndTheLogTexts)
{
    std::vector<DeviceTelemetrySnapshot> history;
    const QDateTime start(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc());
    // One sample per minute from midnight UTC.
    for (int i = 0; i < 500; ++i) {
        const QByteArray at = start.addSecs(i * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        // i/250 and i%250 give each sample its own address (i = 251 ends in .1.1), so every
        // neighbouring pair differs and 500 samples give 499 changes.
        const QByteArray ip = QByteArray("10.0.") + QByteArray::number(i / 250) + '.' + QByteArray::number(i % 250);
        history.push_back(sample(at.constData(), ip.constData()));
    }
    const std::vector<NetworkEvent> events = deriveNetworkEvents(history);
    EXPECT_EQ(events.size(), 499U);
    // Newest first: the last sample, i = 499, is 499 minutes after midnight, that is 08:19.
    EXPECT_EQ(events.front().timestamp, QStringLiteral("2026-03-01 08:19:00"));
    EXPECT_EQ(networklog::countText(1), QStringLiteral("1 event"));
    EXPECT_EQ(networklog::countText(499), QStringLiteral("499 events"));
    // moreText counts what lies beyond the 20 events shown: 20 gives no text, 499 gives 479.
    EXPECT_EQ(networklog::moreText(20), QString());
    EXPECT_EQ(networklog::moreText(499), QStringLiteral("479 more events not shown"));

    const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
    // Text that does not parse as a time comes back unchanged; a parsed one becomes relative text.
    EXPECT_EQ(telemetryRelativeTimeText(QStringLiteral("not a time"), now), QStringLiteral("not a time"));
    EXPECT_NE(telemetryRelativeTimeText(QStringLiteral("2026-03-02 08:00:00"), now),
              QStringLiteral("2026-03-02 08:00:00"));
}

// Sets the process's local time zone for the life of the object and puts the earlier one back after.
class MachineTestLocalZone
{
public:
    // Records whether TZ was set at all, so the destructor can unset it instead of leaving it
    // empty.
    explicit MachineTestLocalZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_was(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // tzset makes the C library reread TZ; without it the local zone would stay the old one.
        tzset();
    }
    ~MachineTestLocalZone()
    {
        if (m_had) {
            qputenv("TZ", m_was);
        } else {
            qunsetenv("TZ");
        }
        // Rereads TZ after restoring it, so later tests see the earlier zone.
        tzset();
    }

private:
    bool m_had;
    QByteArray m_was;
};

TEST(MachineNetworkEventsTest, ServerTimesInTheLocalSpringForwardHourAreReadInUtc)
{
    // UTC is the control; the other two zones each skip one of the hours tested below.
    for (const char *zone : {"UTC", "Europe/London", "America/New_York"}) {
        SCOPED_TRACE(zone);
        const MachineTestLocalZone local(zone);
        // On 29 March 2026 London's clocks skip 01:00 to 02:00, New York's skipped 02:00 on 8 March; the
        // server's times are UTC, where every one of these moments exists.
        struct Case
        {
            const char *text;
            QDateTime at;
        };
        const Case cases[] = {
            {"2026-03-29 01:30:00", QDateTime(QDate(2026, 3, 29), QTime(1, 30), QTimeZone::utc())},
            {"2026-03-08 02:30:00", QDateTime(QDate(2026, 3, 8), QTime(2, 30), QTimeZone::utc())},
        };
        for (const Case &c : cases) {
            const QString text = QString::fromLatin1(c.text);
            // Two hours later, so reading the text as UTC gives exactly 2.0 hours; as local time
            // in London or New York the text names a moment the clocks skip.
            const QDateTime now = c.at.addSecs(2 * 3600);
            EXPECT_EQ(telemetryRelativeTimeText(text, now),
                      kit::relativeTimeText(c.at, now, kit::RelativeUnits::abbreviated))
                << c.text;
            EXPECT_EQ(machinepage::hoursSinceTimestamp(text, now), std::optional<double>(2.0)) << c.text;
            QString withT = text;
            // Index 10 is the space between date and time, so this gives the form with 'T'.
            withT[10] = QLatin1Char('T');
            EXPECT_EQ(machinepage::hoursSinceTimestamp(withT, now), std::optional<double>(2.0)) << c.text;
            // The telemetry log reads the server's own form only.
            EXPECT_EQ(telemetryRelativeTimeText(withT, now), withT);
        }
    }
}

} // namespace
} // namespace vigilex
