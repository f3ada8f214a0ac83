#pragma once

#include "records/UpdateRecords.h"

#include <qcoro/qcorotask.h>

namespace vigilex {

// What the policy engine asks of the update service: put a device policy's update settings to work.
class UpdatePolicyApplier
{
public:
    virtual ~UpdatePolicyApplier() = default;
    // Acts only in the automatic mode, on a day in the policy's days and inside its hour window
    // (windowStart <= hour < windowEnd, across midnight when windowEnd < windowStart): downloads and
    // installs the eligible updates, keeping to the policy's pinned versions. Never throws; failures are
    // handled and logged by the update service.
    virtual QCoro::Task<> applyUpdatePolicy(UpdatePolicy policy) = 0;
};

} // namespace vigilex
