#pragma once

#include "agent/payloads/PayloadAppControl.h"
#include "platform/ProcessTable.h"

#include <QHash>

namespace vigilex {

struct AgentContext;

// The payload deployer's app control over this machine's app model: running instances from the
// process table (an instance stands for one process reference, so a reused pid is never taken for it),
// the polite quit and the forced one through the process table, installed apps found by
// InstalledAppsDiscovery::findApp (identifiers checked first), and opening through AppWorkspace.
// Main thread only.
class WorkspacePayloadAppControl final : public PayloadAppControl
{
public:
    explicit WorkspacePayloadAppControl(const AgentContext &context);

    QList<Instance> runningInstances(const QStringList &bundleIds) override;
    void requestQuit(Instance instance) override;
    void forceQuit(Instance instance) override;
    // Also true for an instance this control never handed out.
    bool hasTerminated(Instance instance) override;
    QString applicationPath(const QString &bundleId) override;
    QCoro::Task<> open(QString path) override;

private:
    const AgentContext &m_context;
    QHash<Instance, ProcessRef> m_instances;
    Instance m_next = 1;
};

} // namespace vigilex
