/*
 * Turns a MenuBarState snapshot into the ordered entries of the tray menu, and the pause state
 * into the Enforcement menu's entries; the entries are plain data that menus::fill puts into a
 * QMenu. The tray menu runs health, active alerts, fleet and services, enforcement, the permission
 * block and the app commands, with a separator between each group. The machine count, fleet
 * summary and permission detail texts are also exposed on their own.
 */
#include "console/shell/MenuBarModel.h"

#include "console/base/ViewRules.h"
#include "console/kit/Palette.h"
#include "console/kit/ReportingHealthBadge.h"
#include "core/PlatformWording.h"

namespace vigilex::menus {

namespace {

QString plural(qsizetype count, const QString &word)
{
    // Adds an s to every count except 1: 0 machines, 1 machine, 2 machines.
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

// The warning symbol of the permission lines, where the tray menu once showed a warning sign.
Entry withWarningSymbol(Entry entry)
{
    entry.symbol = QStringLiteral("exclamationmark.triangle.fill");
    entry.tint = kit::color(kit::SystemColor::orange);
    return entry;
}

void addPermissionBlock(std::vector<Entry> &entries, const MenuBarState &state)
{
    using Status = SystemPermissions::Status;
    // Any status other than granted counts as missing, as in the main window's permissions alert.
    const bool appManagementMissing = state.appManagement != Status::granted;
    const bool fullDiskAccessMissing = state.fullDiskAccess != Status::granted;
    if (appManagementMissing) {
        entries.push_back(withWarningSymbol(
            Entry::action(QStringLiteral("Grant Access to the Applications Folders…"), Command::grantAppManagement)));
        // A detail line follows its grant action only when the detail is present and not empty.
        if (state.appManagementDetail && !state.appManagementDetail->isEmpty()) {
            entries.push_back(Entry::line(view::menuText(permissionDetailLine(*state.appManagementDetail))));
        }
    }
    if (fullDiskAccessMissing) {
        entries.push_back(withWarningSymbol(
            Entry::action(QStringLiteral("Grant Access to the Personal Folders…"), Command::grantFullDiskAccess)));
        if (state.fullDiskAccessDetail && !state.fullDiskAccessDetail->isEmpty()) {
            entries.push_back(Entry::line(view::menuText(permissionDetailLine(*state.fullDiskAccessDetail))));
        }
    }
    // The signature problem is shown whether or not any grant is missing.
    if (state.signatureProblem && !state.signatureProblem->isEmpty()) {
        entries.push_back(withWarningSymbol(Entry::line(view::menuText(*state.signatureProblem))));
    }
    // The granted line appears only when neither grant is missing; Check Access is always offered,
    // and Repair only when something is missing.
    if (!appManagementMissing && !fullDiskAccessMissing) {
        entries.push_back(Entry::line(QStringLiteral("Permissions: granted")));
    }
    entries.push_back(Entry::action(QStringLiteral("Check Access"), Command::checkAccess));
    if (appManagementMissing || fullDiskAccessMissing) {
        entries.push_back(Entry::action(QStringLiteral("Repair Permissions…"), Command::repairPermissions));
    }
}

} // namespace

QString permissionDetailLine(const QString &detail)
{
    static const QString unlisted = QStringLiteral("couldn't list ");
    // A detail starting with "couldn't list " is reworded, so "couldn't list /Applications"
    // becomes "Cannot open /Applications". Any other detail just gets its first letter
    // upper-cased, and an empty detail stays empty.
    if (detail.startsWith(unlisted)) {
        return QStringLiteral("Cannot open ") + detail.mid(unlisted.size());
    }
    return detail.left(1).toUpper() + detail.mid(1);
}

QString machineCountText(qsizetype count)
{
    return plural(count, QStringLiteral("machine")) + QStringLiteral(" in fleet");
}

QString fleetStatusSummary(const std::vector<RosterMachine> &machines, const QDateTime &now)
{
    // An empty roster gets its own text rather than "All reporting".
    if (machines.empty()) {
        return QStringLiteral("No machines yet");
    }
    qsizetype drifting = 0;
    qsizetype silent = 0;
    for (const RosterMachine &machine : machines) {
        // Each machine's health comes from its last check-in at now. Drifting and away count as
        // drifting; not reporting, stale and offline count as silent; healthy and unknown count
        // toward neither.
        switch (ReportingHealth::fromLastSeen(machine.lastCheckIn, now)) {
        case ReportingHealth::drifting:
        case ReportingHealth::away:
            ++drifting;
            break;
        case ReportingHealth::notReporting:
        case ReportingHealth::stale:
        case ReportingHealth::offline:
            ++silent;
            break;
        case ReportingHealth::healthy:
        case ReportingHealth::unknown:
            break;
        }
    }
    // Only non-zero counts are listed: for example, 1 drifting and 2 silent machines give "1
    // drifting · 2 not reporting".
    if (drifting == 0 && silent == 0) {
        return QStringLiteral("All reporting");
    }
    QStringList parts;
    if (drifting > 0) {
        parts << QString::number(drifting) + QStringLiteral(" drifting");
    }
    if (silent > 0) {
        parts << QString::number(silent) + QStringLiteral(" not reporting");
    }
    return parts.join(QStringLiteral(" · "));
}

std::vector<Entry> menuBarEntries(const MenuBarState &state)
{
    std::vector<Entry> entries;
    Entry health =
        Entry::line(platformWording(QStringLiteral("This Mac: "), TextRole::title) + state.reportingHealth.label());
    health.symbol = state.reportingHealth.symbolName();
    health.tint = healthColor(state.reportingHealth);
    entries.push_back(health);
    entries.push_back(Entry::separator());

    const qsizetype alerts = qsizetype(state.alerts.size());
    if (alerts == 0) {
        entries.push_back(Entry::line(QStringLiteral("No Active Alerts")));
    } else {
        // A section title does not survive the tray's menu export: the header is a disabled line.
        entries.push_back(Entry::line(plural(alerts, QStringLiteral("Active Alert"))));
        // At most kTrayAlertLines alerts get their own line; the rest are summed into a "+ N more"
        // line, where N is the alert count minus kTrayAlertLines.
        for (qsizetype i = 0; i < std::min<qsizetype>(alerts, kTrayAlertLines); ++i) {
            const AlertLine &alert = state.alerts[size_t(i)];
            // A red dot for a critical alert, a yellow one for the others.
            Entry item = Entry::action(view::menuText(alert.title), Command::openMainWindow);
            item.symbol = QStringLiteral("circle.fill");
            item.tint = kit::color(alert.severity == AlertSeverity::critical ? kit::SystemColor::red
                                                                             : kit::SystemColor::yellow);
            // The alert's id travels with the entry, while its command opens the main window.
            item.alertId = alert.id;
            entries.push_back(item);
        }
        if (alerts > kTrayAlertLines) {
            entries.push_back(Entry::line(QStringLiteral("+ ") + QString::number(alerts - kTrayAlertLines) +
                                          QStringLiteral(" more")));
        }
    }
    entries.push_back(Entry::separator());

    entries.push_back(Entry::line(machineCountText(state.machineCount)));
    entries.push_back(Entry::line(QStringLiteral("Fleet: ") + state.fleetSummary));
    // Start Services is an action only while the services are stopped; while they run it is a
    // plain line.
    entries.push_back(state.servicesRunning ? Entry::line(QStringLiteral("Services: running"))
                                            : Entry::action(QStringLiteral("Start Services"), Command::startServices));
    entries.push_back(Entry::separator());

    if (state.enforcementPaused) {
        // The resume time is shown when it is known; otherwise the line only says paused.
        entries.push_back(Entry::line(state.pauseRemaining
                                          ? QStringLiteral("Enforcement paused — resumes in ") + *state.pauseRemaining
                                          : QStringLiteral("Enforcement paused")));
        entries.push_back(Entry::action(QStringLiteral("Resume Enforcement"), Command::resumeEnforcement));
    } else {
        entries.push_back(Entry::action(QStringLiteral("Pause Enforcement…"), Command::pauseEnforcement));
    }
    entries.push_back(Entry::separator());

    // The permission block adds its own entries, ending with Check Access and, when a grant is
    // missing, Repair.
    addPermissionBlock(entries, state);
    entries.push_back(Entry::separator());

    entries.push_back(Entry::action(QStringLiteral("Open QUAV Vigilex"), Command::openMainWindow,
                                    QKeySequence(Qt::CTRL | Qt::Key_O)));
    entries.push_back(Entry::action(QStringLiteral("Restart Services"), Command::restartServices));
    entries.push_back(
        Entry::action(QStringLiteral("Settings…"), Command::openSettings, QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    entries.push_back(Entry::separator());
    entries.push_back(
        Entry::action(QStringLiteral("Quit QUAV Vigilex"), Command::quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    return entries;
}

std::vector<Entry> enforcementMenuEntries(bool engineFocused, bool paused, const std::optional<QString> &remaining)
{
    // Unless the engine is both focused and paused, only Pause Enforcement… is offered; when
    // paused, the optional remaining-time line comes before Resume Now.
    if (!engineFocused || !paused) {
        return {Entry::action(QStringLiteral("Pause Enforcement…"), Command::pauseEnforcement)};
    }
    std::vector<Entry> entries;
    if (remaining) {
        entries.push_back(Entry::line(QStringLiteral("Paused — resumes in ") + *remaining));
    }
    entries.push_back(
        Entry::action(QStringLiteral("Resume Now"), Command::resumeEnforcement, QKeySequence(Qt::CTRL | Qt::Key_E)));
    return entries;
}

} // namespace vigilex::menus
