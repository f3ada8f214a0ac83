/*
 * Reads and writes the local restart schedule as four user-default keys. read() falls back to the
 * struct's defaults key by key, and write() stores every key so that later reads no longer rely on
 * those defaults.
 */
#include "core/LocalScheduledRestart.h"

#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"

namespace vigilex {
namespace {

// A key counts as absent only when its stored object is invalid, so a stored 0 stays 0: a stored
// hour of 0 reads as midnight, while an absent hour reads as defaultHour.
qint64 integerOr(const UserDefaults &defaults, const QString &key, qint64 fallback)
{
    return defaults.object(key).isValid() ? defaults.integerValue(key) : fallback;
}

} // namespace

LocalScheduledRestart LocalScheduledRestart::read(const UserDefaults &defaults)
{
    LocalScheduledRestart schedule;
    schedule.enabled = defaults.boolValue(FleetSettingsStore::scheduledRestartEnabledKey);
    schedule.hour = integerOr(defaults, FleetSettingsStore::scheduledRestartHourKey, defaultHour);
    schedule.minute = integerOr(defaults, FleetSettingsStore::scheduledRestartMinuteKey, defaultMinute);
    schedule.days = Weekdays(integerOr(defaults, FleetSettingsStore::scheduledRestartDaysKey, defaultDays.rawValue));
    return schedule;
}

bool LocalScheduledRestart::write(UserDefaults &defaults) const
{
    // Each set() comes before "&& written", so a failed key never stops the later keys from being
    // written; the result is true only when all four succeeded.
    bool written = defaults.set(FleetSettingsStore::scheduledRestartEnabledKey, enabled);
    written = defaults.set(FleetSettingsStore::scheduledRestartHourKey, hour) && written;
    written = defaults.set(FleetSettingsStore::scheduledRestartMinuteKey, minute) && written;
    written = defaults.set(FleetSettingsStore::scheduledRestartDaysKey, days.rawValue) && written;
    return written;
}

} // namespace vigilex
