#pragma once

#include "agent/apps/AppSnapshot.h"
#include "agent/apps/AppWorkspace.h"
#include "platform/CancelToken.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace vigilex {

class Clock;
struct AgentContext;

// What one responsiveness probe asks about one running process.
struct ResponsivenessProbeRequest
{
    QString bundleId;
    qint64 pid = 0;
    // The app is not terminated / has finished launching.
    bool isRunning = true;
    bool isFinishedLaunching = true;

    bool operator==(const ResponsivenessProbeRequest &) const = default;
};

// The time a process has to answer the responsiveness probe.
inline constexpr std::chrono::milliseconds responsivenessProbeLimit{1000};

// Whether an app responds: false at once (nothing asked) when it is terminated or still launching;
// otherwise the window facts' probe of its process with a 1-second limit, where only a time-out means
// hung. Without window facts, and for this process itself: true.
QCoro::Task<bool> probeAppResponsiveness(WindowFacts *windows, ResponsivenessProbeRequest request);

// The app snapshots of the system monitor: one per running process of the maker's apps, with CPU load
// since the previous pass, memory, launch date and whether it responds, and the list of hung apps.
//
// collectAppSnapshots() measures one pass and starts a new responsiveness probe that runs on after it
// (superseding the previous probe); its answers are used from the next pass on. The system monitor calls
// collectAppSnapshots() and publish() at each refresh and cancelProbe() when it stops. Main thread only.
class AppSnapshotCollector : public QObject
{
    Q_OBJECT
public:
    // The previous CPU total of one process (with its start time, so a reused pid is not compared with it).
    struct ProcessSample
    {
        double totalCPUSeconds = 0;
        QDateTime timestamp;
        quint64 startTicks = 0;
        bool operator==(const ProcessSample &) const = default;
    };

    AppSnapshotCollector(Clock &clock, AppWorkspace workspace, QObject *parent = nullptr);
    explicit AppSnapshotCollector(const AgentContext &context, QObject *parent = nullptr);
    ~AppSnapshotCollector() override;

    // One pass: the running apps whose bundle identifier is known (every other app ignored), samples and
    // answers of apps no longer running dropped, a new probe started, one snapshot per process measured
    // at one `now`, sorted by name (locale-aware).
    std::vector<AppSnapshot> collectAppSnapshots();
    // The snapshot of one running app at `now`; nothing when it has no bundle identifier.
    std::optional<AppSnapshot> makeAppSnapshot(const RunningApp &app, const QDateTime &now);
    // (CPU percent, memory MB) of the process, recording its new sample; (0, 0) and the sample kept when
    // its figures cannot be read.
    std::pair<double, double> processUsage(const ProcessRef &process, const QDateTime &now);
    // Keeps only the samples of the given apps' processes and the answers of their bundle identifiers.
    void pruneSamples(const std::vector<RunningApp> &keeping);
    // The process's start date; nothing when it cannot be read.
    std::optional<QDateTime> launchDate(const ProcessRef &process) const;
    // Starts a probe of the given apps (in order) under a new generation and cancels the previous one.
    void scheduleResponsivenessProbe(const std::vector<RunningApp> &apps);
    // Cancels the probe task, if any, and clears it (the monitor's stop).
    void cancelProbe();

    // Publishes a pass: appSnapshots replaced (always notified), hungApps derived (notified only when the
    // list changed).
    void publish(std::vector<AppSnapshot> snapshots);

    const std::vector<AppSnapshot> &appSnapshots() const { return m_appSnapshots; }
    const QStringList &hungApps() const { return m_hungApps; }
    const QHash<qint64, ProcessSample> &processSamples() const { return m_processSamples; }
    const QHash<QString, bool> &responsivenessByBundleId() const { return m_responsivenessByBundleId; }
    quint64 responsivenessProbeGeneration() const { return m_generation; }
    // Whether a probe task was started and not cleared (it may have finished).
    bool hasResponsivenessProbeTask() const { return m_probeToken.has_value(); }

Q_SIGNALS:
    void appSnapshotsChanged();
    void hungAppsChanged();
    void processSamplesChanged();
    void responsivenessByBundleIdChanged();
    void responsivenessProbeGenerationChanged();
    void responsivenessProbeTaskChanged();
    // A probe ended: its answers were merged (`applied`) or dropped (cancelled or superseded).
    void responsivenessProbeFinished(quint64 generation, bool applied);

private:
    QCoro::Task<> runProbe(std::vector<ResponsivenessProbeRequest> requests, quint64 generation, CancelToken token);

    Clock &m_clock;
    AppWorkspace m_workspace;
    std::vector<AppSnapshot> m_appSnapshots;
    QStringList m_hungApps;
    QHash<qint64, ProcessSample> m_processSamples;
    QHash<QString, bool> m_responsivenessByBundleId;
    quint64 m_generation = 0;
    std::optional<CancelToken> m_probeToken;
};

} // namespace vigilex
