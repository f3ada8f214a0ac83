#include "console/kit/ToolTip.h"

#include <QVariant>
#include <QWidget>

namespace vigilex::kit {

QString plainTextToolTip(const QString &text)
{
    if (text.isEmpty()) {
        return {};
    }
    // "<qt>" makes the tool tip rich text, so the escaped characters are shown as characters. Rich text folds
    // runs of spaces and drops leading ones; pre-wrap keeps the text's own spaces and tabs and still wraps a
    // long line. Each line break is written as one, so that a last one is kept too.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<qt><p style=\"white-space:pre-wrap; margin:0\">") + escaped + QStringLiteral("</p></qt>");
}

void setPlainTextToolTip(QWidget *widget, const QString &text)
{
    // The description this function gave the widget last, to tell it from one given otherwise.
    static constexpr char givenDescription[] = "vigilexToolTipDescription";
    const QString tip = plainTextToolTip(text);
    if (widget->toolTip() != tip) {
        widget->setToolTip(tip);
    }
    const QString description = widget->accessibleDescription();
    if (!description.isEmpty() && description != widget->property(givenDescription).toString()) {
        return;
    }
    // Only a changed description is set: each one set is announced to the listening screen readers.
    if (description != text) {
        widget->setAccessibleDescription(text);
    }
    widget->setProperty(givenDescription, text);
}

} // namespace vigilex::kit
