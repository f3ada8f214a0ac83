#pragma once

#include "records/RosterMachine.h"

#include <QAbstractListModel>
#include <QHash>

#include <functional>
#include <vector>

namespace vigilex {

class MachineRosterProvider;

// The roster as an item model: one row per machine, in the roster's order, identified by serial number.
//
// This is the console's pattern for a list that grows with the fleet: the model holds its rows and a hash
// from key to row; when the source changes it works out what changed and tells the views only that —
// removed rows, inserted rows, moved rows as one layout change, and `dataChanged` for a row whose values
// changed. Views keep their selection, scroll position and expanded state, because nothing is reset
// after the first fill. Texts that depend on the time (the reporting health) are worked out in data()
// for the rows a view paints, never stored.
class RosterListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        SerialRole = Qt::UserRole + 1,
        DisplayNameRole,
        LastCheckInRole,
        IpAddressRole,
        LocationCodeRole,
        LocationNameRole,
        IsThisMacRole,
        HealthRole, // ReportingHealth::Value as int, at the time `now` gives
    };

    using Now = std::function<QDateTime()>;

    // `thisComputerSerial`: the serial whose row is this computer's (IsThisMacRole).
    RosterListModel(MachineRosterProvider &roster, QString thisComputerSerial, Now now, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of this serial, or -1.
    int rowOf(const QString &serial) const;
    const RosterMachine &machineAt(int row) const { return m_rows[static_cast<size_t>(row)]; }
    // The accessible text of a row: the name, the health and the location, as a screen reader says it.
    QString accessibleText(int row) const;

private:
    void sync();
    void reindex(int fromRow);

    MachineRosterProvider &m_roster;
    QString m_thisComputerSerial;
    Now m_now;
    std::vector<RosterMachine> m_rows;
    QHash<QString, int> m_rowBySerial;
};

} // namespace vigilex
