/*
 * Builds a CircularGauge with fixed values and a semibold callout font.
 */
#include "console/kit/RingGauge.h"

#include "console/kit/TextStyles.h"

namespace vigilex::kit {

RingGauge::RingGauge(QWidget *parent) : CircularGauge(44, 4.5, textFont(TextStyle::callout, QFont::DemiBold), parent) {}

} // namespace vigilex::kit
