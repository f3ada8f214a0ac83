#include "console/policy/PolicyManagerModel.h"

#include "agent/enforcement/PolicyEngine.h"
#include "console/policy/PolicyEditorRules.h"
#include "core/AppLock.h"

#include <QCollator>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace vigilex {

namespace policytexts {

QString deployStatus(int deployed, int failed)
{
    if (failed > 0) {
        return QStringLiteral("Deployed %1, failed %2").arg(deployed).arg(failed);
    }
    return deployed == 1 ? QStringLiteral("Deployed 1 policy") : QStringLiteral("Deployed %1 policies").arg(deployed);
}

QString deleteStatus(int batchSize, const QStringList &failedNames)
{
    const int failed = int(failedNames.size());
    if (failed == 0) {
        return batchSize == 1 ? QStringLiteral("Deleted 1 policy")
                              : QStringLiteral("Deleted %1 policies").arg(batchSize);
    }
    if (failed == batchSize) {
        return QStringLiteral("Delete failed for ") + failedNames.join(QStringLiteral(", "));
    }
    return QStringLiteral("Deleted %1, failed %2").arg(batchSize - failed).arg(failed);
}

QString deleteQuestionTitle(int count)
{
    return count == 1 ? QStringLiteral("Delete Policy?") : QStringLiteral("Delete %1 Policies?").arg(count);
}

QString deleteQuestionMessage(const QStringList &names)
{
    const QString quoted = QStringLiteral("“") + names.join(QStringLiteral("”, “")) + QStringLiteral("”");
    return quoted + (names.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are")) +
           QStringLiteral(" removed from this computer and from the fleet server. Machines it assigns stop "
                          "receiving it.");
}

} // namespace policytexts

PolicyManagerModel::PolicyManagerModel(PolicyEngine &engine, AppLock &lock, QObject *parent)
    : QAbstractListModel(parent), m_engine(engine), m_lock(lock)
{
    connect(&m_lock, &AppLock::isLockedChanged, this, &PolicyManagerModel::stateChanged);
    connect(&m_lock, &AppLock::policyLockedChanged, this, &PolicyManagerModel::stateChanged);
}

int PolicyManagerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_policies.size());
}

QVariant PolicyManagerModel::data(const QModelIndex &index, int role) const
{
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
    case Qt::AccessibleTextRole:
        return QStringLiteral("%1, %2 machines, %3 keep-alive rules")
            .arg(policy.name)
            .arg(policy.assignedSerials.size())
            .arg(policy.keepAliveRules.size());
    default:
        return {};
    }
}

int PolicyManagerModel::rowOf(const QUuid &id) const
{
    const auto it =
        std::find_if(m_policies.begin(), m_policies.end(), [&](const DevicePolicy &p) { return p.id == id; });
    return it == m_policies.end() ? -1 : int(it - m_policies.begin());
}

const DevicePolicy *PolicyManagerModel::selectedPolicy() const
{
    if (!m_selectedPolicyId) {
        return nullptr;
    }
    const int row = rowOf(*m_selectedPolicyId);
    return row < 0 ? nullptr : &m_policies[size_t(row)];
}

void PolicyManagerModel::select(std::optional<QUuid> id)
{
    if (m_selectedPolicyId == id) {
        return;
    }
    m_selectedPolicyId = id;
    Q_EMIT stateChanged();
    Q_EMIT selectedPolicyReplaced();
}

bool PolicyManagerModel::isReadOnly() const
{
    return m_lock.isLocked() || m_lock.policyLocked();
}

bool PolicyManagerModel::policyLockHolds() const
{
    return m_lock.policyLocked();
}

QString PolicyManagerModel::lockNotice() const
{
    if (m_lock.isLocked()) {
        return policytexts::consoleLocked;
    }
    return m_lock.policyLocked() ? policytexts::policiesLocked : QString();
}

void PolicyManagerModel::replaceAll(std::vector<DevicePolicy> policies)
{
    beginResetModel();
    m_policies = std::move(policies);
    endResetModel();
}

void PolicyManagerModel::loadPolicies()
{
    PolicyEngine::LibraryRead read = m_engine.loadPoliciesForEditing();
    replaceAll(std::move(read.policies));
    if (!m_selectedPolicyId && !m_policies.empty()) {
        m_selectedPolicyId = m_policies.front().id;
    }
    if (read.problem) {
        setStatus(read.problem, true);
    }
    Q_EMIT stateChanged();
    Q_EMIT selectedPolicyReplaced();
}

