/*
 * Turns times, dates and numbers into display text. A relative time is measured in seconds and,
 * from half a day apart, also in whole calendar months and days within one zone. The largest unit
 * reached is chosen, and its words come from a fixed English table. Dates and times are moved into
 * the given zone and formatted with the locale, with the C locale written as United States
 * English. Every function first turns an invalid time or a non-finite number into the dash. Byte
 * counts go to fileByteCountText.
 */
#include "console/kit/Formatters.h"

#include "core/ByteCountText.h"

#include <cmath>
#include <limits>

namespace vigilex::kit {

namespace {

enum class Unit { second, minute, hour, day, week, month, year };

struct UnitWords
{
    const char *wideOne;
    const char *wideMany;
    const char *abbreviatedOne;
    const char *abbreviatedMany;
    // An empty text means there is no named form: a count of 1 then stays counted, as for seconds,
    // minutes and hours.
    const char *namedPast;   // count 1 with the named presentation; empty: counted
    const char *namedFuture; // idem
    const char *namedPastShort;
    const char *namedFutureShort;
};

const UnitWords &wordsOf(Unit unit)
{
    static const UnitWords second{"second", "seconds", "sec.", "sec.", "", "", "", ""};
    static const UnitWords minute{"minute", "minutes", "min.", "min.", "", "", "", ""};
    static const UnitWords hour{"hour", "hours", "hr.", "hr.", "", "", "", ""};
    static const UnitWords day{"day", "days", "day", "days", "yesterday", "tomorrow", "yesterday", "tomorrow"};
    static const UnitWords week{"week", "weeks", "wk.", "wk.", "last week", "next week", "last wk.", "next wk."};
    static const UnitWords month{"month", "months", "mo.", "mo.", "last month", "next month", "last mo.", "next mo."};
    static const UnitWords year{"year", "years", "yr.", "yr.", "last year", "next year", "last yr.", "next yr."};
    switch (unit) {
    case Unit::second:
        return second;
    case Unit::minute:
        return minute;
    case Unit::hour:
        return hour;
    case Unit::day:
        return day;
    case Unit::week:
        return week;
    case Unit::month:
        return month;
    case Unit::year:
        return year;
    }
    // Reached only for a value outside the enum's members.
    return second;
}

// Whole calendar months from `a` to the later `b`, both wall-clock times of one zone.
qint64 wholeMonths(const QDateTime &a, const QDateTime &b)
{
    // From January 31 at 10:00 to March 1 at 09:00 this gives 2, and day 1 being before day 31
    // brings it down to 1.
    qint64 months = qint64(b.date().year() - a.date().year()) * 12 + (b.date().month() - a.date().month());
    const bool shortOfTheDay =
        b.date().day() < a.date().day() || (b.date().day() == a.date().day() && b.time() < a.time());
    // The months > 0 test keeps a same-month pair at 0 rather than -1.
    if (months > 0 && shortOfTheDay) {
        --months;
    }
    return months;
}

// Whole calendar days from `a` to the later `b`, both wall-clock times of one zone.
qint64 wholeDays(const QDateTime &a, const QDateTime &b)
{
    qint64 days = a.date().daysTo(b.date());
    // From Monday 22:00 to Tuesday 08:00 daysTo gives 1, but 08:00 is before 22:00, so the count
    // is 0.
    if (days > 0 && b.time() < a.time()) {
        --days;
    }
    return days;
}

QLocale effective(const QLocale &locale)
{
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

QString shortTimeFormat(const QLocale &locale)
{
    // The C locale gets a fixed 12-hour pattern with AM/PM rather than its own 24-hour one with
    // seconds.
    return locale.language() == QLocale::C ? QStringLiteral("h:mm AP") : locale.timeFormat(QLocale::ShortFormat);
}

// The locale's long date without its weekday and with the abbreviated month: "MMM d, yyyy", "d. MMM yyyy".
QString abbreviatedDateFormat(const QLocale &locale)
{
    QString format = effective(locale).dateFormat(QLocale::LongFormat);
    // Longer patterns come first and only the first match is removed, so "dddd, MMMM d, yyyy"
    // loses "dddd, " with its comma and becomes "MMM d, yyyy".
    for (const QString &weekday : {QStringLiteral("dddd, "), QStringLiteral("dddd "), QStringLiteral(", dddd"),
                                   QStringLiteral(" dddd"), QStringLiteral("dddd")}) {
        if (format.contains(weekday)) {
            format.remove(weekday);
            break;
        }
    }
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

} // namespace

QString noFigureText()
{
    return QString(QChar(0x2014));
}

QString relativeTimeText(const QDateTime &date, const QDateTime &now, RelativeUnits units,
                         RelativePresentation presentation, const QTimeZone &zone)
{
    if (!date.isValid() || !now.isValid()) {
        return noFigureText();
    }
    // Positive when `date` is after `now`, which makes it a future time.
    const qint64 seconds = now.secsTo(date);
    const bool future = seconds > 0;
    const qint64 magnitude = future ? seconds : -seconds;
    // Under half a day apart, no zone's calendar puts a whole day between the two (a shift of the clocks is
    // an hour or two), so the zone, costly to look up, is only consulted for longer distances.
    qint64 months = 0;
    qint64 days = 0;
    if (magnitude >= 12 * 3600) {
        const QTimeZone calendar = zone.isValid() ? zone : QTimeZone::systemTimeZone();
        // Both times are moved into the same zone so that the wall-clock comparisons in
        // wholeMonths and wholeDays compare like with like.
        const QDateTime earlier = (future ? now : date).toTimeZone(calendar);
        const QDateTime later = (future ? date : now).toTimeZone(calendar);
        months = wholeMonths(earlier, later);
        days = wholeDays(earlier, later);
    }

    Unit unit = Unit::second;
    qint64 count = magnitude;
    // Months are checked before days, so 40 days holding one whole month read "1 month", and 13
    // months read "1 year".
    if (months >= 12) {
        unit = Unit::year;
        count = months / 12;
    } else if (months >= 1) {
        unit = Unit::month;
        count = months;
    } else if (days >= 7) {
        unit = Unit::week;
        count = days / 7;
    } else if (days >= 1) {
        unit = Unit::day;
        count = days;
    } else if (magnitude >= 3600) {
        unit = Unit::hour;
        count = magnitude / 3600;
    } else if (magnitude >= 60) {
        unit = Unit::minute;
        count = magnitude / 60;
    }

    const UnitWords &words = wordsOf(unit);
    const bool wide = units == RelativeUnits::wide;
    if (presentation == RelativePresentation::named) {
        // The count is 0 only when both times fall on the same second.
        if (count == 0) {
            return QStringLiteral("now");
        }
        const char *named = future ? (wide ? words.namedFuture : words.namedFutureShort)
                                   : (wide ? words.namedPast : words.namedPastShort);
        if (count == 1 && *named) {
            return QString::fromLatin1(named);
        }
    }
    const char *name =
        count == 1 ? (wide ? words.wideOne : words.abbreviatedOne) : (wide ? words.wideMany : words.abbreviatedMany);
    const QString amount = QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(name);
    // A count of 0 reaches this line only in the numeric presentation and reads "in 0 seconds",
    // because 0 seconds is not counted as future.
    return future || count == 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

QString elapsedTimeText(const QDateTime &since, const QDateTime &now)
{
    if (!since.isValid() || !now.isValid()) {
        return noFigureText();
    }
    qint64 total = since.secsTo(now);
    total = total < 0 ? -total : total;
    struct Part
    {
        qint64 seconds;
        const char *one;
        const char *many;
    };
    static constexpr Part parts[] = {
        {86400, "day", "days"}, {3600, "hour", "hours"}, {60, "minute", "minutes"}, {1, "second", "seconds"}};
    auto word = [](qint64 count, const Part &part) {
        return QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(count == 1 ? part.one : part.many);
    };
    // The first part with a count above 0 leads, followed by the next smaller part if that is
    // above 0. 3725 seconds skip days, give 1 hour with 125 seconds left, then 2 minutes: "1 hour,
    // 2 minutes", and the seconds are dropped.
    for (size_t i = 0; i < std::size(parts); ++i) {
        const qint64 count = total / parts[i].seconds;
        // The seconds part is never skipped, so 0 seconds reads "0 seconds".
        if (count == 0 && parts[i].seconds > 1) {
            continue;
        }
        QString text = word(count, parts[i]);
        if (i + 1 < std::size(parts)) {
            const qint64 next = (total % parts[i].seconds) / parts[i + 1].seconds;
            if (next > 0) {
                text += QStringLiteral(", ") + word(next, parts[i + 1]);
            }
        }
        return text;
    }
    // The loop returns at the seconds part at the latest, so this line is not reached.
    return word(0, parts[3]);
}

QString shortTimeText(const QDateTime &time, const QLocale &locale, const QTimeZone &zone)
{
    if (!time.isValid()) {
        return noFigureText();
    }
    // The pattern comes from the given locale, so C keeps its fixed pattern, while names such as
    // AM/PM come from the effective locale.
    return effective(locale).toString(time.toTimeZone(zone).time(), shortTimeFormat(locale));
}

QString standardTimeText(const QDateTime &time, const QLocale &locale, const QTimeZone &zone)
{
    if (!time.isValid()) {
        return noFigureText();
    }
    QString format = shortTimeFormat(locale);
    // "h:mm AP" becomes "h:mm:ss AP". A pattern that already has seconds is left as it is.
    if (!format.contains(QLatin1String("ss"))) {
        format.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    }
    return effective(locale).toString(time.toTimeZone(zone).time(), format);
}

QString shortDateText(const QDateTime &time, const QLocale &locale, const QTimeZone &zone)
{
    if (!time.isValid()) {
        return noFigureText();
    }
    return effective(locale).toString(time.toTimeZone(zone).date(), QLocale::ShortFormat);
}

QString longDateText(const QDateTime &time, const QLocale &locale, const QTimeZone &zone)
{
    if (!time.isValid()) {
        return noFigureText();
    }
    return effective(locale).toString(time.toTimeZone(zone).date(), QLocale::LongFormat);
}

QString abbreviatedDateTimeText(const QDateTime &time, const QLocale &locale, const QTimeZone &zone)
{
    if (!time.isValid()) {
        return noFigureText();
    }
    const QDate date = time.toTimeZone(zone).date();
    return effective(locale).toString(date, abbreviatedDateFormat(locale)) + QStringLiteral(", ") +
           shortTimeText(time, locale, zone);
}

QString longDateTimeText(const QDateTime &time, const QLocale &locale, const QTimeZone &zone)
{
    if (!time.isValid()) {
        return noFigureText();
    }
    return longDateText(time, locale, zone) + QStringLiteral(", ") + shortTimeText(time, locale, zone);
}

QString figureText(double value, int decimals)
{
    if (!std::isfinite(value)) {
        return noFigureText();
    }
    // A negative `decimals` counts as 0.
    const QString text = QString::number(value, 'f', std::max(0, decimals));
    // No "-0" for a figure that rounds to zero.
    return text.startsWith(QLatin1Char('-')) && text.toDouble() == 0.0 ? text.mid(1) : text;
}

QString percentText(double percent, int decimals)
{
    if (!std::isfinite(percent)) {
        return noFigureText();
    }
    return figureText(percent, decimals) + QLatin1Char('%');
}

QString fileSizeText(qint64 bytes)
{
    return fileByteCountText(bytes);
}

QString fileSizeText(quint64 bytes)
{
    // Above the signed range only petabytes are left; the figure loses nothing that is shown.
    constexpr auto largest = static_cast<quint64>(std::numeric_limits<qint64>::max());
    // Counts above the largest qint64 are written as that largest value.
    return fileByteCountText(static_cast<qint64>(std::min(bytes, largest)));
}

QString fileSizeText(double bytes)
{
    if (!std::isfinite(bytes) || bytes < 0) {
        return noFigureText();
    }
    // 2^63 as a double; anything at or above it is written as the largest count.
    constexpr double limit = 9223372036854775808.0;
    // 2^63 is exact as a double. Counts at or above it would not fit a qint64 after rounding.
    return bytes >= limit ? fileByteCountText(std::numeric_limits<qint64>::max())
                          : fileByteCountText(static_cast<qint64>(std::llround(bytes)));
}

QString gigabytesText(double bytes)
{
    if (!std::isfinite(bytes)) {
        return noFigureText();
    }
    // 1073741824 is 2^30, so 1610612736 bytes give 1.5 and the text "1.5 GB".
    return figureText(bytes / 1073741824.0, 1) + QStringLiteral(" GB");
}

} // namespace vigilex::kit
