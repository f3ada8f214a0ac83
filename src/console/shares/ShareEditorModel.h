#pragma once

#include "records/ShareRecords.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vigilex {

class NetworkShareMonitor;
class NetworkShares;

// The state of the share editor sheet: the copy of the share the form edits, the password field and
// whether it was touched, the footer's message and the server test. Nothing reaches the monitor before
// save().
class ShareEditorModel : public QObject
{
    Q_OBJECT
public:
    // `probe` answers "Test Server"; none: every test reads as not answering.
    ShareEditorModel(NetworkShareMonitor &monitor, NetworkShares *probe, MonitoredShare share, bool isNew,
                     QObject *parent = nullptr);

    const MonitoredShare &share() const { return m_share; }
    bool isNew() const { return m_isNew; }
    bool passwordChanged() const { return m_passwordChanged; }
    const std::optional<QString> &validationError() const { return m_validationError; }
    const std::optional<QString> &testStatus() const { return m_testStatus; }
    bool testSucceeded() const { return m_testSucceeded; }
    bool isTesting() const { return m_isTesting; }
    bool canTest() const;

    void setName(const QString &name);
    void setAddress(const QString &address);
    void setUsername(const QString &username);
    void setEnabled(bool enabled);
    void setAutoRemount(bool autoRemount);
    // An edit of the password field: marks the field as touched.
    void editPassword(const QString &password);
    // Forgets the typed password (the sheet is hidden): the field counts as untouched again, so a later
    // Save can never take the emptied field for "delete the stored password".
    void clearPassword()
    {
        m_password.clear();
        m_passwordChanged = false;
    }

    // Probes the address's server on the port of its scheme, with a 5-second limit.
    QCoro::Task<> testServer();
    // Checks the address, stores the share and, when the field was touched, stores or deletes its
    // password; then starts a check of every share. False, with the message set, when anything was
    // refused or could not be written; the sheet then stays open.
    bool save();

Q_SIGNALS:
    void changed();

private:
    NetworkShareMonitor &m_monitor;
    NetworkShares *m_probe;
    MonitoredShare m_share;
    bool m_isNew;
    QString m_password;
    bool m_passwordChanged = false;
    std::optional<QString> m_validationError;
    std::optional<QString> m_testStatus;
    bool m_testSucceeded = false;
    bool m_isTesting = false;
};

} // namespace vigilex
