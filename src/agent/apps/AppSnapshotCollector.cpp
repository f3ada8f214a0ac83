/*
 * Builds snapshots of running applications whose bundle ids are among the discovered installed
 * apps. It keeps two kinds of state between passes: CPU-time samples per pid and probe answers per
 * bundle id. collectAppSnapshots prunes that state, schedules an asynchronous responsiveness
 * probe, then builds snapshots from the answers already stored, so isResponding reflects earlier
 * probes. Each probe carries a generation number and a cancel token: a newer pass cancels the
 * older probe, and stale results are discarded. publish stores the snapshots and updates the hung
 * list.
 */
#include "agent/apps/AppSnapshotCollector.h"

#include "agent/AgentContext.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace vigilex {

QCoro::Task<bool> probeAppResponsiveness(WindowFacts *windows, ResponsivenessProbeRequest request)
{
    // A terminated or still-launching app counts as not responding without its windows being
    // asked.
    if (!request.isRunning || !request.isFinishedLaunching) {
        co_return false;
    }
    if (!windows || request.pid == QCoreApplication::applicationPid()) {
        // This process answers its own probe by running it: asking its windows would only wait on itself.
        co_return true;
    }
    // Waits at most responsivenessProbeLimit for the app's windows to answer.
    co_return co_await windows->probeResponding(request.pid, responsivenessProbeLimit);
}

AppSnapshotCollector::AppSnapshotCollector(Clock &clock, AppWorkspace workspace, QObject *parent)
    : QObject(parent), m_clock(clock), m_workspace(workspace)
{
}

AppSnapshotCollector::AppSnapshotCollector(const AgentContext &context, QObject *parent)
    : AppSnapshotCollector(*context.clock, AppWorkspace(context.platform), parent)
{
}

AppSnapshotCollector::~AppSnapshotCollector()
{
    // Cancels an outstanding probe so it stops at its next check. The probe also guards itself
    // with a QPointer.
    if (m_probeToken) {
        m_probeToken->cancel();
    }
}

