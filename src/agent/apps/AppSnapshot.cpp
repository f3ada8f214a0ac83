/*
 * Formats an app snapshot's running time as short text and lists the bundle identifiers of
 * snapshots that do not respond.
 */
#include "agent/apps/AppSnapshot.h"

namespace vigilex {

std::optional<QString> AppSnapshot::uptimeText(const QDateTime &now) const
{
    if (!launchDate) {
        return std::nullopt;
    }
    // Uses whole seconds, truncated. A launch date after now gives a negative count, which the
    // overload shows as "0m".
    return uptimeText(launchDate->msecsTo(now) / 1000);
}

QString AppSnapshot::uptimeText(qint64 seconds)
{
    const qint64 s = std::max<qint64>(seconds, 0);
    const qint64 hours = s / 3600;
    const qint64 days = hours / 24;
    const qint64 minutes = (s % 3600) / 60;
    // Example: 93,784 s is 26 hours, giving "1d 2h". 7,500 s gives "2h 5m", and 59 s gives "0m".
    if (s >= 90000) {
        return QStringLiteral("%1d %2h").arg(days).arg(hours % 24);
    }
    if (s >= 3600) {
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
    }
    return QStringLiteral("%1m").arg(minutes);
}

QStringList hungAppIds(const std::vector<AppSnapshot> &snapshots)
{
    QStringList ids;
    for (const auto &snapshot : snapshots) {
        if (!snapshot.isResponding) {
            ids.append(snapshot.bundleId);
        }
    }
    return ids;
}

} // namespace vigilex
