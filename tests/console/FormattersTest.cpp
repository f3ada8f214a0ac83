// The console's texts of relative times, dates, sizes and figures, as tables of cases.
#include "console/kit/Formatters.h"

#include "support/QtPrinters.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vigilex;
using kit::RelativePresentation;
using kit::RelativeUnits;

namespace {

// The UTC zone is passed explicitly to most calls, so the expected texts do not depend on the zone
// of the machine running the tests.
const QTimeZone utc = QTimeZone::utc();
// The fixed reference instant is noon UTC, and the date-text cases below read it as a Monday. Noon
// leaves twelve hours either way on the same UTC date: before(11 * hour) is 01:00 on 2 March.
const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::utc());
// The em dash is what the formatters are expected to return for invalid times and for non-finite
// or negative figures.
const QString dash = QString(QChar(0x2014));

// The instant `seconds` earlier than now, made by adding a negative count. For example,
// before(minute) is 11:59:00.
QDateTime before(qint64 seconds)
{
    return now.addSecs(-seconds);
}
// The instant `seconds` later than now. It is used to check the "in ..." wording and that elapsed
// texts ignore direction.
QDateTime after(qint64 seconds)
{
    return now.addSecs(seconds);
}

// Plain second counts. A day is taken as 86400 seconds, which holds in UTC because it has no
// daylight-saving shifts.
constexpr qint64 minute = 60;
constexpr qint64 hour = 3600;
constexpr qint64 day = 86400;

} // namespace

// Wide units, with both presentations. Named texts may use words such as "now", "yesterday" and
// "last week". Numeric texts always give a count, so the very same instant reads "in 0 seconds".
TEST(RelativeTimeText, WideUnitsNamedAndCounted)
{
    struct Case
    {
        QDateTime date;
        RelativePresentation presentation;
        const char *expected;
    };
    // Short aliases keep each case on one line.
    const auto named = RelativePresentation::named;
    const auto numeric = RelativePresentation::numeric;
    // Counts are cut down, not rounded. 90 minutes gives "1 hour ago", 23 h 59 min gives "23 hours
    // ago", 36 hours is still "yesterday", and 13 days is still "last week". Only 14 days becomes
    // "2 weeks ago".
    const Case cases[] = {
        {now, named, "now"},
        {now, numeric, "in 0 seconds"},
        {before(1), named, "1 second ago"},
        {before(59), named, "59 seconds ago"},
        {before(minute), named, "1 minute ago"},
        {before(5 * minute), named, "5 minutes ago"},
        {after(5 * minute), named, "in 5 minutes"},
        {before(90 * minute), named, "1 hour ago"},
        {before(23 * hour + 59 * minute), named, "23 hours ago"},
        {before(day), named, "yesterday"},
        {before(day), numeric, "1 day ago"},
        {before(36 * hour), named, "yesterday"},
        {before(2 * day), named, "2 days ago"},
        {after(day), named, "tomorrow"},
        {after(3 * day), named, "in 3 days"},
        {before(7 * day), named, "last week"},
        {after(7 * day), numeric, "in 1 week"},
        {before(13 * day), named, "last week"},
        {before(14 * day), named, "2 weeks ago"},
        // Months and years by the calendar: 2 February 12:00 is a whole month before 2 March 12:00,
        // one second later it is not.
        {QDateTime(QDate(2026, 2, 2), QTime(12, 0), utc), named, "last month"},
        {QDateTime(QDate(2026, 2, 2), QTime(12, 0, 1), utc), named, "3 weeks ago"},
        {QDateTime(QDate(2025, 11, 1), QTime(9, 0), utc), named, "4 months ago"},
        {QDateTime(QDate(2025, 3, 2), QTime(12, 0), utc), named, "last year"},
        {QDateTime(QDate(2024, 1, 1), QTime(0, 0), utc), named, "2 years ago"},
        {QDateTime(QDate(2027, 6, 1), QTime(0, 0), utc), numeric, "in 1 year"},
    };
    // The cases carry no names, so each failure is labelled by its date instead.
    for (const Case &c : cases) {
        // The ISO form of the date makes a failing case easy to find in the table.
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        // The reference time and zone are both given, so the only variables are the date and the
        // presentation.
        EXPECT_EQ(kit::relativeTimeText(c.date, now, RelativeUnits::wide, c.presentation, utc),
                  QString::fromUtf8(c.expected));
    }
}

