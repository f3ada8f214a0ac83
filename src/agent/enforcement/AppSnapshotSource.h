#pragma once

#include "agent/apps/AppSnapshot.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace vigilex {

// One measurement of the maker's running apps: the snapshots and when they were taken.
struct AppSnapshotReading
{
    std::vector<AppSnapshot> snapshots;
    // When the snapshots were measured; none before the first measurement.
    std::optional<QDateTime> takenAt;

    bool operator==(const AppSnapshotReading &) const = default;
};

// Where the policy engine's app restart rules read the latest app snapshots (the system monitor's).
// Each snapshot's isResponding carries the answer of a responsiveness probe started at an earlier
// measurement, so an answer is at most one measurement older than takenAt. Main thread only.
class AppSnapshotSource
{
public:
    virtual ~AppSnapshotSource() = default;
    // The latest published snapshots with their time; empty with no time before the first measurement.
    virtual AppSnapshotReading appSnapshotReading() const = 0;
};

} // namespace vigilex
