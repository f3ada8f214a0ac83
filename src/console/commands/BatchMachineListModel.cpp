/*
 * Presents a fixed list of roster machines as a flat Qt list model, one row per machine in the
 * given order, with the shown name for display and accessibility and the serial for SerialRole.
 */
#include "console/commands/BatchMachineListModel.h"

namespace vigilex {

BatchMachineListModel::BatchMachineListModel(std::vector<RosterMachine> machines, QObject *parent)
    : QAbstractListModel(parent), m_machines(std::move(machines))
{
}

int BatchMachineListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children: any valid parent has zero rows.
    return parent.isValid() ? 0 : int(m_machines.size());
}

QVariant BatchMachineListModel::data(const QModelIndex &index, int role) const
{
    // Foreign, stale or out-of-range indexes get an empty QVariant before the vector is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const RosterMachine &machine = m_machines[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return machine.shownName();
    case SerialRole:
        return machine.serialNumber;
    default:
        return {};
    }
}

// --- results ------------------------------------------------------------------------------------------

} // namespace vigilex
