#pragma once

#include "records/UpdateRecords.h"

#include <QString>

#include <optional>
#include <vector>

namespace vigilex {

// What the agent should do about its own build, given the releases the fleet publishes.
struct SelfUpdateDecision
{
    enum class Kind {
        // Move this machine to `release`.
        install,
        // `release` is a critical release that the version pin keeps off this machine.
        heldByPin,
        // Nothing to do.
        none,
    };

    Kind kind = Kind::none;
    // The release to install or the held one; absent for `none`.
    std::optional<AvailableUpdate> release;

    static SelfUpdateDecision install(AvailableUpdate release) { return {Kind::install, std::move(release)}; }
    static SelfUpdateDecision heldByPin(AvailableUpdate release) { return {Kind::heldByPin, std::move(release)}; }
    static SelfUpdateDecision none() { return {}; }

    bool operator==(const SelfUpdateDecision &) const = default;
};

// The self-update rule, pure. Candidates are the releases of `bundleId` marked critical and newer than the
// running version and build; the best is the newest, the earlier in the server's order winning ties.
//  - No pin (absent or empty): install the best candidate, or none.
//  - A pin whose numeric part differs, as text, from the running version's: install the first release of
//    `bundleId` with exactly that numeric version (critical or not, older or newer), when there is one.
//  - Otherwise: heldByPin with the best candidate when its numeric version differs from the pin's, else none.
SelfUpdateDecision selfUpdateDecision(const std::vector<AvailableUpdate> &updates, const QString &bundleId,
                                      const QString &version, const std::optional<QString> &build,
                                      const std::optional<QString> &pinnedVersion);

// Why an install decision installs: "critical release" when the release is critical and no pin is set or
// the pin's numeric part differs from the release's; otherwise "pinned to <numeric release version>".
QString selfUpdateReason(const AvailableUpdate &release, const std::optional<QString> &pinnedVersion);

} // namespace vigilex
