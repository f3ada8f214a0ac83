/*
 * Builds one password section's widgets and keeps them in step with a PasswordSectionModel. Each
 * field edit copies all three texts into the model and re-enables the buttons. Each button runs
 * one of the model's three actions through act, which copies the fields in, runs the action,
 * writes the model's fields back, shows the outcome and refreshes. refresh reads the mode again
 * and decides which fields, buttons and labels show. It runs at construction, on each show, after
 * a click on the lock-on-launch switch, when the auto-lock default changes, and when the lock's
 * locked or settings-locked state changes.
 */
#include "console/settings/PasswordSection.h"

#include "console/kit/SettingsWidgets.h"
#include "core/FleetSettingsStore.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vigilex {
namespace {

// What assistive technology calls a field or button of a section: the four sections hold the same ones, so
// each name carries its section's title ("New Password, App Lock").
QString nameInSection(const QString &label, const QString &section)
{
    // Joins the visible label and the section title, so "New Password" in "App Lock" becomes "New
    // Password, App Lock".
    return label + QStringLiteral(", ") + section;
}

QPushButton *button(const QString &title, const QString &objectName, const QString &section, QWidget *parent)
{
    auto *b = new QPushButton(title, parent);
    b->setObjectName(objectName);
    b->setAccessibleName(nameInSection(title, section));
    // With auto-default off, a button that takes focus does not become the one that Return
    // presses.
    b->setAutoDefault(false);
    return b;
}

} // namespace

PasswordSection::PasswordSection(const QString &title, const QString &description, AppLock &lock,
                                 UserDefaults &defaults, AppLock::LockScope scope, bool showLockOnLaunch,
                                 QWidget *parent)
    : kit::CardFrame(title, parent), m_model(lock, defaults, scope, showLockOnLaunch)
{
    // The scope's raw value makes the object name differ between sections that share one title
    // layout.
    setObjectName(QStringLiteral("passwordSection_") + AppLock::rawValue(scope));
    setAccessibleName(title);
    addWidget(settings::noteLabel(description, QStringLiteral("descriptionLabel"), this));
    m_current = settings::secureField(QStringLiteral("Current Password"), QStringLiteral("currentPasswordField"), this);
    m_new = settings::secureField(QStringLiteral("New Password"), QStringLiteral("newPasswordField"), this);
    m_confirm = settings::secureField(QStringLiteral("Confirm Password"), QStringLiteral("confirmPasswordField"), this);
    for (QLineEdit *field : {m_current, m_new, m_confirm}) {
        // The name comes from the placeholder as it is at construction. refresh renames the
        // confirm field when its label changes.
        field->setAccessibleName(nameInSection(field->placeholderText(), title));
        addWidget(field);
        // Every keystroke copies all three fields, so canSet, canChange and canRemove judge the
        // texts now on screen.
        connect(field, &QLineEdit::textChanged, this, [this] {
            takeFields();
            updateButtons();
        });
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_set = button(QStringLiteral("Set Password"), QStringLiteral("setPasswordButton"), title, this);
    m_change = button(QStringLiteral("Change Password"), QStringLiteral("changePasswordButton"), title, this);
    m_remove = button(QStringLiteral("Remove Password"), QStringLiteral("removePasswordButton"), title, this);
    for (QPushButton *b : {m_set, m_change, m_remove}) {
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    contentLayout()->addLayout(buttons);
    // act takes a member pointer, so all three buttons share one sequence: copy the fields in, run
    // the action, write the fields back, then show the outcome.
    connect(m_set, &QPushButton::clicked, this, [this] { act(&PasswordSectionModel::setPassword); });
    connect(m_change, &QPushButton::clicked, this, [this] { act(&PasswordSectionModel::changePassword); });
    connect(m_remove, &QPushButton::clicked, this, [this] { act(&PasswordSectionModel::removePassword); });

    // This note appears only in the unavailable mode, where the fields and buttons are hidden.
    m_unavailable = settings::noteLabel(settings::passwordsUnavailableText, QStringLiteral("unavailableLabel"), this);
    addWidget(m_unavailable);

    m_lockOnLaunch = new QCheckBox(QStringLiteral("Lock on launch"), this);
    m_lockOnLaunch->setObjectName(QStringLiteral("lockOnLaunchToggle"));
    m_lockOnLaunch->setAccessibleName(QStringLiteral("Lock on launch"));
    addWidget(m_lockOnLaunch);
    // The model ignores the write while a lock is on. The refresh that follows puts the check back
    // to the stored value, so a refused click does not leave the box showing the new state.
    connect(m_lockOnLaunch, &QCheckBox::clicked, this, [this](bool on) {
        m_model.setLockOnLaunch(on);
        refresh();
    });
    // Changes to other default keys do not touch this section.
    connect(&defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == FleetSettingsStore::autoLockOnLaunchKey) {
            refresh();
        }
    });
    // The lock state decides whether the switch is usable, so each change re-reads it.
    connect(&lock, &AppLock::isLockedChanged, this, &PasswordSection::refresh);
    connect(&lock, &AppLock::settingsLockedChanged, this, &PasswordSection::refresh);

    m_outcome = settings::outcomeLabel(QStringLiteral("outcomeLabel"), this);
    addWidget(m_outcome);
    // Runs last because refresh touches every widget pointer set above.
    refresh();
}

