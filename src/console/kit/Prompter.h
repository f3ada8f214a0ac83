#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace vigilex::kit {

// One alert: a title, a message and its buttons, first to last as they read.
struct AlertRequest
{
    enum class Style { informational, warning, critical };

    QString title;
    QString message;
    QStringList buttons{QStringLiteral("OK")};
    // Index of the button that Return presses.
    int defaultButton = 0;
    // Index of the button that Escape presses, or -1 when Escape only closes the alert.
    int cancelButton = -1;
    Style style = Style::informational;
};

// Shows alerts without blocking: the answer arrives later through a callback. Views take a Prompter so
// that tests can record and answer alerts instead of showing them.
class Prompter
{
public:
    // The index of the pressed button, or -1 when the alert was closed without one.
    using Answer = std::function<void(int buttonIndex)>;

    virtual ~Prompter();

    // Shows the alert window-modal over `parent` (application-modal when there is none) and returns at
    // once. `onAnswer` may be empty. Title and message are shown as plain text.
    virtual void showAlert(QWidget *parent, const AlertRequest &request, Answer onAnswer) = 0;

    // A yes/no question: `onConfirm` runs only when the confirming button (the first) is pressed.
    void confirm(QWidget *parent, const QString &title, const QString &message, const QString &confirmButton,
                 std::function<void()> onConfirm, AlertRequest::Style style = AlertRequest::Style::warning);
    // A notice with a single "OK".
    void inform(QWidget *parent, const QString &title, const QString &message,
                AlertRequest::Style style = AlertRequest::Style::informational);
};

// Shows alerts as QMessageBox windows opened with open(), never exec().
class MessageBoxPrompter : public Prompter
{
public:
    void showAlert(QWidget *parent, const AlertRequest &request, Answer onAnswer) override;
};

} // namespace vigilex::kit
