#pragma once

#include "records/JsonKit.h"

#include <QDate>
#include <QHashFunctions>

#include <initializer_list>

namespace vigilex {

// A set of days of the week as a bit mask: calendar weekday w (1 = Sunday ... 7 = Saturday) is the bit
// 1 << (w - 1); all days 127, Monday to Friday 62. The raw value is kept as read: bits above Saturday are
// held and written back, and never match a day. JSON form: the bare integer.
struct Weekdays
{
    qint64 rawValue = 0;

    constexpr Weekdays() = default;
    constexpr explicit Weekdays(qint64 raw) : rawValue(raw) {}
    // The union of the given sets.
    constexpr Weekdays(std::initializer_list<Weekdays> sets)
    {
        for (const Weekdays &set : sets) {
            rawValue |= set.rawValue;
        }
    }

    static constexpr Weekdays sunday() { return Weekdays(1); }
    static constexpr Weekdays monday() { return Weekdays(2); }
    static constexpr Weekdays tuesday() { return Weekdays(4); }
    static constexpr Weekdays wednesday() { return Weekdays(8); }
    static constexpr Weekdays thursday() { return Weekdays(16); }
    static constexpr Weekdays friday() { return Weekdays(32); }
    static constexpr Weekdays saturday() { return Weekdays(64); }
    static constexpr Weekdays allDays() { return Weekdays(127); }
    static constexpr Weekdays mondayToFriday() { return Weekdays(62); }

    // The day with calendar weekday number 1 (Sunday) ... 7 (Saturday); empty outside that range.
    static constexpr Weekdays day(int calendarWeekday)
    {
        return calendarWeekday >= 1 && calendarWeekday <= 7 ? Weekdays(qint64(1) << (calendarWeekday - 1)) : Weekdays();
    }
    // Gregorian calendar weekday of a date, 1 = Sunday ... 7 = Saturday (Qt counts Monday = 1 ... Sunday = 7).
    static int calendarWeekday(const QDate &date) { return date.dayOfWeek() % 7 + 1; }

    // Whether the bit of calendar weekday 1 (Sunday) ... 7 (Saturday) is set; false outside that range.
    constexpr bool contains(int calendarWeekday) const
    {
        const Weekdays d = day(calendarWeekday);
        return !d.isEmpty() && (rawValue & d.rawValue) != 0;
    }
    bool containsDate(const QDate &date) const { return contains(calendarWeekday(date)); }
    // Adds or removes day index 0 (Sunday) ... 6 (Saturday); other indices change nothing.
    constexpr void toggle(int dayIndex)
    {
        if (dayIndex >= 0 && dayIndex <= 6) {
            rawValue ^= qint64(1) << dayIndex;
        }
    }

    // Set algebra over the raw bits.
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool containsAll(Weekdays other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool isSubset(Weekdays other) const { return other.containsAll(*this); }
    constexpr bool isSuperset(Weekdays other) const { return containsAll(other); }
    constexpr bool isDisjoint(Weekdays other) const { return (rawValue & other.rawValue) == 0; }
    constexpr Weekdays united(Weekdays other) const { return Weekdays(rawValue | other.rawValue); }
    constexpr Weekdays intersected(Weekdays other) const { return Weekdays(rawValue & other.rawValue); }
    constexpr Weekdays symmetricDifference(Weekdays other) const { return Weekdays(rawValue ^ other.rawValue); }
    constexpr Weekdays subtracting(Weekdays other) const { return Weekdays(rawValue & ~other.rawValue); }
    constexpr void formUnion(Weekdays other) { rawValue |= other.rawValue; }
    constexpr void formIntersection(Weekdays other) { rawValue &= other.rawValue; }
    constexpr void formSymmetricDifference(Weekdays other) { rawValue ^= other.rawValue; }
    constexpr void subtract(Weekdays other) { rawValue &= ~other.rawValue; }
    // Adds the days; true when some of them were not in the set before.
    constexpr bool insert(Weekdays days)
    {
        const bool added = !containsAll(days);
        rawValue |= days.rawValue;
        return added;
    }
    // Removes the days; the ones that were in the set, or none when none were.
    constexpr std::optional<Weekdays> remove(Weekdays days)
    {
        const Weekdays removed = intersected(days);
        rawValue &= ~days.rawValue;
        return removed.isEmpty() ? std::nullopt : std::optional(removed);
    }
    // Adds the days; the ones already in the set, or none when none were.
    constexpr std::optional<Weekdays> update(Weekdays days)
    {
        const Weekdays present = intersected(days);
        rawValue |= days.rawValue;
        return present.isEmpty() ? std::nullopt : std::optional(present);
    }

    constexpr bool operator==(const Weekdays &) const = default;
};

inline size_t qHash(const Weekdays &days, size_t seed = 0) noexcept
{
    return ::qHash(days.rawValue, seed);
}

template<> struct JsonCodec<Weekdays>
{
    static Weekdays decode(const QJsonValue &value, const JsonPlace &place)
    {
        return Weekdays(JsonCodec<qint64>::decode(value, place));
    }
    static QJsonValue encode(Weekdays value, KeyStyle) { return value.rawValue; }
};

} // namespace vigilex
