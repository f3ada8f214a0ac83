#pragma once

#include "console/base/PageModel.h"
#include "console/policy/PolicyListModel.h"
#include "records/DevicePolicy.h"

#include <QList>
#include <QMetaObject>
#include <QUuid>

#include <optional>
#include <vector>

namespace vigilex {

class AppLock;
class Clock;
class PolicyEngine;

// The texts of the policy manager's outcomes.
namespace policytexts {
inline const QString newPolicyName = QStringLiteral("New Policy");
inline const QString noSelectionTitle = QStringLiteral("No Policy Selected");
inline const QString noSelectionSymbol = QStringLiteral("doc.text");
inline const QString noSelectionMessage = QStringLiteral("Select a policy or create a new one.");
inline const QString saveFailed = QStringLiteral("Could not save policies.json; the change is not kept on disk");
inline const QString consoleLocked = QStringLiteral("The console is locked. Unlock it to change policies.");
inline const QString policiesLocked = QStringLiteral("Policies are locked. Unlock them with the policy password to "
                                                     "create, edit, or delete policies.");
// "Deployed 1 policy", "Deployed 3 policies", "Deployed 1, failed 2".
QString deployStatus(int deployed, int failed);
// "Deleted 1 policy" / "Deleted n policies" when nothing failed; "Delete failed for <names>" when everything
// failed; otherwise "Deleted <s>, failed <f>".
QString deleteStatus(int batchSize, const QStringList &failedNames);
} // namespace policytexts

// The policy manager's state and operations, and its list of policies (list(): one row per policy, in the
// list's order).
//
// The list is the library file (`policies.json`) as the policy engine reads it for editing; every local
// change is written at once through the engine, which is then told of the edit. While the page is on screen
// the list follows the library: it is read when the page comes on screen and again whenever the engine
// reads the library anew (a settings import replaced it), so an edit never writes an older list over a
// newer file. Deploys and server deletes go through the engine's fleet queue. While the console is locked,
// or the policy lock holds, nothing changes.
class PolicyManagerModel : public view::PageModel
{
    Q_OBJECT
public:
    PolicyManagerModel(Clock &clock, PolicyEngine &engine, AppLock &lock, QObject *parent = nullptr);

    PolicyListModel &list() const { return *m_list; }
    const std::vector<DevicePolicy> &policies() const { return m_list->policies(); }
    // The row of the first policy with this id, or -1.
    int rowOf(const QUuid &id) const { return m_list->rowOf(id); }

    const std::optional<QUuid> &selectedPolicyId() const { return m_selectedPolicyId; }
    // The first policy with the selected id; none when nothing is selected or no policy has that id.
    const DevicePolicy *selectedPolicy() const;
    void select(std::optional<QUuid> id);

    bool isSyncing() const { return m_isSyncing; }
    const std::optional<QString> &syncStatus() const { return m_syncStatus; }
    bool syncIsError() const { return m_syncIsError; }

    // Whether changes are refused: the console is locked or the policy lock holds.
    bool isReadOnly() const;
    // Why, or empty when changes are allowed.
    QString lockNotice() const;
    bool policyLockHolds() const;
    bool canDeploy() const { return !isReadOnly() && !m_isSyncing; }

    // Reads the library (when the page comes on screen, and when the engine read it anew); selects the first
    // policy when none is selected or the selected one is gone. A file that could not be read was moved aside
    // by the engine and is reported in the status.
    void loadPolicies();
    // Appends a new policy, selects it and writes the list.
    bool addPolicy();
    // Puts the edited policy in place of the list's policy with its id, and writes the list.
    bool savePolicyEdits(const DevicePolicy &edited);
    // Removes the rows, writes the list and deletes them on the fleet server; a policy whose server delete
    // failed comes back (the list is then sorted by name), into the library file also when the page went
    // meanwhile. When the list cannot be written the rows stay, nothing is deleted on the server and the
    // failure stays in the status; when the restore cannot be written, its failure stays in the status.
    bool deleteRows(QList<int> rows);
    // Uploads every policy of the list as it is now.
    bool deployPolicies();

Q_SIGNALS:
    // The selection, the status, the syncing flag or the lock changed.
    void stateChanged();
    // The selected policy was replaced from outside its editor (load, restore), or another one was selected.
    void selectedPolicyReplaced();

protected:
    void started() override;
    void stopped() override;

private:
    bool persist();
    void setStatus(std::optional<QString> status, bool isError);
    void finishDelete(const std::vector<DevicePolicy> &batch, const QList<QUuid> &failed);
    // The list with the batch's policies whose delete failed put back (those it no longer holds), sorted by
    // name; none when nothing comes back.
    static std::optional<std::vector<DevicePolicy>> withFailedRestored(std::vector<DevicePolicy> library,
                                                                       const std::vector<DevicePolicy> &batch,
                                                                       const QList<QUuid> &failed);
    // The same restore written straight to the library file, when the page is gone.
    static void restoreInLibrary(PolicyEngine &engine, const std::vector<DevicePolicy> &batch,
                                 const QList<QUuid> &failed);

    PolicyEngine &m_engine;
    AppLock &m_lock;
    PolicyListModel *m_list;
    QMetaObject::Connection m_libraryFollow;
    // Set while the list is being written: the engine's reading of it is this model's own change.
    bool m_writing = false;
    std::optional<QUuid> m_selectedPolicyId;
    bool m_isSyncing = false;
    std::optional<QString> m_syncStatus;
    bool m_syncIsError = false;
};

} // namespace vigilex
