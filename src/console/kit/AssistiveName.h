#pragma once

#include <QString>

class QWidget;

namespace vigilex::kit {

// Names `widget` for assistive technology. Views name their figures again on every refresh, and each name
// set is announced to every listening screen reader, so only a changed name is set.
void nameForAssistiveTech(QWidget *widget, const QString &name);

} // namespace vigilex::kit
