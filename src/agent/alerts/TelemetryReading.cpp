#include "agent/alerts/TelemetryReading.h"

#include "agent/telemetry/SystemMonitor.h"

namespace vigilex {

TelemetryReading telemetryReading(const SystemMonitor &)
{
    // The monitor does not measure these figures yet: its reading is that of a machine not yet measured
    // (zero totals), which raises nothing.
    return {};
}

} // namespace vigilex
