/*
 * Converts a clean-up age between the hours that are stored and the amount and unit an editor
 * shows. Every hours value it returns is held between 1 and the clean-up service's cap.
 */
#include "console/kit/RetentionAge.h"

#include "agent/enforcement/FolderRetentionService.h"

#include <algorithm>

namespace vigilex::kit {

QString ageUnitTitle(AgeUnit unit)
{
    return unit == AgeUnit::days ? QStringLiteral("Days") : QStringLiteral("Hours");
}

AgeAmount storedAge(qint64 maxAgeHours)
{
    // The test for 24 or more keeps 0 in hours rather than showing "0 days".
    if (maxAgeHours >= 24 && maxAgeHours % 24 == 0) {
        return {maxAgeHours / 24, AgeUnit::days};
    }
    return {maxAgeHours, AgeUnit::hours};
}

AgeAmount initialAge(qint64 maxAgeHours)
{
    return storedAge(std::clamp<qint64>(maxAgeHours, 1, FolderRetentionService::maxAgeHoursLimit));
}

qint64 ageLimit(AgeUnit unit)
{
    const qint64 hours = FolderRetentionService::maxAgeHoursLimit;
    return unit == AgeUnit::days ? hours / 24 : hours;
}

qint64 computedMaxAgeHours(qint64 value, AgeUnit unit)
{
    // Out-of-range amounts are pulled in before converting: 0 days becomes 1 day, giving 24 hours.
    const qint64 amount = std::clamp<qint64>(value, 1, ageLimit(unit));
    return unit == AgeUnit::days ? amount * 24 : amount;
}

qint64 ageHoursForAmount(qint64 current, qint64 amount)
{
    // The typed amount keeps the shown unit: with 72 stored (3 days), typing 5 stores 120.
    return computedMaxAgeHours(amount, storedAge(current).unit);
}

qint64 ageHoursForUnit(qint64 current, AgeUnit unit)
{
    // The shown number is kept while its unit changes: with 72 stored (3 days), choosing hours
    // stores 3.
    return computedMaxAgeHours(storedAge(current).value, unit);
}

} // namespace vigilex::kit
