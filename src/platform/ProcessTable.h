#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <vector>

namespace vigilex {

// One process, told apart from a later process that reuses its pid by its start time (clock ticks since
// boot, as the kernel records it). Every operation on a process takes the whole reference and does
// nothing when the pid now belongs to another process.
struct ProcessRef
{
    qint64 pid = 0;
    quint64 startTicks = 0;

    bool operator==(const ProcessRef &) const = default;
};

// One running process of an application bundle: the process's executable lies under
// "<bundlePath>/Contents/MacOS/".
struct RunningApp
{
    ProcessRef process;
    // "CFBundleIdentifier" of the bundle's Info.plist; empty when it has none (or the plist is unreadable).
    QString bundleId;
    // The bundle's display name ("CFBundleDisplayName", else "CFBundleName"); empty when it has none.
    QString name;
    // The bundle ("/…/Name.app") and the process's executable, as the kernel reports it.
    QString bundlePath;
    QString executablePath;
    // The process has exited but is not yet reaped (a zombie).
    bool isTerminated = false;
    // Always true here: this platform has no "still launching" state a process could be seen in.
    bool isFinishedLaunching = true;

    bool operator==(const RunningApp &) const = default;
};

// CPU time and resident memory of one process.
struct ProcessUsage
{
    // User plus system CPU time, in seconds.
    double totalCPUSeconds = 0;
    // Resident memory, in bytes.
    quint64 residentBytes = 0;

    bool operator==(const ProcessUsage &) const = default;
};

// The running processes of application bundles, their figures, and application control (quit, force
// quit, launch). Lives on the main thread; reads are synchronous and quick (a few small files per
// process); nothing throws.
//
// Linux: processes are read from /proc; signals go through a pidfd opened for the referenced process
// (its start time checked after opening), so a pid that now belongs to another process is never
// signalled. Only the processes of the user the program runs as (their real user id) are seen, even where
// other users' processes could be read.
class ProcessTable
{
public:
    virtual ~ProcessTable() = default;

    // Every running process of this user that belongs to an application bundle, in ascending pid order
    // (the platform's order). Several processes of one bundle give several entries.
    virtual std::vector<RunningApp> runningApps() = 0;

    // CPU time and resident memory of the process; nothing when it is gone, the pid was reused or its
    // figures cannot be read.
    virtual std::optional<ProcessUsage> usage(const ProcessRef &process) = 0;

    // When the process started (UTC); nothing when it is gone, the pid was reused or it cannot be read.
    virtual std::optional<QDateTime> launchDate(const ProcessRef &process) = 0;

    // The number of processors configured in the machine (not only the online ones); at least 1.
    virtual int processorCount() = 0;

    // True while the process exists and has not exited (a zombie has exited).
    virtual bool isAlive(const ProcessRef &process) = 0;

    // The polite request to quit (SIGTERM), which the application may refuse. Returns whether the
    // request was delivered; false when the process is gone or the pid was reused. Does not wait.
    virtual bool terminate(const ProcessRef &process) = 0;

    // Forced termination (SIGKILL). Returns whether it was delivered, as terminate(). Does not wait.
    virtual bool forceTerminate(const ProcessRef &process) = 0;

    // Resumes once the process has exited, or after `limit` (real time), whichever comes first.
    // True when it has exited (also when it was gone, or the pid reused, at the call).
    virtual QCoro::Task<bool> waitForExit(ProcessRef process, std::chrono::milliseconds limit) = 0;

    // Starts the bundle's executable ("Contents/MacOS/<CFBundleExecutable>") with `arguments`, detached
    // from this program: it outlives the agent and the agent's own service unit. The program is given as
    // an argument list, never through a shell. Returns whether it was started; false when the bundle
    // names no executable, the file is not an executable regular file, or the start failed.
    virtual bool launchApplication(const QString &bundlePath, const QStringList &arguments = {}) = 0;

    // The name of the program a process runs, for a process of no app bundle: the name of the desktop
    // entry that starts its executable, else the executable's file name; empty when it cannot be read.
    virtual QString programName(qint64 pid)
    {
        Q_UNUSED(pid);
        return {};
    }
};

} // namespace vigilex
