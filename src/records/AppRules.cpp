/*
 * Decides whether a time of day falls in a window and finds the last scheduled restart in a zone.
 * contains compares minutes since midnight. lastScheduledRestart walks back over the days and
 * turns each scheduled time into a moment through wallClockMoment, which moves times that fall in
 * a daylight-saving gap. The qHash overloads hash each record field by field through hashFields.
 */
#include "records/AppRules.h"

#include <algorithm>

namespace vigilex {

bool TimeWindow::contains(qint64 hour, qint64 minute) const
{
    // Plain integer arithmetic on values the records accept as read; clamp so that no product overflows.
    const auto minutes = [](qint64 h, qint64 m) {
        // 2^40 × 60 stays far below the qint64 range, so the sum cannot overflow.
        constexpr qint64 kLimit = qint64(1) << 40;
        return std::clamp(h, -kLimit, kLimit) * 60 + std::clamp(m, -kLimit, kLimit);
    };
    const qint64 m = minutes(hour, minute);
    const qint64 s = minutes(startHour, startMinute);
    const qint64 e = minutes(endHour, endMinute);
    // Example: 22:00–06:00 gives s = 1320 and e = 360. 23:30 (1410) is at or after s, so it is
    // inside; 06:00 (360) is not below e, so it is outside.
    if (s <= e) {
        return s <= m && m < e;
    }
    return m >= s || m < e;
}

std::optional<QDateTime> wallClockMoment(const QDate &date, qint64 hour, qint64 minute, const QTimeZone &zone)
{
    if (!date.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        return std::nullopt;
    }
    const QTime time(static_cast<int>(hour), static_cast<int>(minute), 0);
    const QDateTime moment(date, time, zone);
    if (moment.isValid()) {
        return moment;
    }
    // In a spring-forward gap: read the wall time with the offset in force a day earlier (before the gap).
    const QDateTime asUtc(date, time, QTimeZone::utc());
    // Example: a zone at +01:00 a day earlier and 02:30 gives 02:30Z − 3600 s = 01:30Z, which at
    // the +02:00 summer offset reads 03:30.
    const int offsetBefore = zone.offsetFromUtc(asUtc.addDays(-1));
    const QDateTime shifted = asUtc.addSecs(-offsetBefore).toTimeZone(zone);
    if (!shifted.isValid()) {
        return std::nullopt;
    }
    return shifted;
}

std::optional<QDateTime> AppRestartRule::lastScheduledRestart(const QDateTime &now, const QTimeZone &zone) const
{
    if (trigger != Trigger::scheduled || scheduledTimes.empty() || days.isEmpty() || !now.isValid() ||
        !zone.isValid()) {
        return std::nullopt;
    }
    // The weekday is taken from the date in the rule's zone, not in now's own zone.
    const QDate today = now.toTimeZone(zone).date();
    // Days are walked newest first, so the first day with any time at or before now gives the
    // answer.
    for (int k = 0; k < 7; ++k) {
        const QDate day = today.addDays(-k);
        if (!day.isValid() || !days.contains(Weekdays::calendarWeekday(day))) {
            continue;
        }
        std::optional<QDateTime> latest;
        for (const RestartTime &time : scheduledTimes) {
            const auto moment = wallClockMoment(day, time.hour, time.minute, zone);
            // Example: with times 09:00 and 18:00 and now at 12:00 today, 18:00 is skipped and
            // 09:00 is returned.
            if (moment && *moment <= now && (!latest || *moment > *latest)) {
                latest = moment;
            }
        }
        if (latest) {
            return latest;
        }
    }
    return std::nullopt;
}

size_t qHash(const TimeWindow &w, size_t seed) noexcept
{
    return hashFields(w, seed);
}

size_t qHash(const KeepAliveRule &rule, size_t seed) noexcept
{
    return hashFields(rule, seed);
}

size_t qHash(const AppRestartRule &rule, size_t seed) noexcept
{
    return hashFields(rule, seed);
}

} // namespace vigilex
