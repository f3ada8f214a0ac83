#pragma once

#include "console/shell/SidebarSelection.h"
#include "core/FleetSettingsStore.h"
#include "records/RosterMachine.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vigilex {

class UserDefaults;

// What the main window's sidebar shows, worked out without a screen: the page rows in their sections, then
// the fleet's machines in one group per location, following the search field, the visibility settings, the
// groups' filters and expansion choices. The sidebar's item model (SidebarModel) mirrors the rows; the
// widget only lays out and binds.

// The page rows' texts and symbols.
QString pageTitle(SidebarSelection::Page page);
QString pageSymbol(SidebarSelection::Page page);

// The user's choice of page rows, and of a sidebar showing only this computer. Each is a boolean user
// default; the page keys are true when absent, the focus key false.
struct SidebarVisibility
{
    static inline const QString &showSoftwareKey = FleetSettingsStore::workflowShowSoftwareKey;
    static inline const QString &showUpdatesKey = FleetSettingsStore::workflowShowUpdatesKey;
    static inline const QString &showInstalledAppsKey = FleetSettingsStore::workflowShowInstalledAppsKey;
    static inline const QString &showPoliciesKey = FleetSettingsStore::workflowShowPoliciesKey;
    static inline const QString &showPolicyManagerKey = FleetSettingsStore::workflowShowPolicyManagerKey;
    static inline const QString &showEnforcementLogKey = FleetSettingsStore::workflowShowEnforcementLogKey;
    static inline const QString &showFolderCleanupKey = FleetSettingsStore::workflowShowFolderCleanupKey;
    static inline const QString &showNetworkSharesKey = FleetSettingsStore::workflowShowNetworkSharesKey;
    static inline const QString &showFleetManagementKey = FleetSettingsStore::workflowShowFleetManagementKey;
    static inline const QString &focusThisMacKey = FleetSettingsStore::workflowFocusThisMacKey;

    bool showSoftware = true;
    bool showUpdates = true;
    bool showInstalledApps = true;
    bool showPolicies = true;
    bool showPolicyManager = true;
    bool showEnforcementLog = true;
    bool showFolderCleanup = true;
    bool showNetworkShares = true;
    bool showFleetManagement = true;
    bool focusThisMac = false;

    static SidebarVisibility read(const UserDefaults &defaults);
    // Every key above.
    static QStringList keys();
    bool operator==(const SidebarVisibility &) const = default;
};

// The live figures of the page rows.
struct SidebarFigures
{
    int activeAlerts = 0;
    int fleetAlertCount = 0;
    // None when the policy engine holds no update service (no badge).
    std::optional<int> availableUpdates;
    int problemShares = 0;
    bool enforcementPaused = false;
    bool hasActivePolicy = false;
    bool locked = false;
    bool operator==(const SidebarFigures &) const = default;
};

// The main window's view state the sidebar reads and writes. Entries of the two maps are made by the
// first toggle or keystroke and never removed.
struct SidebarState
{
    QString searchText;
    QHash<QString, bool> expandedGroups;
    QHash<QString, QString> groupFilters;
};

// The roster prepared for the sidebar once per roster change: each machine's lower-case and case-folded
// search keys, and its location group found through a hash, so a keystroke costs one pass over plain texts.
class SidebarRoster
{
public:
    struct Entry
    {
        RosterMachine machine;
        QString locationCode; // empty when none
        QString lowerName;
        QString lowerSerial;
        QString foldedName;
        QString foldedSerial;
        // The machine row's key, "machine:<serial>".
        QString rowKey;
        bool isThisMac = false;
        // An earlier entry of the same location has the same serial: listed once, under the first.
        bool repeated = false;
    };
    struct Location
    {
        QString code;
        std::vector<int> entries; // indices into entries(), in roster order
    };

    SidebarRoster() = default;
    SidebarRoster(const std::vector<RosterMachine> &machines, const QString &thisMacSerial);

