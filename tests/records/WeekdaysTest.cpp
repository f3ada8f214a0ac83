/*
 * Checks the Weekdays bit set and the RestartTime record. Weekdays tests cover the bit each day
 * number maps to, the conversion of dates to calendar weekday numbers, toggling and set
 * operations, and JSON reading that keeps unknown bits but refuses non-integers. RestartTime tests
 * cover its defaults, round trips in both key styles, failing reads that name the bad key, and
 * hashing by value.
 */
#include "records/Weekdays.h"
#include "records/RestartTime.h"

#include "RecordTestUtil.h"

using namespace vigilex;
using vigilex::test::jsonObject;

namespace {

TEST(Weekdays, MaskTable)
{
    // Each day's bit is 1 shifted left by its calendar number minus one, with Sunday as 1, so day
    // 1 is 1 and day 7 is 64.
    const std::pair<Weekdays, qint64> days[] = {
        {Weekdays::sunday(), 1},    {Weekdays::monday(), 2},  {Weekdays::tuesday(), 4},   {Weekdays::wednesday(), 8},
        {Weekdays::thursday(), 16}, {Weekdays::friday(), 32}, {Weekdays::saturday(), 64},
    };
    for (int w = 1; w <= 7; ++w) {
        EXPECT_EQ(Weekdays::day(w), days[w - 1].first);
        EXPECT_EQ(days[w - 1].first.rawValue, days[w - 1].second);
    }
    // All seven bits give 127, and Monday through Friday are bits 2 to 32, so 2+4+8+16+32 = 62.
    EXPECT_EQ(Weekdays::allDays().rawValue, 127);
    EXPECT_EQ(Weekdays::mondayToFriday().rawValue, 62);
    EXPECT_EQ((Weekdays{Weekdays::monday(), Weekdays::tuesday(), Weekdays::wednesday(), Weekdays::thursday(),
                        Weekdays::friday()}),
              Weekdays::mondayToFriday());

    // 62 covers day numbers 2 to 6, which are Monday to Friday. 255 also carries a bit above
    // Saturday, which contains() ignores for days 1 to 7.
    const Weekdays workdays(62);
    for (int w = 1; w <= 7; ++w) {
        EXPECT_EQ(workdays.contains(w), w >= 2 && w <= 6) << w;
        EXPECT_FALSE(Weekdays(0).contains(w));
        EXPECT_TRUE(Weekdays(255).contains(w));
    }
    // Out-of-range day numbers never shift out of range; they simply match nothing.
    for (int w : {0, -1, 8, 64, 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        // Weekdays(-1) has every bit set, so a false here shows that the range check comes before
        // any bit test.
        EXPECT_FALSE(Weekdays(-1).contains(w)) << w;
        EXPECT_TRUE(Weekdays::day(w).isEmpty()) << w;
    }
}

TEST(Weekdays, QtWeekdaysConvertToCalendarNumbers)
{
    // 2026-03-01 is a Sunday.
    for (int offset = 0; offset < 7; ++offset) {
        // calendarWeekday uses the same 1-based numbering with Sunday first, so seven consecutive
        // days starting on a Sunday give 1 to 7.
        EXPECT_EQ(Weekdays::calendarWeekday(QDate(2026, 3, 1).addDays(offset)), offset + 1);
    }
    // The first date is a Monday and the second is a Saturday.
    EXPECT_TRUE(Weekdays::mondayToFriday().containsDate(QDate(2026, 3, 2)));
    EXPECT_FALSE(Weekdays::mondayToFriday().containsDate(QDate(2026, 3, 7)));
}

TEST(Weekdays, ToggleAndSetAlgebra)
{
    // toggle takes a zero-based index, unlike day() and contains(): toggle(0) flips Sunday's bit,
    // taking 62 to 63, and toggle(1) clears Monday's, taking 63 to 61.
    Weekdays days(62);
    days.toggle(0);
    EXPECT_EQ(days.rawValue, 63);
    days.toggle(1);
    EXPECT_EQ(days.rawValue, 61);
    days.toggle(7); // out of range: unchanged
    days.toggle(-1);
    EXPECT_EQ(days.rawValue, 61);

    const Weekdays weekend{Weekdays::saturday(), Weekdays::sunday()};
    EXPECT_EQ(weekend.united(Weekdays::mondayToFriday()), Weekdays::allDays());
    EXPECT_TRUE(weekend.isDisjoint(Weekdays::mondayToFriday()));
    EXPECT_TRUE(weekend.isSubset(Weekdays::allDays()));
    EXPECT_TRUE(Weekdays::allDays().isSuperset(weekend));
    EXPECT_EQ(Weekdays::allDays().subtracting(weekend), Weekdays::mondayToFriday());
    EXPECT_EQ(weekend.symmetricDifference(Weekdays::allDays()), Weekdays::mondayToFriday());
    EXPECT_EQ(weekend.intersected(Weekdays::allDays()), weekend);

    // insert reports whether the member was new. update adds every member and returns the part
    // that was already present, here Monday. remove returns what it took out, or nullopt when none
    // of it was there.
    Weekdays set;
    EXPECT_TRUE(set.insert(Weekdays::monday()));
    EXPECT_FALSE(set.insert(Weekdays::monday()));
    EXPECT_EQ(set.update(Weekdays{Weekdays::monday(), Weekdays::friday()}), Weekdays::monday());
    EXPECT_EQ(set.remove(Weekdays::sunday()), std::nullopt);
    EXPECT_EQ(set.remove(Weekdays::friday()), Weekdays::friday());
    EXPECT_EQ(set, Weekdays::monday());
    // The hash follows the raw value, so equal sets built in different ways hash alike.
    EXPECT_EQ(qHash(Weekdays(62)), qHash(Weekdays::mondayToFriday()));
}

TEST(Weekdays, HighBitsAreKeptAsRead)
{
    // 255 has a bit above Saturday; decoding keeps it, and encoding writes it back unchanged
    // instead of masking it to 127.
    const Weekdays read = JsonCodec<Weekdays>::decode(QJsonValue(255), {});
    EXPECT_EQ(read.rawValue, 255);
    EXPECT_EQ(JsonCodec<Weekdays>::encode(read, KeyStyle::Wire), QJsonValue(255));
    // Only whole JSON numbers decode: a fraction or a numeric string throws DecodingError.
    EXPECT_THROW(JsonCodec<Weekdays>::decode(QJsonValue(2.5), {}), DecodingError);
    EXPECT_THROW(JsonCodec<Weekdays>::decode(QJsonValue("62"), {}), DecodingError);
}

TEST(RestartTime, NewValueAndStrictReading)
{
    // A new value starts at 03:00 with a fresh id each time it is made.
    const RestartTime fresh;
    EXPECT_EQ(fresh.hour, 3);
    EXPECT_EQ(fresh.minute, 0);
    EXPECT_NE(fresh.id, RestartTime().id);
    for (KeyStyle style : {KeyStyle::File, KeyStyle::Wire}) {
        // An hour of 25 and a minute of -1 still round trip, so neither encoding nor decoding
        // checks the clock range.
        vigilex::test::expectRoundTrip(RestartTime{QUuid::createUuid(), 25, -1}, style);
    }
    // A missing id fails, and the error names that key. A fractional hour fails in the Wire style
    // too.
    vigilex::test::expectDecodeFails<RestartTime>(jsonObject(R"({"hour":3,"minute":0})"), KeyStyle::File, "id");
    vigilex::test::expectDecodeFails<RestartTime>(
        jsonObject(R"({"id":"6B29FC40-CA47-1067-B31D-00DD010662DA","hour":3.5,"minute":0})"), KeyStyle::Wire, "hour");
    // Two records with the same null id and the same time hash alike.
    EXPECT_EQ(qHash(RestartTime{QUuid(), 1, 2}), qHash(RestartTime{QUuid(), 1, 2}));
}

} // namespace
