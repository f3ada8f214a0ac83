/*
 * Keeps the policies in a vector and presents them as a flat list model with one row per element.
 * Every change to the vector is wrapped in Qt's begin/end notifications so that attached views
 * stay in step. Rows are found by policy id with a linear scan. Replacing a row signals only when
 * the stored value differs.
 */
#include "console/policy/PolicyListModel.h"

#include <algorithm>

namespace vigilex {

int PolicyListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent would be a child of some row; the list is flat, so only the invisible root
    // has rows.
    return parent.isValid() ? 0 : int(m_policies.size());
}

QVariant PolicyListModel::data(const QModelIndex &index, int role) const
{
    // Rejects an index that points past the vector, for example row 3 when three policies are
    // held, and returns an empty variant.
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_policies.size()) {
        return {};
    }
    const DevicePolicy &policy = m_policies[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return policy.name;
    case IdRole:
        return policy.id;
    case MachineCountRole:
        return int(policy.assignedSerials.size());
    case KeepAliveCountRole:
        return int(policy.keepAliveRules.size());
    // Screen readers get one sentence, for example "Office, 4 machines, 2 keep-alive rules".
    case Qt::AccessibleTextRole:
        return QStringLiteral("%1, %2 machines, %3 keep-alive rules")
            .arg(policy.name)
            .arg(policy.assignedSerials.size())
            .arg(policy.keepAliveRules.size());
    default:
        return {};
    }
}

int PolicyListModel::rowOf(const QUuid &id) const
{
    const auto it =
        std::find_if(m_policies.begin(), m_policies.end(), [&](const DevicePolicy &p) { return p.id == id; });
    // The scan stops at the first match, so with duplicate ids the later ones are never found.
    return it == m_policies.end() ? -1 : int(it - m_policies.begin());
}

void PolicyListModel::replaceAll(std::vector<DevicePolicy> policies)
{
    beginResetModel();
    // Views see a reset, so every index they held before is invalid afterwards.
    m_policies = std::move(policies);
    endResetModel();
}

void PolicyListModel::append(DevicePolicy policy)
{
    // New policies always go at the end, so the new row number is the size before the push.
    const int row = int(m_policies.size());
    beginInsertRows({}, row, row);
    m_policies.push_back(std::move(policy));
    endInsertRows();
}

void PolicyListModel::removeAt(int row)
{
    if (row < 0 || size_t(row) >= m_policies.size()) {
        return;
    }
    beginRemoveRows({}, row, row);
    m_policies.erase(m_policies.begin() + row);
    endRemoveRows();
}

void PolicyListModel::replaceAt(int row, const DevicePolicy &policy)
{
    // An equal policy emits nothing, so callers can replace without checking first and views do
    // not repaint needlessly.
    if (row < 0 || size_t(row) >= m_policies.size() || m_policies[size_t(row)] == policy) {
        return;
    }
    m_policies[size_t(row)] = policy;
    Q_EMIT dataChanged(index(row), index(row));
}

} // namespace vigilex
