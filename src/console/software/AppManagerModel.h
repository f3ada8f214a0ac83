#pragma once

#include "console/base/PageModel.h"
#include "console/software/SoftwareRows.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <qcoro/qcorotask.h>

namespace vigilex {

class PolicyEngine;
class ThisComputerApps;
class UpdateService;

namespace view {
class ActionOwner;
class TransientText;
} // namespace view

namespace software {

// The Software Updates page without a screen: the installed apps and backups as last read, the filter and
// search, the rows and their cards' states, and the page's actions over the update service.
//
// Discovery is this computer's one scan of its app roots; the applications folder's copy wins for an
// identifier. The page's pass reloads once when it comes on screen. Update and Install of a card, Revert and Update All
// are busy while they run (their buttons disabled, so nothing is restarted or reinstalled twice). A refused update (the
// service recorded no state) or a failed revert shows its message on the card for five seconds. Update All stops as
// soon as the policy no longer allows updates; it runs to the end of its list (and checks for updates
// again) when the page goes. `changed` is emitted after every change of what the page shows.
class AppManagerModel : public view::PageModel
{
    Q_OBJECT
public:
    static constexpr int cardMessageSeconds = 5;

    // Update All runs on `actions`: to the end of its list when the page goes.
    AppManagerModel(Clock &clock, UpdateService &updates, PolicyEngine &policy, ThisComputerApps &apps,
                    view::ActionOwner &actions, QObject *parent = nullptr);

    // Reads the apps and backups, awaits the update check and reads both again.
    QCoro::Task<> reload();
    // Reads the apps and backups once (off the main thread).
    QCoro::Task<> readLocal();
    QCoro::Task<> updateAll();
    QCoro::Task<> update(QString bundleId);
    QCoro::Task<> revert(QString bundleId);
    // Opens the installed app with this identifier (brings it forward when it runs).
    void open(const QString &bundleId);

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
    QString cardMessage(const QString &bundleId) const;

    UpdateService &updateService() const { return m_updates; }

protected:
    QCoro::Task<NextPass> pass(CancelToken token) override;

private:
    // Update All's run: each update in turn, then the reload (or, with the page gone, the update check).
    static QCoro::Task<> updateEach(QPointer<view::ActionOwner> owner, UpdateService *updates, PolicyEngine *engine,
                                    std::vector<AvailableUpdate> list, QPointer<AppManagerModel> model);
    void setBusy(const QString &bundleId, bool busy);
    void showCardMessage(const QString &bundleId, const QString &message);

    UpdateService &m_updates;
    PolicyEngine &m_policy;
    ThisComputerApps &m_apps;
    view::ActionOwner &m_actions;
    std::vector<InstalledApp> m_installed;
    std::vector<AppBackup> m_backups;
    AppFilter m_filter = AppFilter::updatesAvailable;
    QString m_search;
    QSet<QString> m_busy;
    QHash<QString, view::TransientText *> m_messages;
    bool m_updatingAll = false;
    int m_reloads = 0;
};

} // namespace software
} // namespace vigilex
