/*
 * Samples this computer's health on a repeating loop and reports it, and its installed apps, to
 * the fleet server. start() hands runPass to a ServiceTask with a fresh shared LoopState; each
 * pass refreshes the system and app snapshots, reports on the first pass and then every `period`
 * passes, and returns the wait before the next pass. The snapshot, the last CPU tick sample and
 * the last speed test are kept in members that the payload builders read, so a report describes
 * the most recent refresh. After every await, a QPointer check confirms the monitor still exists
 * before any member is touched.
 */
#include "agent/telemetry/SystemMonitor.h"

#include "agent/LogCategories.h"
#include "agent/apps/AppSnapshotCollector.h"
#include "agent/apps/AppWorkspace.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/telemetry/TelemetryPayload.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"
#include "fleet/APIError.h"
#include "platform/WorkPool.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>

namespace vigilex {

// The counters of one run of the loop task.
struct SystemMonitor::LoopState
{
    bool firstPass = true;
    // Passes since the last telemetry report, and telemetry reports since the last installed-apps
    // report; each resets when its report runs.
    int ticks = 0;
    int reports = 0;
    // The telemetry period read before the pass's sleep.
    int period = telemetryPeriod;
};

SystemMonitor::SystemMonitor(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock), m_apps(new AppSnapshotCollector(context, this)),
      m_task(new ServiceTask(this))
{
    // Gives appSnapshotReading() a valid takenAt before the first refresh.
    m_snapshot.timestamp = m_clock.now();
    connect(m_task, &ServiceTask::changed, this, &SystemMonitor::runningChanged);
    connect(m_apps, &AppSnapshotCollector::appSnapshotsChanged, this, &SystemMonitor::appSnapshotsChanged);
    connect(m_apps, &AppSnapshotCollector::hungAppsChanged, this, &SystemMonitor::hungAppsChanged);
}

SystemMonitor::~SystemMonitor() = default;

const std::vector<AppSnapshot> &SystemMonitor::appSnapshots() const
{
    return m_apps->appSnapshots();
}

const QStringList &SystemMonitor::hungApps() const
{
    return m_apps->hungApps();
}

bool SystemMonitor::setting(const QString &key) const
{
    // Read from the user defaults on each call, so a changed switch applies at its next read.
    return m_context.defaults().boolValue(key);
}

void SystemMonitor::setCpuSample(const CPUSample &sample)
{
    m_cpuSample = sample;
    Q_EMIT cpuSampleChanged();
}

// ---------------------------------------------------------------------------------------------------
// Life cycle and the loop

void SystemMonitor::start()
{
    // A call while the task exists is ignored, so only one loop runs at a time.
    if (m_task->exists()) {
        return;
    }
    // One LoopState per start, shared by every pass through the captured pointer: the counters
    // persist between passes, and a later start begins with a first pass again.
    auto state = std::make_shared<LoopState>();
    m_task->start(m_clock, this,
                  [state](SystemMonitor &monitor, CancelToken token) { return monitor.runPass(state, token); });
}

void SystemMonitor::stop()
{
    m_task->cancel();
    m_apps->cancelProbe();
}

QCoro::Task<NextPass> SystemMonitor::runPass(std::shared_ptr<LoopState> state, CancelToken token)
{
    QPointer<SystemMonitor> self(this);
    // Checked after every await: the monitor may be destroyed or the task cancelled while
    // suspended, and then the pass returns no next pass without touching members.
    const auto ended = [&] { return !self || token.isCancelled(); };

    refresh();
    // The first pass reports at once when fleet reporting is on; if it is off then, firstPass is
    // still cleared, so the first report waits for a full period of ticks.
    if (state->firstPass) {
        state->firstPass = false;
        if (setting(FleetSettingsStore::fleetReportingEnabledKey)) {
            co_await reportTelemetry();
            if (ended()) {
                co_return std::nullopt;
            }
            co_await reportInstalledApps();
            if (ended()) {
                co_return std::nullopt;
            }
        }
    } else if (setting(FleetSettingsStore::fleetReportingEnabledKey)) {
        // Ticks count only while fleet reporting is on and keep their value while it is off. With
        // a period of 3, passes 2, 3 and 4 raise ticks to 1, 2 and 3, and pass 4 reports.
        ++state->ticks;
        if (state->ticks >= state->period) {
            co_await reportTelemetry();
            if (ended()) {
                co_return std::nullopt;
            }
            co_await runSpeedTestIfDue();
            if (ended()) {
                co_return std::nullopt;
            }
            // Installed apps go out once every installedAppsPeriod telemetry reports, after the
            // speed test.
            ++state->reports;
            if (state->reports >= installedAppsPeriod) {
                co_await reportInstalledApps();
                if (ended()) {
                    co_return std::nullopt;
                }
                state->reports = 0;
            }
            state->ticks = 0;
        }
    }

    // The period is read at the end of the pass, so a change of low data mode applies to the next
    // pass's comparison; the returned wait follows the mode as well.
    const bool lowData = m_context.settings->lowDataMode();
    state->period = lowData ? lowDataTelemetryPeriod : telemetryPeriod;
    Q_EMIT passFinished();
    co_return lowData ? Millis(lowDataPassInterval) : Millis(passInterval);
}

QCoro::Task<> SystemMonitor::runSpeedTestIfDue()
{
    QPointer<SystemMonitor> self(this);
    const QDateTime now = m_clock.now();
    // Nothing is recorded before the first test, so the first due report always runs one; later
    // tests wait until speedTestSpacing has passed since the last successful one.
    if (m_lastSpeedTestTime && m_lastSpeedTestTime->msecsTo(now) < Millis(speedTestSpacing).count()) {
        co_return;
    }
    QPointer<FleetAPIClient> fleet(m_context.fleet);
    const std::optional<FleetAPIClient::SpeedTestResult> result = co_await fleet->runSpeedTest();
    // A failed test leaves the time unrecorded, so the next report tries again.
    if (!self || !result) {
        co_return;
    }
    m_lastSpeedTest = result;
    m_lastSpeedTestTime = m_clock.now();
    Q_EMIT lastSpeedTestChanged();
}

// ---------------------------------------------------------------------------------------------------
// Measuring

void SystemMonitor::refresh()
{
    m_snapshot = systemSnapshot();
    Q_EMIT snapshotChanged();
    m_apps->publish(m_apps->collectAppSnapshots());
}

SystemMonitor::SystemSnapshot SystemMonitor::systemSnapshot()
{
    SystemSnapshot s;
    s.timestamp = m_clock.now();
    // Without system facts, only the timestamp and the CPU figure carried over from the previous
    // snapshot are filled in.
    SystemFacts *facts = m_context.platform.systemFacts;

    if (facts) {
        if (const std::optional<DiskSpace> disk = facts->diskSpace()) {
            s.diskTotal = disk->total;
            s.diskFree = disk->free;
            s.diskUsed = disk->total - disk->free;
        }
        const MemoryFigures memory = facts->memory();
        s.ramTotal = memory.total;
        s.ramUsed = memory.used;
        // Used over total, with the divisor held at 1 or more so a total of 0 does not divide by
        // zero: 6 GiB used of 8 GiB gives 0.75.
        s.ramPressure = static_cast<double>(s.ramUsed) / static_cast<double>(std::max<quint64>(s.ramTotal, 1));
    }
    s.cpuUsage = sampleCPUUsage();
    if (facts) {
        s.cpuCoreCount = facts->activeProcessorCount();
        s.uptimeSeconds = facts->uptimeSeconds();
        s.thermalState = facts->thermalState();
        if (const std::optional<BatteryStatus> battery = facts->batteryStatus()) {
            s.batteryLevel = battery->level;
            s.isPluggedIn = battery->pluggedIn;
        }
        s.osVersion = facts->osVersion();
        s.modelName = facts->hardwareModel();
    }

    // Sensitive telemetry also decides what networkStatus gathers; the address, Wi-Fi name and
    // mount names are stored only when it is on.
    const bool sensitive = setting(FleetSettingsStore::sensitiveTelemetryEnabledKey);
    if (setting(FleetSettingsStore::foregroundAppReportingKey)) {
        if (const std::optional<RunningApp> front = AppWorkspace(m_context.platform).frontmostApplication()) {
            s.foregroundApp = front->name;
            s.foregroundBundleId = front->bundleId;
        }
        // No browser can be asked for its address here: browserURL stays absent.
    }

    if (facts) {
        NetworkStatus network = facts->networkStatus(sensitive);
        s.networkInterfaces = std::move(network.interfaces);
        s.primaryInterface = network.primaryInterface;
        if (sensitive) {
            s.localIP = network.localIP;
            s.wifiSSID = network.wifiSSID;
            s.networkMounts = facts->networkMountNames();
        }
    }
    return s;
}

double SystemMonitor::sampleCPUUsage()
{
    SystemFacts *facts = m_context.platform.systemFacts;
    const std::optional<CPUSample> ticks = facts ? facts->hostCPUTicks() : std::nullopt;
    if (!ticks) {
        // With no tick reading, the previous snapshot's figure is carried over: m_snapshot is not
        // yet replaced while the new one is built. The first reading only sets the baseline and
        // reports 0 %.
        return m_snapshot.cpuUsage;
    }
    if (!m_cpuSample) {
        setCpuSample(*ticks);
        return 0;
    }
    const CPUSample previous = *m_cpuSample;
    // The new reading becomes the baseline before the checks, so after a backwards counter the
    // next sample is measured from it.
    setCpuSample(*ticks);
    // A counter that went backwards (wrapped, or reset) makes the sample meaningless: 0 % this time.
    if (ticks->user < previous.user || ticks->system < previous.system || ticks->idle < previous.idle ||
        ticks->nice < previous.nice) {
        return 0;
    }
    const double user = static_cast<double>(ticks->user - previous.user);
    const double system = static_cast<double>(ticks->system - previous.system);
    const double idle = static_cast<double>(ticks->idle - previous.idle);
    const double nice = static_cast<double>(ticks->nice - previous.nice);
    const double total = user + system + idle + nice;
    if (total <= 0) {
        return 0;
    }
    // Busy share of all ticks since the previous sample: user 30, system 10, nice 0 and idle 60
    // give 40 %.
    return std::clamp((user + system + nice) / total * 100.0, 0.0, 100.0);
}

// ---------------------------------------------------------------------------------------------------
// Reports

QJsonObject SystemMonitor::telemetryPayload(const QString &serial) const
{
    TelemetryInputs inputs;
    inputs.serial = serial;
    // The payload describes the last refresh, not this moment; only `now` is read fresh.
    inputs.snapshot = m_snapshot;
    inputs.appSnapshots = appSnapshots();
    inputs.hungApps = hungApps();
    inputs.lastSpeedTest = m_lastSpeedTest;
    inputs.lastPolicySync = m_context.defaults().doubleValue(FleetSettingsStore::lastPolicySyncTimestampKey);
    inputs.appStateReporting = setting(FleetSettingsStore::appStateReportingKey);
    inputs.foregroundAppReporting = setting(FleetSettingsStore::foregroundAppReportingKey);
    inputs.sensitiveTelemetryEnabled = setting(FleetSettingsStore::sensitiveTelemetryEnabledKey);
    inputs.now = m_clock.now();
    return vigilex::telemetryPayload(inputs);
}

QCoro::Task<> SystemMonitor::reportTelemetry()
{
    // Skipped unless system health reporting is on and the client is paired. A failed report is
    // logged and not rethrown, so the loop goes on.
    if (!setting(FleetSettingsStore::systemHealthReportingKey) || !m_context.fleet->isPaired()) {
        co_return;
    }
    const QJsonObject payload = telemetryPayload(serial());
    QPointer<FleetAPIClient> fleet(m_context.fleet);
    try {
        co_await fleet->reportTelemetry(payload);
    } catch (const std::exception &error) {
        logError(QStringLiteral("Telemetry report failed: ") + errorText(error), logcat::fleet);
    }
}

std::vector<InstalledApp> SystemMonitor::discoverInstalledApps(const QStringList &appRoots)
{
    // Static and given only the roots, so the worker thread reads no member of the monitor.
    return InstalledAppsDiscovery(appRoots, AppWorkspace(nullptr, nullptr)).discoverInstalledApps();
}

QCoro::Task<> SystemMonitor::reportInstalledApps()
{
    if (!setting(FleetSettingsStore::appStateReportingKey) || !m_context.fleet->isPaired()) {
        co_return;
    }
    QPointer<SystemMonitor> self(this);
    // Read before the await, so the report carries the serial of the moment it started.
    const QString serialNumber = serial();
    // The walk of the app folders runs on a worker; the running set is read here, on the main thread,
    // where the process table lives.
    const QStringList roots = InstalledAppsDiscovery(m_context).appRoots();
    // (Temporaries are kept out of the awaited expressions: this compiler mishandles their lifetime there.)
    QFuture<std::vector<InstalledApp>> discovery =
        QtConcurrent::run(&workPool(), &SystemMonitor::discoverInstalledApps, roots);
    std::vector<InstalledApp> apps = co_await discovery;
    if (!self) {
        co_return;
    }
    const QSet<QString> running = AppWorkspace(m_context.platform).runningBundleIds();
    for (InstalledApp &app : apps) {
        app.isRunning = running.contains(app.bundleId);
    }
    QPointer<FleetAPIClient> fleet(m_context.fleet);
    try {
        const QJsonArray entries = InstalledAppsDiscovery::installedAppReports(apps);
        co_await fleet->reportInstalledApps(serialNumber, entries);
    } catch (const std::exception &error) {
        logError(QStringLiteral("Installed app report failed: ") + errorText(error), logcat::fleet);
    }
}

AppSnapshotReading SystemMonitor::appSnapshotReading() const
{
    AppSnapshotReading reading;
    reading.snapshots = appSnapshots();
    if (m_snapshot.timestamp.isValid()) {
        reading.takenAt = m_snapshot.timestamp;
    }
    return reading;
}

QCoro::Task<QJsonObject> SystemMonitor::freshTelemetryPayload(QString serial)
{
    // Refreshes first, so the payload is current rather than the last pass's. This also moves the
    // CPU baseline, so the loop's next sample spans a shorter interval.
    refresh();
    co_return telemetryPayload(serial);
}

} // namespace vigilex
