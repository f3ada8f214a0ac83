#pragma once

// Stand-ins for the process table and the window facts: running apps, their figures and the answers of
// the hang probe are what the test sets; quitting, force quitting, launching and activating are recorded
// and act only on the fake's own list.

#include "platform/ProcessTable.h"
#include "platform/WindowFacts.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <qcoro/qcorosignal.h>

#include <functional>
#include <memory>
#include <vector>

namespace vigilex::test {

class FakeProcessTable final : public ProcessTable
{
public:
    // Adds a running process of an app and answers its reference (start ticks = pid unless given).
    ProcessRef addApp(const QString &bundleId, qint64 pid, const QString &name = {}, const QString &bundlePath = {},
                      quint64 startTicks = 0)
    {
        RunningApp app;
        app.process = {pid, startTicks == 0 ? quint64(pid) : startTicks};
        app.bundleId = bundleId;
        app.name = name;
        app.bundlePath = bundlePath.isEmpty() ? QStringLiteral("/Applications/%1.app").arg(pid) : bundlePath;
        app.executablePath = app.bundlePath + QStringLiteral("/Contents/MacOS/app");
        apps.push_back(app);
        return app.process;
    }
    void removeApp(const ProcessRef &process)
    {
        std::erase_if(apps, [&](const RunningApp &app) { return app.process == process; });
    }
    const RunningApp *find(const ProcessRef &process) const
    {
        for (const auto &app : apps) {
            if (app.process == process) {
                return &app;
            }
        }
        return nullptr;
    }

    std::vector<RunningApp> runningApps() override { return apps; }
    std::optional<ProcessUsage> usage(const ProcessRef &process) override
    {
        if (!find(process) || !usages.contains(process.pid)) {
            return std::nullopt;
        }
        return usages.value(process.pid);
    }
    std::optional<QDateTime> launchDate(const ProcessRef &process) override
    {
        if (!find(process) || !launchDates.contains(process.pid)) {
            return std::nullopt;
        }
        return launchDates.value(process.pid);
    }
    int processorCount() override { return processors; }
    bool isAlive(const ProcessRef &process) override
    {
        const RunningApp *app = find(process);
        return app && !app->isTerminated;
    }
    bool terminate(const ProcessRef &process) override
    {
        if (!isAlive(process)) {
            return false;
        }
        terminated.push_back(process);
        if (!refusesQuit.contains(process.pid)) {
            removeApp(process);
        }
        return true;
    }
    bool forceTerminate(const ProcessRef &process) override
    {
        if (!isAlive(process)) {
            return false;
        }
        forceTerminated.push_back(process);
        removeApp(process);
        return true;
    }
    QCoro::Task<bool> waitForExit(ProcessRef process, std::chrono::milliseconds limit) override
    {
        waits.push_back({process, limit});
        co_return !isAlive(process);
    }
    bool launchApplication(const QString &bundlePath, const QStringList &arguments = {}) override
    {
        launches.push_back({bundlePath, arguments});
        if (onLaunch) {
            onLaunch(bundlePath);
        }
        return launchSucceeds;
    }
    QString programName(qint64 pid) override { return programNames.value(pid); }

    std::vector<RunningApp> apps;
    QHash<qint64, QString> programNames;  // by pid: what programName() answers
    QHash<qint64, ProcessUsage> usages;   // by pid
    QHash<qint64, QDateTime> launchDates; // by pid
    QSet<qint64> refusesQuit;             // pids that ignore terminate()
    int processors = 4;
    bool launchSucceeds = true;
    std::function<void(const QString &bundlePath)> onLaunch;

    std::vector<ProcessRef> terminated;
    std::vector<ProcessRef> forceTerminated;
    std::vector<std::pair<ProcessRef, std::chrono::milliseconds>> waits;
    std::vector<std::pair<QString, QStringList>> launches;
};

// Window facts whose probe answers the test gives: at once from `responding` (true when a pid is not
// listed), or, while `holdProbes` is set, when the test calls answerHeldProbes().
class FakeWindowFacts final : public QObject, public WindowFacts
{
    Q_OBJECT
public:
    std::optional<qint64> frontmostPid() override { return frontmost; }
    std::vector<WindowId> topLevelWindows(qint64 pid) override { return windows.value(pid); }
    QCoro::Task<bool> probeResponding(qint64 pid, std::chrono::milliseconds limit) override
    {
        probes.push_back({pid, limit});
        if (!holdProbes) {
            co_return responding.value(pid, true);
        }
        ++m_held;
        const auto [answeredPid, answer] = co_await qCoro(this, &FakeWindowFacts::heldAnswer);
        Q_UNUSED(answeredPid);
        co_return answer;
    }
    bool activate(qint64 pid) override
    {
        activated.push_back(pid);
        return windows.contains(pid);
    }

    // Resumes every held probe with `answer`.
    void answerHeldProbes(bool answer)
    {
        m_held = 0;
        Q_EMIT heldAnswer(0, answer);
    }
    int heldProbes() const { return m_held; }

    std::optional<qint64> frontmost;
    QHash<qint64, std::vector<WindowId>> windows;
    QHash<qint64, bool> responding;
    bool holdProbes = false;
    std::vector<std::pair<qint64, std::chrono::milliseconds>> probes;
    std::vector<qint64> activated;

Q_SIGNALS:
    void heldAnswer(qint64 pid, bool answer);

private:
    int m_held = 0;
};

} // namespace vigilex::test
