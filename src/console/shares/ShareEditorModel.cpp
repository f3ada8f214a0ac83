/*
 * Keeps the editor sheet's working copy of one share and everything the sheet shows about it. Each
 * setter writes one field of the copy and emits changed(), which the sheet answers by redrawing.
 * The password is held apart, together with a flag that records whether the field was touched.
 * testServer() is a coroutine that can outlive the model, and save() is the only path to the
 * monitor.
 */
#include "console/shares/ShareEditorModel.h"

#include "agent/enforcement/NetworkShareMonitor.h"
#include "console/shares/ShareTexts.h"
#include "platform/NetworkShares.h"

#include <QPointer>

namespace vigilex {

namespace {
constexpr std::chrono::seconds kProbeTimeout{5};
} // namespace

ShareEditorModel::ShareEditorModel(NetworkShareMonitor &monitor, NetworkShares *probe, MonitoredShare share, bool isNew,
                                   QObject *parent)
    : QObject(parent), m_monitor(monitor), m_probe(probe), m_share(std::move(share)), m_isNew(isNew)
{
}

bool ShareEditorModel::canTest() const
{
    return shares::canTestServer(m_share, m_isTesting);
}

void ShareEditorModel::setName(const QString &name)
{
    m_share.name = name;
    Q_EMIT changed();
}

void ShareEditorModel::setAddress(const QString &address)
{
    m_share.address = address;
    Q_EMIT changed();
}

void ShareEditorModel::setUsername(const QString &username)
{
    m_share.username = username;
    Q_EMIT changed();
}

void ShareEditorModel::setEnabled(bool enabled)
{
    m_share.enabled = enabled;
    Q_EMIT changed();
}

void ShareEditorModel::setAutoRemount(bool autoRemount)
{
    m_share.autoRemount = autoRemount;
    Q_EMIT changed();
}

void ShareEditorModel::editPassword(const QString &password)
{
    m_password = password;
    m_passwordChanged = true;
}

QCoro::Task<> ShareEditorModel::testServer()
{
    if (!canTest()) {
        co_return;
    }
    // The probe is awaited, and the sheet that owns this model may be closed and deleted
    // meanwhile. The QPointer then goes null, and nothing after the await may touch members.
    QPointer<ShareEditorModel> self(this);
    const QString host = m_share.typedHost();
    const int port = m_share.defaultPort();
    // While this is set, the sheet hides Test Server and shows its busy indicator. The old result
    // is cleared so it does not show during the probe.
    m_isTesting = true;
    m_testStatus.reset();
    Q_EMIT changed();
    bool answered = false;
    if (m_probe) {
        answered = co_await m_probe->probeHost(host, port, kProbeTimeout);
        if (!self) {
            co_return;
        }
    }
    m_testSucceeded = answered;
    m_testStatus = shares::testResultText(host, answered);
    m_isTesting = false;
    Q_EMIT changed();
}

bool ShareEditorModel::save()
{
    if (auto refusal = shares::saveRefusal(m_share)) {
        m_validationError = std::move(refusal);
        Q_EMIT changed();
        return false;
    }
    // A failed upsert returns before the password step, so no password is written for a share that
    // was not saved.
    if (!m_monitor.upsertShare(m_share)) {
        m_validationError = shares::shareNotSavedMessage;
        Q_EMIT changed();
        return false;
    }
    if (m_passwordChanged && !m_monitor.setPassword(m_password, m_share)) {
        // A touched but empty field asks the monitor to delete the stored password, hence the two
        // different messages.
        m_validationError = m_password.isEmpty() ? shares::passwordNotRemovedMessage : shares::passwordNotStoredMessage;
        Q_EMIT changed();
        return false;
    }
    m_monitor.checkNow();
    return true;
}

} // namespace vigilex
