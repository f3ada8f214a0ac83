/*
 * Turns the roster into the sheet's list of locations and keeps the per-location notification
 * rules over the settings store. deriveLocations groups machines by location code in one pass,
 * counts them, names each group and sorts the groups by name. LocationRulesModel mirrors the
 * store's rules in a map keyed by code; every change builds a whole rule, upserts it in the store
 * and then keeps or drops it in the map depending on whether it still mutes or switches anything
 * off. The free functions supply the sheet's texts and mute choices.
 */
#include "console/alerts/LocationRulesModel.h"

#include "core/FleetSettingsStore.h"

#include <QCollator>

#include <algorithm>

namespace vigilex::alerts {

using Duration = AlertSuppression::Duration;

std::vector<Location> deriveLocations(const std::vector<RosterMachine> &machines)
{
    std::vector<Location> locations;
    // byCode maps a location code to its index in `locations`, so a repeated code only increments
    // that entry's count.
    QHash<QString, size_t> byCode;
    for (const RosterMachine &machine : machines) {
        // A machine with no location code falls under "", together with all the others that lack
        // one.
        const QString code = machine.locationCode.value_or(QString());
        const auto found = byCode.constFind(code);
        if (found != byCode.cend()) {
            ++locations[*found].machineCount;
            continue;
        }
        byCode.insert(code, locations.size());
        // The first machine seen with a code names the location; later machines with the same code
        // do not change the name. For example, machines (x, "Depot"), (no code), (x) give {x,
        // "Depot", 2} and {"", "", 1}.
        locations.push_back(Location{code, machine.locationName.value_or(QString()), 1});
    }
    for (Location &location : locations) {
        // Empty names become "Fleet" only after counting, so this never merges groups: the
        // example's second entry becomes "Fleet".
        if (location.name.isEmpty()) {
            location.name = QStringLiteral("Fleet");
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort is stable, so locations whose names compare equal keep the roster's order.
    std::stable_sort(locations.begin(), locations.end(), [&collator](const Location &a, const Location &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return locations;
}

QString machineCountText(int count)
{
    // 1 gives "1 machine"; 0 and 3 give "0 machines" and "3 machines".
    return QStringLiteral("%1 machine").arg(count) + (count == 1 ? QString() : QStringLiteral("s"));
}

QList<Duration> locationMuteDurations()
{
    // untilRecovery has a label below but is not among the offered choices.
    return {Duration::oneHour, Duration::twentyFourHours, Duration::indefinitely};
}

QString locationMuteLabel(Duration duration)
{
    switch (duration) {
    case Duration::oneHour:
        return QStringLiteral("Mute for 1 hour");
    case Duration::twentyFourHours:
        return QStringLiteral("Mute for 24 hours");
    case Duration::untilRecovery:
        return QStringLiteral("Mute until recovery");
    case Duration::indefinitely:
        return QStringLiteral("Mute indefinitely");
    }
    // This is reached only for a value outside the listed enumerators.
    return {};
}

QString muteLocationAccessibleName(const Location &location)
{
    return QStringLiteral("Mute all notifications for ") + location.name;
}

QString locationSheetTitle()
{
    return QStringLiteral("Location Notifications");
}

QString locationSheetSubtitle()
{
    return QStringLiteral("Choose which alerts show notifications on this computer, per location. Alerts always "
                          "stay visible in the Alerts tab.");
}

QString noLocationsTitle()
{
    return QStringLiteral("No Locations");
}

QString noLocationsMessage()
{
    return QStringLiteral("Locations appear here once your fleet machines have loaded.");
}

QString mutedLocationNote()
{
    return QStringLiteral("All notifications from this location are muted.");
}

QString noLocationNote()
{
    return QStringLiteral("Machines without a location always show their notifications.");
}

LocationRulesModel::LocationRulesModel(FleetSettingsStore &store) : m_store(store) {}

void LocationRulesModel::loadRules()
{
    // Ended mutes are pruned in the store before reading, so the map starts without them.
    m_store.pruneExpiredLocationRules();
    m_rules.clear();
    for (const LocationNotificationRule &rule : m_store.locationRules()) {
        // When the store holds several rules for one code, the first one read is the one kept.
        if (!m_rules.contains(rule.locationCode)) {
            m_rules.insert(rule.locationCode, rule);
        }
    }
}

std::optional<LocationNotificationRule> LocationRulesModel::rule(const QString &code) const
{
    const auto found = m_rules.constFind(code);
    if (found == m_rules.cend()) {
        return std::nullopt;
    }
    return *found;
}

bool LocationRulesModel::isMuted(const Location &location, const QDateTime &now) const
{
    const auto found = m_rules.constFind(location.code);
    return found != m_rules.cend() && found->isMuted(now);
}

QString LocationRulesModel::statusText(const Location &location, const QDateTime &now) const
{
    const auto found = m_rules.constFind(location.code);
    if (found == m_rules.cend()) {
        return {};
    }
    return found->statusText(now).value_or(QString());
}

LocationNotificationRule LocationRulesModel::ruleOrNew(const Location &location) const
{
    // An existing rule keeps its mute and its switched-off categories, so a change to one keeps
    // the other.
    if (const auto existing = rule(location.code)) {
        return *existing;
    }
    LocationNotificationRule fresh;
    fresh.locationCode = location.code;
    fresh.locationName = location.name;
    return fresh;
}

void LocationRulesModel::muteLocation(const Location &location, Duration duration, const QDateTime &now)
{
    LocationNotificationRule rule = ruleOrNew(location);
    // The rule's name is refreshed from the current location, even for a rule that already exists.
    rule.locationName = location.name;
    rule.mutedDuration = duration;
    rule.mutedAt = now;
    saveRule(rule, now);
}

void LocationRulesModel::unmuteLocation(const Location &location)
{
    auto existing = rule(location.code);
    if (!existing) {
        return;
    }
    existing->mutedDuration.reset();
    existing->mutedAt.reset();
    // Both mute fields are cleared, so the rule stays in the map only if it still has switched-off
    // categories.
    saveRule(*existing, QDateTime());
}

bool LocationRulesModel::isCategoryEnabled(const Location &location, VigilexAlert::Category category) const
{
    const auto found = m_rules.constFind(location.code);
    if (found == m_rules.cend()) {
        // A location without a rule has every category enabled.
        return true;
    }
    return !found->disabledCategories.contains(VigilexAlert::rawValue(category));
}

void LocationRulesModel::toggleCategory(const Location &location, VigilexAlert::Category category, bool enabled,
                                        const QDateTime &now)
{
    LocationNotificationRule rule = ruleOrNew(location);
    const QString raw = VigilexAlert::rawValue(category);
    if (enabled) {
        rule.disabledCategories.erase(raw);
    } else {
        rule.disabledCategories.insert(raw);
    }
    saveRule(rule, now);
}

void LocationRulesModel::saveRule(const LocationNotificationRule &rule, const QDateTime &now)
{
    // The store is written before the map. The rule counts as muted when both fields are set and
    // the mute runs at `now`; an invalid `now` skips the time check. A rule that is neither muted
    // nor switches off a category leaves the map.
    m_store.upsertLocationRule(rule);
    const bool muted = rule.mutedDuration && rule.mutedAt && (!now.isValid() || rule.isMuted(now));
    if (!muted && rule.disabledCategories.empty()) {
        m_rules.remove(rule.locationCode);
    } else {
        m_rules.insert(rule.locationCode, rule);
    }
}

} // namespace vigilex::alerts
