#pragma once

#include "records/RosterMachine.h"

#include <QHash>
#include <QObject>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace vigilex {

class Clock;
class FleetAPIClient;
class UserDefaults;

// The console's list of the fleet's machines, read from the fleet server's "fleet_machines".
//
// `machines()` is in a stable order: by display name (case-insensitively), then by serial, so a refresh
// that returns the same machines in another order changes nothing. This computer is always listed: when
// the server does not know it (not yet reported, or the server cannot be reached), its entry is made
// from local data (`thisMachine`), and when the server lists it without a display name, the local name stands.
// A serial the server lists twice keeps its first entry in roster order; the repeats are dropped, so every
// view (the sidebar, its group counts, the machine page) reads the same one. A refresh that fails keeps the
// previous entries. `machinesChanged` is
// emitted only when the list really changes. The reply is decoded on a worker thread, so a roster of
// thousands of machines never holds up the main thread. Main thread only.
class MachineRosterProvider : public QObject
{
    Q_OBJECT
public:
    // The entry that stands for this computer when the server lists none; called at each refresh.
    using LocalEntry = std::function<RosterMachine()>;

    // `clock` dates the refreshes (refreshedWithin).
    MachineRosterProvider(FleetAPIClient &fleet, Clock &clock, LocalEntry thisMachine, QObject *parent = nullptr);
    ~MachineRosterProvider() override;

    const std::vector<RosterMachine> &machines() const { return m_machines; }
    // The entry with this serial (exact, case-sensitive), or null.
    const RosterMachine *machine(const QString &serial) const;
    // The display name of this serial: the entry's name, else the serial itself.
    QString displayName(const QString &serial) const;

    // Reloads the entries; returns normally whatever happens, leaving the previous entries when the
    // server fails. Overlapping calls: only the newest reply is applied.
    QCoro::Task<> refresh();
    bool isRefreshing() const { return m_inFlight > 0; }
    // The error text of the last refresh, empty after a success.
    const QString &lastError() const { return m_lastError; }
    // Whether a refresh succeeded less than `age` ago (false before the first one).
    bool refreshedWithin(std::chrono::seconds age) const;

    // Puts `machines` in place as a refresh would (sorted, this computer added); for the first fill and
    // for tests of the views above the roster.
    void setMachines(std::vector<RosterMachine> machines);

    // Names the administrator gave machines on this computer (the fleet server has no rename), kept in the
    // user defaults under FleetSettingsStore::machineNameOverridesKey as a dictionary from serial to name and
    // applied to the entries over the server's names. Without a store no name can be given.
    void setNameOverrideStore(UserDefaults *defaults);
    // Gives the machine `serial` the name `name` (trimmed; an empty name removes the override) and applies it
    // at once. False, with nothing changed, when there is no store or the store could not be written.
    bool setNameOverride(const QString &serial, const QString &name);
    // The override of `serial`, or none.
    std::optional<QString> nameOverride(const QString &serial) const;

    // The stable order of the roster, applied to any list of entries.
    static void sortMachines(std::vector<RosterMachine> &machines);
    static bool listedBefore(const RosterMachine &a, const RosterMachine &b);

Q_SIGNALS:
    void machinesChanged();
    void refreshingChanged(bool refreshing);
    // A refresh succeeded and its list is in place (whether or not it changed anything).
    void refreshed();

private:
    void apply(std::vector<RosterMachine> machines);
    QVariantMap nameOverrides() const;

    // The entries as last received, before the overrides were applied.
    std::vector<RosterMachine> m_received;
    UserDefaults *m_nameStore = nullptr;

    FleetAPIClient &m_fleet;
    LocalEntry m_thisMachine;
    std::vector<RosterMachine> m_machines;
    QHash<QString, qsizetype> m_rowBySerial;
    QString m_lastError;
    quint64 m_generation = 0;
    Clock &m_clock;
    // When the last refresh succeeded, on the clock's monotonic time.
    std::optional<qint64> m_refreshedAtMs;
    int m_inFlight = 0;
};

} // namespace vigilex
