/*
 * Runs this computer's app-root walks off the main thread. The running set is read on the calling
 * thread from the platform's workspace first. A worker then builds its own InstalledAppsDiscovery
 * over the set roots and walks them. Each call raises the scan count before its walk starts.
 */
#include "agent/apps/ThisComputerApps.h"

#include "agent/AgentContext.h"
#include "agent/BlockingWork.h"
#include "agent/apps/AppWorkspace.h"

namespace vigilex {

ThisComputerApps::ThisComputerApps(const AgentContext &context) : m_context(context) {}

QStringList ThisComputerApps::appRoots() const
{
    QStringList roots;
    for (const QString &root : {m_context.paths.applications, m_context.paths.userApplications}) {
        // An unset root is left out, so a missing user folder leaves the applications folder
        // alone.
        if (!root.isEmpty()) {
            roots << root;
        }
    }
    return roots;
}

QCoro::Task<InstalledAppsDiscovery::Discovered> ThisComputerApps::installedApps() const
{
    ++m_scans;
    const QSet<QString> running = AppWorkspace(m_context.platform).runningBundleIds();
    auto work = runBlocking([roots = appRoots(), running] {
        // The worker's workspace is built with null parts and is never asked what runs:
        // discoverBoth() gets the set read above.
        return InstalledAppsDiscovery(roots, AppWorkspace(nullptr, nullptr)).discoverBoth(running);
    });
    co_return co_await std::move(work);
}

QCoro::Task<std::vector<AppRef>> ThisComputerApps::appRefs() const
{
    ++m_scans;
    auto work = runBlocking(
        [roots = appRoots()] { return InstalledAppsDiscovery(roots, AppWorkspace(nullptr, nullptr)).localAppRefs(); });
    co_return co_await std::move(work);
}

bool ThisComputerApps::open(const QString &bundlePath) const
{
    return AppWorkspace(m_context.platform).openApplication(bundlePath);
}

} // namespace vigilex
