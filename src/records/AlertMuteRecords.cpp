/*
 * Works out when the two kinds of mute end and what they show: a machine's AlertSuppression and a
 * location's notification rule. Both take their end from limitSeconds, so only the one-hour and
 * 24-hour durations ever lapse, and muteTimeLeftText formats whatever time is left. The two differ
 * at the boundary: a suppression is still in force at exactly its limit, while a location mute has
 * ended at its end.
 */
#include "records/AlertMuteRecords.h"

namespace vigilex {

std::optional<qint64> AlertSuppression::limitSeconds(Duration duration)
{
    // Untimed durations leave the switch and get no limit; an enumerator with no case here would
    // also get none and so count as untimed.
    switch (duration) {
    case Duration::oneHour:
        return 3600;
    case Duration::twentyFourHours:
        return 86400;
    case Duration::untilRecovery:
    case Duration::indefinitely:
        break;
    }
    return std::nullopt;
}

QString muteTimeLeftText(qint64 remainingMs)
{
    // Example: 59 999 ms gives "< 1 min left" and 90 000 ms gives "1 min left"; a negative
    // remainder also lands here.
    if (remainingMs < 60'000) {
        return QStringLiteral("< 1 min left");
    }
    if (remainingMs < 3'600'000) {
        return QStringLiteral("%1 min left").arg(remainingMs / 60'000);
    }
    // Example: 5 400 000 ms is 1 hour with 1 800 000 ms left over, so it shows "1h 30m left".
    const qint64 hours = remainingMs / 3'600'000;
    const qint64 minutes = (remainingMs % 3'600'000) / 60'000;
    return QStringLiteral("%1h %2m left").arg(hours).arg(minutes);
}

bool AlertSuppression::isInForce(const QDateTime &now) const
{
    const auto limit = limitSeconds(duration);
    if (!limit) {
        return true;
    }
    // If now is before createdAt, msecsTo is negative, so a mute dated in the future counts as in
    // force.
    return createdAt.msecsTo(now) <= *limit * 1000;
}

QString AlertSuppression::remainingText(const QDateTime &now) const
{
    switch (duration) {
    case Duration::indefinitely:
        return QStringLiteral("Muted indefinitely");
    case Duration::untilRecovery:
        return QStringLiteral("Until recovery");
    case Duration::oneHour:
    case Duration::twentyFourHours:
        break;
    }
    // Only the two timed durations reach this line, and limitSeconds gives a value for both.
    // Example: a one-hour mute 10 minutes old leaves 3 600 000 − 600 000 = 3 000 000 ms, shown as
    // "50 min left".
    const qint64 limitMs = *limitSeconds(duration) * 1000;
    const qint64 elapsedMs = createdAt.msecsTo(now);
    // At exactly the limit the remainder is 0 and shows "< 1 min left", which agrees with
    // isInForce's inclusive bound.
    if (elapsedMs > limitMs) {
        return QStringLiteral("Expired");
    }
    return muteTimeLeftText(limitMs - elapsedMs);
}

std::optional<QDateTime> LocationNotificationRule::muteExpiresAt() const
{
    if (!mutedAt || !mutedDuration) {
        return std::nullopt;
    }
    const auto limit = AlertSuppression::limitSeconds(*mutedDuration);
    if (!limit) {
        return std::nullopt;
    }
    return mutedAt->addSecs(*limit);
}

bool LocationNotificationRule::isMuted(const QDateTime &now) const
{
    if (!mutedDuration || !mutedAt) {
        return false;
    }
    const auto end = muteExpiresAt();
    // The comparison is strict, so at the end moment itself the location is no longer muted.
    return !end || now < *end;
}

std::optional<QString> LocationNotificationRule::statusText(const QDateTime &now) const
{
    if (!isMuted(now)) {
        return std::nullopt;
    }
    const auto end = muteExpiresAt();
    if (!end) {
        return QStringLiteral("Muted until turned back on");
    }
    return muteTimeLeftText(now.msecsTo(*end));
}

bool LocationNotificationRule::allows(const QString &category, const QDateTime &now) const
{
    // A mute blocks every category, whatever disabledCategories holds.
    if (isMuted(now)) {
        return false;
    }
    return !disabledCategories.contains(category);
}

} // namespace vigilex
