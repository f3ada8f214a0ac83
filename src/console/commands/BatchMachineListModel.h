#pragma once

#include "records/RosterMachine.h"

#include <QAbstractListModel>

#include <vector>

namespace vigilex {

// The machines offered, one row each in the order given (DisplayRole: the name; SerialRole: the serial).
class BatchMachineListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { SerialRole = Qt::UserRole + 1 };

    explicit BatchMachineListModel(std::vector<RosterMachine> machines, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const std::vector<RosterMachine> &machines() const { return m_machines; }

private:
    std::vector<RosterMachine> m_machines;
};

} // namespace vigilex
