/*
 * Simulates a fleet of machines for a development server. Every figure is derived from a seed and
 * a start time, so the same inputs always give the same fleet. The constructor builds locations
 * and machines and picks one machine to go silent and one whose network changes. populate writes
 * names, check-ins, alerts and notes into a ServerState. The query methods (telemetryBody,
 * installedApps, appStatus, lastCheckIn) compute answers from a machine's seed and the requested
 * time. runCommands and carryOut are the only code shown that changes a machine after
 * construction: they add running-app changes, boots and report times, which the query methods then
 * read back.
 */
#include "DemoFleet.h"

#include "DevServerSupport.h"
#include "ServerState.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace vigilex::devserver {

namespace {

// A well-mixed 64-bit value from any 64-bit input (SplitMix64's finaliser).
quint64 mix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Mixes b on its own before xoring it into a, so the two arguments are not interchangeable;
// callers pass (seed, tag) pairs to draw a separate value for each purpose.
quint64 mix(quint64 a, quint64 b)
{
    return mix(a ^ mix(b));
}

// A value in [0, 1) from a hash.
double unit(quint64 h)
{
    // Keeps the top 53 bits, the width of a double's significand, and divides by 2^53, so every
    // result is exact and strictly below 1.
    return double(h >> 11) / double(1ULL << 53);
}

// Bit i of a machine's installed and running masks stands for kCatalogue[i], so the catalogue must
// stay within the 32 bits of those quint32 masks.
struct CatalogueApp
{
    const char *bundleId;
    const char *name;
    const char *version;
    double sizeMb;
};

// The maker's apps a demo machine may have. The first one, the agent itself, is on every machine
// and always runs.
constexpr std::array<CatalogueApp, 11> kCatalogue{{
    {"com.morvane.QuavVigilex", "QUAV Vigilex", "1.0.0", 48.2},
    {"com.morvane.QUAV-Capture", "QUAV Capture", "4.2.1", 212.5},
    {"com.morvane.QUAV-Tether", "QUAV Tether", "2.8.0", 96.4},
    {"com.morvane.QUAV-Kiosk", "QUAV Kiosk", "3.1.4", 154.0},
    {"com.morvane.QUAV-Print", "QUAV Print", "5.0.2", 88.7},
    {"com.morvane.QUAV-PrintQueue", "QUAV Print Queue", "1.9.0", 35.1},
    {"com.morvane.QUAV-Upload", "QUAV Upload", "2.3.3", 41.9},
    {"com.morvane.QUAV-Sales", "QUAV Sales", "1.4.0", 120.3},
    {"com.morvane.QUAV-Display", "QUAV Display", "2.0.5", 77.6},
    {"com.morvane.QUAV-Slideshow", "QUAV Slideshow", "1.2.0", 52.8},
    {"com.morvane.QUAV-Backup", "QUAV Backup", "1.0.8", 29.4},
}};

// Entries are picked by hash modulo array size, so changing the length of any pool reshuffles the
// names derived from a given seed.
constexpr std::array<const char *, 6> kRoles{"Kiosk",      "Print Station", "Capture Desk",
                                             "Sales Desk", "Display",       "Upload Station"};
constexpr std::array<const char *, 8> kPlaces{"Harbour", "North",  "Riverside", "Old Town",
                                              "Airport", "Garden", "Castle",    "Lakeside"};
constexpr std::array<const char *, 5> kVenues{"Pavilion", "Hall", "Terrace", "Arena", "Gallery"};
// The constructor's modelIndex uses indices 0–1 for desktops and 2–3 for laptops, so this array
// needs at least four entries.
constexpr std::array<const char *, 4> kModels{"ThinkCentre M75q Gen 2", "OptiPlex 7010 Micro", "ThinkPad T14 Gen 3",
                                              "EliteBook 840 G9"};
// As an agent sends it: "<major>.<minor>.<patch>" of its distribution.
constexpr const char *kOsVersion = "12.11.0";

// A linear search that returns -1 when the id is not in the catalogue; callers test for a negative
// result before shifting by it.
int indexOf(const QString &bundleId)
{
    for (size_t i = 0; i < kCatalogue.size(); ++i) {
        if (bundleId == QLatin1String(kCatalogue[i].bundleId))
            return int(i);
    }
    return -1;
}

// Formats seconds since the epoch in UTC through gmtime_r; for example, 0 gives "1970-01-01
// 00:00:00".
QString timeText(qint64 secs)
{
    const time_t time = time_t(secs);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return QString::fromLatin1(text);
}

// Lists the ids of the set bits in catalogue order as compact JSON text; for example, mask 0b101
// gives the ids of entries 0 and 2.
QString runningText(quint32 running)
{
    QJsonArray ids;
    for (size_t i = 0; i < kCatalogue.size(); ++i) {
        if (running & (1U << i))
            ids.append(QLatin1String(kCatalogue[i].bundleId));
    }
    return compactJson(ids);
}

// The text as a JSON string, quotes included.
QByteArray jsonString(const QString &text)
{
    // Wrapping the text in a one-element array lets QJsonDocument do the escaping; the brackets
    // are then cut off, so a"b becomes "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2); // without the brackets
}

// The latest moment at or before `t` on the grid phase + k * period.
qint64 gridAtOrBefore(qint64 t, qint64 phase, qint64 period)
{
    const qint64 offset = t - phase;
    // This is floor division, so times before the phase round down, not toward zero. With phase 10
    // and period 60: t=5 gives k=-1 and a result of -50, and t=130 gives k=2 and a result of 130.
    const qint64 k = offset >= 0 ? offset / period : -((-offset + period - 1) / period);
    return phase + k * period;
}

} // namespace

