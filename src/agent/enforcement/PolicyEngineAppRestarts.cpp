// The policy engine's app restart rules: running apps restarted by interval, schedule, hang or memory.

#include "agent/apps/AppWorkspace.h"
#include "agent/enforcement/AppSnapshotSource.h"
#include "agent/enforcement/PolicyEngine.h"

#include <QLocale>

#include <cmath>

namespace vigilex {

QString PolicyEngine::memoryReason(double memoryMB, qint64 limitMB)
{
    // Cut towards zero; a figure too large for an integer is shown whole as it is.
    const double whole = std::trunc(memoryMB);
    const QString shown = std::abs(whole) < 9e15 ? QString::number(qint64(whole)) : QString::number(whole, 'f', 0);
    return QStringLiteral("memory %1MB exceeds %2MB limit").arg(shown).arg(limitMB);
}

QString PolicyEngine::scheduledReason(const QDateTime &moment, const QTimeZone &zone)
{
    return QStringLiteral("scheduled restart (%1)")
        .arg(QLocale().toString(moment.toTimeZone(zone).time(), QLocale::ShortFormat));
}

QString PolicyEngine::intervalReason(qint64 runningHours, qint64 limitHours)
{
    return QStringLiteral("running %1h (limit: %2h)").arg(runningHours).arg(limitHours);
}

std::optional<AppSnapshot> PolicyEngine::usableSnapshot(const QString &bundleId,
                                                        const std::vector<AppSnapshot> &snapshots,
                                                        const std::optional<QDateTime> &takenAt) const
{
    // A measurement from before the engine's last restart of the app describes the instance it quit.
    const auto restarted = m_lastAppRestarts.constFind(bundleId);
    if (restarted != m_lastAppRestarts.cend() && (!takenAt || *takenAt < *restarted)) {
        return std::nullopt;
    }
    for (const AppSnapshot &snapshot : snapshots) {
        if (snapshot.bundleId == bundleId) {
            return snapshot;
        }
    }
    return std::nullopt;
}

bool PolicyEngine::confirmsHung(const QString &bundleId, const std::optional<AppSnapshot> &snapshot,
                                const std::optional<QDateTime> &takenAt)
{
    if (!snapshot || snapshot->isResponding || !takenAt) {
        m_hungWatch.remove(bundleId);
        return false;
    }
    // Still launching: no answer counts yet.
    if (snapshot->launchDate && *takenAt < snapshot->launchDate->addSecs(appLaunchGrace.count())) {
        m_hungWatch.remove(bundleId);
        return false;
    }
    // The answer in a measurement may come from a probe of the measurement before; only a later
    // measurement of the same process, whose answer was asked after the first, confirms it.
    const auto watch = m_hungWatch.constFind(bundleId);
    if (watch == m_hungWatch.cend() || watch->pid != snapshot->pid) {
        m_hungWatch.insert(bundleId, HungWatch{snapshot->pid, *takenAt});
        return false;
    }
    return *takenAt > watch->firstTakenAt;
}

QCoro::Task<> PolicyEngine::applyAppRestartRules(std::vector<AppRestartRule> rules)
{
    const QPointer self(this);
    if (!m_systemMonitor || rules.empty()) {
        co_return;
    }
    for (const AppRestartRule &rule : rules) {
        // The source may have gone (unwired) while an earlier restart of this pass ran.
        if (!m_systemMonitor) {
            co_return;
        }
        if (rule.bundleId.isEmpty() || !AppWorkspace(m_context.platform).isRunning(rule.bundleId)) {
            continue;
        }
        const AppSnapshotReading reading = m_systemMonitor->appSnapshotReading();
        const QDateTime now = m_clock.now();
        const std::optional<AppSnapshot> snapshot = usableSnapshot(rule.bundleId, reading.snapshots, reading.takenAt);

        bool restart = false;
        QString reason;
        const bool hung = confirmsHung(rule.bundleId, snapshot, reading.takenAt);
        if (rule.restartIfHung && hung) {
            restart = true;
            reason = QStringLiteral("not responding");
        }
        // A limit of 0 or below (only a hand-written file holds one) is no limit: it would restart the app at
        // every pass.
        if (rule.maxMemoryMB && *rule.maxMemoryMB > 0 && snapshot && snapshot->memoryMB > double(*rule.maxMemoryMB)) {
            restart = true;
            reason = memoryReason(snapshot->memoryMB, *rule.maxMemoryMB);
        }
        if (rule.trigger == AppRestartRule::Trigger::scheduled) {
            if (const std::optional<QDateTime> moment = rule.lastScheduledRestart(now, zone())) {
                const bool launchedBefore = !snapshot || !snapshot->launchDate || *snapshot->launchDate < *moment;
                const auto last = m_lastAppRestarts.constFind(rule.bundleId);
                const bool restartedBefore = last == m_lastAppRestarts.cend() || *last < *moment;
                if (launchedBefore && restartedBefore) {
                    restart = true;
                    if (reason.isEmpty()) {
                        reason = scheduledReason(*moment, zone());
                    }
                }
            }
        }
        // An interval under an hour (only a hand-written file holds one) restarts nothing, for the same reason.
        if (rule.trigger == AppRestartRule::Trigger::interval && rule.intervalHours >= 1 && snapshot &&
            snapshot->launchDate) {
            const qint64 runningSeconds = snapshot->launchDate->secsTo(now);
            // In floating point: no interval overflows.
            if (double(runningSeconds) >= double(rule.intervalHours) * 3600.0) {
                const auto last = m_lastAppRestarts.constFind(rule.bundleId);
                const bool cooledDown =
                    last == m_lastAppRestarts.cend() || last->secsTo(now) > intervalRestartCooldown.count();
                if (cooledDown) {
                    restart = true;
                    if (reason.isEmpty()) {
                        reason = intervalReason(runningSeconds / 3600, rule.intervalHours);
                    }
                }
            }
        }
        if (!restart) {
            continue;
        }
        co_await restartApp(rule.bundleId, reason);
        if (!self) {
            co_return;
        }
        m_lastAppRestarts.insert(rule.bundleId, m_clock.now());
        m_hungWatch.remove(rule.bundleId);
        Q_EMIT lastAppRestartsChanged();
    }
}

QCoro::Task<> PolicyEngine::restartApp(QString bundleId, QString reason)
{
    const QPointer self(this);
    const AppWorkspace workspace(m_context.platform);
    // A normal quit request to every instance, never a forced one.
    for (const RunningApp &app : workspace.runningApplications(bundleId)) {
        workspace.processes()->terminate(app.process);
    }
    log(QStringLiteral("Terminated %1 (%2)").arg(bundleId, reason));

    // An interrupted pause is no error: the restart goes on.
    co_await m_clock.sleep(appRestartPause);
    if (!self) {
        co_return;
    }
    const std::optional<QString> bundle = co_await locateBundle(bundleId);
    if (!self) {
        co_return;
    }
    if (!bundle) {
        log(QStringLiteral("Could not relaunch %1 — app not found").arg(bundleId));
        co_return;
    }
    if (AppWorkspace(m_context.platform).openApplication(*bundle)) {
        log(QStringLiteral("Relaunched %1").arg(bundleId));
    } else {
        log(QStringLiteral("Failed to relaunch %1: %2").arg(bundleId, launchFailureDescription));
    }
}

} // namespace vigilex
