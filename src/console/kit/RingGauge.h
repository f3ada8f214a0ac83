#pragma once

#include "console/kit/CircularGauge.h"

namespace vigilex::kit {

// The small ring gauge of telemetry tiles: a CircularGauge with a thinner ring and its percentage in the
// callout size, semibold.
class RingGauge : public CircularGauge
{
    Q_OBJECT
public:
    explicit RingGauge(QWidget *parent = nullptr);
};

} // namespace vigilex::kit
