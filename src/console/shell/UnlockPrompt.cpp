/*
 * Builds the unlock dialog from the top down: title, a message worded by whether the previous
 * attempt failed, a masked password field, and the kit's button row. The row's buttons end the
 * dialog through accept and reject, and password() reads the field afterwards.
 */
#include "console/shell/UnlockPrompt.h"

#include "console/kit/Buttons.h"
#include "console/kit/TextStyles.h"
#include "console/shell/LockToggle.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vigilex {

UnlockPrompt::UnlockPrompt(bool lastAttemptFailed, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("unlockPrompt"));
    setWindowTitle(QStringLiteral("Unlock App"));
    setAccessibleName(QStringLiteral("Unlock App"));
    setWindowModality(Qt::WindowModal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(kit::sheetTitle(QStringLiteral("Unlock App"), this));

    // Plain text, so the message is shown exactly as unlockPromptMessage words it and is never
    // read as rich text.
    auto *message = new QLabel(unlockPromptMessage(lastAttemptFailed), this);
    message->setObjectName(QStringLiteral("unlockMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    layout->addWidget(message);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("unlockPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("Password"));
    m_password->setAccessibleName(QStringLiteral("Password"));
    m_password->setMinimumWidth(260);
    layout->addWidget(m_password);

    const kit::SheetButtons row =
        kit::addSheetButtons(layout, this, QStringLiteral("Unlock"), QStringLiteral("unlockButton"), 8);
    // Return in the field has no action of its own: only the button unlocks.
    row.confirm->setAutoDefault(false);
    row.confirm->setDefault(false);
    // Both buttons only end the dialog; checking the password is left to whoever handles the
    // accepted result.
    connect(row.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(row.confirm, &QPushButton::clicked, this, &QDialog::accept);
}

QString UnlockPrompt::password() const
{
    // Returned as typed, with no trimming, and empty when nothing was entered.
    return m_password->text();
}

} // namespace vigilex
