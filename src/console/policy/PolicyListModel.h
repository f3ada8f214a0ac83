#pragma once

#include "records/DevicePolicy.h"

#include <QAbstractListModel>
#include <QUuid>

#include <vector>

namespace vigilex {

// The policy manager's list as an item model: one row per policy of the library, in the library's order.
// Rows are inserted, removed and changed in place; a reload resets the model.
class PolicyListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        MachineCountRole,
        KeepAliveCountRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const std::vector<DevicePolicy> &policies() const { return m_policies; }
    // The row of the first policy with this id, or -1.
    int rowOf(const QUuid &id) const;

    void replaceAll(std::vector<DevicePolicy> policies);
    void append(DevicePolicy policy);
    void removeAt(int row);
    // Puts `policy` in the row; the row changes only when the policy differs.
    void replaceAt(int row, const DevicePolicy &policy);

private:
    std::vector<DevicePolicy> m_policies;
};

} // namespace vigilex
