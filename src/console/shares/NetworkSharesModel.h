#pragma once

#include "console/base/PageModel.h"
#include "records/ShareRecords.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <optional>

namespace vigilex {

class KeychainStore;
class NetworkShareMonitor;

// What the network shares page shows beside the monitor's own values: which fleet shares have their
// password stored here (read from the keyring when the page is shown, after a password is saved and when
// the shares change — never per redraw) and which shares the page is mounting. Loads the shares when the
// page is first shown; changed() follows every change of the monitor while the page is shown.
class NetworkSharesModel : public view::PageModel
{
    Q_OBJECT
public:
    NetworkSharesModel(NetworkShareMonitor &monitor, KeychainStore &keychain, Clock &clock, QObject *parent = nullptr);

    const NetworkShareMonitor &monitor() const { return m_monitor; }
    bool passwordStored(const QUuid &id) const { return m_passwordStored.value(id, false); }
    const QSet<QUuid> &mounting() const { return m_mounting; }

    // Mounts `share` now, marking it as mounting meanwhile: no value when it mounted, else the reason. A
    // share already being mounted gives the empty reason at once.
    QCoro::Task<std::optional<QString>> mount(MonitoredShare share);
    // Reads again which fleet shares have a stored password.
    void refreshPasswords();

protected:
    void started() override;

private:
    void follow();

    NetworkShareMonitor &m_monitor;
    KeychainStore &m_keychain;
    QHash<QUuid, bool> m_passwordStored;
    QSet<QUuid> m_mounting;
};

} // namespace vigilex
