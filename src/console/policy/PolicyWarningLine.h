#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace vigilex {

// An orange caption line of the policy editor with the warning triangle ("<name>", its text "<name>Text");
// hidden until show() gets a text.
class PolicyWarningLine : public QWidget
{
    Q_OBJECT
public:
    PolicyWarningLine(const QString &name, QWidget *parent);

    // Shows the text, or hides the line without one.
    void show(const std::optional<QString> &text);
    // The text while the line is shown, else empty.
    QString text() const;

private:
    QLabel *m_text;
};

} // namespace vigilex
