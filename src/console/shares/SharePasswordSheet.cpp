/*
 * Builds the fleet-share password sheet, plus the password-field factory that the editor sheet
 * also uses. The sheet keeps a copy of the share it was opened for and shows the user name
 * read-only when there is one. Save is enabled only while the field holds text. save() hands the
 * text to the monitor and, on success, starts a check of every share. Hiding the sheet empties the
 * field.
 */
#include "console/shares/SharePasswordSheet.h"

#include "agent/enforcement/NetworkShareMonitor.h"
#include "console/kit/Buttons.h"
#include "console/kit/Palette.h"
#include "console/kit/Sheets.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/shares/ShareTexts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vigilex {

QLineEdit *makePasswordField(const QString &objectName, const QString &accessibleName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setAccessibleName(accessibleName);
    field->setEchoMode(QLineEdit::Password);
    // Hidden-text and sensitive-data hints, together with the disabled input method, keep the
    // typed characters out of predictive text and composition.
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    return field;
}

SharePasswordSheet::SharePasswordSheet(NetworkShareMonitor &monitor, MonitoredShare share, QWidget *parent)
    : QDialog(parent), m_monitor(monitor), m_share(std::move(share))
{
    setObjectName(QStringLiteral("SharePasswordSheet"));
    const QString title = shares::passwordSheetTitle(m_share);
    setWindowTitle(title);
    setAccessibleName(title);
    setFixedWidth(380);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *heading = kit::plainLabel(QStringLiteral("sheetTitle"), this);
    heading->setText(title);
    heading->setFont(kit::textFont(kit::TextStyle::headline));
    layout->addWidget(heading);
    layout->addWidget(kit::textLabel(QStringLiteral("Stored in the keyring on this computer and only used to reconnect "
                                                    "the share. The fleet policy never carries passwords."),
                                     kit::TextStyle::caption, kit::Foreground::secondary,
                                     QStringLiteral("passwordNote"), this));
    auto *form = new QFormLayout();
    // With an empty user name the row is left out rather than shown blank.
    if (!m_share.username.isEmpty()) {
        auto *user = kit::plainLabel(QStringLiteral("userNameValue"), this);
        user->setText(m_share.username);
        user->setAccessibleName(m_share.username);
        user->setFont(kit::textFont(kit::TextStyle::callout));
        form->addRow(QStringLiteral("User name"), user);
    }
    m_password = makePasswordField(QStringLiteral("passwordField"), QStringLiteral("Password"), this);
    form->addRow(QStringLiteral("Password"), m_password);
    layout->addLayout(form);
    m_error = kit::plainLabel(QStringLiteral("validationError"), this);
    m_error->setWordWrap(true);
    kit::styleLabel(m_error, kit::TextStyle::caption, kit::color(kit::SystemColor::orange));
    // The error line stays hidden until save() fails, and nothing in this sheet hides it again
    // afterwards.
    m_error->hide();
    layout->addWidget(m_error);
    auto *buttonsRow = new QHBoxLayout();
    const kit::SheetButtons buttons =
        kit::addSheetButtons(buttonsRow, this, QStringLiteral("Save"), QStringLiteral("saveButton"), 8);
    kit::makeProminent(buttons.confirm);
    m_save = buttons.confirm;
    layout->addLayout(buttonsRow);
    kit::connectSheetButtons(this, buttons.cancel, buttons.confirm, [this] { return save(); });
    // Save starts disabled and then follows the field. textChanged also fires for the clear() in
    // hideEvent, so a reshown sheet starts with Save disabled again.
    m_save->setEnabled(false);
    connect(m_password, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_save->setEnabled(!text.isEmpty()); });
    m_password->setFocus();
}

bool SharePasswordSheet::save()
{
    const QString password = m_password->text();
    // save() is public, so the empty check does not rely on the disabled button alone.
    if (password.isEmpty()) {
        return false;
    }
    // The password is stored against m_share, the copy taken when the sheet was opened, not
    // against any later state of that share.
    if (!m_monitor.setPassword(password, m_share)) {
        m_error->setText(shares::passwordNotStoredMessage);
        m_error->show();
        return false;
    }
    m_monitor.checkNow();
    return true;
}

void SharePasswordSheet::hideEvent(QHideEvent *event)
{
    // Clearing on hide drops the typed password from the widget however the sheet closes, by Save
    // or by Cancel.
    m_password->clear();
    QDialog::hideEvent(event);
}

} // namespace vigilex
