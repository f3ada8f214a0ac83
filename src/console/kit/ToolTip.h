#pragma once

#include <QString>

namespace vigilex::kit {

// A tool tip that shows outside text (a name, a path, a server message) literally: the text escaped and
// marked as rich text, so "<b>" reads "<b>" and "&amp;" reads "&amp;". Empty for an empty text.
QString plainTextToolTip(const QString &text);

} // namespace vigilex::kit