// Each value comes from mix of the seed and an index, so a given (machines, seed, start) always
// yields the same fleet.
DemoFleet::DemoFleet(int machines, quint64 seed, std::chrono::milliseconds commandDelay, const QDateTime &start,
                     int locationCount)
    : m_seed(seed), m_start(start.toSecsSinceEpoch()), m_commandDelay(commandDelay)
{
    const int count = std::max(0, machines);
    // For example, 5 machines give 3 locations, 100 give max(3, 2) = 3, and 400 give 10.
    const int spread = count <= 12 ? std::min(3, count) : std::max(3, count / 40);
    // An explicit count is capped at the machine count. Zero machines give zero locations, and the
    // machine loop then never runs, so its i % locations never divides by zero.
    const int locations = count == 0 ? 0 : locationCount > 0 ? std::min(locationCount, count) : spread;
    m_locations.reserve(size_t(locations));
    for (int i = 0; i < locations; ++i) {
        // The first three locations are fixed. DOCK has an empty name, so populate and appStatus
        // meet the unnamed case with the default seed too.
        switch (i) {
        case 0:
            m_locations.push_back({QStringLiteral("PIER"), QStringLiteral("Pier Pavilion")});
            break;
        case 1:
            m_locations.push_back({QStringLiteral("HALL"), QStringLiteral("Grand Hall")});
            break;
        case 2:
            m_locations.push_back({QStringLiteral("DOCK"), QString()}); // a location without a name
            break;
        default: {
            const quint64 h = mix(seed, 0x10000 + quint64(i));
            QString name;
            // Generated locations at i = 5, 8, 11, … stay unnamed; the code is zero-padded, so i =
            // 5 gives "V0005".
            if (i % 3 != 2) {
                name = QStringLiteral("%1 %2").arg(QLatin1String(kPlaces[h % kPlaces.size()]),
                                                   QLatin1String(kVenues[(h >> 8) % kVenues.size()]));
            }
            m_locations.push_back({QStringLiteral("V%1").arg(i, 4, 10, QLatin1Char('0')), name});
        }
        }
    }

    // The silent machine and the network-change machine are different machines: the last one and
    // the second one. A fleet of two has only the network change, and a fleet of one has neither.
    if (count >= 3)
        m_silentIndex = count - 1;
    if (count >= 2)
        m_wifiIndex = 1;

    m_machines.reserve(size_t(count));
    m_bySerial.reserve(count);
    for (int i = 0; i < count; ++i) {
        Machine m;
        m.index = i;
        // The fields below read this per-machine seed at different shifts, so each trait varies on
        // its own.
        m.seed = mix(seed, quint64(i));
        m.serial = QStringLiteral("QVD%1").arg(i + 1, 7, 10, QLatin1Char('0'));
        // With 1-based numbering, machines 7, 14, 21, … get no display name.
        if (i % 7 != 6) // every seventh machine has no name of its own: the roster shows its serial
            m.displayName = QStringLiteral("%1 %2").arg(QLatin1String(kRoles[m.seed % kRoles.size()])).arg(i + 1);
        // Machines are dealt round-robin, so with 3 locations, machines 0, 3, 6, … share location
        // 0.
        m.location = i % locations;
        // Spreads the machines' report times over the period, so they don't all report at the same
        // moment.
        m.phase = qint64((m.seed >> 8) % kTelemetryPeriod);
        m.laptop = (m.seed >> 16) % 4 == 0;
        // Laptops are always on wifi; the network-change machine is forced onto wifi so it has an
        // SSID to change.
        m.wifi = m.laptop || (m.seed >> 20) % 3 == 0 || i == m_wifiIndex;
        m.modelIndex = int((m.laptop ? 2 : 0) + (m.seed >> 24) % 2);
        m.cpuCores = (m.seed >> 28) % 2 == 0 ? 8 : 12;
        m.ramTotalGb = (m.seed >> 30) % 2 == 0 ? 16 : 32;
        m.diskTotalGb = (m.seed >> 32) % 2 == 0 ? 512 : 1024;
        // Machine 0 is pinned at 94% so that populate's disk alert holds; every other machine gets
        // between 25% and 70%.
        m.diskFraction = i == 0 ? 0.94 : 0.25 + 0.45 * unit(mix(m.seed, 1));

        // The agent, and four to seven other apps of the catalogue; about two thirds of those run.
        m.installed = 1;
        m.running = 1;
        const int extra = 4 + int((m.seed >> 36) % 4);
        // The attempt cap bounds the loop if the hashes keep landing on installed apps; on that
        // path fewer than extra apps may get installed.
        for (int n = 0, attempt = 0; n < extra && attempt < 64; ++attempt) {
            // The index is always in 1..10, so the agent at index 0, set just above, is never
            // drawn again.
            const int app = 1 + int(mix(m.seed, 100 + quint64(attempt)) % (kCatalogue.size() - 1));
            if (m.installed & (1U << app))
                continue;
            m.installed |= 1U << app;
            // A separate hash decides running, true for about two in three apps.
            if (mix(m.seed, 200 + quint64(app)) % 3 != 0)
                m.running |= 1U << app;
            ++n;
        }

        // Up since before the history begins, restarted once in it (on most machines).
        m.boots.push_back(m_start - kHistorySeconds - 86400 - qint64(mix(m.seed, 2) % (5 * 86400)));
        // About three machines in four get a later boot, between 1 hour and 6 days plus 1 hour
        // before the start.
        if (mix(m.seed, 3) % 4 != 0)
            m.boots.push_back(m_start - 3600 - qint64(mix(m.seed, 4) % (6 * 86400)));

        // Example with 3 locations and i = 4: host 3, block 1, subnet 10 when wired, giving
        // 10.1.10.3. Each block of 250 machines per location moves to the next subnet.
        const int host = (i / std::max(1, locations)) % 250 + 2;
        const int block = m.location % 250;
        const int subnet = (m.wifi ? 20 : 10) + (i / std::max(1, locations)) / 250 % 10;
        m.ipAddress = QStringLiteral("10.%1.%2.%3").arg(block).arg(subnet).arg(host);
        if (i == m_wifiIndex) {
            m.wifiChangeAt = m_start - kWifiChangeSeconds;
            // The earlier address sits ten subnets higher. This machine is always on wifi, so its
            // subnet is at least 20 and the earlier one at least 30.
            m.earlierIpAddress = QStringLiteral("10.%1.%2.%3").arg(block).arg(subnet + 10).arg(host);
        }
        if (i == m_silentIndex)
            m.silentSince = m_start - kSilentSeconds;
        // The index is recorded before push_back, so it matches the machine's position in
        // m_machines.
        m_bySerial.insert(m.serial, i);
        m_machines.push_back(std::move(m));
    }
}

