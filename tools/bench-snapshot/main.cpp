// bench-snapshot: runs the system monitor's snapshot pass on this machine many times and prints the
// median (and spread) of one pass, for each of three kinds of pass:
//
//   system, switches off    SystemMonitor::systemSnapshot() with the privacy switches at their defaults
//   system, switches on     the same with foreground-app and sensitive telemetry on (mounts, Wi-Fi name)
//   refresh                 SystemMonitor::refresh(): the system snapshot and the app snapshots
//
// Usage: bench-snapshot [--runs N]   (default 1000)

#include "agent/AgentContext.h"
#include "agent/telemetry/SystemMonitor.h"
#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"
#include "platform/Clock.h"
#include "platform/linux/LinuxProcessTable.h"
#include "platform/linux/LinuxSystemFacts.h"
#include "platform/linux/X11WindowFacts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace vigilex;

struct Figures
{
    double median = 0;
    double p10 = 0;
    double p90 = 0;
    double max = 0;
};

Figures measure(int runs, const std::function<void()> &pass)
{
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(runs));
    pass(); // warm-up: first connections and caches
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        pass();
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
    return {at(0.5), at(0.1), at(0.9), ms.back()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 1000;
    const QStringList args = app.arguments();
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    if (runsAt >= 0 && runsAt + 1 < args.size()) {
        runs = std::max(1, args[runsAt + 1].toInt());
    }

    QTemporaryDir scratch;
    UserDefaults defaults(scratch.filePath(QStringLiteral("defaults.json")));
    SystemClock clock;
    FleetSettingsStore settings(defaults, clock);
    settings.registerDefaults();

    LinuxSystemFacts::Options options;
    options.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    LinuxSystemFacts facts(options);
    LinuxProcessTable processes;
    X11WindowFacts windows;

    AgentContext context;
    context.clock = &clock;
    context.settings = &settings;
    context.serial = QStringLiteral("BENCH");
    context.paths = AgentPaths::under(scratch.path());
    context.platform.systemFacts = &facts;
    context.platform.processes = &processes;
    context.platform.windows = &windows;

    SystemMonitor monitor(context);
    QTextStream out(stdout);
    const auto report = [&](const char *name, const Figures &f) {
        out << QStringLiteral("%1  median %2 ms  (p10 %3, p90 %4, max %5) over %6 passes\n")
                   .arg(QLatin1String(name), -24)
                   .arg(f.median, 0, 'f', 3)
                   .arg(f.p10, 0, 'f', 3)
                   .arg(f.p90, 0, 'f', 3)
                   .arg(f.max, 0, 'f', 3)
                   .arg(runs);
        out.flush();
    };

    report("system, switches off", measure(runs, [&] { (void)monitor.systemSnapshot(); }));
    defaults.set(FleetSettingsStore::foregroundAppReportingKey, true);
    defaults.set(FleetSettingsStore::sensitiveTelemetryEnabledKey, true);
    report("system, switches on", measure(runs, [&] { (void)monitor.systemSnapshot(); }));
    report("refresh", measure(runs, [&] { monitor.refresh(); }));
    monitor.stop();
    return 0;
}
