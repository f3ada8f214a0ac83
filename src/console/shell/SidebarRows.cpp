/*
 * Works out the sidebar's rows from what is to be shown, the page figures, the machine roster and
 * the per-group state, and maps pages to their keys, titles and symbols. SidebarRoster indexes a
 * list of machines once: by location in order of first appearance, and by each serial's first
 * entry. machineGroups() filters the roster by search text or this-Mac focus and sorts the
 * resulting groups by title; sidebarRows() builds on it the page rows, section headers, group
 * headers and their filter, machine and message rows. The keys given to rows here are what
 * SidebarModel matches by, and machine rows point into the roster, which must outlive them.
 */
#include "console/shell/SidebarRows.h"

#include "core/UserDefaults.h"

#include <QCollator>
#include <QSet>

#include <algorithm>

namespace vigilex {

using Page = SidebarSelection::Page;

namespace {

// One page's fixed data: its enum value, its name (used in keys), its title and its symbol name.
struct PageInfo
{
    Page page;
    const char *name;
    const char *title;
    const char *symbol;
};

// info() indexes this array by the enum's value, so each entry must stand at the position of its
// own Page value.
constexpr PageInfo kPages[] = {
    {Page::machine, "machine", "Machine", "desktopcomputer"},
    {Page::dashboard, "dashboard", "Dashboard", "gauge.with.dots.needle.bottom.50percent"},
    {Page::alerts, "alerts", "Alerts", "bell.badge"},
    {Page::updates, "updates", "Updates", "arrow.down.app"},
    {Page::installedApps, "installedApps", "Installed Apps", "app.badge.checkmark"},
    {Page::policies, "policies", "Policy Manager", "shield.checkered"},
    {Page::enforcementLog, "enforcementLog", "Enforcement Log", "list.bullet.clipboard"},
    {Page::folderCleanup, "folderCleanup", "Folder Cleanup", "folder.badge.gearshape"},
    {Page::networkShares, "networkShares", "Network Shares", "externaldrive.connected.to.line.below"},
    {Page::fleetManagement, "fleetManagement", "Fleet Management", "desktopcomputer"},
    {Page::settings, "settings", "Settings", "gear"},
};

const PageInfo &info(Page page)
{
    return kPages[static_cast<int>(page)];
}

const QString machinePrefix = QStringLiteral("machine:");

// `absent` is the value of a key the defaults do not hold.
bool flag(const UserDefaults &defaults, const QString &key, bool absent)
{
    return defaults.contains(key) ? defaults.boolValue(key) : absent;
}

SidebarRow pageRow(Page page)
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::page;
    // The row key is "page:" and the name, while the tag's key, used for selection, is the name
    // alone; both the model and indexOf() rely on these two forms.
    row.key = QStringLiteral("page:") + QLatin1String(info(page).name);
    row.text = pageTitle(page);
    row.symbol = pageSymbol(page);
    // A page selection carries an empty serial.
    row.tag = SidebarSelection{page, {}};
    return row;
}

SidebarRow sectionRow(const QString &title)
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::section;
    // The key is built from the title, so two sections with one title would share it.
    row.key = QStringLiteral("section:") + title;
    row.text = title;
    return row;
}

SidebarRow messageRow(const QString &text)
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::message;
    // Every message row has this key, so a message whose text changes is updated in place rather
    // than removed and inserted.
    row.key = QStringLiteral("message");
    row.text = text;
    return row;
}

QString noMatchText(const QString &text)
{
    return QStringLiteral("No machines match \"") + text + QLatin1Char('"');
}

// Only spaces and tabs count as blank; other whitespace stays in a group filter.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QString pageTitle(Page page)
{
    return QString::fromLatin1(info(page).title);
}

QString pageSymbol(Page page)
{
    return QString::fromLatin1(info(page).symbol);
}

QString SidebarSelection::key() const
{
    // A machine selection's key is the prefix and the serial; a page's is its name alone, as
    // fromKey() reads back.
    return page == Page::machine ? machinePrefix + serial : QString::fromLatin1(info(page).name);
}

