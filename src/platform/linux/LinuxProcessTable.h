#pragma once

#include "platform/Clock.h"
#include "platform/ProcessTable.h"

#include <QString>

namespace vigilex {

// The process table of /proc.
//
// A process belongs to a bundle when the target of "<proc>/<pid>/exe" (with a trailing " (deleted)"
// dropped, so an app whose file was replaced by an update still counts) lies under
// "<bundle>/Contents/MacOS/"; its bundle identifier and name come from the bundle's Info.plist. Only the
// processes whose real user id ("Uid:" of "<pid>/status") is the table's user are listed: other users'
// instances of an app are theirs, not this computer's running apps.
// Figures: CPU = (utime + stime) of "<pid>/stat" over the clock tick rate; memory = resident pages of
// "<pid>/statm" times the page size; start = starttime of "<pid>/stat" over the tick rate plus "btime" of
// "<proc>/stat". A reference whose start time differs from the pid's current one is a reused pid.
//
// Control: signals through pidfd_open/pidfd_send_signal, the start time checked after opening the pidfd;
// the wait for an exit watches the pidfd. Launch: detached, as an argument list, through
// "systemd-run --user --scope --quiet --collect --" when the user's service manager runs (its private
// socket exists under $XDG_RUNTIME_DIR), else through "setsid --".
class LinuxProcessTable final : public ProcessTable
{
public:
    enum class LaunchRoute { Automatic, SystemdRun, Setsid };

    struct Options
    {
        // The /proc tree to read (tests point it at a fixture). Signals and waits always act on real
        // processes, so they are only meaningful with the real /proc.
        QString procRoot = QStringLiteral("/proc");
        // The clock the time limits of waits run on.
        Clock *clock = &Clock::system();
        // 0: the system's own values (configured processors, clock ticks per second, page size).
        int processorCount = 0;
        long clockTicksPerSecond = 0;
        long pageSize = 0;
        LaunchRoute launchRoute = LaunchRoute::Automatic;
        // Whose processes are listed: this real user id; below zero, the real user id of this program.
        qint64 userId = -1;
        // Where desktop entries are looked up for programName(); empty: "applications" in each XDG data
        // folder.
        QStringList applicationFolders;
    };

    LinuxProcessTable();
    explicit LinuxProcessTable(Options options);

    std::vector<RunningApp> runningApps() override;
    std::optional<ProcessUsage> usage(const ProcessRef &process) override;
    std::optional<QDateTime> launchDate(const ProcessRef &process) override;
    int processorCount() override;
    bool isAlive(const ProcessRef &process) override;
    bool terminate(const ProcessRef &process) override;
    bool forceTerminate(const ProcessRef &process) override;
    QCoro::Task<bool> waitForExit(ProcessRef process, std::chrono::milliseconds limit) override;
    bool launchApplication(const QString &bundlePath, const QStringList &arguments = {}) override;
    QString programName(qint64 pid) override;

    // The current reference of a pid (its start time read now); nothing when no such process is readable.
    std::optional<ProcessRef> processRef(qint64 pid) const;

    // The program and arguments that start `executable` with `arguments` on the given route (Automatic
    // is taken as Setsid here).
    static QStringList launchCommand(LaunchRoute route, const QString &executable, const QStringList &arguments);
    // Whether the user's service manager runs (its private socket exists).
    static bool userManagerRuns();

private:
    bool sendSignal(const ProcessRef &process, int signal);

    Options m_options;
    std::optional<qint64> m_bootTime; // seconds since the epoch, once read
};

} // namespace vigilex
