#pragma once

#include "records/JsonKit.h"
#include "records/RestartTime.h"
#include "records/Weekdays.h"

#include <QTimeZone>

namespace vigilex {

// A span of the day: the start belongs to it, the end does not; end before start runs past midnight;
// end equal to start is empty. Identified by `id`; all keys required.
struct TimeWindow
{
    QUuid id = QUuid::createUuid();
    qint64 startHour = 9;
    qint64 startMinute = 0;
    qint64 endHour = 17;
    qint64 endMinute = 0;

    bool contains(qint64 hour, qint64 minute) const;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("id", self.id);
        io("startHour", self.startHour);
        io("startMinute", self.startMinute);
        io("endHour", self.endHour);
        io("endMinute", self.endMinute);
    }
    VIGILEX_RECORD_CODING(TimeWindow)
};

// Applications that must be running inside the windows on the days. Identified by `id`; all keys required.
struct KeepAliveRule
{
    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("Keep Alive Rule");
    QStringList bundleIds;
    std::vector<TimeWindow> windows;
    Weekdays days = Weekdays::mondayToFriday();

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("id", self.id);
        io("name", self.name);
        io("bundleIds", self.bundleIds);
        io("windows", self.windows);
        io("days", self.days);
    }
    VIGILEX_RECORD_CODING(KeepAliveRule)
};

// Restarts of one application, every few hours or at set times on set days. Every key may be absent.
struct AppRestartRule
{
    enum class Trigger { interval, scheduled };

    QUuid id = QUuid::createUuid();
    QString bundleId;
    Trigger trigger = Trigger::interval;
    qint64 intervalHours = 4;
    std::vector<RestartTime> scheduledTimes;
    Weekdays days = Weekdays::allDays();
    bool restartIfHung = true;
    std::optional<qint64> maxMemoryMB; // none: no memory limit

    // The latest scheduled restart at or before `now`, looking at today and the six days before it in
    // `zone` (the same weekday a week back is not examined). None unless the trigger is `scheduled` with
    // at least one time and one day. Times with an hour or minute outside the day never form a moment.
    // A time in a daylight-saving gap is read with the offset in force before the gap, so it lands the
    // same distance after the gap (02:30 -> 03:30); a time that occurs twice takes Qt's choice.
    std::optional<QDateTime> lastScheduledRestart(const QDateTime &now, const QTimeZone &zone) const;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("id", self.id, Presence::Defaulted);
        io("bundleId", self.bundleId, Presence::Defaulted);
        io("trigger", self.trigger, Presence::Defaulted);
        io("intervalHours", self.intervalHours, Presence::Defaulted);
        io("scheduledTimes", self.scheduledTimes, Presence::Defaulted);
        io("days", self.days, Presence::Defaulted);
        io("restartIfHung", self.restartIfHung, Presence::Defaulted);
        io("maxMemoryMB", self.maxMemoryMB);
    }
    VIGILEX_RECORD_CODING(AppRestartRule)
};

inline std::span<const RawValue<AppRestartRule::Trigger>> rawValues(AppRestartRule::Trigger)
{
    using T = AppRestartRule::Trigger;
    static constexpr RawValue<T> table[] = {{T::interval, "interval"}, {T::scheduled, "scheduled"}};
    return table;
}

// A wall-clock time on a date in a zone; none when hour or minute lie outside the day. See
// AppRestartRule::lastScheduledRestart for daylight-saving gaps and repeats.
std::optional<QDateTime> wallClockMoment(const QDate &date, qint64 hour, qint64 minute, const QTimeZone &zone);

size_t qHash(const TimeWindow &window, size_t seed = 0) noexcept;
size_t qHash(const KeepAliveRule &rule, size_t seed = 0) noexcept;
size_t qHash(const AppRestartRule &rule, size_t seed = 0) noexcept;

} // namespace vigilex