// Writes info and a last check-in for each machine into the entry server.machine gives for its
// serial. It then adds the fixed alerts and notes, taking ids from the server's counters.
void DemoFleet::populate(ServerState &server) const
{
    for (const Machine &m : m_machines) {
        ServerState::Machine &entry = server.machine(m.serial);
        const Location &location = m_locations[size_t(m.location)];
        entry.info.displayName = m.displayName;
        entry.info.locationCode = location.code;
        entry.info.locationName = location.name;
        entry.info.ipAddress = m.ipAddress;
        entry.lastCheckIn = QDateTime::fromSecsSinceEpoch(lastCheckInSecs(m, m_start), Qt::UTC);
    }

    // Each alert gets the next alert id, starts unacknowledged and carries its time twice: as ISO
    // text and in timeText form.
    const auto addAlert = [&server](QJsonObject alert, qint64 at) {
        alert.insert(QStringLiteral("id"), server.nextAlertId++);
        alert.insert(QStringLiteral("acknowledged"), 0);
        alert.insert(QStringLiteral("timestamp"), isoText(QDateTime::fromSecsSinceEpoch(at, Qt::UTC)));
        alert.insert(QStringLiteral("created_at"), timeText(at));
        server.alertList.push_back(alert);
    };
    if (!m_machines.empty()) {
        const Machine &full = m_machines.front();
        const double used = full.diskTotalGb * full.diskFraction;
        // With 512 GB, 512 × 0.94 = 481.28 GB are used, so the message shows qRound(30.72) = 31 GB
        // free of 512 GB.
        addAlert(QJsonObject{{QStringLiteral("serial"), full.serial},
                             {QStringLiteral("severity"), QStringLiteral("critical")},
                             {QStringLiteral("category"), QStringLiteral("disk")},
                             {QStringLiteral("title"), QStringLiteral("Disk Almost Full")},
                             {QStringLiteral("message"), QStringLiteral("Storage is %1% full (%2 GB free of %3 GB)")
                                                             .arg(int(full.diskFraction * 100))
                                                             .arg(qRound(full.diskTotalGb - used))
                                                             .arg(qRound(full.diskTotalGb))}},
                 m_start - 40 * 60);
    }
    if (m_silentIndex >= 0) {
        // Raised at the start, in the agent's words: the whole hours since the machine's last check-in.
        const Machine &silent = m_machines[size_t(m_silentIndex)];
        const QString name = silent.displayName.isEmpty() ? silent.serial : silent.displayName;
        // lastCheckInSecs returns silentSince here, so this is kSilentSeconds / 3600, truncated to
        // whole hours.
        const qint64 hoursSilent = (m_start - lastCheckInSecs(silent, m_start)) / 3600;
        addAlert(QJsonObject{{QStringLiteral("serial"), silent.serial},
                             {QStringLiteral("severity"), QStringLiteral("warning")},
                             {QStringLiteral("category"), QStringLiteral("offline")},
                             {QStringLiteral("title"), name + QStringLiteral(" — No Recent Data")},
                             {QStringLiteral("message"), QStringLiteral("Last seen %1 hours ago").arg(hoursSilent)}},
                 m_start);
    }
    if (!m_machines.empty()) {
        const QString serial = m_machines.front().serial;
        // Both notes go to machine 0 and are dated 26 hours and 3 hours before the start.
        for (const auto &[note, ago] : {std::pair{QStringLiteral("Moved next to the north entrance"), 26 * 3600},
                                        std::pair{QStringLiteral("Printer cable replaced"), 3 * 3600}}) {
            server.notes.push_back(QJsonObject{
                {QStringLiteral("id"), server.nextNoteId++},
                {QStringLiteral("serial"), serial},
                {QStringLiteral("author"), QStringLiteral("admin")},
                {QStringLiteral("note"), note},
                {QStringLiteral("created_at"), timeText(m_start - ago)},
            });
        }
    }
}