void PasswordSection::showEvent(QShowEvent *event)
{
    kit::CardFrame::showEvent(event);
    // The mode is read from the secret store on each call, so a section shown again reflects
    // changes made while it was hidden.
    refresh();
}

void PasswordSection::takeFields()
{
    m_model.currentPassword = m_current->text();
    m_model.newPassword = m_new->text();
    m_model.confirmPassword = m_confirm->text();
}

void PasswordSection::act(void (PasswordSectionModel::*action)())
{
    // The action works on the texts on screen at the moment of the click.
    takeFields();
    (m_model.*action)();
    // The model clears its fields on success; the widgets follow it.
    for (auto [field, text] : {std::pair{m_current, &m_model.currentPassword}, std::pair{m_new, &m_model.newPassword},
                               std::pair{m_confirm, &m_model.confirmPassword}}) {
        // Only fields that differ are rewritten. After a failure the model keeps the texts, so
        // nothing changes here. The blocker matters: after a success all three model fields are
        // empty, and clearing m_current without the blocker would run takeFields, which would copy
        // the still-filled m_new back into m_model.newPassword before the loop reached it.
        if (field->text() != *text) {
            const QSignalBlocker blocker(field);
            field->setText(*text);
        }
    }
    // An error outcome shows in red and a success in green.
    if (const auto &outcome = m_model.outcome()) {
        settings::showOutcome(m_outcome, outcome->text,
                              outcome->isError ? kit::SystemColor::red : kit::SystemColor::green);
    } else {
        // With no outcome, the empty text clears the label.
        settings::showOutcome(m_outcome, QString(), kit::SystemColor::green);
    }
    refresh();
}

void PasswordSection::refresh()
{
    using Mode = PasswordSectionModel::Mode;
    const Mode mode = m_model.mode();
    // The current-password field appears only when a password exists. The new and confirm fields
    // are hidden only while the store cannot be read.
    m_current->setVisible(mode == Mode::change);
    m_new->setVisible(mode != Mode::unavailable);
    m_confirm->setVisible(mode != Mode::unavailable);
    // The placeholder and the accessible name change together, so assistive technology reads the
    // same label the user sees.
    const QString confirmLabel =
        mode == Mode::change ? QStringLiteral("Confirm New Password") : QStringLiteral("Confirm Password");
    m_confirm->setPlaceholderText(confirmLabel);
    m_confirm->setAccessibleName(nameInSection(confirmLabel, title()));
    m_set->setVisible(mode == Mode::set);
    m_change->setVisible(mode == Mode::change);
    m_remove->setVisible(mode == Mode::change);
    m_unavailable->setVisible(mode == Mode::unavailable);
    m_lockOnLaunch->setVisible(m_model.showsLockOnLaunch());
    m_lockOnLaunch->setEnabled(m_model.lockOnLaunchEnabled());
    {
        // The check only mirrors the stored value here, so its signals are blocked and it is not
        // reported as a change.
        const QSignalBlocker blocker(m_lockOnLaunch);
        m_lockOnLaunch->setChecked(m_model.lockOnLaunch());
    }
    // Enabling follows the visibility update, because it depends only on the field texts, not on
    // the mode.
    updateButtons();
}

void PasswordSection::updateButtons()
{
    m_set->setEnabled(m_model.canSet());
    m_change->setEnabled(m_model.canChange());
    m_remove->setEnabled(m_model.canRemove());
}

} // namespace vigilex
