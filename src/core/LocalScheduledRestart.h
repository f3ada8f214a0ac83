#pragma once

#include "records/Weekdays.h"

namespace vigilex {

class UserDefaults;

// The daily restart this computer's settings ask for ("Scheduled Restart" in the settings window), kept in
// the user defaults under FleetSettingsStore's four scheduledRestart keys. Not the policy's restart
// schedule: both can fire.
//
// One set of defaults for every reader — the settings window, the scheduled-actions check and the settings
// export — so an absent key means the same everywhere: off, 01:00, every day.
struct LocalScheduledRestart
{
    static constexpr qint64 defaultHour = 1;
    static constexpr qint64 defaultMinute = 0;
    static constexpr Weekdays defaultDays = Weekdays::allDays();

    bool enabled = false;
    qint64 hour = defaultHour;
    qint64 minute = defaultMinute;
    Weekdays days = defaultDays;

    // The stored schedule; each absent key reads as its default.
    static LocalScheduledRestart read(const UserDefaults &defaults);
    // Stores all four keys, so that the schedule no longer depends on any default. True when every key
    // was written.
    bool write(UserDefaults &defaults) const;

    bool operator==(const LocalScheduledRestart &) const = default;
};

} // namespace vigilex