bool DemoFleet::contains(const QString &serial) const
{
    return m_bySerial.contains(serial);
}

std::vector<QString> DemoFleet::serials() const
{
    std::vector<QString> list;
    list.reserve(m_machines.size());
    for (const Machine &m : m_machines)
        list.push_back(m.serial);
    return list;
}

int DemoFleet::locationCount() const
{
    return int(m_locations.size());
}

QString DemoFleet::silentSerial() const
{
    return m_silentIndex >= 0 ? m_machines[size_t(m_silentIndex)].serial : QString();
}

QString DemoFleet::wifiChangeSerial() const
{
    return m_wifiIndex >= 0 ? m_machines[size_t(m_wifiIndex)].serial : QString();
}

// The pointer aims into m_machines; no code here grows that vector after the constructor, so the
// pointer stays valid.
const DemoFleet::Machine *DemoFleet::find(const QString &serial) const
{
    const auto it = m_bySerial.constFind(serial);
    return it == m_bySerial.cend() ? nullptr : &m_machines[size_t(*it)];
}

// Starts from the initial mask and applies each change up to t. It stops at the first later
// change, which relies on carryOut appending changes in time order.
quint32 DemoFleet::runningAt(const Machine &m, qint64 t) const
{
    quint32 running = m.running;
    for (const RunningChange &change : m.changes) {
        if (change.at > t)
            break;
        running = change.running;
    }
    return running;
}

// Returns the last boot, in list order, that is not after t, or the first boot when t precedes
// them all.
qint64 DemoFleet::bootAt(const Machine &m, qint64 t) const
{
    qint64 boot = m.boots.front();
    for (const qint64 b : m.boots) {
        if (b > t)
            break;
        boot = b;
    }
    return boot;
}

qint64 DemoFleet::lastCheckInSecs(const Machine &m, qint64 now) const
{
    // A silent machine's check-in stays frozen at silentSince, or at now if that is earlier.
    if (m.silentSince != 0)
        return std::min(m.silentSince, now);
    // Otherwise it is the latest check-in grid point, unless a report sent after a command is
    // later than that point and not after now.
    qint64 last = gridAtOrBefore(now, m.phase, kCheckInPeriod);
    if (!m.reports.empty() && m.reports.back() <= now)
        last = std::max(last, m.reports.back());
    return last;
}

QDateTime DemoFleet::lastCheckIn(const QString &serial, const QDateTime &now) const
{
    const Machine *m = find(serial);
    if (!m)
        return {};
    return QDateTime::fromSecsSinceEpoch(lastCheckInSecs(*m, now.toSecsSinceEpoch()), Qt::UTC);
}

