#pragma once

#include "agent/alerts/VigilexAlert.h"
#include "records/AlertMuteRecords.h"
#include "records/RosterMachine.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace vigilex {

class FleetSettingsStore;

namespace alerts {

// One location of the fleet as the location rules sheet lists it.
struct Location
{
    QString code; // "" for the machines without a location
    QString name; // the first roster machine's location name; "Fleet" when empty
    int machineCount = 0;
    bool operator==(const Location &) const = default;
};

// The locations of the roster, one per location code (a machine without a location counts under ""), named
// after the first machine with the code ("Fleet" when that name is empty), ordered by name without regard
// to case. One pass over the roster.
std::vector<Location> deriveLocations(const std::vector<RosterMachine> &machines);

// "<n> machine" / "<n> machines".
QString machineCountText(int count);
// The mute durations a location offers, in order, and their menu texts.
QList<AlertSuppression::Duration> locationMuteDurations();
QString locationMuteLabel(AlertSuppression::Duration duration);
// The mute menu's accessible name.
QString muteLocationAccessibleName(const Location &location);

// The sheet's texts.
QString locationSheetTitle();
QString locationSheetSubtitle();
QString noLocationsTitle();
QString noLocationsMessage();
QString mutedLocationNote();
// The note of the machines without a location: they take no location rule, so their card offers no
// controls.
QString noLocationNote();

// The rules of the location sheet over the settings store: every action writes the store first, then its
// own map (a rule that neither mutes nor switches anything off is dropped from both).
class LocationRulesModel
{
public:
    explicit LocationRulesModel(FleetSettingsStore &store);

    // Prunes ended mutes and reads the stored rules (when the sheet comes on screen).
    void loadRules();
    const QHash<QString, LocationNotificationRule> &rules() const { return m_rules; }
    std::optional<LocationNotificationRule> rule(const QString &code) const;

    // Whether a location's card offers controls (every location but the machines without one).
    static bool offersControls(const Location &location) { return !location.code.isEmpty(); }
    bool isMuted(const Location &location, const QDateTime &now) const;
    // The muted card's remaining-time text; empty when not muted.
    QString statusText(const Location &location, const QDateTime &now) const;

    void muteLocation(const Location &location, AlertSuppression::Duration duration, const QDateTime &now);
    void unmuteLocation(const Location &location);
    bool isCategoryEnabled(const Location &location, VigilexAlert::Category category) const;
    void toggleCategory(const Location &location, VigilexAlert::Category category, bool enabled, const QDateTime &now);
    void saveRule(const LocationNotificationRule &rule, const QDateTime &now);

private:
    LocationNotificationRule ruleOrNew(const Location &location) const;

    FleetSettingsStore &m_store;
    QHash<QString, LocationNotificationRule> m_rules;
};

} // namespace alerts
} // namespace vigilex
