#pragma once

#include "agent/alerts/TelemetryReading.h"
#include "agent/alerts/VigilexAlert.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace vigilex {

// The limits of the telemetry alert rules. Disk and RAM limits are used fractions (0.90, not 90); the
// CPU limit is a percentage (90.0, not 0.90). Every launch starts with these values.
struct AlertThresholds
{
    double diskPercentCritical = 0.90;
    double diskPercentWarning = 0.80;
    double ramPercentCritical = 0.95;
    double ramPercentWarning = 0.85;
    double cpuSustainedPercent = 90.0;
    bool thermalSerious = true;
    bool hungAppDetection = true;
    int uptimeDaysWarning = 7;

    bool operator==(const AlertThresholds &) const = default;
};

// The alerts one reading raises, in rule order: disk, memory, CPU, thermal, hung applications (one per
// application that does not respond, in the reading's order), uptime, battery. Each gets a new id, the
// time `now` and this machine's `serial`. Limits are compared strictly (greater than), except uptime (at
// least the limit in whole days) and battery (below 10 % while known to be unplugged). A figure that is
// not a finite number raises nothing for its rule (for a hung application: nothing for that application).
QList<VigilexAlert> telemetryAlerts(const TelemetryReading &reading, const AlertThresholds &thresholds,
                                    const QString &serial, const QDateTime &now);

namespace alerttext {
// A finite double with its fractional part dropped, in plain decimal ("90", "-3"; huge values in full).
QString wholeNumber(double value);
// A used fraction as a whole percent, the fraction dropped: 0.934 -> "93", 0.999 -> "99".
QString wholePercent(double fraction);
// Bytes in units of 2^30 with one decimal: "1.5 GB".
QString size(double bytes);
} // namespace alerttext

} // namespace vigilex