// Appends one sample object straight into out as JSON text. Every value derives from the machine's
// seed and t, so repeating a request repeats the sample. texts caches text that many samples
// share.
void DemoFleet::appendSample(QByteArray &out, const Machine &m, qint64 t, SampleTexts &texts) const
{
    const quint64 h = mix(m.seed, quint64(t));
    // A working day: busier from late morning to early evening, with noise on top.
    const double hourOfDay = double(((t % 86400) + 86400) % 86400) / 3600.0;
    // Peaks at 15:00 UTC, where the sine argument is π/2 and daily is 1, and bottoms out at 03:00.
    const double daily = 0.5 + 0.5 * std::sin((hourOfDay - 9.0) / 24.0 * 2.0 * M_PI);
    const double cpu = std::round(std::clamp(5.0 + 45.0 * daily + 20.0 * unit(h), 1.0, 99.0) * 10) / 10;
    const double ramUsed = m.ramTotalGb * std::clamp(0.35 + 0.3 * daily + 0.1 * unit(mix(h, 1)), 0.1, 0.97);
    // The used fraction is 1% lower per day before the start, so the disk fills up over the
    // history window.
    const double diskUsed =
        m.diskTotalGb *
        std::clamp(m.diskFraction - 0.01 * double(m_start - t) / 86400.0 + 0.002 * unit(mix(h, 2)), 0.05, 0.99);
    const quint32 running = runningAt(m, t);
    // A wifiChangeAt of 0 means the address never changed; before the change, the sample reports
    // the earlier address.
    const bool afterChange = m.wifiChangeAt == 0 || t >= m.wifiChangeAt;
    const QString &ip = afterChange ? m.ipAddress : m.earlierIpAddress;

    // The foreground app is the lowest-index running app after the agent; with only the agent
    // running it stays -1 and empty strings are sent.
    int foreground = -1;
    for (size_t i = 1; i < kCatalogue.size(); ++i) {
        if (running & (1U << i)) {
            foreground = int(i);
            break;
        }
    }
    // Caches keyed by running mask and by IP; neighbouring samples usually share both, so the JSON
    // is built once per value.
    auto runningIt = texts.running.find(running);
    if (runningIt == texts.running.end())
        runningIt = texts.running.emplace(running, jsonString(runningText(running))).first;
    auto interfaceIt = texts.interfaces.find(ip);
    if (interfaceIt == texts.interfaces.end()) {
        const QJsonArray interfaces{
            QJsonObject{{QStringLiteral("name"), texts.interfaceName},
                        {QStringLiteral("type"), m.wifi ? QStringLiteral("wifi") : QStringLiteral("ethernet")},
                        {QStringLiteral("ip_address"), ip},
                        {QStringLiteral("is_active"), true}}};
        interfaceIt = texts.interfaces.emplace(ip, jsonString(compactJson(interfaces))).first;
    }

    // Each field writes its own leading comma, which works because "serial" is always written
    // first, without one.
    const auto number = [&out](const char *key, double value) {
        out += ',';
        out += '"';
        out += key;
        out += "\":";
        // Twelve significant digits in 'g' format print whole numbers such as 512 with no
        // decimals.
        out += QByteArray::number(value, 'g', 12);
    };
    const auto text = [&out](const char *key, const QByteArray &quoted) {
        out += ',';
        out += '"';
        out += key;
        out += "\":";
        out += quoted;
    };
    out += "{\"serial\":";
    out += texts.serial;
    number("disk_total_gb", m.diskTotalGb);
    number("disk_used_gb", std::round(diskUsed * 10) / 10);
    number("disk_free_gb", std::round((m.diskTotalGb - diskUsed) * 10) / 10);
    number("ram_total_gb", m.ramTotalGb);
    number("ram_used_gb", std::round(ramUsed * 100) / 100);
    number("cpu_usage", cpu);
    number("cpu_cores", m.cpuCores);
    number("uptime_seconds", double(t - bootAt(m, t)));
    text("thermal_state", cpu > 85 ? QByteArrayLiteral("\"fair\"") : QByteArrayLiteral("\"nominal\""));
    text("os_version", texts.osVersion);
    text("model", texts.model);
    text("foreground_app", foreground < 0 ? QByteArrayLiteral("\"\"") : texts.appNames[size_t(foreground)]);
    text("foreground_bundle_id", foreground < 0 ? QByteArrayLiteral("\"\"") : texts.appIds[size_t(foreground)]);
    text("primary_interface", jsonString(texts.interfaceName));
    text("local_ip", jsonString(ip));
    text("created_at", '"' + timeText(t).toLatin1() + '"');
    // These list fields are JSON strings that hold JSON text, so an empty list is sent as "[]"
    // inside quotes.
    text("hung_apps", QByteArrayLiteral("\"[]\""));
    text("running_apps", runningIt->second);
    text("network_interfaces", interfaceIt->second);
    // Every fifth machine has the venue's photo share mounted at /mnt/photos, reported as the agent reports a
    // mount: by the last part of its mount point.
    text("network_mounts", m.index % 5 == 0 ? jsonString(QStringLiteral("[\"photos\"]")) : QByteArrayLiteral("\"[]\""));
    if (m.wifi)
        text("wifi_ssid", afterChange && m.wifiChangeAt != 0 ? texts.laterNetwork : texts.network);
    if (m.laptop) {
        // Battery state holds for each whole hour. About two hours in three are plugged in at
        // 91–100%; the rest are unplugged at 30–89%.
        const qint64 hourSlot = t / 3600;
        const bool plugged = mix(m.seed, quint64(hourSlot)) % 3 != 0;
        number("battery_level", plugged ? 100 - int(mix(m.seed, quint64(hourSlot) + 7) % 10)
                                        : 30 + int(mix(m.seed, quint64(hourSlot) + 9) % 60));
        number("is_plugged_in", plugged ? 1 : 0);
    }
    out += '}';
}

