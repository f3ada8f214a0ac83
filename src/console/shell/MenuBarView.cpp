/*
 * Builds the tray menu in three steps. stateOf reads the services and host inputs into a
 * MenuBarState, and menus::menuBarEntries turns that state into entries. fill then turns the
 * entries into QActions, and their triggers call run, which sends each Command to a service or to
 * a host callback. m_inputs and m_entries are shared by all three steps. rebuild keeps the
 * existing actions when the new entries equal m_entries.
 */
#include "console/shell/MenuBarView.h"

#include "agent/alerts/AlertService.h"
#include "agent/enforcement/PolicyEngine.h"
#include "agent/permissions/SystemPermissions.h"
#include "console/kit/SymbolIcons.h"
#include "console/roster/MachineRosterProvider.h"

#include <QCoreApplication>

namespace vigilex {

void menus::fill(QMenu &menu, const std::vector<Entry> &entries, const std::function<void(const Entry &)> &run)
{
    // Clearing first means each call reflects only `entries`, with no actions left over from an
    // earlier fill.
    menu.clear();
    for (const Entry &entry : entries) {
        if (entry.kind == Entry::Kind::separator) {
            menu.addSeparator();
            continue;
        }
        QAction *action = menu.addAction(entry.text);
        // The object name is the same text, so a test can find the action by name.
        action->setObjectName(entry.text);
        action->setEnabled(entry.enabled);
        if (!entry.symbol.isEmpty()) {
            action->setIcon(kit::symbolIcon(entry.symbol, entry.tint));
        }
        if (!entry.shortcut.isEmpty()) {
            action->setShortcut(entry.shortcut);
        }
        // Disabled entries get no connection, so a line that only reports a state can never reach
        // `run`.
        if (entry.enabled) {
            // `entry` is captured by value, so the lambda keeps its own copy even after the
            // caller's vector is replaced by a later rebuild. With `menu` as context, the
            // connection ends when the menu is destroyed.
            QObject::connect(action, &QAction::triggered, &menu, [run, entry] { run(entry); });
        }
    }
}

MenuBarView::MenuBarView(Inputs inputs, QWidget *parent) : QMenu(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("MenuBarView"));
    // What a screen reader announces when the menu opens from the tray.
    setAccessibleName(QStringLiteral("QUAV Vigilex"));
    // Building here means the menu already holds its entries before it is first shown.
    rebuild();
}

void MenuBarView::setInputs(Inputs inputs)
{
    // The whole Inputs is replaced. rebuild then recreates the actions only if the entries it
    // derives differ.
    m_inputs.emplace(std::move(inputs));
    rebuild();
}

QAction *MenuBarView::actionWithText(const QString &text) const
{
    // The first action whose text matches wins, so a duplicate text hides any later actions with
    // the same text.
    for (QAction *action : actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

menus::MenuBarState MenuBarView::stateOf(const Inputs &inputs)
{
    menus::MenuBarState state;
    state.reportingHealth = inputs.reportingHealth;
    for (const VigilexAlert &alert : inputs.alertService.activeAlerts()) {
        // Alert ids become uppercase UUIDs without braces, which gives the form AlertLine::id and
        // Entry::alertId compare against.
        state.alerts.push_back({alert.id.toString(QUuid::WithoutBraces).toUpper(), alert.severity, alert.title});
    }
    state.machineCount = qsizetype(inputs.roster.machines().size());
    // Without a `now` callback the time is an invalid QDateTime, and fromLastSeen grades every
    // machine unknown at an invalid time.
    state.fleetSummary = menus::fleetStatusSummary(inputs.roster.machines(), inputs.now ? inputs.now() : QDateTime());
    state.servicesRunning = inputs.servicesRunning;
    state.enforcementPaused = inputs.policyEngine.isPaused();
    state.pauseRemaining = inputs.policyEngine.pauseRemainingText();
    const SystemPermissions &permissions = inputs.systemPermissions;
    state.appManagement = permissions.appManagement();
    state.fullDiskAccess = permissions.fullDiskAccess();
    state.appManagementDetail = permissions.appManagementDetail();
    state.fullDiskAccessDetail = permissions.fullDiskAccessDetail();
    state.signatureProblem = permissions.signatureProblem();
    return state;
}

void MenuBarView::rebuild()
{
    // The state is read afresh on every rebuild, so the entries always follow the services'
    // current values.
    std::vector<menus::Entry> entries = menus::menuBarEntries(stateOf(*m_inputs));
    // The services announce many changes that leave the menu as it is (an alert evaluation that finds the
    // same alerts, say): the actions are made anew only when an entry differs.
    if (!actions().isEmpty() && entries == m_entries) {
        return;
    }
    m_entries = std::move(entries);
    // The lambda captures `this`, so it is only valid while the menu lives; fill ties the
    // connection to the menu for that reason.
    menus::fill(*this, m_entries, [this](const menus::Entry &entry) { run(entry); });
}

void MenuBarView::run(const menus::Entry &entry)
{
    // Copies: an action may lead to a rebuild of this menu.
    const Inputs inputs = *m_inputs;
    // A missing openWindow callback makes the window commands do nothing.
    const auto open = [&inputs](const QString &id) {
        if (inputs.openWindow) {
            inputs.openWindow(id);
        }
    };
    using menus::Command;
    switch (entry.command) {
    case Command::none:
        break;
    case Command::openMainWindow:
        // The registry brings an open console window forward and opens it when it was closed.
        open(WindowId::main);
        break;
    case Command::startServices:
        if (inputs.onStartServices) {
            inputs.onStartServices();
        }
        break;
    case Command::restartServices:
        if (inputs.onRestartServices) {
            inputs.onRestartServices();
        }
        break;
    case Command::resumeEnforcement:
        // Resuming acts on the engine directly. Pausing, by contrast, opens the pause window and
        // does not pause here.
        inputs.policyEngine.resume();
        break;
    case Command::pauseEnforcement:
        open(WindowId::pauseEnforcement);
        break;
    case Command::grantAppManagement:
        inputs.systemPermissions.openSystemSettings(SystemPermissions::appManagementAnchor);
        break;
    case Command::grantFullDiskAccess:
        inputs.systemPermissions.openSystemSettings(SystemPermissions::fullDiskAccessAnchor);
        break;
    case Command::checkAccess:
        inputs.systemPermissions.check();
        break;
    case Command::repairPermissions:
        inputs.systemPermissions.repairPermissions();
        break;
    case Command::openSettings:
        open(WindowId::settings);
        break;
    case Command::quit:
        if (inputs.quit) {
            inputs.quit();
        } else {
            QCoreApplication::exit(0);
        }
        break;
    }
}

} // namespace vigilex
