/*
 * Maps the sidebar's selection to the detail column's page, and to a key that tells the caller
 * when that page must be rebuilt. detailPageKey and makeDetailPage handle the same cases in the
 * same way. These are no selection, a machine the roster does or does not hold, and the other
 * pages. The machine key also carries the display name, so a rename changes the key while the
 * selection stays the same.
 */
#include "console/shell/DetailRouting.h"

#include "console/alerts/AlertsView.h"
#include "console/cleanup/FolderCleanupView.h"
#include "console/dashboard/DashboardView.h"
#include "console/fleet/FleetManagementView.h"
#include "console/kit/EmptyStateView.h"
#include "console/machine/MachineDetailView.h"
#include "console/policy/EnforcementLogView.h"
#include "console/policy/PolicyManagerView.h"
#include "console/roster/MachineRosterProvider.h"
#include "console/shares/NetworkSharesView.h"
#include "console/shell/SettingsView.h"
#include "console/shell/SidebarRows.h"
#include "console/software/AppManagerView.h"
#include "console/software/InstalledAppsView.h"

namespace vigilex {
namespace {

using Page = SidebarSelection::Page;

QWidget *placeholder(const QString &objectName, const QString &title, const QString &symbol, const QString &message,
                     QWidget *parent)
{
    // The title doubles as the page's accessible name.
    auto *page = new kit::EmptyStateView(title, symbol, message, parent);
    page->setObjectName(objectName);
    page->setAccessibleName(title);
    return page;
}

} // namespace

QString detailPageKey(const std::optional<SidebarSelection> &selection, const MachineRosterProvider &roster)
{
    // Example keys: no selection gives "none", serial ABC123 absent from the roster gives
    // "missing:ABC123", and a listed machine gives its selection key, a newline and its display
    // name.
    if (!selection) {
        return QStringLiteral("none");
    }
    if (selection->page != Page::machine) {
        return selection->key();
    }
    const RosterMachine *machine = roster.machine(selection->serial);
    if (!machine) {
        // This differs from the key of a found machine, so a machine leaving or rejoining the
        // roster switches between its page and the not-found page.
        return QStringLiteral("missing:") + selection->serial;
    }
    // The newline joins the two parts; a change of display name alone changes the key.
    return selection->key() + QLatin1Char('\n') + machine->displayName;
}

QWidget *makeDetailPage(const std::optional<SidebarSelection> &selection, const ViewEnvironment &environment,
                        QWidget *parent)
{
    if (!selection) {
        return placeholder(QStringLiteral("noSelectionPage"), QStringLiteral("QUAV Vigilex"),
                           QStringLiteral("shield.checkered"), QStringLiteral("Select an item from the sidebar."),
                           parent);
    }
    // Each enumerator has its own case here, so the placeholder after the switch is reached only
    // by a value outside them. It shows the page's title and symbol with no message.
    switch (selection->page) {
    case Page::machine: {
        const RosterMachine *machine = environment.roster.machine(selection->serial);
        if (!machine) {
            return placeholder(QStringLiteral("machineNotFoundPage"), QStringLiteral("Machine Not Found"),
                               QStringLiteral("desktopcomputer"),
                               QStringLiteral("This machine is no longer available."), parent);
        }
        return new MachineDetailView(environment, *machine, parent);
    }
    case Page::settings: {
        // Settings is built inline and gets its accessible name here; the other views are returned
        // as they are built.
        auto *page = new SettingsView(environment, /*inlineView=*/true, parent);
        page->setAccessibleName(pageTitle(Page::settings));
        return page;
    }
    case Page::dashboard:
        return new DashboardView(environment, parent);
    case Page::policies:
        return new PolicyManagerView(environment, false, parent);
    case Page::enforcementLog:
        return new EnforcementLogView(environment, parent);
    case Page::folderCleanup:
        return new FolderCleanupView(environment, parent);
    case Page::networkShares:
        return new NetworkSharesView(environment, parent);
    case Page::alerts:
        return new AlertsView(environment, parent);
    case Page::updates:
        return new AppManagerView(environment, parent);
    case Page::installedApps:
        return new InstalledAppsView(environment, parent);
    case Page::fleetManagement:
        return new FleetManagementView(environment, parent);
    }
    return placeholder(selection->key() + QStringLiteral("Page"), pageTitle(selection->page),
                       pageSymbol(selection->page), QString(), parent);
}

} // namespace vigilex
