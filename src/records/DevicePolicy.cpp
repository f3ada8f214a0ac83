/*
 * Hashes the policy records field by field through hashFields.
 */
#include "records/DevicePolicy.h"

namespace vigilex {

size_t qHash(const RestartSchedule &s, size_t seed) noexcept
{
    return hashFields(s, seed);
}

size_t qHash(const DevicePolicy &p, size_t seed) noexcept
{
    return hashFields(p, seed);
}

} // namespace vigilex
