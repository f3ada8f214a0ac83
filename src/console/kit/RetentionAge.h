#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

// The age up to which a clean-up rule keeps files, as the editors of clean-up rules show and take it: an
// amount of hours or of days. Both editors (the folder clean-up page's rule editor and the policy editor's
// clean-up cards) go by these rules and one cap, the clean-up service's FolderRetentionService::
// maxAgeHoursLimit (36,500 days).
namespace vigilex::kit {

enum class AgeUnit { hours, days };
// The units in the order the pickers list them.
inline constexpr std::array<AgeUnit, 2> ageUnits{AgeUnit::hours, AgeUnit::days};
// "Hours", "Days".
QString ageUnitTitle(AgeUnit unit);

struct AgeAmount
{
    qint64 value = 1;
    AgeUnit unit = AgeUnit::hours;
    bool operator==(const AgeAmount &) const = default;
};

// A stored age as it is: whole days for 24 hours and whole multiples of it, else hours (72 → 3 days,
// 36 → 36 hours, 0 → 0 hours).
AgeAmount storedAge(qint64 maxAgeHours);
// The amount and unit an editor opens with: the stored age held between 1 hour and the cap first.
AgeAmount initialAge(qint64 maxAgeHours);

// The largest amount of a unit: the cap, in days or in hours.
qint64 ageLimit(AgeUnit unit);
// The age in hours an amount of a unit describes: the amount held between 1 and the unit's limit, times 24
// for days.
qint64 computedMaxAgeHours(qint64 value, AgeUnit unit);
// The hours stored when `amount` is typed while `current` is stored: in the unit the stored age shows in.
qint64 ageHoursForAmount(qint64 current, qint64 amount);
// The hours stored when `unit` is chosen while `current` is stored: the amount shown, in that unit.
qint64 ageHoursForUnit(qint64 current, AgeUnit unit);

} // namespace vigilex::kit
