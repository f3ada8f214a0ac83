/*
 * Decides what the agent does about its own build from the published release list. It keeps the
 * releases of its own bundle, finds the newest critical one above the running version and build,
 * and then lets a version pin either pick a release outright or hold that candidate back.
 * selfUpdateReason gives the wording for an install decision using the same pin test.
 */
#include "agent/updates/SelfUpdateDecision.h"

#include "records/VersionRules.h"

namespace vigilex {

namespace {

bool pinIsSet(const std::optional<QString> &pin)
{
    return pin && !pin->isEmpty();
}

bool isCritical(const AvailableUpdate &release)
{
    return release.critical.value_or(false);
}

} // namespace

SelfUpdateDecision selfUpdateDecision(const std::vector<AvailableUpdate> &updates, const QString &bundleId,
                                      const QString &version, const std::optional<QString> &build,
                                      const std::optional<QString> &pinnedVersion)
{
    // Pointers into `updates` keep the server's order for the pin search below.
    std::vector<const AvailableUpdate *> own;
    for (const AvailableUpdate &release : updates) {
        if (release.bundleId == bundleId) {
            own.push_back(&release);
        }
    }

    const AvailableUpdate *best = nullptr;
    for (const AvailableUpdate *release : own) {
        if (!isCritical(*release) || !release->isNewer(version, build)) {
            continue;
        }
        // isNewer is strict, so a release equal to the current best never replaces it, and the
        // earlier one in the list wins the tie.
        if (!best || release->isNewer(best->version, best->build)) {
            best = release;
        }
    }

    if (!pinIsSet(pinnedVersion)) {
        return best ? SelfUpdateDecision::install(*best) : SelfUpdateDecision::none();
    }

    const QString pin = numericVersion(*pinnedVersion);
    // When the pin already matches the running version, no pinned install is needed, and the code
    // falls through to the hold test.
    if (pin != numericVersion(version)) {
        for (const AvailableUpdate *release : own) {
            if (numericVersion(release->version) == pin) {
                return SelfUpdateDecision::install(*release);
            }
        }
    }
    // For example, pin "2.1" while running 2.1: a best candidate of 2.3 is heldByPin, while a best
    // candidate of 2.1, or none at all, gives none.
    if (best && numericVersion(best->version) != pin) {
        return SelfUpdateDecision::heldByPin(*best);
    }
    return SelfUpdateDecision::none();
}

QString selfUpdateReason(const AvailableUpdate &release, const std::optional<QString> &pinnedVersion)
{
    const QString releaseVersion = numericVersion(release.version);
    // With a pin equal to the release's numeric version, the install happens because of the pin
    // even when the release is also critical.
    if (isCritical(release) && (!pinIsSet(pinnedVersion) || numericVersion(*pinnedVersion) != releaseVersion)) {
        return QStringLiteral("critical release");
    }
    return QStringLiteral("pinned to ") + releaseVersion;
}

} // namespace vigilex
