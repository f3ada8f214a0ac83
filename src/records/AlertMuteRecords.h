#pragma once

#include "records/JsonKit.h"

#include <set>

namespace vigilex {

// The mute of one machine's alerts, identified by its serial number. Kept in the user defaults (file keys).
struct AlertSuppression
{
    enum class Duration { oneHour, twentyFourHours, untilRecovery, indefinitely };

    // The time limit of a timed duration in seconds; none for untilRecovery and indefinitely.
    static std::optional<qint64> limitSeconds(Duration duration);

    QString serial;
    Duration duration = Duration::oneHour;
    QDateTime createdAt;

    // In force when untimed, or when no more than the limit has elapsed since createdAt (so a one-hour
    // mute is still in force at exactly 3600 s).
    bool isInForce(const QDateTime &now) const;
    // "Muted indefinitely", "Until recovery", "Expired", "< 1 min left", "<m> min left", "<h>h <m>m left".
    QString remainingText(const QDateTime &now) const;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("serial", self.serial);
        io("duration", self.duration);
        io("createdAt", self.createdAt);
    }
    VIGILEX_RECORD_CODING(AlertSuppression)
};

inline std::span<const RawValue<AlertSuppression::Duration>> rawValues(AlertSuppression::Duration)
{
    using D = AlertSuppression::Duration;
    static constexpr RawValue<D> table[] = {
        {D::oneHour, "1_hour"},
        {D::twentyFourHours, "24_hours"},
        {D::untilRecovery, "until_recovery"},
        {D::indefinitely, "indefinitely"},
    };
    return table;
}

// The local-notification rule of one location (venue), identified by its location code: the location can be
// muted for a duration, and single alert categories (their raw values, "disk", "cpu", ...) switched off.
struct LocationNotificationRule
{
    QString locationCode;
    QString locationName;
    std::optional<AlertSuppression::Duration> mutedDuration;
    std::optional<QDateTime> mutedAt;
    std::set<QString> disabledCategories;

    // When a timed location mute ends: none without mutedAt, without a duration or for an untimed one.
    std::optional<QDateTime> muteExpiresAt() const;
    // Muted when both duration and mutedAt are present and now is strictly before the end (if any).
    bool isMuted(const QDateTime &now) const;
    // None unless muted; "Muted until turned back on" without an end; otherwise the time left.
    std::optional<QString> statusText(const QDateTime &now) const;
    // Whether a notification of the category (its raw value) may be shown now.
    bool allows(const QString &category, const QDateTime &now) const;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("locationCode", self.locationCode);
        io("locationName", self.locationName);
        io("mutedDuration", self.mutedDuration);
        io("mutedAt", self.mutedAt);
        io("disabledCategories", self.disabledCategories);
    }
    VIGILEX_RECORD_CODING(LocationNotificationRule)
};

// "< 1 min left" below 60 s, "<m> min left" below an hour, else "<h>h <m>m left" (whole units, fractions
// dropped). Shared by both mute records.
QString muteTimeLeftText(qint64 remainingMs);

} // namespace vigilex
