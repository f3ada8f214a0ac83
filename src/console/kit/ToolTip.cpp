#include "console/kit/ToolTip.h"

#include <QVariant>
#include <QWidget>

namespace vigilex::kit {

QString plainTextToolTip(const QString &text)
{
    if (text.isEmpty()) {
        return {};
    }
    // "<qt>" makes the tool tip rich text, so the escaped characters are shown as characters; rich text
    // runs lines together, so each line break is written as one.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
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
