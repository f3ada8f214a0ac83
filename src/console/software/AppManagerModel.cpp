/*
 * Keeps the Software Updates page's state without widgets and runs the page's actions against the
 * update service. reload and readLocal refresh the installed apps and backups, with the update
 * check between two reads. update, revert and updateAll mark bundle identifiers in m_busy while
 * they await the service, and a failure can leave a short-lived message per identifier in
 * m_messages. Each change reaches the view through changed, either from notifyChanged or from the
 * forwarded signals of the service and the policy engine. Awaiting coroutines hold a QPointer to
 * the model and stop touching it once it has been destroyed.
 */
#include "console/software/AppManagerModel.h"

#include "agent/BlockingWork.h"
#include "agent/apps/ThisComputerApps.h"
#include "agent/enforcement/PolicyEngine.h"
#include "agent/updates/UpdateService.h"
#include "console/base/ActionOwner.h"
#include "console/base/TransientText.h"

#include <QPointer>

#include <chrono>

namespace vigilex::software {

AppManagerModel::AppManagerModel(Clock &clock, UpdateService &updates, PolicyEngine &policy, ThisComputerApps &apps,
                                 view::ActionOwner &actions, QObject *parent)
    : view::PageModel(clock, parent), m_updates(updates), m_policy(policy), m_apps(apps), m_actions(actions)
{
    // Each of these four signals alters the rows, the pending states, the last check or the
    // banner, so each is forwarded unchanged as changed.
    for (auto signal : {&UpdateService::availableUpdatesChanged, &UpdateService::pendingInstallsChanged,
                        &UpdateService::lastCheckChanged, &UpdateService::criticalUpdateHeldByPinChanged}) {
        connect(&m_updates, signal, this, &AppManagerModel::changed);
    }
    connect(&m_policy, &PolicyEngine::activePolicyChanged, this, &AppManagerModel::changed);
}

void AppManagerModel::setFilter(AppFilter filter)
{
    // Only a real change notifies, so setting the same filter again rebuilds nothing.
    if (m_filter != filter) {
        m_filter = filter;
        notifyChanged();
    }
}

void AppManagerModel::setSearchText(const QString &text)
{
    if (m_search != text) {
        m_search = text;
        notifyChanged();
    }
}

std::vector<AppDisplayInfo> AppManagerModel::rows() const
{
    // Rows are rebuilt on every call from the last installed read and the service's current
    // offers; nothing is cached.
    return allApps(m_installed, m_updates.availableUpdates());
}

std::vector<AppDisplayInfo> AppManagerModel::shownRows() const
{
    return filteredApps(rows(), m_filter, m_search);
}

UpdatePolicy AppManagerModel::policy() const
{
    return currentUpdatePolicy(m_policy.activePolicy());
}

QCoro::Task<NextPass> AppManagerModel::pass(CancelToken)
{
    co_await reload();
    co_return std::nullopt;
}

QString AppManagerModel::cardMessage(const QString &bundleId) const
{
    // value() yields nullptr for an identifier that never had a message, giving an empty string.
    const view::TransientText *message = m_messages.value(bundleId);
    return message ? message->text() : QString();
}

void AppManagerModel::open(const QString &bundleId)
{
    // Only an installed app can be opened: an identifier with no entry in m_installed, such as an
    // offer not yet installed, does nothing.
    for (const InstalledApp &app : m_installed) {
        if (app.bundleId == bundleId) {
            m_apps.open(app.path);
            return;
        }
    }
}

QCoro::Task<> AppManagerModel::readLocal()
{
    QPointer<AppManagerModel> self(this);
    // Each read takes a new ticket. After both awaits, a read whose ticket is no longer current
    // drops its results, so an older read never overwrites a newer one.
    const quint64 mine = loads().next();
    InstalledAppsDiscovery::Discovered found = co_await m_apps.installedApps();
    if (!self) {
        co_return;
    }
    std::vector<InstalledApp> apps = mergeInstalledApps(found.applicationsFolder, found.everywhere);
    const AppBackupStore store = m_updates.backupStore();
    // The store is captured by value, so the blocking load works on its own copy off the main
    // thread.
    auto work = runBlocking([store] { return store.load(); });
    std::vector<AppBackup> backups = co_await std::move(work);
    if (!self || !loads().isCurrent(mine)) {
        co_return; // a later read decides
    }
    m_installed = std::move(apps);
    m_backups = std::move(backups);
    notifyChanged();
}

QCoro::Task<> AppManagerModel::reload()
{
    QPointer<AppManagerModel> self(this);
    UpdateService *updates = &m_updates;
    // m_reloads counts reloads in flight. Two overlapping reloads take it 1, 2, 1, 0, and the
    // refresh button stays disabled until it is back at 0.
    ++m_reloads;
    notifyChanged();
    co_await readLocal();
    // The update check runs to its end when the page goes meanwhile; only the second read needs the page.
    co_await updates->checkForUpdates();
    if (!self) {
        co_return;
    }
    co_await readLocal();
    if (!self) {
        co_return;
    }
    --m_reloads;
    notifyChanged();
}

QCoro::Task<> AppManagerModel::update(QString bundleId)
{
    QPointer<AppManagerModel> self(this);
    std::optional<AvailableUpdate> found;
    // The offer is copied out before any await, because the service's list can change while the
    // download runs.
    for (const AvailableUpdate &candidate : m_updates.availableUpdates()) {
        if (candidate.bundleId == bundleId) {
            found = candidate;
            break;
        }
    }
    // An identifier with no offer, a second click while the card is busy, or a blocking policy
    // ends here without changing any state.
    if (!found || isBusy(bundleId) || blockedByPolicy()) {
        co_return;
    }
    setBusy(bundleId, true);
    const UpdateResult result = co_await m_updates.download(*found, policy());
    if (!self) {
        co_return;
    }
    setBusy(bundleId, false);
    // A refusal records no state for the app: without a word the button would seem to do nothing.
    if (!result.success && !m_updates.pendingInstalls().contains(bundleId)) {
        showCardMessage(bundleId, result.message);
    }
}

QCoro::Task<> AppManagerModel::revert(QString bundleId)
{
    QPointer<AppManagerModel> self(this);
    if (isBusy(bundleId)) {
        co_return;
    }
    // Revert stays busy through the reload below, so its button remains disabled until the backups
    // have been read again.
    setBusy(bundleId, true);
    const UpdateResult result = co_await m_updates.revert(bundleId);
    if (!self) {
        co_return;
    }
    if (!result.success) {
        showCardMessage(bundleId, result.message);
    }
    // The reload runs whether or not the revert succeeded, so the card then shows the installed
    // version and backup as read again.
    co_await reload();
    if (!self) {
        co_return;
    }
    setBusy(bundleId, false);
}

QCoro::Task<> AppManagerModel::updateAll()
{
    QPointer<AppManagerModel> self(this);
    // A second Update All while one is running is ignored; m_updatingAll also disables the button
    // in the view.
    if (m_updatingAll) {
        co_return;
    }
    m_updatingAll = true;
    notifyChanged();
    // The run goes to the end of the list and checks for updates again when the page has gone meanwhile;
    // only the cards' busy marks and the page's reload need the page.
    QCoro::Task<> run = m_actions.run(QStringLiteral("Update All"),
                                      [updates = &m_updates, engine = &m_policy, list = m_updates.availableUpdates(),
                                       model = QPointer(this)](view::ActionOwner::Guard owner) {
                                          // The list is captured by value as it stood at the
                                          // click, so offers that arrive later wait for the next
                                          // run.
                                          return updateEach(owner, updates, engine, list, model);
                                      });
    co_await run;
    if (!self) {
        co_return;
    }
    m_updatingAll = false;
    notifyChanged();
}

QCoro::Task<> AppManagerModel::updateEach(view::ActionOwner::Guard owner, UpdateService *updates, PolicyEngine *engine,
                                          std::vector<AvailableUpdate> list, QPointer<AppManagerModel> model)
{
    for (const AvailableUpdate &update : list) {
        // The policy is read again before each item, so a policy change during the run stops the
        // remaining downloads.
        const UpdatePolicy now = currentUpdatePolicy(engine->activePolicy());
        if (updatesBlockedByPolicy(now)) {
            break; // the policy turned admin-approved meanwhile: nothing more is installed
        }
        if (model) {
            model->setBusy(update.bundleId, true);
        }
        co_await updates->download(update, now);
        // Once the action owner is gone, no further item is downloaded and neither the reload nor
        // the update check follows.
        if (!owner) {
            co_return;
        }
        if (model) {
            model->setBusy(update.bundleId, false);
        }
    }
    if (model) {
        QCoro::Task<> reloading = model->reload();
        co_await reloading;
    } else {
        co_await updates->checkForUpdates();
    }
}

void AppManagerModel::setBusy(const QString &bundleId, bool busy)
{
    // Nothing is emitted when the mark already matches: setBusy(id, false) for an identifier that
    // was never marked returns here.
    if (busy == m_busy.contains(bundleId)) {
        return;
    }
    if (busy) {
        m_busy.insert(bundleId);
    } else {
        m_busy.remove(bundleId);
    }
    notifyChanged();
}

void AppManagerModel::showCardMessage(const QString &bundleId, const QString &message)
{
    // operator[] inserts a null pointer for a new identifier. The next lines replace it with one
    // TransientText per identifier, parented to the model and forwarding its changes; later
    // messages reuse it.
    view::TransientText *&text = m_messages[bundleId];
    if (!text) {
        text = new view::TransientText(clock(), std::chrono::seconds(cardMessageSeconds), this);
        connect(text, &view::TransientText::changed, this, &AppManagerModel::changed);
    }
    text->show(message, true);
}

} // namespace vigilex::software
