/*
 * Tests how RosterMachine reads and writes its wire form. serial is required. The other text
 * fields treat null, missing or empty as none, and a check-in text that is not a date also becomes
 * none. A wrong JSON type, such as a number for a text, still fails with that key. Writing leaves
 * out empty values and prints the check-in as a UTC internet time, with milliseconds only when
 * there are any.
 */
#include "records/RosterMachine.h"

#include "RecordTestUtil.h"

using namespace vigilex;
using vigilex::test::jsonObject;

namespace {

TEST(RosterMachine, WireEntriesReadLenientlyExceptTheSerial)
{
    struct Case
    {
        const char *name;
        const char *json;
        RosterMachine machine;
    };
    // The +02:00 offset is converted to UTC, so 11:15 becomes 09:15, and the .250 fraction is kept
    // as 250 ms.
    const Case cases[] = {
        {"every field",
         R"({"serial":"C02A","display_name":"Front desk","last_check_in":"2026-03-02T09:15:00Z",
             "ip_address":"10.0.0.7","location_code":"EV1","location_name":"Main Hall"})",
         {"C02A", "Front desk", test::utc(2026, 3, 2, 9, 15), "10.0.0.7", "EV1", "Main Hall"}},
        {"fractions and an offset",
         R"({"serial":"C02A","last_check_in":"2026-03-02T11:15:00.250+02:00"})",
         {"C02A", "", test::utc(2026, 3, 2, 9, 15).addMSecs(250), {}, {}, {}}},
        {"empty texts are none",
         R"({"serial":"C02A","display_name":"","last_check_in":"","ip_address":"",
             "location_code":"","location_name":""})",
         {"C02A", "", {}, {}, {}, {}}},
        {"nulls and missing keys",
         R"({"serial":"C02A","display_name":null,"last_check_in":null})",
         {"C02A", "", {}, {}, {}, {}}},
        {"a check-in that is not a date",
         R"({"serial":"C02A","last_check_in":"yesterday"})",
         {"C02A", "", {}, {}, {}, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RosterMachine::fromJson(jsonObject(c.json), KeyStyle::Wire), c.machine);
    }
    // A missing serial fails at "serial". A number where location text is expected fails even
    // though bad date text is tolerated.
    test::expectDecodeFails<RosterMachine>(jsonObject(R"({"display_name":"X"})"), KeyStyle::Wire, "serial");
    test::expectDecodeFails<RosterMachine>(jsonObject(R"({"serial":"A","location_code":7})"), KeyStyle::Wire,
                                           "location_code");
}

TEST(RosterMachine, WritesItsWireFormBack)
{
    const RosterMachine machine{"C02A", "Front desk", test::utc(2026, 3, 2, 9, 15), {}, "EV1", {}};
    const QJsonObject wire = machine.toJson(KeyStyle::Wire);
    // Fields with no value are left out rather than written as null or empty strings.
    EXPECT_EQ(wire, jsonObject(R"({"serial":"C02A","display_name":"Front desk",
                                   "last_check_in":"2026-03-02T09:15:00Z","location_code":"EV1"})"));
    EXPECT_EQ(RosterMachine::fromJson(wire, KeyStyle::Wire), machine);

    // A check-in with a fraction of a second keeps it.
    const RosterMachine precise{"C02A", "", test::utc(2026, 3, 2, 9, 15).addMSecs(250), {}, {}, {}};
    // Milliseconds are written only when they are not zero, so the whole-second machine above has
    // no fraction.
    EXPECT_EQ(precise.toJson(KeyStyle::Wire).value("last_check_in").toString(), "2026-03-02T09:15:00.250Z");
    EXPECT_EQ(RosterMachine::fromJson(precise.toJson(KeyStyle::Wire), KeyStyle::Wire), precise);
}

} // namespace
