/*
 * Answers questions about running applications by filtering the process table's list afresh on
 * each call, with nothing cached between calls, and opens bundles. The identifier lookups,
 * runningBundleIds and isRunning all build on runningApplications(). frontmostApplication joins
 * the window facts' frontmost pid with that list. openApplication reads the bundle's identifier to
 * choose between activating a running copy and launching a new one.
 */
#include "agent/apps/AppWorkspace.h"

#include "agent/AgentContext.h"
#include "platform/AppBundle.h"

namespace vigilex {

AppWorkspace::AppWorkspace(ProcessTable *processes, WindowFacts *windows) : m_processes(processes), m_windows(windows)
{
}

AppWorkspace::AppWorkspace(const AgentPlatform &platform) : AppWorkspace(platform.processes, platform.windows) {}

std::vector<RunningApp> AppWorkspace::runningApplications() const
{
    // A null process table yields an empty list, so every lookup built on this one finds nothing.
    return m_processes ? m_processes->runningApps() : std::vector<RunningApp>{};
}

std::vector<RunningApp> AppWorkspace::runningApplications(const QString &bundleId) const
{
    std::vector<RunningApp> matching;
    // An empty identifier matches nothing, so processes without a bundle identifier can never be
    // returned here.
    if (bundleId.isEmpty()) {
        return matching;
    }
    for (auto &app : runningApplications()) {
        if (app.bundleId == bundleId) {
            matching.push_back(std::move(app));
        }
    }
    return matching;
}

QSet<QString> AppWorkspace::runningBundleIds() const
{
    QSet<QString> ids;
    for (const auto &app : runningApplications()) {
        if (!app.bundleId.isEmpty()) {
            ids.insert(app.bundleId);
        }
    }
    return ids;
}

bool AppWorkspace::isRunning(const QString &bundleId) const
{
    return !runningApplications(bundleId).empty();
}

std::optional<RunningApp> AppWorkspace::frontmostApplication() const
{
    if (!m_windows) {
        return std::nullopt;
    }
    const auto pid = m_windows->frontmostPid();
    if (!pid) {
        return std::nullopt;
    }
    // A running bundle app with this pid is preferred over the program-name fallback below.
    for (auto &app : runningApplications()) {
        if (app.process.pid == *pid) {
            return std::move(app);
        }
    }
    // Most programs here are no app bundle: the program's own name, with no bundle identifier.
    if (m_processes) {
        const QString name = m_processes->programName(*pid);
        if (!name.isEmpty()) {
            RunningApp program;
            program.process.pid = *pid;
            program.name = name;
            return program;
        }
    }
    return std::nullopt;
}

bool AppWorkspace::openApplication(const QString &bundlePath) const
{
    if (!m_processes) {
        return false;
    }
    const auto info = AppBundle::readBundleInfo(bundlePath);
    // An unreadable Info.plist or a missing or empty identifier skips the running check and goes
    // straight to launching.
    if (info && info->bundleIdentifier && !info->bundleIdentifier->isEmpty()) {
        const auto running = runningApplications(*info->bundleIdentifier);
        if (!running.empty()) {
            // Without window facts the running copy is not brought forward, yet the answer is
            // still true.
            if (m_windows) {
                m_windows->activate(running.front().process.pid);
            }
            return true;
        }
    }
    return m_processes->launchApplication(bundlePath);
}

} // namespace vigilex
