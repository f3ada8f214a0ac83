/*
 * Builds the Pause Enforcement window's page: a symbol and a title above a stack with two pages,
 * the password gate and the choice of pause lengths. The page owns a PauseEnforcementModel whose
 * pause action calls the policy engine. It redraws in update on the model's changed signal: update
 * picks the stacked page, copies the entry and the error, and rebuilds the length buttons when the
 * offered list differs. A chosen length goes through choose, which closes the window only when the
 * pause is accepted. Cancel on either page closes the window too.
 */
#include "console/policy/PauseEnforcementView.h"

#include "agent/AgentContext.h"
#include "agent/enforcement/PolicyEngine.h"
#include "console/kit/Buttons.h"
#include "console/kit/Palette.h"
#include "console/kit/PauseDurations.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/policy/PauseEnforcementModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vigilex {
namespace {

// The content width is fixed; the constructor's setFixedWidth adds the margin on both sides.
constexpr int kPauseWidth = 300;
constexpr int kPauseMargin = 24;

// A centred plain-text label.
QLabel *centredPauseLabel(const QString &text, kit::TextStyle style, kit::Foreground foreground, const QString &name,
                          QWidget *parent)
{
    QLabel *made = kit::textLabel(text, style, foreground, name, parent);
    made->setAlignment(Qt::AlignHCenter);
    return made;
}

// The button fills the width of its row. autoDefault is off, so the button does not become the
// default button when it gets focus.
QPushButton *pauseWidthButton(const QString &title, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setAccessibleName(title);
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

PauseEnforcementView::PauseEnforcementView(const ViewEnvironment &environment, QWidget *parent)
    : view::Page(environment, parent),
      m_model(new PauseEnforcementModel(
          *environment.agent.clock, environment.appLock, environment.agent.defaults(),
          [engine = &environment.policyEngine](std::optional<qint64> minutes) { return engine->pause(minutes); }, this))
{
    setObjectName(QStringLiteral("PauseEnforcementView"));
    setAccessibleName(PauseEnforcementModel::title);
    setFixedWidth(kPauseWidth + 2 * kPauseMargin);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPauseMargin, kPauseMargin, kPauseMargin, kPauseMargin);
    layout->setSpacing(14);

    auto *symbol =
        new kit::SymbolLabel(QStringLiteral("pause.circle.fill"), kit::color(kit::SystemColor::orange), 34, this);
    symbol->setObjectName(QStringLiteral("pauseSymbol"));
    symbol->setAlignment(Qt::AlignHCenter);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    auto *title = new QLabel(PauseEnforcementModel::title, this);
    title->setObjectName(QStringLiteral("pauseTitle"));
    title->setAlignment(Qt::AlignHCenter);
    kit::styleLabel(title, kit::TextStyle::title3);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    m_stack = new QStackedWidget(this);
    // buildGate and buildChoice connect to m_model, which is already made in the initializer list.
    m_gate = buildGate();
    m_choice = buildChoice();
    m_stack->addWidget(m_gate);
    m_stack->addWidget(m_choice);
    layout->addWidget(m_stack);

    // rebuildDurationButtons runs before the first update so that the choice page is filled.
    // update calls it again, and it returns early while the list is unchanged.
    connect(m_model, &PauseEnforcementModel::changed, this, &PauseEnforcementView::update);
    rebuildDurationButtons();
    update();
    watch(m_model);
}

PauseEnforcementView::~PauseEnforcementView() = default;

QWidget *PauseEnforcementView::buildGate()
{
    auto *gate = new QWidget(this);
    gate->setObjectName(QStringLiteral("pauseGate"));
    auto *layout = new QVBoxLayout(gate);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(centredPauseLabel(PauseEnforcementModel::gatePrompt, kit::TextStyle::caption,
                                        kit::Foreground::secondary, QStringLiteral("gatePrompt"), gate));

    // The characters are hidden by password echo, and the placeholder doubles as the accessible
    // name.
    m_password = new QLineEdit(gate);
    m_password->setObjectName(QStringLiteral("pausePassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(PauseEnforcementModel::passwordPlaceholder);
    m_password->setAccessibleName(PauseEnforcementModel::passwordPlaceholder);
    layout->addWidget(m_password);

    m_passwordError = new QLabel(gate);
    m_passwordError->setObjectName(QStringLiteral("passwordError"));
    // With plain text, the error message is never read as rich text.
    m_passwordError->setTextFormat(Qt::PlainText);
    m_passwordError->setAlignment(Qt::AlignHCenter);
    kit::styleLabel(m_passwordError, kit::TextStyle::caption, kit::color(kit::SystemColor::red));
    layout->addWidget(m_passwordError);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), gate);
    cancel->setObjectName(QStringLiteral("gateCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    m_continue = new QPushButton(QStringLiteral("Continue"), gate);
    m_continue->setObjectName(QStringLiteral("gateContinue"));
    m_continue->setAccessibleName(QStringLiteral("Continue"));
    m_continue->setAutoDefault(false);
    kit::makeProminent(m_continue);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(m_continue);
    row->addStretch(1);
    layout->addLayout(row);

    // textEdited fires only for the user's own edits, not for setText. update can then write the
    // model's entry back into the field without looping into setPassword.
    connect(m_password, &QLineEdit::textEdited, m_model, &PauseEnforcementModel::setPassword);
    // Return and Continue both check the entry. Return checks even when the field is empty, and
    // Continue is disabled then.
    connect(m_password, &QLineEdit::returnPressed, m_model, &PauseEnforcementModel::verifyPausePassword);
    connect(m_continue, &QPushButton::clicked, m_model, &PauseEnforcementModel::verifyPausePassword);
    connect(cancel, &QPushButton::clicked, this, &PauseEnforcementView::closeWindow);
    return gate;
}

QWidget *PauseEnforcementView::buildChoice()
{
    auto *choice = new QWidget(this);
    choice->setObjectName(QStringLiteral("pauseChoice"));
    auto *layout = new QVBoxLayout(choice);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(centredPauseLabel(PauseEnforcementModel::choiceNote, kit::TextStyle::caption,
                                        kit::Foreground::secondary, QStringLiteral("choiceNote"), choice));
    layout->addWidget(centredPauseLabel(PauseEnforcementModel::choiceQuestion, kit::TextStyle::headline,
                                        kit::Foreground::primary, QStringLiteral("choiceQuestion"), choice));

    m_durationLayout = new QVBoxLayout;
    m_durationLayout->setContentsMargins(0, 0, 0, 0);
    m_durationLayout->setSpacing(12);
    layout->addLayout(m_durationLayout);

    auto *forever = pauseWidthButton(PauseEnforcementModel::untilResumed, QStringLiteral("pauseUntilResumed"), choice);
    layout->addWidget(forever);
    connect(forever, &QPushButton::clicked, this, [this] { choose(std::nullopt); });

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), choice);
    cancel->setObjectName(QStringLiteral("choiceCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setFlat(true);
    cancel->setAutoDefault(false);
    kit::setForegroundColor(cancel, kit::color(kit::Foreground::secondary));
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    connect(cancel, &QPushButton::clicked, this, &PauseEnforcementView::closeWindow);
    return choice;
}

void PauseEnforcementView::rebuildDurationButtons()
{
    const QList<qint64> &durations = m_model->durations();
    // Collects the minutes of the buttons that still exist; a QPointer whose button was deleted is
    // skipped.
    QList<qint64> shown;
    for (const QPointer<QPushButton> &button : std::as_const(m_durationButtons)) {
        if (button) {
            shown.append(button->property("minutes").toLongLong());
        }
    }
    // When the lengths are the same and in the same order, the buttons are kept, so update can
    // call this on every change.
    if (shown == durations) {
        return;
    }
    for (const QPointer<QPushButton> &button : std::as_const(m_durationButtons)) {
        // Deletes through the pointer's data; deleting a null pointer does nothing.
        delete button.data();
    }
    m_durationButtons.clear();
    for (qint64 minutes : durations) {
        // Each button is named pauseFor<minutes>, for example pauseFor30. It keeps its minutes in
        // a property, which the comparison above reads back.
        auto *button =
            pauseWidthButton(pause::pauseDurationLabel(minutes), QStringLiteral("pauseFor%1").arg(minutes), m_choice);
        button->setProperty("minutes", minutes);
        // minutes is captured by value, so each button pauses for its own length.
        connect(button, &QPushButton::clicked, this, [this, minutes] { choose(minutes); });
        // m_durationLayout sits above the until-resumed button, so the timed lengths come first.
        m_durationLayout->addWidget(button);
        m_durationButtons.append(button);
    }
}

void PauseEnforcementView::update()
{
    rebuildDurationButtons();
    m_stack->setCurrentWidget(m_model->showsGate() ? m_gate : m_choice);
    // The field is written only when it differs from the model, so typing does not reset it. When
    // stopped or an accepted entry clears the model, the field empties too.
    if (m_password->text() != m_model->password()) {
        m_password->setText(m_model->password());
    }
    m_continue->setEnabled(m_model->canContinue());
    m_passwordError->setText(m_model->passwordError().value_or(QString()));
    m_passwordError->setVisible(m_model->passwordError().has_value());
    if (m_model->showsGate() && isVisible()) {
        m_password->setFocus();
    }
    // The window takes its content's size: the page shown now decides it.
    m_gate->setSizePolicy(QSizePolicy::Preferred, m_model->showsGate() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    m_choice->setSizePolicy(QSizePolicy::Preferred,
                            m_model->showsGate() ? QSizePolicy::Ignored : QSizePolicy::Preferred);
    // A page whose vertical policy is Ignored does not count toward the stack's height, so
    // adjustSize fits the stack to the page now shown.
    m_stack->adjustSize();
}

void PauseEnforcementView::choose(std::optional<qint64> minutes)
{
    // The window closes only when the model accepted the pause. A refusal leaves the window open
    // on the choice.
    if (m_model->pause(minutes)) {
        closeWindow();
    }
}

void PauseEnforcementView::closeWindow()
{
    // Closes the top-level window that holds this page, not only the page.
    window()->close();
}

void PauseEnforcementView::activated()
{
    // The program runs from the tray: the window comes in front of other applications.
    window()->raise();
    // raise brings the window to the front, and activateWindow gives it keyboard focus.
    window()->activateWindow();
}

} // namespace vigilex
