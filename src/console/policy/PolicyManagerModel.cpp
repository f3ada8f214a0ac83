/*
 * Backs the policy manager page by keeping the policy list, the selected id and a status line, and
 * by routing every change through the policy engine. Add, save and delete each check the lock,
 * change the list model and then call persist, which writes the whole list and notes the edit.
 * m_writing makes the library-changed handler skip the reload that this model's own write causes.
 * Deletes and deploys are asynchronous engine calls; their callbacks use a QPointer to check
 * whether the model still exists. started connects the library follow and stopped removes it.
 */
#include "console/policy/PolicyManagerModel.h"

#include "agent/enforcement/PolicyEngine.h"
#include "console/policy/PolicyEditorRules.h"
#include "core/AppLock.h"

#include <QCollator>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSet>

#include <algorithm>

namespace vigilex {

namespace policytexts {

QString deployStatus(int deployed, int failed)
{
    // Any failure picks the combined form, for example deployStatus(3, 1) gives "Deployed 3,
    // failed 1".
    if (failed > 0) {
        return QStringLiteral("Deployed %1, failed %2").arg(deployed).arg(failed);
    }
    return deployed == 1 ? QStringLiteral("Deployed 1 policy") : QStringLiteral("Deployed %1 policies").arg(deployed);
}

// batchSize counts every policy attempted: a batch of 3 with one failed name gives "Deleted 2,
// failed 1", and a batch of 2 with both failed lists both names.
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

} // namespace policytexts

PolicyManagerModel::PolicyManagerModel(Clock &clock, PolicyEngine &engine, AppLock &lock, QObject *parent)
    : view::PageModel(clock, parent), m_engine(engine), m_lock(lock), m_list(new PolicyListModel(this))
{
    // Both lock signals only change what the page may do, so they are passed on as state changes.
    connect(&m_lock, &AppLock::isLockedChanged, this, &PolicyManagerModel::stateChanged);
    connect(&m_lock, &AppLock::policyLockedChanged, this, &PolicyManagerModel::stateChanged);
}

void PolicyManagerModel::started()
{
    // The connection handle is kept so that stopped can remove exactly this connection.
    m_libraryFollow = connect(&m_engine, &PolicyEngine::libraryChanged, this, [this] {
        // A library change raised while persist is writing comes from this model's own write;
        // reloading then would reset the list under the editor.
        if (!m_writing) {
            loadPolicies();
        }
    });
    loadPolicies();
}

void PolicyManagerModel::stopped()
{
    disconnect(m_libraryFollow);
}

const DevicePolicy *PolicyManagerModel::selectedPolicy() const
{
    if (!m_selectedPolicyId) {
        return nullptr;
    }
    // The selection is stored as an id rather than a row, so it survives removals and reloads; the
    // row is resolved on every call.
    const int row = rowOf(*m_selectedPolicyId);
    return row < 0 ? nullptr : &policies()[size_t(row)];
}

void PolicyManagerModel::select(std::optional<QUuid> id)
{
    // Selecting the current id again emits nothing, so the editor is not rebuilt.
    if (m_selectedPolicyId == id) {
        return;
    }
    m_selectedPolicyId = id;
    Q_EMIT stateChanged();
    // Emitted for every change, including to no selection, so the view either rebuilds the editor
    // or shows the empty state.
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
    // When both locks hold, only the console lock's notice is shown.
    if (m_lock.isLocked()) {
        return policytexts::consoleLocked;
    }
    return m_lock.policyLocked() ? policytexts::policiesLocked : QString();
}

void PolicyManagerModel::loadPolicies()
{
    PolicyEngine::LibraryRead read = m_engine.loadPoliciesForEditing();
    m_list->replaceAll(std::move(read.policies));
    // A selected policy that the new library no longer holds counts as no selection.
    if (!selectedPolicy()) {
        // For example, if an import removed the selected policy and the library is now [A, B], A
        // is selected; an empty library leaves nothing selected.
        m_selectedPolicyId = policies().empty() ? std::nullopt : std::optional(policies().front().id);
    }
    // The status is set only when there is a problem; otherwise the previous status stays.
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
    // The rollback restores m_writing on every return path, so a libraryChanged raised during
    // savePolicies is ignored by the handler in started.
    const QScopedValueRollback writing(m_writing, true);
    if (!m_engine.savePolicies(policies())) {
        setStatus(policytexts::saveFailed, true);
        return false;
    }
    m_engine.noteLocalEdit();
    // Clears the message but keeps the previous error flag, since the flag has no effect once no
    // message is shown.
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
    m_list->append(policy);
    // select emits selectedPolicyReplaced, so the view opens the editor on the new policy before
    // the write happens.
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
    // replaceAt may emit nothing for an unchanged policy, but the list is written either way.
    m_list->replaceAt(row, edited);
    return persist();
}

bool PolicyManagerModel::deleteRows(QList<int> rows)
{
    if (isReadOnly()) {
        return false;
    }
    // Sorting, removing duplicates and dropping out-of-range rows turns, for example, {2, 0, 2, 9}
    // with three policies into {0, 2}.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int row) { return row < 0 || size_t(row) >= policies().size(); });
    if (rows.isEmpty()) {
        return false;
    }
    std::vector<DevicePolicy> batch;
    for (int row : std::as_const(rows)) {
        batch.push_back(policies()[size_t(row)]);
    }
    // Copies of the list and the selection let a failed write put everything back exactly as it
    // was.
    const std::vector<DevicePolicy> before = policies();
    const std::optional<QUuid> selectedBefore = m_selectedPolicyId;
    const bool selectedGoes = m_selectedPolicyId && batch.front().id == *m_selectedPolicyId;
    // Removing from the highest row down keeps the remaining row numbers valid: with {0, 2},
    // removing row 0 first would move the policy at row 2 to row 1.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        m_list->removeAt(*it);
    }
    if (selectedGoes) {
        select(std::nullopt);
    }
    if (!persist()) {
        // The file still holds the policies: the list shows them again, the server keeps them, and the
        // failure stays on screen.
        m_list->replaceAll(before);
        if (selectedGoes) {
            select(selectedBefore);
        }
        Q_EMIT stateChanged();
        return false;
    }
    // The QPointer becomes null if the model is destroyed before the engine calls back. The engine
    // pointer is captured on its own because the static restore still needs it without the model.
    const QPointer self(this);
    PolicyEngine *engine = &m_engine;
    m_engine.deletePolicies(batch, [self, engine, batch](const QList<QUuid> &failed) {
        if (self) {
            self->finishDelete(batch, failed);
            return;
        }
        // The page went meanwhile: the policies whose server delete failed still come back into the
        // library, which the manager reads when it opens again.
        restoreInLibrary(*engine, batch, failed);
    });
    return true;
}

