#include "console/kit/Prompter.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace vigilex::kit {

Prompter::~Prompter() = default;

void Prompter::confirm(QWidget *parent, const QString &title, const QString &message, const QString &confirmButton,
                       std::function<void()> onConfirm, AlertRequest::Style style)
{
    AlertRequest request;
    request.title = title;
    request.message = message;
    request.buttons = {confirmButton, QStringLiteral("Cancel")};
    request.defaultButton = 0;
    request.cancelButton = 1;
    request.style = style;
    showAlert(parent, request, [onConfirm = std::move(onConfirm)](int index) {
        if (index == 0 && onConfirm) {
            onConfirm();
        }
    });
}

void Prompter::inform(QWidget *parent, const QString &title, const QString &message, AlertRequest::Style style)
{
    AlertRequest request;
    request.title = title;
    request.message = message;
    request.style = style;
    showAlert(parent, request, {});
}

void MessageBoxPrompter::showAlert(QWidget *parent, const AlertRequest &request, Answer onAnswer)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("alert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(request.title);
    box->setText(request.title);
    box->setInformativeText(request.message);
    switch (request.style) {
    case AlertRequest::Style::informational:
        box->setIcon(QMessageBox::Information);
        break;
    case AlertRequest::Style::warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case AlertRequest::Style::critical:
        box->setIcon(QMessageBox::Critical);
        break;
    }
    QList<QAbstractButton *> buttons;
    for (int i = 0; i < request.buttons.size(); ++i) {
        const auto role = (i == request.cancelButton) ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        QPushButton *button = box->addButton(request.buttons.at(i), role);
        buttons << button;
        if (i == request.defaultButton) {
            box->setDefaultButton(button);
        }
        if (i == request.cancelButton) {
            box->setEscapeButton(button);
        }
    }
    // Titles and messages often carry text from the server, an app or a file. The box's text format
    // covers its main label only; the informative label would guess rich text and open links, so every
    // label of the box is made plain here.
    for (QLabel *label : box->findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
    // The answer is given once, when the box finishes, whichever way it closes.
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, onAnswer = std::move(onAnswer)](int) {
        const int index = buttons.indexOf(box->clickedButton());
        if (onAnswer) {
            onAnswer(index);
        }
    });
    box->open();
}

} // namespace vigilex::kit
