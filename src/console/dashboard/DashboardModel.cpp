/*
 * Keeps two dashboard figures current. The backup count is loaded off the main thread on each page
 * pass, and on each backupsChanged while the page runs. The last policy-sync time is read from the
 * user defaults on each call, and changed() fires when its key changes.
 */
#include "console/dashboard/DashboardModel.h"

#include "agent/BlockingWork.h"
#include "agent/updates/UpdateService.h"
#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"

#include <QPointer>

namespace vigilex::dashboard {

DashboardModel::DashboardModel(Clock &clock, UpdateService &updates, UserDefaults &defaults, QObject *parent)
    : view::PageModel(clock, parent), m_updates(updates), m_defaults(defaults)
{
    connect(&m_updates, &UpdateService::backupsChanged, this, [this] {
        if (isRunning()) {
            readBackups();
        }
    });
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == FleetSettingsStore::lastPolicySyncTimestampKey) {
            notifyChanged();
        }
    });
}

std::optional<double> DashboardModel::lastPolicySync() const
{
    const double seconds = m_defaults.doubleValue(FleetSettingsStore::lastPolicySyncTimestampKey);
    // A stored value of zero or below counts as "no sync yet".
    return seconds > 0 ? std::optional<double>(seconds) : std::nullopt;
}

QCoro::Task<> DashboardModel::readBackups()
{
    // The QPointer and the load ticket are taken before the await. A result that arrives after the
    // model is destroyed, or after a newer read has started, is dropped.
    const QPointer self(this);
    const quint64 mine = loads().next();
    // The lambda captures the backup store by value, so the blocking work never touches `this`.
    auto reading = runBlocking([store = m_updates.backupStore()] { return int(store.load().size()); });
    const int count = co_await std::move(reading);
    if (!self || !loads().isCurrent(mine)) {
        co_return;
    }
    // changed() fires only when the count actually differs, so repeated equal reads cause no
    // redraw.
    if (count != m_backupCount) {
        m_backupCount = count;
        notifyChanged();
    }
}

QCoro::Task<NextPass> DashboardModel::pass(CancelToken)
{
    co_await readBackups();
    co_return std::nullopt;
}

} // namespace vigilex::dashboard
