#pragma once

#include "records/AlertReport.h"

#include <QString>

namespace vigilex {

// Whether a fleet alert still needs attention on another machine: it is not acknowledged (FleetAlert reads
// the server's flag) and its serial differs from `serial` (exact, case-sensitive; an alert without a text
// serial has the empty serial). The sidebar's Alerts badge counts these alerts, and the alerts page's Active
// tab lists them.
bool isUnacknowledgedForeignAlert(const FleetAlert &alert, const QString &serial);

} // namespace vigilex
