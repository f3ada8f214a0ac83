#pragma once

#include "platform/ProcessTable.h"
#include "platform/WindowFacts.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace vigilex {

struct AgentPlatform;

// The running applications of this machine and opening one: a thin view over the platform's process
// table and window facts. Without a process table nothing runs and nothing opens; without window facts
// there is no frontmost app and nothing is brought to the front. Cheap to make: services make one where
// they need it.
class AppWorkspace
{
public:
    AppWorkspace(ProcessTable *processes, WindowFacts *windows);
    explicit AppWorkspace(const AgentPlatform &platform);

    // Every running process of an application bundle, in the platform's order.
    std::vector<RunningApp> runningApplications() const;
    // The running processes whose bundle identifier equals `bundleId` exactly, in the platform's order
    // (processes without an identifier never match).
    std::vector<RunningApp> runningApplications(const QString &bundleId) const;
    // The bundle identifiers of the running applications (those without one left out).
    QSet<QString> runningBundleIds() const;
    // Whether some running application has exactly this bundle identifier.
    bool isRunning(const QString &bundleId) const;

    // The running application that owns the active window; nothing when none of them does.
    std::optional<RunningApp> frontmostApplication() const;

    // Opens the app bundle at `bundlePath`: when an application with its bundle identifier already runs,
    // asks for its first process's window to come to the front and answers true; otherwise launches the
    // bundle's executable detached and answers whether it started.
    bool openApplication(const QString &bundlePath) const;

    ProcessTable *processes() const { return m_processes; }
    WindowFacts *windows() const { return m_windows; }

private:
    ProcessTable *m_processes;
    WindowFacts *m_windows;
};

} // namespace vigilex