// The abbreviated units shorten seconds, minutes, hours, weeks, months and years to forms ending
// in a dot. Days and the named words "yesterday" and "now" are expected to stay as they are.
TEST(RelativeTimeText, AbbreviatedUnits)
{
    struct Case
    {
        QDateTime date;
        RelativePresentation presentation;
        const char *expected;
    };
    const auto named = RelativePresentation::named;
    const auto numeric = RelativePresentation::numeric;
    // The 2 December case is three whole calendar months before 2 March at the same hour, so it
    // reads "3 mo. ago".
    const Case cases[] = {
        {after(30), numeric, "in 30 sec."},
        {before(5 * minute), numeric, "5 min. ago"},
        {before(2 * hour), numeric, "2 hr. ago"},
        {before(day), named, "yesterday"},
        {before(3 * day), numeric, "3 days ago"},
        {before(day), numeric, "1 day ago"},
        {before(7 * day), named, "last wk."},
        {before(14 * day), numeric, "2 wk. ago"},
        {QDateTime(QDate(2025, 12, 2), QTime(12, 0), utc), numeric, "3 mo. ago"},
        {QDateTime(QDate(2025, 3, 2), QTime(12, 0), utc), named, "last yr."},
        {now, named, "now"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(kit::relativeTimeText(c.date, now, RelativeUnits::abbreviated, c.presentation, utc),
                  QString::fromUtf8(c.expected));
    }
}

// Days are counted in the calendar of the given zone, and a distance under a day stays in hours
// even when the two instants fall on different dates.
TEST(RelativeTimeText, DaysFollowTheCalendarOfTheZone)
{
    // 23:30 the evening before is less than a day earlier: counted in hours, wherever the viewer is.
    const QDateTime lateEvening(QDate(2026, 3, 1), QTime(23, 30), utc);
    // The two instants are 8 h 30 min apart, and the count is cut down to "8 hours". In New York
    // they still fall on 1 and 2 March, yet the text is not "yesterday".
    const QDateTime morning(QDate(2026, 3, 2), QTime(8, 0), utc);
    EXPECT_EQ(kit::relativeTimeText(lateEvening, morning, RelativeUnits::wide, RelativePresentation::named,
                                    QTimeZone("America/New_York")),
              QStringLiteral("8 hours ago"));
    // Without a zone the system's calendar counts, as when it is named.
    for (const qint64 hoursBefore : {2, 13, 30, 24 * 40}) {
        // The hours are turned into seconds: 30 hours is 108000 seconds before now.
        const QDateTime earlier = now.addSecs(-hoursBefore * 3600);
        // The short overload must match the call that names wide units, named presentation and the
        // system zone, so those are its defaults in effect.
        EXPECT_EQ(kit::relativeTimeText(earlier, now),
                  kit::relativeTimeText(earlier, now, RelativeUnits::wide, RelativePresentation::named,
                                        QTimeZone::systemTimeZone()))
            << hoursBefore;
    }
    // Invalid times have no distance.
    EXPECT_EQ(kit::relativeTimeText(QDateTime(), now), dash);
    EXPECT_EQ(kit::relativeTimeText(now, QDateTime()), dash);
}

// The elapsed time is the largest unit plus the unit just below it, which is dropped when zero.
// The same text is expected before and after now.
TEST(ElapsedTimeText, TwoLargestUnitsEitherOrder)
{
    struct Case
    {
        qint64 seconds;
        const char *expected;
    };
    // Some worked cases: "day + 59" gives "1 day" because the hours are zero and the seconds are
    // too small to count. 2 h 5 min 40 s drops the 40 seconds. An exact hour shows no "0 minutes".
    const Case cases[] = {
        {0, "0 seconds"},    {1, "1 second"},
        {45, "45 seconds"},  {5 * minute + 3, "5 minutes, 3 seconds"},
        {hour, "1 hour"},    {2 * hour + 5 * minute + 40, "2 hours, 5 minutes"},
        {day + 59, "1 day"}, {3 * day + 4 * hour + 30 * minute, "3 days, 4 hours"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        // Past and future offsets must give identical texts.
        EXPECT_EQ(kit::elapsedTimeText(before(c.seconds), now), QString::fromUtf8(c.expected));
        EXPECT_EQ(kit::elapsedTimeText(after(c.seconds), now), QString::fromUtf8(c.expected));
    }
    // An invalid start time gives the dash.
    EXPECT_EQ(kit::elapsedTimeText(QDateTime(), now), dash);
}

// The date and time texts follow the given locale and zone, never the machine's.
TEST(DateTimeTexts, FromTheLocaleAndZone)
{
    // 08:45:07 UTC, a Monday. The seconds appear only in the standard-time texts.
    const QDateTime time(QDate(2026, 3, 2), QTime(8, 45, 7), utc);
    // In the C locale the expected texts are literal United States English forms.
    const QLocale neutral = QLocale::c();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone newYork("America/New_York");

    struct Case
    {
        const char *what;
        QString actual;
        QString expected;
    };
    // The en_US short time is built from the locale's own format, so the test follows the locale
    // data Qt ships rather than a fixed literal.
    const QString usShortTime = us.toString(QTime(8, 45), us.timeFormat(QLocale::ShortFormat));
    // The cases cover the zone offsets: 08:45 UTC is 03:45 in New York and 09:45 in Berlin in
    // early March. 02:00 UTC on 2 March is still Sunday 1 March in New York.
    const Case cases[] = {
        // The neutral locale reads as United States English.
        {"short time, C", kit::shortTimeText(time, neutral, utc), QStringLiteral("8:45 AM")},
        {"standard time, C", kit::standardTimeText(time, neutral, utc), QStringLiteral("8:45:07 AM")},
        {"abbreviated date and time, C", kit::abbreviatedDateTimeText(time, neutral, utc),
         QStringLiteral("Mar 2, 2026, 8:45 AM")},
        {"long date, C", kit::longDateText(time, neutral, utc), QStringLiteral("Monday, March 2, 2026")},
        {"long date and time, C", kit::longDateTimeText(time, neutral, utc),
         QStringLiteral("Monday, March 2, 2026, 8:45 AM")},
        {"short date, C", kit::shortDateText(time, neutral, utc), us.toString(QDate(2026, 3, 2), QLocale::ShortFormat)},
        // Another zone moves the hour and, near midnight, the day.
        {"short time, New York", kit::shortTimeText(time, us, newYork),
         us.toString(QTime(3, 45), us.timeFormat(QLocale::ShortFormat))},
        {"short time, en_US", kit::shortTimeText(time, us, utc), usShortTime},
        {"long date, late in New York",
         kit::longDateText(QDateTime(QDate(2026, 3, 2), QTime(2, 0), utc), neutral, newYork),
         QStringLiteral("Sunday, March 1, 2026")},
        // A 24-hour locale.
        {"short time, de_DE", kit::shortTimeText(time, german, berlin), QStringLiteral("09:45")},
        {"standard time, de_DE", kit::standardTimeText(time, german, berlin), QStringLiteral("09:45:07")},
        {"abbreviated date and time, de_DE", kit::abbreviatedDateTimeText(time, german, berlin),
         german.toString(QDate(2026, 3, 2), QStringLiteral("d. MMM yyyy")) + QStringLiteral(", 09:45")},
        {"invalid", kit::shortTimeText(QDateTime(), us, utc), dash},
        {"invalid date", kit::abbreviatedDateTimeText(QDateTime(), us, utc), dash},
    };
    // Each case carries a label because the actual and expected texts alone would not say which
    // formatter failed.
    for (const Case &c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.what;
    }
}

// The figure, percent, size and gigabyte texts, with non-finite input giving the dash.
TEST(FigureTexts, NonFiniteFiguresReadAsADash)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        QString actual;
        const char *expected;
    };
    // The rounding and unit rules checked here: -0.04 at one decimal reads "0.0" with no minus
    // sign. Percentages round to whole numbers unless decimals are given. File sizes use decimal
    // units (1500000 reads "1.5 MB"), while gigabytesText divides by 1073741824, so 1.5 times that
    // is "1.5 GB". A negative size is the dash.
    const Case cases[] = {
        {kit::figureText(42.456, 1), "42.5"},
        {kit::figureText(3, 0), "3"},
        {kit::figureText(-0.04, 1), "0.0"},
        {kit::figureText(nan, 1), "\u2014"},
        {kit::figureText(inf, 0), "\u2014"},
        {kit::percentText(37.4), "37%"},
        {kit::percentText(125), "125%"},
        {kit::percentText(12.345, 1), "12.3%"},
        {kit::percentText(nan), "\u2014"},
        {kit::percentText(-inf), "\u2014"},
        {kit::fileSizeText(qint64(1500000)), "1.5 MB"},
        {kit::fileSizeText(qint64(1)), "1 byte"},
        {kit::fileSizeText(quint64(999)), "999 bytes"},
        {kit::fileSizeText(quint64(16) * 1000 * 1000 * 1000), "16 GB"},
        {kit::fileSizeText(999.4), "999 bytes"},
        {kit::fileSizeText(1e9), "1 GB"},
        {kit::fileSizeText(nan), "\u2014"},
        {kit::fileSizeText(inf), "\u2014"},
        {kit::fileSizeText(-1.0), "\u2014"},
        {kit::gigabytesText(1.5 * 1073741824.0), "1.5 GB"},
        {kit::gigabytesText(0), "0.0 GB"},
        {kit::gigabytesText(nan), "\u2014"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
    }
    // The largest counts still read in the largest unit.
    EXPECT_TRUE(kit::fileSizeText(std::numeric_limits<quint64>::max()).endsWith(QStringLiteral(" PB")));
    // The same holds for a huge double, which has no larger unit to move to.
    EXPECT_TRUE(kit::fileSizeText(1e300).endsWith(QStringLiteral(" PB")));
    // The text for a missing figure is the same dash used by every formatter above.
    EXPECT_EQ(kit::noFigureText(), dash);
}
