#include "console/kit/ToolTip.h"

namespace vigilex::kit {

QString plainTextToolTip(const QString &text)
{
    if (text.isEmpty()) {
        return {};
    }
    // "<qt>" makes the tool tip rich text, so the escaped characters are shown as characters.
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

} // namespace vigilex::kit
