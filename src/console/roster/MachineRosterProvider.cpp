/*
 * Holds the console's machine list. refresh() fetches "fleet_machines", decodes and sorts it on a
 * worker thread, and hands it to apply(), which the constructor, setMachines and the override
 * setters also go through. apply() keeps the list as given in m_received, drops repeated serials,
 * adds or names this computer, lays the locally stored names over the server's, and only then
 * replaces m_machines and rebuilds the serial-to-row index. A generation counter lets the newest
 * refresh or setMachines win over replies that arrive later, and a count of requests in flight
 * drives refreshingChanged.
 */
#include "console/roster/MachineRosterProvider.h"

#include "agent/BlockingWork.h"
#include "agent/LogCategories.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"
#include "fleet/FleetAPIClient.h"
#include "platform/Clock.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <exception>

namespace vigilex {

namespace {

// The machines of a "fleet_machines" reply, off the main thread. Throws what the decoder throws.
std::vector<RosterMachine> decodeRoster(const QByteArray &body)
{
    std::vector<RosterMachine> machines =
        FleetAPIClient::decode<FleetMachinesResponse>(body, KeyStyle::Wire, QStringLiteral("Fleet machines")).machines;
    MachineRosterProvider::sortMachines(machines);
    return machines;
}

} // namespace

bool MachineRosterProvider::listedBefore(const RosterMachine &a, const RosterMachine &b)
{
    // Equal names, compared case-insensitively ("mac" and "Mac"), fall back to the serial, so
    // distinct serials always have a fixed order.
    const int byName = a.displayName.compare(b.displayName, Qt::CaseInsensitive);
    if (byName != 0) {
        return byName < 0;
    }
    return a.serialNumber < b.serialNumber;
}

MachineRosterProvider::MachineRosterProvider(FleetAPIClient &fleet, Clock &clock, LocalEntry thisMachine,
                                             QObject *parent)
    : QObject(parent), m_fleet(fleet), m_thisMachine(std::move(thisMachine)), m_clock(clock)
{
    // Applying an empty list at once lists this computer (when it has a serial) before any
    // refresh.
    apply({});
}

MachineRosterProvider::~MachineRosterProvider() = default;

bool MachineRosterProvider::refreshedWithin(std::chrono::seconds age) const
{
    // The comparison is strict: for an age of 30 seconds, a refresh exactly 30000 ms old no longer
    // counts.
    return m_refreshedAtMs && m_clock.monotonicMs() - *m_refreshedAtMs <
                                  std::chrono::duration_cast<std::chrono::milliseconds>(age).count();
}

const RosterMachine *MachineRosterProvider::machine(const QString &serial) const
{
    const auto found = m_rowBySerial.constFind(serial);
    // The index holds positions in m_machines and both are rebuilt together in apply(), so a
    // pointer from here is good only until the next apply.
    return found == m_rowBySerial.cend() ? nullptr : &m_machines[static_cast<size_t>(*found)];
}

QString MachineRosterProvider::displayName(const QString &serial) const
{
    const RosterMachine *entry = machine(serial);
    return entry ? entry->shownName() : serial;
}

void MachineRosterProvider::sortMachines(std::vector<RosterMachine> &machines)
{
    std::stable_sort(machines.begin(), machines.end(), listedBefore);
}

void MachineRosterProvider::setMachines(std::vector<RosterMachine> machines)
{
    ++m_generation; // a reply still on its way is older than this list
    sortMachines(machines);
    apply(std::move(machines));
}

QCoro::Task<> MachineRosterProvider::refresh()
{
    QPointer<MachineRosterProvider> self(this);
    const quint64 generation = ++m_generation;
    // Only the first of overlapping refreshes emits true, and the matching decrement below lets
    // only the last to finish emit false.
    if (m_inFlight++ == 0) {
        Q_EMIT refreshingChanged(true);
    }
    std::vector<RosterMachine> machines;
    QString error;
    bool ok = false;
    try {
        const QByteArray body = co_await m_fleet.getData(QStringLiteral("fleet_machines"));
        // If the provider was destroyed during the network wait, nothing of it is touched,
        // m_inFlight included.
        if (!self) {
            co_return;
        }
        // The lambda holds its own copy of the reply body, so decoding on the worker does not
        // depend on this coroutine frame.
        auto work = runBlocking([body] { return decodeRoster(body); });
        machines = co_await std::move(work);
        ok = true;
    } catch (const std::exception &e) {
        // A failed request and a decoder throw both end here with ok still false.
        error = errorText(e);
    }
    if (!self) {
        co_return;
    }
    if (--m_inFlight == 0) {
        Q_EMIT refreshingChanged(false);
    }
    // Example: refresh A takes generation 5, refresh B takes 6; when A's reply lands m_generation
    // is 6, so A is dropped even if B then fails.
    if (generation != m_generation) {
        co_return; // a newer refresh (or list) was started meanwhile
    }
    // A failure keeps m_machines and m_refreshedAtMs as they were.
    if (!ok) {
        m_lastError = error;
        logError(QStringLiteral("Fleet roster refresh failed: ") + error, logcat::general);
        co_return;
    }
    m_lastError.clear();
    m_refreshedAtMs = m_clock.monotonicMs();
    apply(std::move(machines));
    Q_EMIT refreshed();
}

QVariantMap MachineRosterProvider::nameOverrides() const
{
    return m_nameStore
               ? m_nameStore->dictionaryValue(FleetSettingsStore::machineNameOverridesKey).value_or(QVariantMap())
               : QVariantMap();
}

std::optional<QString> MachineRosterProvider::nameOverride(const QString &serial) const
{
    const QVariant name = nameOverrides().value(serial);
    // A stored value of another type counts as no override.
    return name.typeId() == QMetaType::QString ? std::optional<QString>(name.toString()) : std::nullopt;
}

void MachineRosterProvider::setNameOverrideStore(UserDefaults *defaults)
{
    m_nameStore = defaults;
    // Reapplying m_received lets the new store's names take effect without a refresh.
    apply(m_received);
}

bool MachineRosterProvider::setNameOverride(const QString &serial, const QString &name)
{
    if (!m_nameStore || serial.isEmpty()) {
        return false;
    }
    const QVariantMap before = nameOverrides();
    QVariantMap after = before;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        after.remove(serial);
    } else {
        after.insert(serial, trimmed);
    }
    if (!m_nameStore->set(FleetSettingsStore::machineNameOverridesKey, after)) {
        logError(QStringLiteral("Saving the name of machine %1 failed: %2").arg(serial, m_nameStore->lastWriteError()),
                 logcat::general);
        // The store keeps what it could not write in memory: put the previous names back there too.
        m_nameStore->set(FleetSettingsStore::machineNameOverridesKey, before.isEmpty() ? QVariant() : QVariant(before));
        return false;
    }
    // Rebuilding from m_received lets a removed override fall back to the server's or the local
    // name.
    apply(m_received);
    return true;
}