QByteArray DemoFleet::telemetryBody(const QString &serial, const QDateTime &since, const QDateTime &now) const
{
    const Machine *m = find(serial);
    // An unknown serial gets an empty list, not an error.
    if (!m)
        return QByteArrayLiteral("{\"telemetry\":[]}");
    qint64 last = now.toSecsSinceEpoch();
    if (m->silentSince != 0)
        last = std::min(last, m->silentSince);
    // Samples older than the history window are never produced, whatever since asks for.
    const qint64 first = std::max(since.toSecsSinceEpoch(), m_start - kHistorySeconds);

    // What every sample of the machine shares, as JSON text once.
    SampleTexts texts;
    texts.serial = jsonString(m->serial);
    texts.osVersion = jsonString(QLatin1String(kOsVersion));
    texts.model = jsonString(QLatin1String(kModels[size_t(m->modelIndex)]));
    texts.interfaceName = m->wifi ? QStringLiteral("wlp2s0") : QStringLiteral("enp1s0");
    const Location &location = m_locations[size_t(m->location)];
    // "PIER" gives "Pier" and so "Pier-Guest"; a code such as "V0005" stays as it is.
    const QString venue = location.code.left(1) + location.code.mid(1).toLower();
    texts.network = jsonString(venue + QStringLiteral("-Guest"));
    texts.laterNetwork = jsonString(venue + QStringLiteral("-Staff"));
    for (const CatalogueApp &app : kCatalogue) {
        texts.appNames.push_back(jsonString(QLatin1String(app.name)));
        texts.appIds.push_back(jsonString(QLatin1String(app.bundleId)));
    }

    // The samples on the machine's grid and those sent after commands, merged newest first.
    QByteArray out = QByteArrayLiteral("{\"telemetry\":[");
    if (last >= first)
        out.reserve(qsizetype((last - first) / kTelemetryPeriod + 1) * 900);
    bool any = false;
    // t walks the grid downward, and extra points just past the last command report at or before
    // last.
    qint64 t = gridAtOrBefore(last, m->phase, kTelemetryPeriod);
    auto extra = std::upper_bound(m->reports.begin(), m->reports.end(), last);
    while (true) {
        // When no reports are left, -1 stands in for one, so the grid always wins the max.
        const qint64 nextExtra = extra == m->reports.begin() ? -1 : *std::prev(extra);
        const qint64 next = std::max(t, nextExtra);
        // next < 0 ends the walk once the grid goes below zero, where -1 could otherwise tie with
        // or beat it.
        if (next < first || next < 0)
            break;
        if (any)
            out += ',';
        appendSample(out, *m, next, texts);
        any = true;
        // A report that falls exactly on a grid point advances both sources, so that moment gives
        // a single sample. Example: grid points g1 > g2 with a report r between them give r, then
        // g1 is skipped only if r equals it, then g2.
        if (next == nextExtra)
            --extra;
        if (next == t)
            t -= kTelemetryPeriod;
    }
    out += "]}";
    return out;
}

