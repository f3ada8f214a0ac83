#pragma once

#include <QDialog>

class QLineEdit;

namespace vigilex {

// "Unlock App": a password field, "Cancel" and "Unlock". Opened window-modal with open(); accepted by
// "Unlock" (read password() then), rejected by "Cancel" or Escape. The caller clears the field's text by
// dropping the dialog.
class UnlockPrompt : public QDialog
{
    Q_OBJECT
public:
    UnlockPrompt(bool lastAttemptFailed, QWidget *parent);

    QString password() const;

private:
    QLineEdit *m_password;
};

} // namespace vigilex
