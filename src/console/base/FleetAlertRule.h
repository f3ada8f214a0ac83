#pragma once

#include <QJsonObject>
#include <QString>

namespace vigilex {

// Whether a fleet alert record (as the fleet server lists it) still needs attention on another machine: its
// "acknowledged" value reads 0 and its "serial" differs from `serial` (exact, case-sensitive; a record
// without a text serial has the empty serial). The sidebar's Alerts badge counts these records, and the
// alerts page uses the same rule.
//
// "acknowledged" reads: a whole JSON number as that number; a text as a decimal integer with an optional
// sign (a text that is empty, not a number or out of range reads 0); a boolean as 1 for true and 0 for
// false; anything else, or no such key, as 0.
bool isUnacknowledgedForeignAlert(const QJsonObject &record, const QString &serial);

} // namespace vigilex
