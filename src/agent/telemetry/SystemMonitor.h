#pragma once

#include "agent/AgentContext.h"
#include "agent/ServiceTask.h"
#include "agent/apps/AppSnapshot.h"
#include "agent/apps/InstalledApp.h"
#include "agent/commands/CommandTelemetry.h"
#include "agent/enforcement/AppSnapshotSource.h"
#include "agent/telemetry/SystemSnapshot.h"
#include "fleet/FleetAPIClient.h"
#include "platform/Clock.h"
#include "platform/SystemFacts.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace vigilex {

class AppSnapshotCollector;

// Samples this machine and reports it to the fleet server.
//
// One loop task. Its first pass refreshes the snapshots and, while fleet reporting is on, sends a
// telemetry report and an installed-app report. Then every 15 seconds (60 in low-data mode, read before
// each sleep) it refreshes; while fleet reporting is on, every 4th pass (6th in low-data mode) sends a
// telemetry report, then runs the speed test when none has succeeded for 1800 seconds, and with every 6th
// telemetry report an installed-app report. With fleet reporting off the counters stand still.
//
// The observable state (snapshot, app snapshots, hung apps, the CPU sample, the last speed test) survives
// stop and start; the counters start at 0 with each start. Main thread only.
class SystemMonitor : public QObject, public AppSnapshotSource, public CommandTelemetry
{
    Q_OBJECT
public:
    using SystemSnapshot = vigilex::SystemSnapshot;
    using NetworkInterface = vigilex::NetworkInterface;
    using AppSnapshot = vigilex::AppSnapshot;
    // The host's CPU counters at the previous CPU measurement.
    using CPUSample = CPUTicks;

    static constexpr Seconds passInterval{15};
    static constexpr Seconds lowDataPassInterval{60};
    static constexpr int telemetryPeriod = 4;
    static constexpr int lowDataTelemetryPeriod = 6;
    // An installed-app report goes with every 6th telemetry report.
    static constexpr int installedAppsPeriod = 6;
    static constexpr Seconds speedTestSpacing{1800};

    explicit SystemMonitor(const AgentContext &context, QObject *parent = nullptr);
    ~SystemMonitor() override;

    const QString &serial() const { return m_context.serial; }

    // --- observable state ---
    // The latest system snapshot (the empty snapshot until the first refresh). Every refresh notifies.
    const SystemSnapshot &snapshot() const { return m_snapshot; }
    // The app snapshots of the maker's running apps, and the bundle identifiers of those not responding.
    const std::vector<AppSnapshot> &appSnapshots() const;
    const QStringList &hungApps() const;
    const std::optional<CPUSample> &cpuSample() const { return m_cpuSample; }
    const std::optional<FleetAPIClient::SpeedTestResult> &lastSpeedTest() const { return m_lastSpeedTest; }
    const std::optional<QDateTime> &lastSpeedTestTime() const { return m_lastSpeedTestTime; }
    // The app snapshot side: process samples, probe answers and the probe task.
    AppSnapshotCollector &apps() const { return *m_apps; }

    // --- life cycle ---
    // Starts the loop task unless one exists.
    void start();
    // Cancels and clears the loop task and the responsiveness probe. The state stays.
    void stop();
    bool isRunning() const { return m_task->exists(); }
    ServiceTask *task() const { return m_task; }

    // --- measuring and reporting ---
    // snapshot = systemSnapshot(); then the app snapshots and hung apps of this pass. Synchronous.
    void refresh();
    // A new measurement of this machine; its only side effect is the new CPU sample. Figures that cannot be
    // read keep their empty values; foregroundApp/foregroundBundleId only with "foregroundAppReporting",
    // localIP, wifiSSID and networkMounts only with "sensitiveTelemetryEnabled".
    SystemSnapshot systemSnapshot();
    // The CPU load in percent since the previous sample (0 at the first and when a counter went
    // backwards), storing the new sample; the published value again when the counters cannot be read.
    double sampleCPUUsage();
    // The telemetry upload from the published state (no refresh of its own) and the switches as they read
    // now, carrying `serial` unchanged.
    QJsonObject telemetryPayload(const QString &serial) const;

    // The app snapshots of the last refresh with its time (none before the first), for the app restart rules.
    AppSnapshotReading appSnapshotReading() const override;
    // Refreshes and answers the telemetry upload, for the report after a remote app command.
    QCoro::Task<QJsonObject> freshTelemetryPayload(QString serial) override;
    // Sends the telemetry upload, unless "systemHealthReporting" is off or the client is not paired. A
    // failure is logged ("fleet") and dropped. Never throws.
    QCoro::Task<> reportTelemetry();
    // Sends the installed-app report, unless "appStateReporting" is off or the client is not paired. A
    // failure is logged ("fleet") and dropped. Never throws.
    QCoro::Task<> reportInstalledApps();

Q_SIGNALS:
    void runningChanged();
    void snapshotChanged();
    void appSnapshotsChanged();
    void hungAppsChanged();
    void cpuSampleChanged();
    void lastSpeedTestChanged();
    // One pass of the loop ended (reports included).
    void passFinished();

private:
    struct LoopState;
    QCoro::Task<NextPass> runPass(std::shared_ptr<LoopState> state, CancelToken token);
    // The speed test when none has succeeded for speedTestSpacing.
    QCoro::Task<> runSpeedTestIfDue();
    // The known apps under the app roots, none marked running (any thread).
    static std::vector<InstalledApp> discoverInstalledApps(const QStringList &appRoots);
    bool setting(const QString &key) const;
    void setCpuSample(const CPUSample &sample);

    const AgentContext &m_context;
    Clock &m_clock;
    SystemSnapshot m_snapshot;
    std::optional<CPUSample> m_cpuSample;
    std::optional<FleetAPIClient::SpeedTestResult> m_lastSpeedTest;
    std::optional<QDateTime> m_lastSpeedTestTime;
    AppSnapshotCollector *m_apps;
    ServiceTask *m_task;
};

} // namespace vigilex
