#pragma once

// Texts of times, dates, sizes and figures, shared by every console view. Every function is pure: the
// current time comes in as `now`, the locale and time zone as arguments (defaulting to the user's), so
// views stay testable and nothing here reads the wall clock.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace vigilex::kit {

// "—", shown where a figure cannot be written (absent, not a number, infinite).
QString noFigureText();

// ---- Relative times ------------------------------------------------------------------------------------

// How the unit of a relative time is written: "5 minutes ago" (wide) or "5 min. ago" (abbreviated).
enum class RelativeUnits {
    wide,
    abbreviated,
};

// Whether near days, weeks, months and years get their names ("yesterday", "last week", "now") or are
// always counted ("1 day ago", "in 0 seconds").
enum class RelativePresentation {
    named,
    numeric,
};

// The distance from `now` to `date` in words, in the largest unit that is at least one whole unit:
// "in 5 minutes", "2 hours ago", "yesterday", "last week", "3 months ago", "now". Days, weeks, months and
// years are counted in the calendar of `zone` (an invalid zone: the system's, looked up only when a distance
// is long enough to need a calendar); the count is whole units, the fraction dropped. "—" when either time is
// invalid.
QString relativeTimeText(const QDateTime &date, const QDateTime &now, RelativeUnits units = RelativeUnits::wide,
                         RelativePresentation presentation = RelativePresentation::named,
                         const QTimeZone &zone = QTimeZone());

// The time elapsed between `since` and `now` (either order) in its two largest units, as a counting
// clock shows it: "45 seconds", "5 minutes, 3 seconds", "2 hours, 5 minutes", "3 days, 4 hours". "—"
// when either time is invalid.
QString elapsedTimeText(const QDateTime &since, const QDateTime &now);

// ---- Dates and times in the user's locale ---------------------------------------------------------------
//
// The neutral "C" locale (a machine without a language set) is written as United States English, so
// times read "8:45 AM" rather than the C locale's "08:45:00". An invalid time gives "—".

// The hour and minute: "8:45 AM" or "08:45".
QString shortTimeText(const QDateTime &time, const QLocale &locale = QLocale(),
                      const QTimeZone &zone = QTimeZone::systemTimeZone());
// The hour, minute and second: "8:45:07 AM" or "08:45:07".
QString standardTimeText(const QDateTime &time, const QLocale &locale = QLocale(),
                         const QTimeZone &zone = QTimeZone::systemTimeZone());
// The locale's short date: "3/2/26" or "02.03.26".
QString shortDateText(const QDateTime &time, const QLocale &locale = QLocale(),
                      const QTimeZone &zone = QTimeZone::systemTimeZone());
// The locale's long date: "Monday, March 2, 2026".
QString longDateText(const QDateTime &time, const QLocale &locale = QLocale(),
                     const QTimeZone &zone = QTimeZone::systemTimeZone());
// The abbreviated date with the short time: "Mar 2, 2026, 8:45 AM".
QString abbreviatedDateTimeText(const QDateTime &time, const QLocale &locale = QLocale(),
                                const QTimeZone &zone = QTimeZone::systemTimeZone());
// The long date with the short time: "Monday, March 2, 2026, 8:45 AM".
QString longDateTimeText(const QDateTime &time, const QLocale &locale = QLocale(),
                         const QTimeZone &zone = QTimeZone::systemTimeZone());

// ---- Figures ----------------------------------------------------------------------------------------------

// `value` with `decimals` fraction digits ("42.5"); "—" when it is not finite.
QString figureText(double value, int decimals);
// `percent` as a whole percentage ("42%", rounded) or with `decimals` digits; "—" when not finite.
QString percentText(double percent, int decimals = 0);

// A byte count as a file size in decimal units ("1.5 MB", "999 KB", "1 byte"; see core/ByteCountText.h).
QString fileSizeText(qint64 bytes);
QString fileSizeText(quint64 bytes);
// A measured byte count: "—" when it is not finite or negative, else as above (rounded to whole bytes).
QString fileSizeText(double bytes);
// Storage in binary gigabytes with one decimal: bytes / 2^30 as "%.1f GB" ("1.5 GB"); "—" when the
// count is not finite.
QString gigabytesText(double bytes);

} // namespace vigilex::kit
