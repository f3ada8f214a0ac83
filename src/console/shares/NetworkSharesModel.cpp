/*
 * Page model kept beside NetworkShareMonitor. It holds which fleet shares have a password in
 * KeychainStore and which shares are being mounted. The monitor's share-list signals trigger a new
 * keychain read, while its status signals are only forwarded as changed(). Both happen only while
 * the page is running. started() loads the shares when none are loaded yet, then reads the
 * passwords. mount() keeps the mounting set up to date around the monitor's own mount call.
 */
#include "console/shares/NetworkSharesModel.h"

#include "agent/enforcement/NetworkShareMonitor.h"
#include "core/KeychainStore.h"

#include <QPointer>

namespace vigilex {

NetworkSharesModel::NetworkSharesModel(NetworkShareMonitor &monitor, KeychainStore &keychain, Clock &clock,
                                       QObject *parent)
    : view::PageModel(clock, parent), m_monitor(monitor), m_keychain(keychain)
{
    // A change to either share list alters which fleet shares need a keychain read. The
    // isRunning() test means a page that is not shown does no reads.
    for (auto signal : {&NetworkShareMonitor::sharesChanged, &NetworkShareMonitor::policySharesChanged}) {
        connect(&m_monitor, signal, this, [this] {
            if (isRunning()) {
                refreshPasswords();
            }
        });
    }
    for (auto signal : {&NetworkShareMonitor::healthChanged, &NetworkShareMonitor::logChanged,
                        &NetworkShareMonitor::lastCheckChanged, &NetworkShareMonitor::isCheckingChanged}) {
        connect(&m_monitor, signal, this, &NetworkSharesModel::follow);
    }
}

void NetworkSharesModel::started()
{
    if (m_monitor.shares().isEmpty()) {
        m_monitor.loadShares();
    }
    refreshPasswords();
}

void NetworkSharesModel::follow()
{
    if (isRunning()) {
        notifyChanged();
    }
}

void NetworkSharesModel::refreshPasswords()
{
    QHash<QUuid, bool> stored;
    for (const MonitoredShare &share : m_monitor.policyShares()) {
        // A share without a username gets no entry, so passwordStored() reports false for it. A
        // repeated id is read only once.
        if (share.username.isEmpty() || stored.contains(share.id)) {
            continue;
        }
        // Only the presence counts; a read that fails counts as no password.
        stored.insert(share.id, m_keychain.readDetailed(NetworkShareMonitor::passwordKey(share.id)).status ==
                                    KeychainStore::ReadStatus::Found);
    }
    // Replacing the whole map drops the entries of shares that no longer exist.
    m_passwordStored = std::move(stored);
    notifyChanged();
}

QCoro::Task<std::optional<QString>> NetworkSharesModel::mount(MonitoredShare share)
{
    // A second call for a share already being mounted returns an empty string, which is a value
    // and so reads as a failure. It leaves the mounting set unchanged.
    if (m_mounting.contains(share.id)) {
        co_return QString();
    }
    // Guarded pointers cover the model or the monitor being destroyed during the await. If the
    // model is gone on resume, the reason is returned without touching its members.
    const QPointer self(this);
    const QPointer monitor(&m_monitor);
    m_mounting.insert(share.id);
    notifyChanged();
    std::optional<QString> failure = co_await monitor->mountNow(share);
    if (!self) {
        co_return failure;
    }
    m_mounting.remove(share.id);
    notifyChanged();
    co_return failure;
}

} // namespace vigilex