std::vector<AppSnapshot> AppSnapshotCollector::collectAppSnapshots()
{
    std::vector<RunningApp> kept;
    for (auto &app : m_workspace.runningApplications()) {
        // Apps without a bundle id, or not among the discovered ones, are dropped before any
        // sample, probe or snapshot is made.
        if (!app.bundleId.isEmpty() && InstalledAppsDiscovery::knownBundleIDs().contains(app.bundleId)) {
            kept.push_back(std::move(app));
        }
    }
    // Pruning runs on the filtered list, so samples and answers for apps that quit or left the set
    // are forgotten before this pass.
    pruneSamples(kept);
    // Scheduled before the snapshots are built, but its answers are stored only on a later turn.
    scheduleResponsivenessProbe(kept);
    const QDateTime now = m_clock.now();
    std::vector<AppSnapshot> snapshots;
    for (const auto &app : kept) {
        if (auto snapshot = makeAppSnapshot(app, now)) {
            snapshots.push_back(std::move(*snapshot));
        }
    }
    // A stable sort by locale-aware name keeps instances that share a name in the workspace's
    // order.
    std::stable_sort(snapshots.begin(), snapshots.end(), [](const AppSnapshot &a, const AppSnapshot &b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return snapshots;
}

std::optional<AppSnapshot> AppSnapshotCollector::makeAppSnapshot(const RunningApp &app, const QDateTime &now)
{
    if (app.bundleId.isEmpty()) {
        return std::nullopt;
    }
    AppSnapshot snapshot;
    snapshot.bundleId = app.bundleId;
    snapshot.pid = qint32(app.process.pid);
    // Without a display name, the text after the last "." is used. An id with no dot yields the
    // whole id, because lastIndexOf returns -1.
    snapshot.name = !app.name.isEmpty() ? app.name : app.bundleId.mid(app.bundleId.lastIndexOf(QLatin1Char('.')) + 1);
    std::tie(snapshot.cpuPercent, snapshot.memoryMB) = processUsage(app.process, now);
    const auto answer = m_responsivenessByBundleId.constFind(app.bundleId);
    snapshot.isResponding =
        answer != m_responsivenessByBundleId.cend() ? *answer : (!app.isTerminated && app.isFinishedLaunching);
    snapshot.launchDate = launchDate(app.process);
    return snapshot;
}

std::pair<double, double> AppSnapshotCollector::processUsage(const ProcessRef &process, const QDateTime &now)
{
    ProcessTable *table = m_workspace.processes();
    const auto usage = table ? table->usage(process) : std::nullopt;
    if (!usage) {
        return {0, 0};
    }
    const double total = usage->totalCPUSeconds;
    const double memory = double(usage->residentBytes) / 1048576.0;
    double cpu = 0;
    const auto previous = m_processSamples.constFind(process.pid);
    // A sample of an earlier process with this pid is no base for this one.
    if (previous != m_processSamples.cend() && previous->startTicks == process.startTicks) {
        // Example: 2.0 CPU seconds used over 4 s elapsed gives 50 %. The result is capped at 100 %
        // per processor, counting at least one processor.
        const double elapsed = double(previous->timestamp.msecsTo(now)) / 1000.0;
        const double delta = total - previous->totalCPUSeconds;
        // A non-positive interval or a falling counter leaves cpu at 0 for this pass. The first
        // sample of a process also reports 0.
        if (elapsed > 0 && delta >= 0) {
            cpu = std::max(0.0, delta / elapsed * 100.0);
            cpu = std::min(cpu, double(std::max(1, table->processorCount())) * 100.0);
        }
    }
    // The sample is replaced on every call, even when cpu stayed 0, so the next pass measures from
    // now.
    m_processSamples.insert(process.pid, ProcessSample{total, now, process.startTicks});
    Q_EMIT processSamplesChanged();
    return {cpu, memory};
}

void AppSnapshotCollector::pruneSamples(const std::vector<RunningApp> &keeping)
{
    QSet<qint64> pids;
    QSet<QString> ids;
    for (const auto &app : keeping) {
        pids.insert(app.process.pid);
        if (!app.bundleId.isEmpty()) {
            ids.insert(app.bundleId);
        }
    }
    const auto samplesBefore = m_processSamples.size();
    // Samples are keyed by pid and answers by bundle id. Each signal fires only when entries were
    // actually removed.
    m_processSamples.removeIf([&](const auto &entry) { return !pids.contains(entry.key()); });
    if (m_processSamples.size() != samplesBefore) {
        Q_EMIT processSamplesChanged();
    }
    const auto answersBefore = m_responsivenessByBundleId.size();
    m_responsivenessByBundleId.removeIf([&](const auto &entry) { return !ids.contains(entry.key()); });
    if (m_responsivenessByBundleId.size() != answersBefore) {
        Q_EMIT responsivenessByBundleIdChanged();
    }
}

std::optional<QDateTime> AppSnapshotCollector::launchDate(const ProcessRef &process) const
{
    ProcessTable *table = m_workspace.processes();
    return table ? table->launchDate(process) : std::nullopt;
}

void AppSnapshotCollector::scheduleResponsivenessProbe(const std::vector<RunningApp> &apps)
{
    std::vector<ResponsivenessProbeRequest> requests;
    for (const auto &app : apps) {
        if (!app.bundleId.isEmpty()) {
            requests.push_back({app.bundleId, app.process.pid, !app.isTerminated, app.isFinishedLaunching});
        }
    }
    // The generation is bumped before the old probe is cancelled. A probe that finishes anyway is
    // discarded because its generation is no longer current.
    const quint64 generation = ++m_generation;
    Q_EMIT responsivenessProbeGenerationChanged();
    if (m_probeToken) {
        m_probeToken->cancel();
    }
    CancelToken token;
    m_probeToken = token;
    Q_EMIT responsivenessProbeTaskChanged();
    runProbe(std::move(requests), generation, token);
}

// Unlike scheduling, this also clears the token and leaves the generation unchanged.
void AppSnapshotCollector::cancelProbe()
{
    if (!m_probeToken) {
        return;
    }
    m_probeToken->cancel();
    m_probeToken.reset();
    Q_EMIT responsivenessProbeTaskChanged();
}

QCoro::Task<> AppSnapshotCollector::runProbe(std::vector<ResponsivenessProbeRequest> requests, quint64 generation,
                                             CancelToken token)
{
    QPointer<AppSnapshotCollector> self(this);
    // Begins on the next turn, after the pass that started it has measured and published.
    co_await nextTurn();
    // Every early exit reports responsivenessProbeFinished with false, unless the collector itself
    // is gone.
    if (!self || token.isCancelled()) {
        if (self) {
            Q_EMIT self->responsivenessProbeFinished(generation, false);
        }
        co_return;
    }
    WindowFacts *windows = m_workspace.windows();
    // Every app is asked at once, so the whole probe takes one probe's limit however many apps do not
    // answer (one after the other, a few silent apps would outlast the next refresh, which cancels it).
    std::vector<QCoro::Task<bool>> probes;
    probes.reserve(requests.size());
    for (const auto &request : requests) {
        probes.push_back(probeAppResponsiveness(windows, request));
    }
    QHash<QString, bool> answers;
    for (size_t i = 0; i < probes.size(); ++i) {
        // Awaited in request order, so cancellation or destruction is noticed only between
        // answers.
        const bool answer = co_await std::move(probes[i]);
        if (!self || token.isCancelled()) {
            if (self) {
                Q_EMIT self->responsivenessProbeFinished(generation, false);
            }
            co_return;
        }
        // When two requests share a bundle id, the later answer is kept.
        answers.insert(requests[i].bundleId, answer);
    }
    // A newer pass has started since this probe began, so these answers are dropped.
    if (m_generation != generation) {
        Q_EMIT responsivenessProbeFinished(generation, false);
        co_return;
    }
    bool changed = false;
    // Answers are merged, not replaced. Ids missing from this probe keep their older answers until
    // pruneSamples removes them.
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
        const auto old = m_responsivenessByBundleId.constFind(it.key());
        if (old == m_responsivenessByBundleId.cend() || *old != it.value()) {
            changed = true;
        }
        m_responsivenessByBundleId.insert(it.key(), it.value());
    }
    if (changed) {
        Q_EMIT responsivenessByBundleIdChanged();
    }
    Q_EMIT responsivenessProbeFinished(generation, true);
}

void AppSnapshotCollector::publish(std::vector<AppSnapshot> snapshots)
{
    m_appSnapshots = std::move(snapshots);
    Q_EMIT appSnapshotsChanged();
    // hungAppsChanged fires only when the list of non-responding ids changes, while
    // appSnapshotsChanged fires on every publish.
    QStringList hung = hungAppIds(m_appSnapshots);
    if (hung != m_hungApps) {
        m_hungApps = std::move(hung);
        Q_EMIT hungAppsChanged();
    }
}

} // namespace vigilex
