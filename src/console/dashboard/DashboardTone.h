#pragma once

#include "console/dashboard/DashboardTexts.h"

#include <QColor>

class QLabel;

namespace vigilex::dashboard {

// The palette colour of a tone, as it is now (light or dark).
QColor toneColor(Tone tone);
// Colours a label's text by tone.
void setTone(QLabel *label, Tone tone);

} // namespace vigilex::dashboard