void PolicyManagerModel::setStatus(std::optional<QString> status, bool isError)
{
    if (m_syncStatus == status && m_syncIsError == isError) {
        return;
    }
    m_syncStatus = std::move(status);
    m_syncIsError = isError;
    Q_EMIT stateChanged();
}

bool PolicyManagerModel::persist()
{
    if (!m_engine.savePolicies(m_policies)) {
        setStatus(policytexts::saveFailed, true);
        return false;
    }
    m_engine.noteLocalEdit();
    setStatus(std::nullopt, m_syncIsError);
    return true;
}

bool PolicyManagerModel::addPolicy()
{
    if (isReadOnly()) {
        return false;
    }
    DevicePolicy policy; // switched-off restart at 01:00 every day, admin-approved updates 1-5, nothing else
    policy.id = QUuid::createUuid();
    policy.name = policytexts::newPolicyName;
    const int row = int(m_policies.size());
    beginInsertRows({}, row, row);
    m_policies.push_back(policy);
    endInsertRows();
    select(policy.id);
    return persist();
}

bool PolicyManagerModel::savePolicyEdits(const DevicePolicy &edited)
{
    if (isReadOnly()) {
        return false;
    }
    const int row = rowOf(edited.id);
    if (row < 0) {
        return false;
    }
    if (m_policies[size_t(row)] != edited) {
        m_policies[size_t(row)] = edited;
        Q_EMIT dataChanged(index(row), index(row));
    }
    return persist();
}

bool PolicyManagerModel::deleteRows(QList<int> rows)
{
    if (isReadOnly()) {
        return false;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int row) { return row < 0 || size_t(row) >= m_policies.size(); });
    if (rows.isEmpty()) {
        return false;
    }
    std::vector<DevicePolicy> batch;
    for (int row : std::as_const(rows)) {
        batch.push_back(m_policies[size_t(row)]);
    }
    const bool selectedGoes = m_selectedPolicyId && batch.front().id == *m_selectedPolicyId;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        beginRemoveRows({}, *it, *it);
        m_policies.erase(m_policies.begin() + *it);
        endRemoveRows();
    }
    if (selectedGoes) {
        select(std::nullopt);
    }
    persist();
    const QPointer self(this);
    m_engine.deletePolicies(batch, [self, batch](const QList<QUuid> &failed) {
        if (self) {
            self->finishDelete(batch, failed);
        }
    });
    return true;
}

void PolicyManagerModel::finishDelete(const std::vector<DevicePolicy> &batch, const QList<QUuid> &failed)
{
    QStringList failedNames;
    std::vector<DevicePolicy> restore;
    const QSet<QUuid> failedIds(failed.begin(), failed.end());
    for (const DevicePolicy &policy : batch) {
        if (!failedIds.contains(policy.id)) {
            continue;
        }
        failedNames.append(policy.name);
        if (rowOf(policy.id) < 0) {
            restore.push_back(policy);
        }
    }
    if (!restore.empty()) {
        std::vector<DevicePolicy> policies = m_policies;
        policies.insert(policies.end(), restore.begin(), restore.end());
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(policies.begin(), policies.end(), [&collator](const DevicePolicy &a, const DevicePolicy &b) {
            return collator.compare(a.name, b.name) < 0;
        });
        replaceAll(std::move(policies));
        persist();
        Q_EMIT selectedPolicyReplaced();
    }
    setStatus(policytexts::deleteStatus(int(batch.size()), failedNames), !failedNames.isEmpty());
}

bool PolicyManagerModel::deployPolicies()
{
    if (!canDeploy()) {
        return false;
    }
    m_isSyncing = true;
    m_syncStatus.reset();
    Q_EMIT stateChanged();
    const QPointer self(this);
    // A password written into a share address (a file edited by hand) never leaves this computer.
    std::vector<DevicePolicy> outgoing = m_policies;
    policyeditor::removeSharePasswords(outgoing);
    m_engine.deployPolicies(std::move(outgoing), [self](PolicyEngine::DeployOutcome outcome) {
        if (!self) {
            return;
        }
        self->m_isSyncing = false;
        self->m_syncStatus = policytexts::deployStatus(outcome.deployed, outcome.failed);
        self->m_syncIsError = outcome.failed > 0;
        Q_EMIT self->stateChanged();
    });
    return true;
}

} // namespace vigilex
