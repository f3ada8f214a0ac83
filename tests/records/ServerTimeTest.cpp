/*
 * Tests the two time parsers, the matching writers and their record fields. parseServerTime is
 * lenient. It takes the server's "yyyy-MM-dd HH:mm:ss" form, a T or a space between date and time,
 * an optional Z or offset, fractions and a bare date, and it always returns UTC. parseInternetTime
 * needs a T, seconds, no fraction and an explicit Z or offset. Both refuse impossible dates and
 * times, surrounding spaces, lower-case letters and trailing text. The writers print UTC, and the
 * field types turn nullopt into a missing value.
 */
#include "records/ServerTime.h"

#include "RecordTestUtil.h"
#include "support/QtPrinters.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

// Builds a UTC date-time, with milliseconds defaulting to zero.
QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

struct TimeCase
{
    const char *text;
    // The expected result of each parser, or nullopt where that parser must refuse the text.
    std::optional<QDateTime> server;   // parseServerTime
    std::optional<QDateTime> internet; // parseInternetTime
};

TEST(ServerTime, ReadsTheServersFormAndInternetDateTimes)
{
    const std::optional<QDateTime> none;
    // Offsets are removed to reach UTC. 04:45:07 at -04:30 is 09:15:07, and 23:15:07 on 1 March at
    // -10:00 crosses midnight to 09:15:07 on 2 March. Fraction digits are read as a decimal
    // fraction: ".5" is 500 ms, ".04" is 40 ms, and ".123456789" is cut to 123 ms. A result
    // outside years 1 to 9999 after the offset is applied is refused, even when the written date
    // is valid.
    const TimeCase cases[] = {
        // The server's own form, in UTC.
        {"2026-03-02 09:15:07", at(2026, 3, 2, 9, 15, 7), none},
        {"2024-02-29 23:59:59", at(2024, 2, 29, 23, 59, 59), none},
        // Internet date-times: "Z", offsets with and without a colon, and no zone (UTC).
        {"2026-03-02T09:15:07Z", at(2026, 3, 2, 9, 15, 7), at(2026, 3, 2, 9, 15, 7)},
        {"2026-03-02T11:15:07+02:00", at(2026, 3, 2, 9, 15, 7), at(2026, 3, 2, 9, 15, 7)},
        {"2026-03-02T04:45:07-0430", at(2026, 3, 2, 9, 15, 7), at(2026, 3, 2, 9, 15, 7)},
        {"2026-03-02T00:15:07-09:00", at(2026, 3, 2, 9, 15, 7), at(2026, 3, 2, 9, 15, 7)},
        {"2026-03-01T23:15:07-10:00", at(2026, 3, 2, 9, 15, 7), at(2026, 3, 2, 9, 15, 7)},
        {"2026-03-02T09:15:07", at(2026, 3, 2, 9, 15, 7), none},
        {"2026-03-02 09:15:07Z", at(2026, 3, 2, 9, 15, 7), none},
        // Fractions: kept to the millisecond, extra digits cut; never in the strict form.
        {"2026-03-02T09:15:07.250Z", at(2026, 3, 2, 9, 15, 7, 250), none},
        {"2026-03-02T09:15:07.5Z", at(2026, 3, 2, 9, 15, 7, 500), none},
        {"2026-03-02T09:15:07.123456789+01:00", at(2026, 3, 2, 8, 15, 7, 123), none},
        {"2026-03-02 09:15:07.04", at(2026, 3, 2, 9, 15, 7, 40), none},
        // A date alone is its midnight.
        {"2026-03-02", at(2026, 3, 2, 0, 0, 0), none},
        // Out of range.
        {"2026-13-02 09:15:07", none, none},
        {"2026-02-30 09:15:07", none, none},
        {"2025-02-29T09:15:07Z", none, none},
        {"2026-03-02 24:00:00", none, none},
        {"2026-03-02 09:60:00", none, none},
        {"2026-03-02T09:15:60Z", none, none},
        {"2026-03-02T09:15:07+24:00", none, none},
        {"2026-03-02T09:15:07+02:60", none, none},
        {"0000-01-01T00:00:00Z", none, none},
        {"9999-12-31T23:59:59-01:00", none, none},
        {"0001-01-01T00:30:00+01:00", none, none},
        {"9999-12-31T23:59:59Z", at(9999, 12, 31, 23, 59, 59), at(9999, 12, 31, 23, 59, 59)},
        // Not a time.
        {"", none, none},
        {" 2026-03-02 09:15:07", none, none},
        {"2026-03-02 09:15:07 ", none, none},
        {"2026-3-2 9:15:07", none, none},
        {"2026-03-02 09:15", none, none},
        {"2026-03-02T09:15:07.Z", none, none},
        {"2026-03-02t09:15:07z", none, none},
        {"20260302T091507Z", none, none},
        {"yesterday", none, none},
        {"2026-03-02T09:15:07+2", none, none},
        {"2026-03-02T09:15:07Z junk", none, none},
    };
    for (const TimeCase &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(parseServerTime(text), c.server);
        EXPECT_EQ(parseInternetTime(text), c.internet);
        if (c.server) {
            // EXPECT_EQ on QDateTime compares instants only, so this separately checks that each
            // parsed value is marked UTC.
            EXPECT_EQ(parseServerTime(text)->timeSpec(), Qt::UTC);
        }
    }
}

