#pragma once

#include "console/shell/ReportingHealth.h"
#include "console/shell/ViewEnvironment.h"

#include <QMenu>
#include <QPointer>

#include <functional>

namespace vigilex {

class AlertService;
class PolicyEngine;
class SystemPermissions;

// The tray menu: how this machine reports, its alerts, whether the services run, enforcement, and the
// entries that open the console, restart the services, open the settings and quit. The application
// gives its inputs anew each time the menu is shown; the menu keeps no state of its own.
class MenuBarView : public QMenu
{
    Q_OBJECT
public:
    struct Inputs
    {
        AlertService *alertService = nullptr;
        SystemPermissions *systemPermissions = nullptr;
        PolicyEngine *policyEngine = nullptr;
        ReportingHealth reportingHealth = ReportingHealth::unknown;
        bool servicesRunning = false;
        std::function<void()> onStartServices;
        std::function<void()> onRestartServices;
        std::function<void(const QString &id)> openWindow;
    };

    explicit MenuBarView(QWidget *parent = nullptr);

    // Rebuilds the menu from `inputs`.
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }

    // The entry with this text, or null.
    QAction *actionWithText(const QString &text) const;

private:
    void rebuild();

    Inputs m_inputs;
};

} // namespace vigilex
