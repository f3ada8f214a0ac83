#pragma once

#include "console/base/Page.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace vigilex {

class PauseEnforcementModel;

// The content of the "Pause Enforcement" window: the pause-password gate when one is set, then one button
// per offered pause length and "Until I resume it". Choosing pauses the policy engine and closes the
// window; closing it any way forgets what was typed and whether the password was accepted.
class PauseEnforcementView : public view::Page
{
    Q_OBJECT
public:
    explicit PauseEnforcementView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~PauseEnforcementView() override;

    PauseEnforcementModel &model() const { return *m_model; }

protected:
    void activated() override;

private:
    QWidget *buildGate();
    QWidget *buildChoice();
    void rebuildDurationButtons();
    void update();
    void choose(std::optional<qint64> minutes);
    void closeWindow();

    PauseEnforcementModel *m_model;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_gate = nullptr;
    QWidget *m_choice = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_passwordError = nullptr;
    QPushButton *m_continue = nullptr;
    QVBoxLayout *m_durationLayout = nullptr;
    QList<QPointer<QPushButton>> m_durationButtons;
};

} // namespace vigilex
