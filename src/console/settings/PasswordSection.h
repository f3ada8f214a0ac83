#pragma once

#include "console/kit/CardFrame.h"
#include "console/settings/PasswordSectionModel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vigilex {

// One lock password's section of the Advanced tab: set, change or remove the scope's password, and for
// the app lock the "Lock on launch" switch. Binds a PasswordSectionModel.
//
// Named children: "descriptionLabel", "currentPasswordField", "newPasswordField", "confirmPasswordField",
// "setPasswordButton", "changePasswordButton", "removePasswordButton", "lockOnLaunchToggle",
// "unavailableLabel", "outcomeLabel". The four sections hold the same fields and buttons, so each field's and
// button's accessible name is its text followed by the section's title ("New Password, App Lock").
class PasswordSection : public kit::CardFrame
{
    Q_OBJECT
public:
    PasswordSection(const QString &title, const QString &description, AppLock &lock, UserDefaults &defaults,
                    AppLock::LockScope scope, bool showLockOnLaunch, QWidget *parent = nullptr);

    const PasswordSectionModel &model() const { return m_model; }
    // Shows the mode the secret store gives now.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void act(void (PasswordSectionModel::*action)());
    void takeFields();
    void updateButtons();

    PasswordSectionModel m_model;
    QLineEdit *m_current;
    QLineEdit *m_new;
    QLineEdit *m_confirm;
    QPushButton *m_set;
    QPushButton *m_change;
    QPushButton *m_remove;
    QCheckBox *m_lockOnLaunch;
    QLabel *m_unavailable;
    QLabel *m_outcome;
};

} // namespace vigilex