void MachineRosterProvider::apply(std::vector<RosterMachine> machines)
{
    // The list is kept before dedupe, the local entry and the overrides, so later reapplies start
    // from what was received.
    m_received = machines;
    // One entry per serial: the first in roster order stands, the repeats go.
    {
        QSet<QString> seen;
        seen.reserve(static_cast<qsizetype>(machines.size()));
        // erase_if keeps the order, so the first of each repeated serial survives.
        std::erase_if(machines, [&seen](const RosterMachine &m) {
            if (seen.contains(m.serialNumber)) {
                return true;
            }
            seen.insert(m.serialNumber);
            return false;
        });
    }
    if (m_thisMachine) {
        // The local entry is asked for afresh on every apply.
        RosterMachine local = m_thisMachine();
        const auto listed = std::find_if(machines.begin(), machines.end(),
                                         [&](const RosterMachine &m) { return m.serialNumber == local.serialNumber; });
        if (listed == machines.end()) {
            if (!local.serialNumber.isEmpty()) {
                // upper_bound keeps the list sorted, which holds because every list reaching apply
                // was sorted first; a local entry without a serial is not added.
                const auto at = std::upper_bound(machines.begin(), machines.end(), local, listedBefore);
                machines.insert(at, std::move(local));
            }
        } else if (listed->displayName.isEmpty() && !local.displayName.isEmpty()) {
            // The server knows this computer but has no name for it: the local name stands.
            listed->displayName = local.displayName;
            // The new name can move the entry, so the list is sorted again.
            sortMachines(machines);
        }
    }
    // Names given on this computer stand over the server's.
    if (const QVariantMap names = nameOverrides(); !names.isEmpty()) {
        for (RosterMachine &machine : machines) {
            const QVariant name = names.value(machine.serialNumber);
            // An empty override string is ignored here, leaving the received name.
            if (name.typeId() == QMetaType::QString && !name.toString().isEmpty()) {
                machine.displayName = name.toString();
            }
        }
        sortMachines(machines);
    }
    // An unchanged non-empty list returns quietly; an empty result is always stored and announced,
    // even when the list was already empty.
    if (machines == m_machines && !m_machines.empty()) {
        return;
    }
    m_machines = std::move(machines);
    m_rowBySerial.clear();
    m_rowBySerial.reserve(static_cast<qsizetype>(m_machines.size()));
    for (size_t row = 0; row < m_machines.size(); ++row) {
        m_rowBySerial.insert(m_machines[row].serialNumber, static_cast<qsizetype>(row));
    }
    Q_EMIT machinesChanged();
}

} // namespace vigilex
