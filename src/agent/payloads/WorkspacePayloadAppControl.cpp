/*
 * Gives the payload deployer its view of this machine's apps. Running processes whose bundle
 * identifier is asked for get small integer instances, and each process reference keeps its
 * instance for the life of the control. Quit, force-quit and liveness go through the platform's
 * process table, while finding and opening apps go through InstalledAppsDiscovery and
 * AppWorkspace.
 */
#include "agent/payloads/WorkspacePayloadAppControl.h"

#include "agent/AgentContext.h"
#include "agent/apps/AppWorkspace.h"
#include "agent/apps/InstalledAppsDiscovery.h"

namespace vigilex {

WorkspacePayloadAppControl::WorkspacePayloadAppControl(const AgentContext &context) : m_context(context) {}

QList<PayloadAppControl::Instance> WorkspacePayloadAppControl::runningInstances(const QStringList &bundleIds)
{
    QList<Instance> instances;
    for (const RunningApp &app : AppWorkspace(m_context.platform).runningApplications()) {
        // Processes without a bundle identifier are never matched.
        if (app.bundleId.isEmpty() || !bundleIds.contains(app.bundleId)) {
            continue;
        }
        // One instance per process for the life of the control.
        Instance instance = m_instances.key(app.process, 0);
        if (instance == 0) {
            instance = m_next++;
            m_instances.insert(instance, app.process);
        }
        instances.push_back(instance);
    }
    return instances;
}

void WorkspacePayloadAppControl::requestQuit(Instance instance)
{
    ProcessTable *processes = m_context.platform.processes;
    // Without a process table, or for an instance this control never handed out, nothing happens.
    if (processes && m_instances.contains(instance)) {
        processes->terminate(m_instances.value(instance));
    }
}

void WorkspacePayloadAppControl::forceQuit(Instance instance)
{
    ProcessTable *processes = m_context.platform.processes;
    if (processes && m_instances.contains(instance)) {
        processes->forceTerminate(m_instances.value(instance));
    }
}

bool WorkspacePayloadAppControl::hasTerminated(Instance instance)
{
    ProcessTable *processes = m_context.platform.processes;
    // Counted as terminated when there is no process table or the instance is unknown, so the
    // deployer's wait ends instead of waiting in vain.
    return !processes || !m_instances.contains(instance) || !processes->isAlive(m_instances.value(instance));
}

QString WorkspacePayloadAppControl::applicationPath(const QString &bundleId)
{
    const std::optional<FoundBundle> found = InstalledAppsDiscovery(m_context).findApp(bundleId);
    // An app that is not found gives an empty path, which the deployer logs as not installed.
    return found ? found->path : QString();
}

QCoro::Task<> WorkspacePayloadAppControl::open(QString path)
{
    // The open is started and the task completes at once, without waiting for the app to launch.
    AppWorkspace(m_context.platform).openApplication(path);
    co_return;
}

} // namespace vigilex