    const std::vector<Entry> &entries() const { return m_entries; }
    // Locations in the order their first machine appears in the roster.
    const std::vector<Location> &locations() const { return m_locations; }
    // The first entry with this serial (exact), or null.
    const Entry *firstEntry(const QString &serial) const;
    const QString &thisMacSerial() const { return m_thisMacSerial; }

private:
    std::vector<Entry> m_entries;
    std::vector<Location> m_locations;
    QHash<QString, int> m_firstEntryOfSerial;
    QString m_thisMacSerial;
};

// One location group of the filtered roster.
struct SidebarMachineGroup
{
    QString key;              // the location code; empty for machines without one
    QString name;             // the location name of the group's first machine
    std::vector<int> entries; // into SidebarRoster::entries(), in roster order
    // The name, or "Fleet" when it is empty.
    QString title() const;
};

// The entries the sidebar lists, in roster order: the search (lower-cased, as typed, in the display name or
// the serial number) when there is one, else only this computer when focused, else all.
std::vector<int> filteredRosterMachines(const SidebarRoster &roster, const QString &searchText, bool focusThisMac);
// The groups of the filtered entries, sorted by title (locale-aware, case-insensitive).
std::vector<SidebarMachineGroup> machineGroups(const SidebarRoster &roster, const QString &searchText,
                                               bool focusThisMac);

// A group's filter text with spaces and tabs trimmed at both ends (line breaks kept); in force when not
// empty.
QString trimmedGroupFilter(const QString &text);
// Whether a group of `machineCount` machines (before its filter) reads as expanded.
bool groupExpanded(const SidebarState &state, const QString &groupKey, int machineCount);
// The group header's button: stores the opposite of the value as read; collapsing also clears the filter.
void toggleGroup(SidebarState &state, const QString &groupKey, int machineCount);
// The filter's clear button.
void clearGroupFilter(SidebarState &state, const QString &groupKey);

// One row of the sidebar, with the rows it holds.
struct SidebarRow
{
    enum class Kind {
        page,    // a page row (tag, symbol, badge, dot, dimmed)
        section, // a section header holding page rows, or the "Fleet" section of an empty fleet
        group,   // a machine group's header holding its filter row, machine rows and no-match text
        filter,  // a group's filter field
        machine, // a machine row (tag, machine)
        message, // a caption text ("No machines", "No machines match ...")
    };
    enum class Dot { none, orange, green };

    Kind kind = Kind::page;
    // Identifies the row among its siblings ("page:alerts", "section:Software", "group:<code>", "filter",
    // "machine:<serial>", "message").
    QString key;
    // The row's text: page title, section header, group header ("London (3)", "London (1 of 3)"), the
    // machine's shown name (RosterMachine::shownName), the message; for a filter row the filter text as typed.
    QString text;
    QString symbol;
    std::optional<SidebarSelection> tag;
    int badge = 0; // shown when 1 or more
    Dot dot = Dot::none;
    bool dimmed = false;

    // Group headers and filter rows.
    QString groupKey;
    QString groupTitle;
    bool expanded = true;
    bool filterInForce = false;
    int machineCount = 0;

    // Machine rows: the roster entry (the rows point into the SidebarRoster they were made from, which
    // must outlive them).
    const SidebarRoster::Entry *entry = nullptr;
    bool isThisMac = false;

    std::vector<SidebarRow> children;

    // Everything but the children (a machine row compares its entry's machine).
    bool sameContent(const SidebarRow &other) const;
    // The machine of a machine row (an empty one otherwise).
    const RosterMachine &machine() const;
};

std::vector<SidebarRow> sidebarRows(const SidebarVisibility &visibility, const SidebarFigures &figures,
                                    const SidebarRoster &roster, const SidebarState &state);

// Group header texts: the accessible name and help text of its button.
QString groupToggleAccessibleName(const QString &title, bool expanded);
QString groupToggleHelp(bool expanded);

} // namespace vigilex
