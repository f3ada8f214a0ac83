/*
 * Builds the policy editor's tools from the console environment. It takes the agent's clock and
 * serial, wraps the folder-retention service's validateFolder as the folder check, names a
 * "Capture" folder under the agent's shared path as the example, and makes app pickers from the
 * roster, the fleet app directory and this computer's apps. The lambdas capture the environment's
 * objects by reference, so those objects must outlive the tools.
 */
#include "console/policy/PolicyEditorTools.h"

#include "agent/AgentContext.h"
#include "agent/enforcement/FolderRetentionService.h"
#include "console/base/ViewEnvironment.h"
#include "console/roster/AppSearchSelector.h"
#include "console/roster/KnownAppCatalogue.h"

#include <QDir>

namespace vigilex {

PolicyEditorTools PolicyEditorTools::of(const ViewEnvironment &environment)
{
    FolderRetentionService &retention = environment.folderRetention;
    MachineRosterProvider &roster = environment.roster;
    FleetAppDirectory &directory = environment.appCatalogue.directory();
    const AgentContext &agent = environment.agent;
    const ThisComputerApps &localApps = environment.thisComputerApps;
    return PolicyEditorTools{
        *agent.clock,
        agent.serial,
        [&retention](const QString &path) { return retention.validateFolder(path); },
        QDir(agent.paths.shared).filePath(QStringLiteral("Capture")),
        [&roster, &directory, &localApps](QStringList bundleIds, bool singleSelection, QWidget *parent) {
            return new AppSearchSelector(std::move(bundleIds), singleSelection, roster, directory,
                                         AppSearchSelector::localAppsOf(localApps), parent);
        },
    };
}

} // namespace vigilex
