#pragma once

#include "records/ShareRecords.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vigilex {

class NetworkShareMonitor;

// The small sheet in which a fleet share's password is entered once on this computer. "Save" stores it in
// the keychain through the share monitor, starts a check of every share and closes; when the keychain
// refuses, the sheet stays open and says so.
class SharePasswordSheet : public QDialog
{
    Q_OBJECT
public:
    SharePasswordSheet(NetworkShareMonitor &monitor, MonitoredShare share, QWidget *parent = nullptr);

    // Stores the typed password; false (the reason shown) when the keychain did not take it.
    bool save();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    NetworkShareMonitor &m_monitor;
    MonitoredShare m_share;
    QLineEdit *m_password;
    QPushButton *m_save;
    QLabel *m_error;
};

// A password field: echo hidden, no input method suggestions or history.
QLineEdit *makePasswordField(const QString &objectName, const QString &accessibleName, QWidget *parent);

} // namespace vigilex
