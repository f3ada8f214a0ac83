/*
 * The current name is compared first, so an unchanged name leaves the widget untouched.
 */
#include "console/kit/AssistiveName.h"

#include <QWidget>

namespace vigilex::kit {

void nameForAssistiveTech(QWidget *widget, const QString &name)
{
    if (widget->accessibleName() != name) {
        widget->setAccessibleName(name);
    }
}

} // namespace vigilex::kit
