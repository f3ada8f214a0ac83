#pragma once

#include "agent/apps/InstalledAppsDiscovery.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <vector>

namespace vigilex {

struct AgentContext;

// This computer's applications for the console: the one place that scans the app roots, reads which of them
// run, and opens one. Built once by the application (tests build their own) and reached by the views through
// their environment.
//
// Scans walk the app roots (the applications folder, then the user's) on a worker; the running set is read on
// the main thread before the walk, as the process table lives there. Every scan reads the file system afresh.
class ThisComputerApps
{
public:
    explicit ThisComputerApps(const AgentContext &context);
    ThisComputerApps(const ThisComputerApps &) = delete;
    ThisComputerApps &operator=(const ThisComputerApps &) = delete;

    // The app roots that are set, the applications folder first.
    QStringList appRoots() const;

    // The maker's apps, both lists from one walk: those found under every root (the copy the system would
    // start) and those under the applications folder alone, each marked running or not.
    QCoro::Task<InstalledAppsDiscovery::Discovered> installedApps() const;
    // Every app bundle under the roots and every known app not found (the app picker's list).
    QCoro::Task<std::vector<AppRef>> appRefs() const;

    // Opens the bundle at `bundlePath`: brings its running copy forward, else launches it detached. Answers
    // whether it runs now.
    bool open(const QString &bundlePath) const;

    // How many walks of the app roots have started (installedApps and appRefs), so a view's scans can be counted.
    int scansStarted() const { return m_scans; }

private:
    const AgentContext &m_context;
    mutable int m_scans = 0;
};

} // namespace vigilex