std::optional<std::vector<DevicePolicy>> PolicyManagerModel::withFailedRestored(std::vector<DevicePolicy> library,
                                                                                const std::vector<DevicePolicy> &batch,
                                                                                const QList<QUuid> &failed)
{
    // A set gives a quick lookup for each policy in the batch.
    const QSet<QUuid> failedIds(failed.begin(), failed.end());
    bool restored = false;
    for (const DevicePolicy &policy : batch) {
        const bool listed = std::any_of(library.cbegin(), library.cend(),
                                        [&policy](const DevicePolicy &kept) { return kept.id == policy.id; });
        // A failed policy that the library already holds, for example after a reload, is not added
        // a second time.
        if (failedIds.contains(policy.id) && !listed) {
            library.push_back(policy);
            restored = true;
        }
    }
    if (!restored) {
        return std::nullopt;
    }
    // Restored policies were appended at the end, so the list is re-sorted by name, ignoring case;
    // the stable sort keeps policies with equal names in their current order.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(library.begin(), library.end(), [&collator](const DevicePolicy &a, const DevicePolicy &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return library;
}

void PolicyManagerModel::restoreInLibrary(PolicyEngine &engine, const std::vector<DevicePolicy> &batch,
                                          const QList<QUuid> &failed)
{
    // Reads the file as it is now, because the page and its list no longer exist.
    std::optional<std::vector<DevicePolicy>> restored =
        withFailedRestored(engine.loadPoliciesForEditing().policies, batch, failed);
    // A failed write is logged by the engine.
    if (restored && engine.savePolicies(*restored)) {
        engine.noteLocalEdit();
    }
}

void PolicyManagerModel::finishDelete(const std::vector<DevicePolicy> &batch, const QList<QUuid> &failed)
{
    QStringList failedNames;
    for (const DevicePolicy &policy : batch) {
        // Names are collected in batch order for the status text.
        if (failed.contains(policy.id)) {
            failedNames.append(policy.name);
        }
    }
    // When nothing needs restoring, the list is left alone and only the status changes.
    if (std::optional<std::vector<DevicePolicy>> restored = withFailedRestored(policies(), batch, failed)) {
        m_list->replaceAll(std::move(*restored));
        const bool written = persist();
        // The list was reset, so the editor is rebuilt from the restored list even if the
        // selection did not change.
        Q_EMIT selectedPolicyReplaced();
        if (!written) {
            return; // "Could not save…" stays on screen: the restored policies are not on disk
        }
    }
    setStatus(policytexts::deleteStatus(int(batch.size()), failedNames), !failedNames.isEmpty());
}

bool PolicyManagerModel::deployPolicies()
{
    if (!canDeploy()) {
        return false;
    }
    // Set before the engine call, so canDeploy is false and a second deploy is refused until the
    // callback clears the flag.
    m_isSyncing = true;
    m_syncStatus.reset();
    Q_EMIT stateChanged();
    const QPointer self(this);
    // A password written into a share address (a file edited by hand) never leaves this computer.
    std::vector<DevicePolicy> outgoing = policies();
    policyeditor::removeSharePasswords(outgoing);
    // The callback sets the three fields directly and emits stateChanged once for all of them.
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
