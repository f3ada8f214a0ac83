// footprint-passes: the CPU time of one pass of the agent's two periodic loops that run while it idles, in
// the program's own surroundings (its settings, Keychain, serial and fleet server, as footprint-bench
// prepared them), with the fleet server in another process so that only the agent's side is counted.
//
//   footprint-passes [--runs N] [--pause S]      (default 50 runs, no pause)
//
// Back to back, each pass finds the caches and the kernel's tables as the one before left them; in the agent
// the loops run seconds apart, with other work in between, and a pass costs more. --pause S waits S seconds
// (handling events) before each measured pass, to measure them as they run there.
//
// Passes measured, each the process's CPU time (all threads: the network runs on one of its own):
//   policy pass       the policy loop's pass: one enforcement pass and one exchange with the fleet server
//   monitor pass      the system monitor's pass between reports: one snapshot of the system and the apps
//   monitor report    the pass that also reports telemetry (every fourth pass)
// Prints the median and the spread of each, in milliseconds, with the goal (2 ms or less).

#include "agent/enforcement/FolderRetentionService.h"
#include "agent/enforcement/NetworkShareMonitor.h"
#include "agent/enforcement/PolicyEngine.h"
#include "agent/telemetry/SystemMonitor.h"
#include "app/ProgramContext.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

namespace {

using namespace vigilex;

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Handles events for `pause` and returns.
void idle(std::chrono::milliseconds pause)
{
    if (pause.count() <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(pause, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs `pass` `runs` times after one warm-up pass, `pause` apart, and prints the median, p10, p90 and max
// CPU milliseconds.
void measure(QTextStream &out, const char *name, int runs, std::chrono::milliseconds pause,
             const std::function<void()> &pass)
{
    pass();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        idle(pause);
        const double before = processCpuMs();
        pass();
        ms.push_back(processCpuMs() - before);
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
    const double median = at(0.5);
    const QString spacing = pause.count() > 0 ? QStringLiteral(" %1 s apart").arg(double(pause.count()) / 1000.0)
                                              : QStringLiteral(" back to back");
    out << QStringLiteral("%1 CPU median %2 ms  (p10 %3, p90 %4, max %5) over %6 passes%7   <= 2 ms  %8\n")
               .arg(QLatin1String(name), -16)
               .arg(median, 0, 'f', 3)
               .arg(at(0.1), 0, 'f', 3)
               .arg(at(0.9), 0, 'f', 3)
               .arg(ms.back(), 0, 'f', 3)
               .arg(runs)
               .arg(spacing)
               .arg(median <= 2.0 ? QStringLiteral("met") : QStringLiteral("MISSED"));
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 50;
    std::chrono::milliseconds pause{0};
    const QStringList args = app.arguments();
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    if (runsAt >= 0 && runsAt + 1 < args.size()) {
        runs = std::max(1, args[runsAt + 1].toInt());
    }
    const qsizetype pauseAt = args.indexOf(QStringLiteral("--pause"));
    if (pauseAt >= 0 && pauseAt + 1 < args.size()) {
        pause = std::chrono::milliseconds(std::max<qint64>(0, qRound64(args[pauseAt + 1].toDouble() * 1000)));
    }

    ProgramContext program;
    const AgentContext &context = program.context();
    FolderRetentionService retention(context);
    NetworkShareMonitor shares(context);
    SystemMonitor monitor(context);
    PolicyEngine engine(context);
    engine.setSystemMonitor(&monitor);
    engine.setFolderRetention(&retention);
    engine.setShareMonitor(&shares);
    engine.loadFromDisk();

    QTextStream out(stdout);
    measure(out, "policy pass", runs, pause, [&] {
        QCoro::waitFor(engine.enforce());
        QCoro::waitFor(engine.syncPolicy());
    });
    measure(out, "monitor pass", runs, pause, [&] { monitor.refresh(); });
    measure(out, "monitor report", runs, pause, [&] {
        monitor.refresh();
        QCoro::waitFor(monitor.reportTelemetry());
    });
    monitor.stop();
    return 0;
}