std::optional<SidebarSelection> SidebarSelection::fromKey(const QString &key)
{
    if (key.startsWith(machinePrefix)) {
        // Whatever follows the prefix is taken as the serial, an empty one included.
        return machine(key.mid(machinePrefix.size()));
    }
    for (const PageInfo &page : kPages) {
        // The machine page has no key of its own: "machine" alone gives nullopt, as does any
        // unknown key.
        if (page.page != Page::machine && key == QLatin1String(page.name)) {
            return SidebarSelection{page.page, {}};
        }
    }
    return std::nullopt;
}

SidebarVisibility SidebarVisibility::read(const UserDefaults &defaults)
{
    SidebarVisibility v;
    // Every page flag counts as shown when absent from the defaults; focusing on this Mac counts
    // as off.
    v.showSoftware = flag(defaults, showSoftwareKey, true);
    v.showUpdates = flag(defaults, showUpdatesKey, true);
    v.showInstalledApps = flag(defaults, showInstalledAppsKey, true);
    v.showPolicies = flag(defaults, showPoliciesKey, true);
    v.showPolicyManager = flag(defaults, showPolicyManagerKey, true);
    v.showEnforcementLog = flag(defaults, showEnforcementLogKey, true);
    v.showFolderCleanup = flag(defaults, showFolderCleanupKey, true);
    v.showNetworkShares = flag(defaults, showNetworkSharesKey, true);
    v.showFleetManagement = flag(defaults, showFleetManagementKey, true);
    v.focusThisMac = flag(defaults, focusThisMacKey, false);
    return v;
}

QStringList SidebarVisibility::keys()
{
    // The keys that read() looks at, one for each flag.
    return {showSoftwareKey,        showUpdatesKey,        showInstalledAppsKey, showPoliciesKey,
            showPolicyManagerKey,   showEnforcementLogKey, showFolderCleanupKey, showNetworkSharesKey,
            showFleetManagementKey, focusThisMacKey};
}

SidebarRoster::SidebarRoster(const std::vector<RosterMachine> &machines, const QString &thisMacSerial)
    : m_thisMacSerial(thisMacSerial)
{
    m_entries.reserve(machines.size());
    QHash<QString, int> locationOf;
    QSet<QString> seen;
    for (const RosterMachine &machine : machines) {
        Entry entry;
        entry.machine = machine;
        // Machines with no location code share the empty code and form one location.
        entry.locationCode = machine.locationCode.value_or(QString());
        // Lower-cased texts serve the roster search; case-folded ones serve a group's filter in
        // sidebarRows().
        entry.lowerName = machine.displayName.toLower();
        entry.lowerSerial = machine.serialNumber.toLower();
        entry.foldedName = machine.displayName.toCaseFolded();
        entry.foldedSerial = machine.serialNumber.toCaseFolded();
        entry.rowKey = machinePrefix + machine.serialNumber;
        entry.isThisMac = machine.serialNumber == thisMacSerial;
        const int index = static_cast<int>(m_entries.size());
        auto found = locationOf.constFind(entry.locationCode);
        if (found == locationOf.constEnd()) {
            // Locations are kept in order of their first machine, and each holds its entries in
            // roster order.
            found = locationOf.insert(entry.locationCode, static_cast<int>(m_locations.size()));
            m_locations.push_back({entry.locationCode, {}});
        }
        // The newline keeps a code and a serial apart in the set key, as long as codes hold no
        // newline.
        const QString serialInLocation = entry.locationCode + QLatin1Char('\n') + machine.serialNumber;
        // Only a later entry with a serial already seen in the same location counts as repeated;
        // the same serial in another location does not.
        entry.repeated = seen.contains(serialInLocation);
        // The first entry of a serial across all locations, which indexOf() in the model uses to
        // find its row.
        if (!m_firstEntryOfSerial.contains(machine.serialNumber)) {
            m_firstEntryOfSerial.insert(machine.serialNumber, index);
        }
        seen.insert(serialInLocation);
        m_locations[static_cast<size_t>(*found)].entries.push_back(index);
        m_entries.push_back(std::move(entry));
    }
}

