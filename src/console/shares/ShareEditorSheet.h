#pragma once

#include "console/shares/ShareEditorModel.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vigilex {

namespace kit {
class BusyIndicator;
class SymbolLabel;
} // namespace kit

// The sheet that adds or edits one of this computer's network shares, tests its server and saves it with
// an optional password. Binds its model; "Save" closes it only when everything was stored.
class ShareEditorSheet : public QDialog
{
    Q_OBJECT
public:
    ShareEditorSheet(NetworkShareMonitor &monitor, NetworkShares *probe, MonitoredShare share, bool isNew,
                     QWidget *parent = nullptr);

    ShareEditorModel &model() { return *m_model; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();

    ShareEditorModel *m_model;
    QLineEdit *m_password;
    QPushButton *m_test;
    kit::BusyIndicator *m_testBusy;
    QWidget *m_testResult;
    kit::SymbolLabel *m_testSymbol;
    QLabel *m_testText;
    QWidget *m_footerError;
    QLabel *m_footerErrorText;
};

} // namespace vigilex
