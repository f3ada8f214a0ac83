#pragma once

#include "agent/permissions/SystemPermissions.h"
#include "console/base/ReportingHealth.h"
#include "records/AlertReport.h"
#include "records/RosterMachine.h"

#include <QColor>
#include <QDateTime>
#include <QKeySequence>
#include <QString>

#include <optional>
#include <vector>

namespace vigilex {

// What the tray menu and the main window's "Enforcement" menu show, as plain values: the entries in order,
// their texts, whether they can be chosen and what choosing them does. The menus only turn these entries
// into actions and run the named command; tests read the entries as tables.
namespace menus {

// What choosing an entry does.
enum class Command {
    none,
    openMainWindow,
    startServices,
    restartServices,
    resumeEnforcement,
    pauseEnforcement,
    grantAppManagement,
    grantFullDiskAccess,
    checkAccess,
    repairPermissions,
    openSettings,
    quit,
};

struct Entry
{
    enum class Kind { item, separator };

    Kind kind = Kind::item;
    // As the menu shows it: `&` in outside text already doubled, tabs and line breaks gone.
    QString text;
    // A line that only reports a state is disabled.
    bool enabled = false;
    Command command = Command::none;
    // The entry's symbol and tint (none: no icon).
    QString symbol;
    QColor tint;
    QKeySequence shortcut;
    // The alert an alert line stands for.
    QString alertId;

    bool operator==(const Entry &) const = default;

    static Entry separator()
    {
        Entry entry;
        entry.kind = Kind::separator;
        return entry;
    }
    static Entry line(QString text)
    {
        Entry entry;
        entry.text = std::move(text);
        return entry;
    }
    static Entry action(QString text, Command command, QKeySequence shortcut = {})
    {
        Entry entry;
        entry.text = std::move(text);
        entry.enabled = true;
        entry.command = command;
        entry.shortcut = std::move(shortcut);
        return entry;
    }
};

// One of this machine's active alerts, as the tray menu reads it.
struct AlertLine
{
    QString id;
    AlertSeverity severity = AlertSeverity::info;
    QString title;
    bool operator==(const AlertLine &) const = default;
};

// Everything the tray menu reads, taken from the services when the menu is drawn.
struct MenuBarState
{
    ReportingHealth reportingHealth = ReportingHealth::unknown;
    // This machine's active alerts in the alert service's order (all of them: the menu shows five).
    std::vector<AlertLine> alerts;
    qsizetype machineCount = 0;
    // fleetStatusSummary of the roster.
    QString fleetSummary;
    bool servicesRunning = false;
    bool enforcementPaused = false;
    // The engine's pauseRemainingText.
    std::optional<QString> pauseRemaining;
    SystemPermissions::Status appManagement = SystemPermissions::Status::unknown;
    SystemPermissions::Status fullDiskAccess = SystemPermissions::Status::unknown;
    std::optional<QString> appManagementDetail;
    std::optional<QString> fullDiskAccessDetail;
    std::optional<QString> signatureProblem;
};

// The alert lines the tray menu lists.
constexpr int kTrayAlertLines = 5;

// The tray menu from top to bottom: this computer's health, its alerts, the fleet, the services,
// enforcement, the permissions, then the console, the services' restart, the settings and quitting.
std::vector<Entry> menuBarEntries(const MenuBarState &state);

// "No machines yet", "All reporting", or the drifting and silent counts joined with " · "
// ("2 drifting · 1 not reporting"), each machine graded by ReportingHealth::fromLastSeen at `now`.
QString fleetStatusSummary(const std::vector<RosterMachine> &machines, const QDateTime &now);

// A permission's detail as the tray menu lists it under its grant line: "couldn't list <folders>" reads
// "Cannot open <folders>"; any other detail starts with a capital letter.
QString permissionDetailLine(const QString &detail);

// "<n> machine(s) in fleet".
QString machineCountText(qsizetype count);

// The main window's "Enforcement" menu. `engineFocused`: a console window holding the policy engine is
// active. Paused: the remaining time as a disabled line (only for a pause with an end) and "Resume Now"
// (Ctrl+E); otherwise "Pause Enforcement…".
std::vector<Entry> enforcementMenuEntries(bool engineFocused, bool paused, const std::optional<QString> &remaining);

} // namespace menus
} // namespace vigilex
