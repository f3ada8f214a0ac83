/*
 * Implements the filter as one expression over the acknowledged flag and serial.
 */
#include "console/base/FleetAlertRule.h"

namespace vigilex {

bool isUnacknowledgedForeignAlert(const FleetAlert &alert, const QString &serial)
{
    return !alert.acknowledged && alert.serial != serial;
}

} // namespace vigilex
