/*
 * Mirrors the roster's machines as a Qt list model and turns each machinesChanged into the
 * smallest set of model signals, so views keep their selection and persistent indexes. sync()
 * works in three passes over the current rows: it removes rows whose serial is gone, reorders the
 * survivors with one layout change that carries persistent indexes along by serial, then inserts
 * the new machines and emits dataChanged for changed ones. m_rowBySerial must match m_rows after
 * each pass; reindex() rewrites it from a given row. Health is computed from the injected clock
 * function at every data call.
 */
#include "console/roster/RosterListModel.h"

#include "console/base/ReportingHealth.h"
#include "console/roster/MachineRosterProvider.h"

#include <QSet>

#include <algorithm>

namespace vigilex {

RosterListModel::RosterListModel(MachineRosterProvider &roster, QString thisComputerSerial, Now now, QObject *parent)
    : QAbstractListModel(parent), m_roster(roster), m_thisComputerSerial(std::move(thisComputerSerial)),
      m_now(std::move(now))
{
    connect(&m_roster, &MachineRosterProvider::machinesChanged, this, &RosterListModel::sync);
    // m_rows starts empty, so this first sync fills the model through a reset.
    sync();
}

int RosterListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RosterListModel::rowOf(const QString &serial) const
{
    // An unknown serial gives -1.
    return m_rowBySerial.value(serial, -1);
}

QString RosterListModel::accessibleText(int row) const
{
    const RosterMachine &machine = machineAt(row);
    const QString name = machine.shownName();
    // The health label compares the last check-in with m_now() at each call, so it ages without
    // any roster change.
    QStringList parts{name, ReportingHealth::fromLastSeen(machine.lastCheckIn, m_now()).label()};
    if (machine.locationName && !machine.locationName->isEmpty()) {
        parts << *machine.locationName;
    }
    return parts.join(QStringLiteral(", "));
}

QVariant RosterListModel::data(const QModelIndex &index, int role) const
{
    // A row past the end, as a stale index can carry, yields an empty variant.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const RosterMachine &machine = machineAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole:
        return machine.shownName();
    case Qt::AccessibleTextRole:
        return accessibleText(index.row());
    case SerialRole:
        return machine.serialNumber;
    case LastCheckInRole:
        return machine.lastCheckIn ? QVariant(*machine.lastCheckIn) : QVariant();
    case IpAddressRole:
        return machine.ipAddress.value_or(QString());
    case LocationCodeRole:
        return machine.locationCode.value_or(QString());
    case LocationNameRole:
        return machine.locationName.value_or(QString());
    case IsThisMacRole:
        return machine.serialNumber == m_thisComputerSerial;
    case HealthRole:
        return static_cast<int>(ReportingHealth::fromLastSeen(machine.lastCheckIn, m_now()));
    default:
        return {};
    }
}

QHash<int, QByteArray> RosterListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(SerialRole, "serial");
    names.insert(DisplayNameRole, "displayName");
    names.insert(LastCheckInRole, "lastCheckIn");
    names.insert(IpAddressRole, "ipAddress");
    names.insert(LocationCodeRole, "locationCode");
    names.insert(LocationNameRole, "locationName");
    names.insert(IsThisMacRole, "isThisMac");
    names.insert(HealthRole, "health");
    return names;
}

void RosterListModel::reindex(int fromRow)
{
    // Entries are only overwritten, never dropped, so serials of removed rows must be erased
    // before this runs.
    for (int row = fromRow; row < static_cast<int>(m_rows.size()); ++row) {
        m_rowBySerial.insert(m_rows[static_cast<size_t>(row)].serialNumber, row);
    }
}

void RosterListModel::sync()
{
    const std::vector<RosterMachine> &next = m_roster.machines();
    if (m_rows.empty() || next.empty()) {
        // The first fill (and an emptied roster) is one reset: nothing is selected or expanded yet.
        beginResetModel();
        m_rows = next;
        m_rowBySerial.clear();
        reindex(0);
        endResetModel();
        return;
    }

    QHash<QString, int> nextRow;
    nextRow.reserve(static_cast<qsizetype>(next.size()));
    for (size_t row = 0; row < next.size(); ++row) {
        nextRow.insert(next[row].serialNumber, static_cast<int>(row));
    }

    // 1. Rows whose machine left, bottom up, a contiguous run at a time.
    for (int row = static_cast<int>(m_rows.size()) - 1; row >= 0;) {
        if (nextRow.contains(m_rows[static_cast<size_t>(row)].serialNumber)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !nextRow.contains(m_rows[static_cast<size_t>(first - 1)].serialNumber)) {
            --first;
        }
        beginRemoveRows({}, first, row);
        for (int gone = first; gone <= row; ++gone) {
            m_rowBySerial.remove(m_rows[static_cast<size_t>(gone)].serialNumber);
        }
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    // Removals shifted the rows, so the whole index is rewritten before the order is checked.
    reindex(0);

    // 2. The machines that stayed, in their new order (a renamed machine moves): one layout change.
    const bool inOrder = std::is_sorted(m_rows.cbegin(), m_rows.cend(), [&](const auto &a, const auto &b) {
        return nextRow.value(a.serialNumber) < nextRow.value(b.serialNumber);
    });
    if (!inOrder) {
        Q_EMIT layoutAboutToBeChanged();
        // Serials are noted before sorting so each persistent index can be moved to its machine's
        // new row.
        const QModelIndexList before = persistentIndexList();
        QStringList serials;
        for (const QModelIndex &index : before) {
            serials << m_rows[static_cast<size_t>(index.row())].serialNumber;
        }
        std::stable_sort(m_rows.begin(), m_rows.end(), [&](const auto &a, const auto &b) {
            return nextRow.value(a.serialNumber) < nextRow.value(b.serialNumber);
        });
        reindex(0);
        QModelIndexList after;
        for (qsizetype i = 0; i < before.size(); ++i) {
            after << index(m_rowBySerial.value(serials[i]), before[i].column());
        }
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged();
    }

    // 3. New machines where they belong, each run as one insertion; changed values as dataChanged.
    for (int row = 0; row < static_cast<int>(next.size());) {
        const RosterMachine &wanted = next[static_cast<size_t>(row)];
        if (row < static_cast<int>(m_rows.size()) &&
            m_rows[static_cast<size_t>(row)].serialNumber == wanted.serialNumber) {
            // A machine already in place is compared whole; only a changed one is replaced and
            // signalled.
            if (!(m_rows[static_cast<size_t>(row)] == wanted)) {
                m_rows[static_cast<size_t>(row)] = wanted;
                Q_EMIT dataChanged(index(row), index(row));
            }
            ++row;
            continue;
        }
        int last = row;
        // After the first two passes the rows follow next's order, so a mismatch means next[row]
        // is new. Rows A, C with next A, B, X, C: at row 1 B and X are not indexed but C is, so
        // rows 1 to 2 go in one insertion and C then matches at row 3.
        while (last + 1 < static_cast<int>(next.size()) &&
               !m_rowBySerial.contains(next[static_cast<size_t>(last + 1)].serialNumber)) {
            ++last;
        }
        beginInsertRows({}, row, last);
        m_rows.insert(m_rows.begin() + row, next.begin() + row, next.begin() + last + 1);
        // Every row from the insertion point on moved down, so the index is rewritten from there.
        reindex(row);
        endInsertRows();
        row = last + 1;
    }
}

} // namespace vigilex
