// The age a clean-up rule keeps files, as both rule editors show and take it: one set of rules, one cap.

#include "console/kit/RetentionAge.h"

#include "agent/enforcement/FolderRetentionService.h"

#include <gtest/gtest.h>

#include <limits>

namespace vigilex {
namespace {

using kit::AgeAmount;
using kit::AgeUnit;

TEST(RetentionAge, StoredAgesOpenSaveAndAreCappedOnce)
{
    constexpr qint64 cap = FolderRetentionService::maxAgeHoursLimit;
    constexpr qint64 huge = std::numeric_limits<qint64>::max();
    ASSERT_EQ(cap, qint64(36'500) * 24);
    EXPECT_EQ(kit::ageLimit(AgeUnit::days), 36'500);
    EXPECT_EQ(kit::ageLimit(AgeUnit::hours), cap);
    EXPECT_EQ(kit::ageUnitTitle(AgeUnit::hours), QStringLiteral("Hours"));
    EXPECT_EQ(kit::ageUnitTitle(AgeUnit::days), QStringLiteral("Days"));

    // A stored age as it is, and as an editor opens it (held between 1 hour and the cap).
    struct Open
    {
        qint64 hours;
        AgeAmount stored;
        AgeAmount opened;
    };
    const Open opens[] = {
        {72, {3, AgeUnit::days}, {3, AgeUnit::days}},
        {36, {36, AgeUnit::hours}, {36, AgeUnit::hours}},
        {24, {1, AgeUnit::days}, {1, AgeUnit::days}},
        {168, {7, AgeUnit::days}, {7, AgeUnit::days}},
        {1, {1, AgeUnit::hours}, {1, AgeUnit::hours}},
        {0, {0, AgeUnit::hours}, {1, AgeUnit::hours}},
        {5'000 * 24, {5'000, AgeUnit::days}, {5'000, AgeUnit::days}},
        {cap + 24, {36'501, AgeUnit::days}, {36'500, AgeUnit::days}},
        {huge, {huge, AgeUnit::hours}, {36'500, AgeUnit::days}},
    };
    for (const Open &c : opens) {
        SCOPED_TRACE(c.hours);
        EXPECT_EQ(kit::storedAge(c.hours), c.stored);
        EXPECT_EQ(kit::initialAge(c.hours), c.opened);
        EXPECT_EQ(kit::computedMaxAgeHours(c.opened.value, c.opened.unit), std::clamp<qint64>(c.hours, 1, cap));
    }

    // An amount of a unit saved; an amount typed, or a unit chosen, while an age is stored.
    struct Save
    {
        const char *name;
        qint64 stored;
        std::optional<qint64> amount; // typed, or
        std::optional<AgeUnit> unit;  // chosen
        qint64 hours;
    };
    const Save saves[] = {
        {"2 while days show", 72, 2, {}, 48},
        {"0 while days show: one day", 72, 0, {}, 24},
        {"-5 while hours show: one hour", 5, -5, {}, 1},
        {"48 while hours show", 36, 48, {}, 48},
        {"hours chosen for 3 days", 72, {}, AgeUnit::hours, 3},
        {"days chosen for 5 hours", 5, {}, AgeUnit::days, 120},
        {"hours chosen for 0", 0, {}, AgeUnit::hours, 1},
        {"days capped", 72, 99'999, {}, cap},
        {"hours capped", 5, huge, {}, cap},
        {"days chosen for a huge hour count", 876'001, {}, AgeUnit::days, cap},
    };
    for (const Save &c : saves) {
        SCOPED_TRACE(c.name);
        if (c.amount) {
            EXPECT_EQ(kit::ageHoursForAmount(c.stored, *c.amount), c.hours);
            EXPECT_EQ(kit::computedMaxAgeHours(*c.amount, kit::storedAge(c.stored).unit), c.hours);
        } else {
            EXPECT_EQ(kit::ageHoursForUnit(c.stored, *c.unit), c.hours);
        }
    }
}

} // namespace
} // namespace vigilex