QJsonArray DemoFleet::installedApps(const QString &serial, const QDateTime &now) const
{
    const Machine *m = find(serial);
    if (!m)
        return {};
    // The report time is silentSince for a silent machine, otherwise the latest app-report grid
    // point, or a later report sent after a command.
    qint64 reported =
        m->silentSince != 0 ? m->silentSince : gridAtOrBefore(now.toSecsSinceEpoch(), m->phase, kAppReportPeriod);
    if (m->silentSince == 0 && !m->reports.empty())
        reported = std::max(reported, m->reports.back());
    const quint32 running = runningAt(*m, reported);
    QJsonArray apps;
    for (size_t i = 0; i < kCatalogue.size(); ++i) {
        if (!(m->installed & (1U << i)))
            continue;
        const CatalogueApp &app = kCatalogue[i];
        // The last-opened time is up to 599 s after the boot in force at report time, so a restart
        // command moves it.
        const qint64 opened = bootAt(*m, reported) + qint64(mix(m->seed, 300 + i) % 600);
        apps.append(QJsonObject{
            {QStringLiteral("bundle_id"), QLatin1String(app.bundleId)},
            {QStringLiteral("name"), QLatin1String(app.name)},
            {QStringLiteral("version"), QLatin1String(app.version)},
            {QStringLiteral("build"), QString::number(100 + mix(m->seed, 400 + i) % 900)},
            {QStringLiteral("path"), QStringLiteral("/Applications/%1.app").arg(QLatin1String(app.name))},
            {QStringLiteral("file_size_mb"), app.sizeMb},
            {QStringLiteral("is_running"), bool(running & (1U << i))},
            {QStringLiteral("is_quav_app"), true},
            {QStringLiteral("last_opened"), isoText(QDateTime::fromSecsSinceEpoch(opened, Qt::UTC))},
            {QStringLiteral("reported_at"), timeText(reported)},
        });
    }
    return apps;
}

QJsonArray DemoFleet::appStatus(const QString &serial, const QDateTime &now) const
{
    const Machine *m = find(serial);
    if (!m)
        return {};
    const qint64 nowSecs = now.toSecsSinceEpoch();
    const qint64 checkIn = lastCheckInSecs(*m, nowSecs);
    const quint32 running = runningAt(*m, checkIn);
    const Location &location = m_locations[size_t(m->location)];
    QJsonArray apps;
    for (size_t i = 0; i < kCatalogue.size(); ++i) {
        if (!(m->installed & (1U << i)))
            continue;
        const quint32 bit = 1U << i;
        // A running app was last seen at the check-in used for the running mask.
        qint64 lastSeen = checkIn;
        if (!(running & bit)) {
            // Stopped by a command (the last change that took it away), or some hours before the start.
            lastSeen = m_start - 3600 - qint64(mix(m->seed, 500 + i) % (48 * 3600));
            // Walks the changes up to the check-in and keeps the time of the last one that took
            // this app from running to stopped.
            quint32 before = m->running;
            for (const RunningChange &change : m->changes) {
                if (change.at > checkIn)
                    break;
                if ((before & bit) && !(change.running & bit))
                    lastSeen = change.at;
                before = change.running;
            }
        }
        // Clamped at zero for a last-seen time after now. Example: 3.5 heartbeat periods of
        // silence give 3 − 1 = 2 misses.
        const qint64 silent = std::max<qint64>(0, nowSecs - lastSeen);
        QJsonObject entry{
            {QStringLiteral("app"), QLatin1String(kCatalogue[i].bundleId)},
            {QStringLiteral("app_version"), QLatin1String(kCatalogue[i].version)},
            {QStringLiteral("eventcode"), location.code},
            {QStringLiteral("status"),
             silent <= kOnlineWindowSeconds ? QStringLiteral("online") : QStringLiteral("offline")},
            {QStringLiteral("last_seen"), timeText(lastSeen)},
            {QStringLiteral("first_seen"),
             timeText(m_start - 30 * 86400 - qint64(mix(m->seed, 600 + i) % (60 * 86400)))},
            {QStringLiteral("consecutive_misses"), std::max<qint64>(0, silent / kHeartbeatPeriodSeconds - 1)},
            {QStringLiteral("uptime_90d"), std::round((95.0 + 5.0 * unit(mix(m->seed, 700 + i))) * 10) / 10},
            {QStringLiteral("telemetry"), QJsonObject{{QStringLiteral("agentMode"), i == 0}}},
        };
        if (!location.name.isEmpty())
            entry.insert(QStringLiteral("location_name"), location.name);
        apps.append(entry);
    }
    return apps;
}

