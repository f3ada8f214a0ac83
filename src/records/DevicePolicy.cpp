#include "records/DevicePolicy.h"

namespace vigilex {

size_t qHash(const RestartSchedule &s, size_t seed) noexcept
{
    return qHashMulti(seed, s.enabled, s.hour, s.minute, s.days);
}

size_t qHash(const DevicePolicy &p, size_t seed) noexcept
{
    seed = qHashMulti(seed, p.id, p.name, p.restartSchedule);
    for (const auto &rule : p.keepAliveRules) {
        seed = qHash(rule, seed);
    }
    for (const auto &rule : p.appRestartRules) {
        seed = qHash(rule, seed);
    }
    seed = qHash(p.updatePolicy, seed);
    for (const auto &rule : p.retentionRules) {
        seed = qHash(rule, seed);
    }
    for (const auto &share : p.monitoredShares) {
        seed = qHash(share, seed);
    }
    return qHash(p.assignedSerials, seed);
}

} // namespace vigilex
