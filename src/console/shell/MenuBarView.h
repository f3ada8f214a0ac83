#pragma once

#include "console/base/ReportingHealth.h"
#include "console/base/ViewEnvironment.h"
#include "console/shell/MenuBarModel.h"

#include <QDateTime>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <optional>

namespace vigilex {

class AlertService;
class MachineRosterProvider;
class PolicyEngine;
class SystemPermissions;

namespace menus {
// Replaces the content of `menu` with `entries`; choosing an entry calls `run` with it. Each action is named
// after its text (objectName and accessible name), so tests and screen readers find it.
void fill(QMenu &menu, const std::vector<Entry> &entries, const std::function<void(const Entry &)> &run);
} // namespace menus

// The tray menu: how this machine reports, its alerts, the fleet, whether the services run, enforcement,
// the permissions, and the entries that open the console, restart the services, open the settings and
// quit. Its entries come from menus::menuBarEntries; the application gives its inputs and the menu draws
// itself afresh from them when it opens (rebuild()) and when setInputs() is called.
class MenuBarView : public QMenu
{
    Q_OBJECT
public:
    // The services the menu reads (each outlives the menu) and the host's state and actions.
    struct Inputs
    {
        Inputs(AlertService &alerts, MachineRosterProvider &machines, SystemPermissions &permissions,
               PolicyEngine &engine, std::function<QDateTime()> wallTime)
            : alertService(alerts), roster(machines), systemPermissions(permissions), policyEngine(engine),
              now(std::move(wallTime))
        {
        }

        AlertService &alertService;
        MachineRosterProvider &roster;
        SystemPermissions &systemPermissions;
        PolicyEngine &policyEngine;
        // The wall time the fleet summary grades the roster at.
        std::function<QDateTime()> now;
        ReportingHealth reportingHealth = ReportingHealth::unknown;
        bool servicesRunning = false;
        std::function<void()> onStartServices;
        std::function<void()> onRestartServices;
        std::function<void(const QString &id)> openWindow;
        // Ends the application; none: QCoreApplication::exit(0).
        std::function<void()> quit;
    };

    explicit MenuBarView(Inputs inputs, QWidget *parent = nullptr);

    // Rebuilds the menu from `inputs`.
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return *m_inputs; }
    // Draws the menu afresh from the current inputs' services.
    void rebuild();

    // What the services hand the menu now.
    static menus::MenuBarState stateOf(const Inputs &inputs);
    const std::vector<menus::Entry> &entries() const { return m_entries; }

    // The entry with this text, or null.
    QAction *actionWithText(const QString &text) const;

private:
    void run(const menus::Entry &entry);

    // Always holds a value (an optional only because references cannot be assigned anew).
    std::optional<Inputs> m_inputs;
    std::vector<menus::Entry> m_entries;
};

} // namespace vigilex
