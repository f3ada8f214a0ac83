/*
 * Formats an uptime in seconds as a short days, hours or minutes text.
 */
#include "agent/telemetry/SystemSnapshot.h"

#include <algorithm>
#include <cmath>

namespace vigilex {

QString SystemSnapshot::uptimeText(double seconds)
{
    // Non-finite, zero or negative input counts as 0, and the cap keeps the qint64 cast in range.
    // Example: 90061 s gives 1 day, 1 h and 1 m, so the text is "1d 1h".
    const qint64 s = std::isfinite(seconds) && seconds > 0 ? static_cast<qint64>(std::min(seconds, 9.0e15)) : 0;
    const qint64 days = s / 86400;
    const qint64 hours = (s % 86400) / 3600;
    const qint64 minutes = (s % 3600) / 60;
    if (s >= 86400) {
        return QStringLiteral("%1d %2h").arg(days).arg(hours);
    }
    if (s >= 3600) {
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
    }
    return QStringLiteral("%1m").arg(minutes);
}

} // namespace vigilex