// Applies one command to the machine at time now and returns success with the agent's result text.
// Only changes to the running mask are recorded, so launching an app that is already running
// succeeds without a change.
std::pair<bool, QString> DemoFleet::carryOut(ServerState &server, Machine &m, const QString &command,
                                             const QString &bundleId, bool hasBundleId, qint64 now)
{
    // Looked up before any command is checked; restart, collect_logs and unknown commands simply
    // ignore it.
    const int app = indexOf(bundleId);
    const quint32 running = runningAt(m, now);
    const auto setRunning = [&](quint32 next) {
        if (next != running)
            m.changes.push_back(RunningChange{now, next});
    };
    const bool appCommand = command == QLatin1String("quit_app") || command == QLatin1String("launch_app") ||
                            command == QLatin1String("restart_app");
    // The three app commands fail without a bundle_id, before anything is changed.
    if (appCommand && !hasBundleId)
        return {false, QStringLiteral("Missing bundle_id parameter")};

    if (command == QLatin1String("restart")) {
        // The new boot makes bootAt, and so uptime and last_opened, count from now onward.
        m.boots.push_back(now);
        return {true, QStringLiteral("Restart initiated")};
    }
    if (command == QLatin1String("quit_app")) {
        if (app < 0 || !(running & (1U << app)))
            return {false, QStringLiteral("App not running: ") + bundleId};
        setRunning(running & ~(1U << app));
        return {true, QStringLiteral("Quit ") + bundleId};
    }
    if (command == QLatin1String("launch_app")) {
        if (app < 0 || !(m.installed & (1U << app)))
            return {false, QStringLiteral("Failed to launch: ") + bundleId};
        setRunning(running | (1U << app));
        return {true, QStringLiteral("Launched ") + bundleId};
    }
    if (command == QLatin1String("restart_app")) {
        if (app < 0 || !(m.installed & (1U << app)))
            return {false, QStringLiteral("Failed to restart: ") + bundleId};
        // This has the same effect on the mask as launch_app: the app ends up running, and nothing
        // is recorded if it already was.
        setRunning(running | (1U << app));
        return {true, QStringLiteral("Restarted ") + bundleId};
    }
    if (command == QLatin1String("collect_logs")) {
        // Without a bundle_id the log is filed under "system" and attributed to "systemd"; with an
        // id that is not in the catalogue it is filed under that id but still attributed to
        // "systemd".
        const QString source = hasBundleId ? bundleId : QStringLiteral("system");
        const QString process = app >= 0 ? QString::fromLatin1(kCatalogue[size_t(app)].name).remove(QLatin1Char(' '))
                                         : QStringLiteral("systemd");
        static const std::array<const char *, 6> kMessages{"Started session",    "Connected to the print server",
                                                           "Upload queue empty", "Camera attached",
                                                           "Settings reloaded",  "Cache cleaned: 42 files"};
        QStringList lines;
        // Produces 5–8 lines, 97 s apart; the last line is 97 s before now.
        const int count = 5 + int(mix(m.seed, quint64(now)) % 4);
        for (int i = 0; i < count; ++i) {
            const qint64 at = now - qint64(count - i) * 97;
            lines << QStringLiteral("%1 %2[%3]: %4")
                         .arg(timeText(at), process)
                         .arg(1000 + m.index % 9000)
                         .arg(QLatin1String(kMessages[mix(m.seed, quint64(at)) % kMessages.size()]));
        }
        const QString text = lines.join(QLatin1Char('\n'));
        server.logs.push_back(QJsonObject{
            {QStringLiteral("id"), server.nextLogId++},
            {QStringLiteral("serial"), m.serial},
            {QStringLiteral("bundle_id"), source},
            {QStringLiteral("log_text"), text},
            {QStringLiteral("created_at"), timeText(now)},
        });
        // Reports the size of the UTF-8 encoding, in bytes.
        return {true, QStringLiteral("Collected %1 bytes of logs").arg(text.toUtf8().size())};
    }
    return {false, QStringLiteral("Unknown command: ") + command};
}

// Delivers pending commands for known machines and returns how many it delivered. Each command
// must first be seen once and then wait commandDelay, unless all is set. Commands for silent
// machines or unknown serials stay undelivered and are never timed.
int DemoFleet::runCommands(ServerState &server, const QDateTime &now, bool all)
{
    const qint64 nowSecs = now.toSecsSinceEpoch();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    int done = 0;
    for (ServerState::CommandRecord &command : server.commandList) {
        if (command.delivered)
            continue;
        const auto it = m_bySerial.constFind(command.serial);
        if (it == m_bySerial.cend())
            continue;
        Machine &m = m_machines[size_t(*it)];
        if (m.silentSince != 0)
            continue; // a silent machine never fetches its commands
        // try_emplace keeps the time of the first sighting, so later calls measure the wait from
        // that sighting.
        const qint64 firstSeen = m_firstSeen.try_emplace(command.id, nowMs).first->second;
        if (!all && nowMs - firstSeen < m_commandDelay.count())
            continue;
        // The timing entry is dropped once the command is delivered, so m_firstSeen holds only
        // commands still waiting.
        m_firstSeen.erase(command.id);
        const bool hasBundleId = command.params && command.params->contains(QStringLiteral("bundle_id"));
        const QString bundleId = hasBundleId ? command.params->value(QStringLiteral("bundle_id")) : QString();
        const auto [success, result] = carryOut(server, m, command.command, bundleId, hasBundleId, nowSecs);
        command.delivered = true;
        command.success = success;
        command.result = result;
        // As an agent does after a command: a telemetry and an installed-app report.
        if (m.reports.empty() || m.reports.back() < nowSecs)
            m.reports.push_back(nowSecs);
        ++done;
    }
    return done;
}

} // namespace vigilex::devserver
