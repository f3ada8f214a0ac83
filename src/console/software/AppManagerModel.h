#pragma once

#include "console/software/SoftwareRows.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <qcoro/qcorotask.h>

namespace vigilex {

struct AgentContext;
class PolicyEngine;
class UpdateService;

namespace software {

// The Software Updates page without a screen: the installed apps and backups as last read, the filter and
// search, the rows and their cards' states, and the page's actions over the update service.
//
// Discovery walks the app roots on a worker (the running set is read on the main thread first); both lists
// come from one walk. Update and Install of a card, Revert and Update All are busy while they run (their
// buttons disabled, so nothing is restarted or reinstalled twice). A refused update (the service recorded no
// state) or a failed revert shows its message on the card for five seconds. Update All stops as soon as the
// policy no longer allows updates. `changed` is emitted after every change of what the page shows.
class AppManagerModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int cardMessageSeconds = 5;

    AppManagerModel(const AgentContext &context, UpdateService &updates, PolicyEngine &policy,
                    QObject *parent = nullptr);

    // Reads the apps and backups, awaits the update check and reads both again.
    QCoro::Task<> reload();
    // Reads the apps and backups once (off the main thread).
    QCoro::Task<> readLocal();
    QCoro::Task<> updateAll();
    QCoro::Task<> update(QString bundleId);
    QCoro::Task<> revert(QString bundleId);

    const std::vector<InstalledApp> &installedApps() const { return m_installed; }
    const std::vector<AppBackup> &backups() const { return m_backups; }
    AppFilter filter() const { return m_filter; }
    void setFilter(AppFilter filter);
    const QString &searchText() const { return m_search; }
    void setSearchText(const QString &text);

    std::vector<AppDisplayInfo> rows() const;
    std::vector<AppDisplayInfo> shownRows() const;
    UpdatePolicy policy() const;
    bool blockedByPolicy() const { return updatesBlockedByPolicy(policy()); }
    bool isUpdatingAll() const { return m_updatingAll; }
    bool isBusy(const QString &bundleId) const { return m_busy.contains(bundleId); }
    bool isReloading() const { return m_reloads > 0; }
    // A message shown on the card for a few seconds (a refused update, a failed revert).
    QString cardMessage(const QString &bundleId) const { return m_messages.value(bundleId); }

    UpdateService &updateService() const { return m_updates; }

Q_SIGNALS:
    void changed();

private:
    void setBusy(const QString &bundleId, bool busy);
    void showCardMessage(const QString &bundleId, const QString &message);
    static QCoro::Task<> clearCardMessageLater(QPointer<AppManagerModel> self, QString bundleId, QString message);

    const AgentContext &m_context;
    UpdateService &m_updates;
    PolicyEngine &m_policy;
    std::vector<InstalledApp> m_installed;
    std::vector<AppBackup> m_backups;
    AppFilter m_filter = AppFilter::updatesAvailable;
    QString m_search;
    QSet<QString> m_busy;
    QHash<QString, QString> m_messages;
    bool m_updatingAll = false;
    int m_reloads = 0;
    quint64 m_readGeneration = 0;
};

// This computer's installed apps, read off the main thread: the running set is taken on the main thread,
// the walk runs on a worker. `applicationsFolderFirst` chooses which list wins for one identifier.
QCoro::Task<std::vector<InstalledApp>> readInstalledApps(const AgentContext &context, bool applicationsFolderFirst);

} // namespace software
} // namespace vigilex