const SidebarRoster::Entry *SidebarRoster::firstEntry(const QString &serial) const
{
    const auto found = m_firstEntryOfSerial.constFind(serial);
    // The pointer is into m_entries and stays valid as long as this roster does.
    return found == m_firstEntryOfSerial.constEnd() ? nullptr : &m_entries[static_cast<size_t>(*found)];
}

QString SidebarMachineGroup::title() const
{
    // A group whose first passing machine has no location name is titled "Fleet".
    return name.isEmpty() ? QStringLiteral("Fleet") : name;
}

namespace {

// Whether the entry passes the roster filter; `lowerSearch` is the lower-cased search text.
bool passes(const SidebarRoster::Entry &entry, const QString &lowerSearch, bool searching, bool focusThisMac)
{
    // A search looks at every machine, whether or not only this Mac is focused.
    if (searching) {
        return entry.lowerName.contains(lowerSearch) || entry.lowerSerial.contains(lowerSearch);
    }
    return !focusThisMac || entry.isThisMac;
}

} // namespace

std::vector<int> filteredRosterMachines(const SidebarRoster &roster, const QString &searchText, bool focusThisMac)
{
    // Results are positions in roster.entries(), in roster order; an empty search keeps all
    // entries, or only this Mac when focused.
    const QString lowerSearch = searchText.toLower();
    std::vector<int> result;
    const auto &entries = roster.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (passes(entries[i], lowerSearch, !searchText.isEmpty(), focusThisMac)) {
            result.push_back(static_cast<int>(i));
        }
    }
    return result;
}

std::vector<SidebarMachineGroup> machineGroups(const SidebarRoster &roster, const QString &searchText,
                                               bool focusThisMac)
{
    const QString lowerSearch = searchText.toLower();
    const bool searching = !searchText.isEmpty();
    std::vector<SidebarMachineGroup> groups;
    // The locations hold their machines in roster order, so walking each location gives its filtered
    // machines in order, and its first passing machine is the one that formed the group.
    for (const SidebarRoster::Location &location : roster.locations()) {
        SidebarMachineGroup group;
        for (int index : location.entries) {
            const SidebarRoster::Entry &entry = roster.entries()[static_cast<size_t>(index)];
            if (passes(entry, lowerSearch, searching, focusThisMac)) {
                if (group.entries.empty()) {
                    // The group takes its key and name from its first passing machine, so when
                    // machines of one location carry different names, the first one that passes
                    // names it.
                    group.key = location.code;
                    group.name = entry.machine.locationName.value_or(QString());
                }
                group.entries.push_back(index);
            }
        }
        // A location with no passing machine forms no group.
        if (!group.entries.empty()) {
            groups.push_back(std::move(group));
        }
    }
    // Titles are compared case-insensitively by the collator; the stable sort keeps groups of
    // equal title in order of first appearance.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QString> titles;
    titles.reserve(groups.size());
    for (const auto &group : groups) {
        titles.push_back(group.title());
    }
    // Positions are sorted rather than groups, so each title is worked out once and each group is
    // moved once.
    std::vector<size_t> order(groups.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return collator.compare(titles[a], titles[b]) < 0; });
    std::vector<SidebarMachineGroup> sorted;
    sorted.reserve(groups.size());
    for (size_t i : order) {
        sorted.push_back(std::move(groups[i]));
    }
    return sorted;
}

