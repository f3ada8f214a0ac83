// The local-time rules under zones other than the suite's UTC: one with daylight saving time and one with a
// half-hour offset. Each case sets the process's zone (TZ and tzset) and restores it afterwards.
#include "agent/payloads/PayloadBackups.h"
#include "agent/updates/UpdateRules.h"

#include "support/LocalZone.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

using test::LocalZone;

QDateTime utc2026(int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

TEST(LocalTimeZones, BackupTimeStampsAreLocalWallTime)
{
    struct Case
    {
        const char *zone;
        QDateTime moment;
        const char *expected;
    };
    const Case cases[] = {
        {"UTC", utc2026(3, 2, 9, 30, 5), "20260302-093005"},
        // Daylight saving begins at 01:00 UTC on 29 March: 01:59:59 is followed by 03:00:00.
        {"Europe/Berlin", utc2026(3, 29, 0, 59, 59), "20260329-015959"},
        {"Europe/Berlin", utc2026(3, 29, 1, 0, 0), "20260329-030000"},
        {"Europe/Berlin", utc2026(7, 1, 22, 15, 0), "20260702-001500"},
        // Five and a half hours ahead, across midnight.
        {"Asia/Kolkata", utc2026(3, 2, 18, 45, 5), "20260303-001505"},
        // Three and a half hours behind (two and a half in summer).
        {"America/St_Johns", utc2026(1, 10, 2, 0, 0), "20260109-223000"},
        {"America/St_Johns", utc2026(7, 10, 2, 0, 0), "20260709-233000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.moment.toString(Qt::ISODate).toStdString());
        LocalZone zone(c.zone);
        EXPECT_EQ(PayloadBackups::timestampText(c.moment), QString::fromLatin1(c.expected));
        EXPECT_EQ(PayloadBackups::backupFolderName(QStringLiteral("/Users/Shared/Kiosk"), c.moment),
                  QStringLiteral("Users%2FShared%2FKiosk-") + QString::fromLatin1(c.expected));
    }
}

TEST(LocalTimeZones, UpdateWindowsFollowLocalWallTime)
{
    UpdatePolicy policy;
    policy.mode = UpdatePolicy::UpdateMode::automatic;
    policy.windowStart = 1;
    policy.windowEnd = 5;
    policy.days = Weekdays::allDays();
    struct Case
    {
        const char *zone;
        QDateTime moment;
        std::optional<QDateTime> opening; // the local date and hour the window opened, written as UTC
    };
    const Case cases[] = {
        {"UTC", utc2026(3, 4, 1, 30), utc2026(3, 4, 1, 0)},
        {"UTC", utc2026(3, 4, 20, 0), std::nullopt},
        // 20:00 UTC is 01:30 the next day in Kolkata: inside that day's window.
        {"Asia/Kolkata", utc2026(3, 4, 20, 0), utc2026(3, 5, 1, 0)},
        {"Asia/Kolkata", utc2026(3, 4, 1, 30), std::nullopt},
        // 23:30 UTC is 04:30 the next day in Kolkata, 05:00 is past the window.
        {"Asia/Kolkata", utc2026(3, 4, 23, 0), utc2026(3, 5, 1, 0)},
        {"Asia/Kolkata", utc2026(3, 4, 23, 30), std::nullopt},
        // The night daylight saving begins in Berlin: 00:30 UTC is 01:30 CET, 01:30 UTC is 03:30 CEST, 03:00 UTC
        // is 05:00 CEST (closed).
        {"Europe/Berlin", utc2026(3, 29, 0, 30), utc2026(3, 29, 1, 0)},
        {"Europe/Berlin", utc2026(3, 29, 1, 30), utc2026(3, 29, 1, 0)},
        {"Europe/Berlin", utc2026(3, 29, 3, 0), std::nullopt},
        // The night it ends: 02:30 CEST and then 02:30 CET are both in the same window.
        {"Europe/Berlin", utc2026(10, 25, 0, 30), utc2026(10, 25, 1, 0)},
        {"Europe/Berlin", utc2026(10, 25, 1, 30), utc2026(10, 25, 1, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.moment.toString(Qt::ISODate).toStdString());
        LocalZone zone(c.zone);
        EXPECT_EQ(UpdateRules::currentWindowOpening(policy, c.moment.toLocalTime()), c.opening);
    }
}

} // namespace
} // namespace vigilex
