#include "agent/apps/AppSnapshotCollector.h"

#include "agent/AgentContext.h"

namespace vigilex {

// Interface-first stub.
QCoro::Task<bool> probeAppResponsiveness(WindowFacts *, ResponsivenessProbeRequest request)
{
    co_return request.isRunning &&request.isFinishedLaunching;
}
AppSnapshotCollector::AppSnapshotCollector(Clock &clock, AppWorkspace workspace, QObject *parent)
    : QObject(parent), m_clock(clock), m_workspace(workspace)
{
}
AppSnapshotCollector::AppSnapshotCollector(const AgentContext &context, QObject *parent)
    : AppSnapshotCollector(*context.clock, AppWorkspace(context.platform), parent)
{
}
AppSnapshotCollector::~AppSnapshotCollector() = default;
std::vector<AppSnapshot> AppSnapshotCollector::collectAppSnapshots()
{
    return {};
}
std::optional<AppSnapshot> AppSnapshotCollector::makeAppSnapshot(const RunningApp &, const QDateTime &)
{
    return std::nullopt;
}
std::pair<double, double> AppSnapshotCollector::processUsage(const ProcessRef &, const QDateTime &)
{
    return {0, 0};
}
void AppSnapshotCollector::pruneSamples(const std::vector<RunningApp> &) {}
std::optional<QDateTime> AppSnapshotCollector::launchDate(const ProcessRef &) const
{
    return std::nullopt;
}
void AppSnapshotCollector::scheduleResponsivenessProbe(const std::vector<RunningApp> &) {}
void AppSnapshotCollector::cancelProbe() {}
void AppSnapshotCollector::publish(std::vector<AppSnapshot> snapshots)
{
    m_appSnapshots = std::move(snapshots);
}
QCoro::Task<> AppSnapshotCollector::runProbe(std::vector<ResponsivenessProbeRequest>, quint64, CancelToken)
{
    co_return;
}

} // namespace vigilex