TEST(ServerTime, WritesEachFormInUtc)
{
    // QTimeZone(3600) is UTC+1, so 10:15:07.250 there is 09:15:07.250 in UTC.
    const QDateTime berlin(QDate(2026, 3, 2), QTime(10, 15, 7, 250), QTimeZone(3600));
    EXPECT_EQ(serverTimeText(berlin), QStringLiteral("2026-03-02 09:15:07"));
    EXPECT_EQ(internetTimeText(berlin), QStringLiteral("2026-03-02T09:15:07Z"));
    EXPECT_EQ(internetTimeText(berlin, Fraction::KeepMilliseconds), QStringLiteral("2026-03-02T09:15:07.250Z"));
    // KeepMilliseconds writes no fraction when the milliseconds are zero.
    EXPECT_EQ(internetTimeText(at(2026, 3, 2, 9, 15, 7), Fraction::KeepMilliseconds),
              QStringLiteral("2026-03-02T09:15:07Z"));
    // An invalid date writes empty text.
    EXPECT_EQ(serverTimeText(QDateTime()), QString());
    EXPECT_EQ(internetTimeText(QDateTime()), QString());

    // Each written form reads back as the same moment (to the second where the form drops the rest).
    EXPECT_EQ(parseServerTime(serverTimeText(berlin)), berlin.addMSecs(-250));
    EXPECT_EQ(parseServerTime(internetTimeText(berlin)), berlin.addMSecs(-250));
    EXPECT_EQ(parseInternetTime(internetTimeText(berlin)), berlin.addMSecs(-250));
    EXPECT_EQ(parseServerTime(internetTimeText(berlin, Fraction::KeepMilliseconds)), berlin);
}

TEST(ServerTime, RecordFieldsReadTextAndLeaveNoneOut)
{
    const JsonPlace place{KeyStyle::Wire, QStringLiteral("at")};
    // The default ServerTimeField is strict about type. Unparseable text, null and undefined give
    // nullopt, but a number throws. A Lenient field turns the number into nullopt as well.
    const ServerTimeField strict;
    EXPECT_EQ(strict.decode(QJsonValue(QStringLiteral("2026-03-02 09:15:07")), place), at(2026, 3, 2, 9, 15, 7));
    EXPECT_EQ(strict.decode(QJsonValue(QStringLiteral("later")), place), std::nullopt);
    EXPECT_EQ(strict.decode(QJsonValue(QJsonValue::Null), place), std::nullopt);
    EXPECT_EQ(strict.decode(QJsonValue(QJsonValue::Undefined), place), std::nullopt);
    EXPECT_THROW(strict.decode(QJsonValue(5), place), DecodingError);
    const ServerTimeField lenient{TypeRule::Lenient};
    EXPECT_EQ(lenient.decode(QJsonValue(5), place), std::nullopt);

    EXPECT_EQ(strict.encode(at(2026, 3, 2, 9, 15, 7), KeyStyle::Wire), QJsonValue("2026-03-02 09:15:07"));
    // No value encodes as an undefined QJsonValue rather than null.
    EXPECT_TRUE(strict.encode(std::nullopt, KeyStyle::Wire).isUndefined());
    // Milliseconds are dropped, not rounded, so 999 ms still writes :07.
    EXPECT_EQ(InternetTimeField{}.encode(at(2026, 3, 2, 9, 15, 7, 999), KeyStyle::Wire),
              QJsonValue("2026-03-02T09:15:07Z"));
    // InternetTimeText encodes an invalid date as an empty string, unlike the optional fields,
    // which give undefined.
    EXPECT_EQ(InternetTimeText{}.encode(QDateTime(), KeyStyle::Wire), QJsonValue(""));
}

} // namespace
} // namespace vigilex