QString trimmedGroupFilter(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Leading and trailing spaces and tabs go: "  ab\t" gives "ab", and a text of blanks gives an
    // empty string.
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

bool groupExpanded(const SidebarState &state, const QString &groupKey, int machineCount)
{
    // While searching, every group is expanded whatever was chosen.
    if (!state.searchText.isEmpty()) {
        return true;
    }
    const auto found = state.expandedGroups.constFind(groupKey);
    if (found != state.expandedGroups.constEnd()) {
        return *found;
    }
    // With no choice stored, a group opens when it has fewer than 26 machines: 25 opens, 26 stays
    // closed.
    return machineCount < 26;
}

void toggleGroup(SidebarState &state, const QString &groupKey, int machineCount)
{
    // The stored choice is the opposite of what is shown now; while searching, that is always
    // false.
    const bool expanded = !groupExpanded(state, groupKey, machineCount);
    state.expandedGroups.insert(groupKey, expanded);
    if (!expanded) {
        // Closing a group empties its filter.
        state.groupFilters.insert(groupKey, QString());
    }
}

void clearGroupFilter(SidebarState &state, const QString &groupKey)
{
    // An empty filter is stored rather than the key removed.
    state.groupFilters.insert(groupKey, QString());
}

QString groupToggleAccessibleName(const QString &title, bool expanded)
{
    return (expanded ? QStringLiteral("Hide %1 machines") : QStringLiteral("Show %1 machines")).arg(title);
}

QString groupToggleHelp(bool expanded)
{
    return expanded ? QStringLiteral("Hide machines") : QStringLiteral("Show machines");
}

bool SidebarRow::sameContent(const SidebarRow &o) const
{
    // Children are never compared; the model matches them itself.
    if (kind != o.kind || key != o.key || text != o.text || isThisMac != o.isThisMac) {
        return false;
    }
    if (kind == Kind::machine) {
        // A machine row counts as unchanged when it points to the same entry or to an equal
        // machine record, so an equal machine in a new roster needs no repaint.
        return entry == o.entry || (entry && o.entry && entry->machine == o.entry->machine);
    }
    // For other rows every shown field is compared; the entry is not.
    return symbol == o.symbol && tag == o.tag && badge == o.badge && dot == o.dot && dimmed == o.dimmed &&
           groupKey == o.groupKey && groupTitle == o.groupTitle && expanded == o.expanded &&
           filterInForce == o.filterInForce && machineCount == o.machineCount;
}

const RosterMachine &SidebarRow::machine() const
{
    // Rows without an entry get an empty machine record that lives for the whole run.
    static const RosterMachine none;
    return entry ? entry->machine : none;
}

std::vector<SidebarRow> sidebarRows(const SidebarVisibility &visibility, const SidebarFigures &figures,
                                    const SidebarRoster &roster, const SidebarState &state)
{
    std::vector<SidebarRow> rows;

    // Dashboard and Alerts are always listed; the alert badge adds this Mac's alerts and the
    // fleet's.
    rows.push_back(pageRow(Page::dashboard));
    SidebarRow alerts = pageRow(Page::alerts);
    alerts.badge = figures.activeAlerts + figures.fleetAlertCount;
    rows.push_back(std::move(alerts));

    // A section is listed when its flag is on, even when both of its pages are hidden.
    if (visibility.showSoftware) {
        SidebarRow software = sectionRow(QStringLiteral("Software"));
        if (visibility.showUpdates) {
            SidebarRow updates = pageRow(Page::updates);
            updates.badge = figures.availableUpdates.value_or(0);
            software.children.push_back(std::move(updates));
        }
        if (visibility.showInstalledApps) {
            software.children.push_back(pageRow(Page::installedApps));
        }
        rows.push_back(std::move(software));
    }
    if (visibility.showPolicies) {
        SidebarRow policies = sectionRow(QStringLiteral("Policies"));
        if (visibility.showPolicyManager) {
            SidebarRow manager = pageRow(Page::policies);
            manager.dimmed = figures.locked;
            policies.children.push_back(std::move(manager));
        }
        if (visibility.showEnforcementLog) {
            SidebarRow log = pageRow(Page::enforcementLog);
            // A paused enforcement shows orange before an active policy shows green.
            log.dot = figures.enforcementPaused ? SidebarRow::Dot::orange
                      : figures.hasActivePolicy ? SidebarRow::Dot::green
                                                : SidebarRow::Dot::none;
            policies.children.push_back(std::move(log));
        }
        rows.push_back(std::move(policies));
    }
    // Maintenance has no flag of its own: it is listed when at least one of its pages is.
    if (visibility.showFolderCleanup || visibility.showNetworkShares) {
        SidebarRow maintenance = sectionRow(QStringLiteral("Maintenance"));
        if (visibility.showFolderCleanup) {
            SidebarRow cleanup = pageRow(Page::folderCleanup);
            cleanup.dimmed = figures.locked;
            maintenance.children.push_back(std::move(cleanup));
        }
        if (visibility.showNetworkShares) {
            SidebarRow shares = pageRow(Page::networkShares);
            shares.badge = figures.problemShares;
            maintenance.children.push_back(std::move(shares));
        }
        rows.push_back(std::move(maintenance));
    }
    // Configuration is always listed, as it always holds Settings.
    SidebarRow configuration = sectionRow(QStringLiteral("Configuration"));
    if (visibility.showFleetManagement) {
        configuration.children.push_back(pageRow(Page::fleetManagement));
    }
    configuration.children.push_back(pageRow(Page::settings));
    rows.push_back(std::move(configuration));

    // The machines.
    const std::vector<SidebarMachineGroup> groups = machineGroups(roster, state.searchText, visibility.focusThisMac);
    // With no group to show, a "Fleet" section holds a single message, which names the search text
    // when there is one.
    if (groups.empty()) {
        SidebarRow fleet = sectionRow(QStringLiteral("Fleet"));
        fleet.children.push_back(
            messageRow(state.searchText.isEmpty() ? QStringLiteral("No machines") : noMatchText(state.searchText)));
        rows.push_back(std::move(fleet));
        return rows;
    }
    for (const SidebarMachineGroup &group : groups) {
        SidebarRow header;
        header.kind = SidebarRow::Kind::group;
        header.key = QStringLiteral("group:") + group.key;
        header.groupKey = group.key;
        header.groupTitle = group.title();
        // This counts every entry of the group, repeated serials included.
        header.machineCount = static_cast<int>(group.entries.size());
        header.expanded = groupExpanded(state, group.key, header.machineCount);

        // A group with no stored filter gets an empty one.
        const QString filterText = state.groupFilters.value(group.key);
        const QString trimmed = trimmedGroupFilter(filterText);
        header.filterInForce = !trimmed.isEmpty();

        // A filter field is offered only to groups with at least 4 machines.
        if (header.machineCount >= 4) {
            SidebarRow filter;
            filter.kind = SidebarRow::Kind::filter;
            filter.key = QStringLiteral("filter");
            // The field keeps the text as typed; only the trimmed text is used for matching and
            // the no-match message.
            filter.text = filterText;
            filter.groupKey = group.key;
            filter.groupTitle = header.groupTitle;
            filter.filterInForce = header.filterInForce;
            header.children.push_back(std::move(filter));
        }
        const QString folded = trimmed.toCaseFolded();
        int shown = 0;
        // Room for the machines and the filter and message rows.
        header.children.reserve(group.entries.size() + 2);
        for (int index : group.entries) {
            const SidebarRoster::Entry &entry = roster.entries()[static_cast<size_t>(index)];
            if (entry.repeated) {
                continue; // rows are identified by serial: a repeated serial is listed once
            }
            // The trimmed filter is matched case-folded against the name and the serial, either
            // one sufficing.
            if (header.filterInForce && !entry.foldedName.contains(folded) && !entry.foldedSerial.contains(folded)) {
                continue;
            }
            ++shown;
            SidebarRow &row = header.children.emplace_back();
            row.kind = SidebarRow::Kind::machine;
            row.key = entry.rowKey;
            row.text = entry.machine.shownName();
            row.entry = &entry;
            row.isThisMac = entry.isThisMac;
        }
        // A filter that hides every machine leaves a message in their place.
        if (header.filterInForce && shown == 0) {
            header.children.push_back(messageRow(noMatchText(trimmed)));
        }
        // One substitution pass: a location name holding "%1" stays as it is.
        const QString total = QString::number(header.machineCount);
        // With a filter in force, "London (3 of 30)"; otherwise "London (30)".
        header.text = header.filterInForce
                          ? QStringLiteral("%1 (%2 of %3)").arg(header.groupTitle, QString::number(shown), total)
                          : QStringLiteral("%1 (%2)").arg(header.groupTitle, total);
        rows.push_back(std::move(header));
    }
    return rows;
}

} // namespace vigilex
