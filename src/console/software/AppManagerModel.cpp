#include "console/software/AppManagerModel.h"

#include "agent/AgentContext.h"
#include "agent/BlockingWork.h"
#include "agent/apps/AppWorkspace.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/enforcement/PolicyEngine.h"
#include "agent/updates/UpdateService.h"
#include "platform/Clock.h"

#include <chrono>

namespace vigilex::software {

QCoro::Task<std::vector<InstalledApp>> readInstalledApps(const AgentContext &context, bool applicationsFolderFirst)
{
    const QSet<QString> running = AppWorkspace(context.platform).runningBundleIds();
    QStringList roots;
    for (const QString &root : {context.paths.applications, context.paths.userApplications}) {
        if (!root.isEmpty()) {
            roots << root;
        }
    }
    auto work = runBlocking([roots, running, applicationsFolderFirst] {
        const InstalledAppsDiscovery discovery(roots, AppWorkspace(nullptr, nullptr));
        const InstalledAppsDiscovery::Discovered found = discovery.discoverBoth(running);
        return applicationsFolderFirst ? mergeInstalledApps(found.applicationsFolder, found.everywhere)
                                       : mergeInstalledApps(found.everywhere, found.applicationsFolder);
    });
    std::vector<InstalledApp> apps = co_await std::move(work);
    co_return std::vector<InstalledApp>(apps);
}

AppManagerModel::AppManagerModel(const AgentContext &context, UpdateService &updates, PolicyEngine &policy,
                                 QObject *parent)
    : QObject(parent), m_context(context), m_updates(updates), m_policy(policy)
{
    for (auto signal : {&UpdateService::availableUpdatesChanged, &UpdateService::pendingInstallsChanged,
                        &UpdateService::lastCheckChanged, &UpdateService::criticalUpdateHeldByPinChanged}) {
        connect(&m_updates, signal, this, &AppManagerModel::changed);
    }
    connect(&m_policy, &PolicyEngine::activePolicyChanged, this, &AppManagerModel::changed);
}

void AppManagerModel::setFilter(AppFilter filter)
{
    if (m_filter != filter) {
        m_filter = filter;
        Q_EMIT changed();
    }
}

void AppManagerModel::setSearchText(const QString &text)
{
    if (m_search != text) {
        m_search = text;
        Q_EMIT changed();
    }
}

std::vector<AppDisplayInfo> AppManagerModel::rows() const
{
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

QCoro::Task<> AppManagerModel::readLocal()
{
    QPointer<AppManagerModel> self(this);
    const quint64 mine = ++m_readGeneration;
    std::vector<InstalledApp> apps = co_await readInstalledApps(m_context, true);
    if (!self) {
        co_return;
    }
    const AppBackupStore store = m_updates.backupStore();
    auto work = runBlocking([store] { return store.load(); });
    std::vector<AppBackup> backups = co_await std::move(work);
    if (!self || mine != m_readGeneration) {
        co_return; // a later read decides
    }
    m_installed = std::move(apps);
    m_backups = std::move(backups);
    Q_EMIT changed();
}

QCoro::Task<> AppManagerModel::reload()
{
    QPointer<AppManagerModel> self(this);
    ++m_reloads;
    Q_EMIT changed();
    co_await readLocal();
    if (!self) {
        co_return;
    }
    co_await m_updates.checkForUpdates();
    if (!self) {
        co_return;
    }
    co_await readLocal();
    if (!self) {
        co_return;
    }
    --m_reloads;
    Q_EMIT changed();
}

QCoro::Task<> AppManagerModel::update(QString bundleId)
{
    QPointer<AppManagerModel> self(this);
    std::optional<AvailableUpdate> found;
    for (const AvailableUpdate &candidate : m_updates.availableUpdates()) {
        if (candidate.bundleId == bundleId) {
            found = candidate;
            break;
        }
    }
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
    setBusy(bundleId, true);
    const UpdateResult result = co_await m_updates.revert(bundleId);
    if (!self) {
        co_return;
    }
    if (!result.success) {
        showCardMessage(bundleId, result.message);
    }
    co_await reload();
    if (!self) {
        co_return;
    }
    setBusy(bundleId, false);
}

QCoro::Task<> AppManagerModel::updateAll()
{
    QPointer<AppManagerModel> self(this);
    if (m_updatingAll) {
        co_return;
    }
    m_updatingAll = true;
    Q_EMIT changed();
    const std::vector<AvailableUpdate> updates = m_updates.availableUpdates();
    for (const AvailableUpdate &update : updates) {
        const UpdatePolicy now = policy();
        if (updatesBlockedByPolicy(now)) {
            break; // the policy turned admin-approved meanwhile: nothing more is installed
        }
        setBusy(update.bundleId, true);
        co_await m_updates.download(update, now);
        if (!self) {
            co_return;
        }
        setBusy(update.bundleId, false);
    }
    co_await reload();
    if (!self) {
        co_return;
    }
    m_updatingAll = false;
    Q_EMIT changed();
}

void AppManagerModel::setBusy(const QString &bundleId, bool busy)
{
    if (busy == m_busy.contains(bundleId)) {
        return;
    }
    if (busy) {
        m_busy.insert(bundleId);
    } else {
        m_busy.remove(bundleId);
    }
    Q_EMIT changed();
}

void AppManagerModel::showCardMessage(const QString &bundleId, const QString &message)
{
    m_messages.insert(bundleId, message);
    Q_EMIT changed();
    clearCardMessageLater(QPointer<AppManagerModel>(this), bundleId, message);
}

QCoro::Task<> AppManagerModel::clearCardMessageLater(QPointer<AppManagerModel> self, QString bundleId, QString message)
{
    if (!self) {
        co_return;
    }
    Clock &clock = *self->m_context.clock;
    co_await clock.sleep(std::chrono::seconds(cardMessageSeconds));
    if (!self || self->m_messages.value(bundleId) != message) {
        co_return;
    }
    self->m_messages.remove(bundleId);
    Q_EMIT self->changed();
}

} // namespace vigilex::software
