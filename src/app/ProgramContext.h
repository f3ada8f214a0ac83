#pragma once

#include "agent/AgentContext.h"

#include <memory>

namespace vigilex {

class DesktopNotificationCenter;
class LinuxProcessTable;
class LinuxPushSource;
class LinuxSystemFacts;
class LogindRestart;
class X11WindowFacts;

// The program's own AgentContext: the system clock, the standard user defaults and settings store, the
// fleet client and secret manager of the program, this machine's serial, the paths of AppPaths and the
// Linux platform backends. Built once in main, before any service, and kept for the life of the process.
class ProgramContext
{
public:
    ProgramContext();
    ~ProgramContext();

    const AgentContext &context() const { return m_context; }

private:
    std::unique_ptr<LinuxPushSource> m_push;
    std::unique_ptr<DesktopNotificationCenter> m_notifications;
    std::unique_ptr<LogindRestart> m_restarter;
    std::unique_ptr<LinuxProcessTable> m_processes;
    std::unique_ptr<X11WindowFacts> m_windows;
    std::unique_ptr<LinuxSystemFacts> m_systemFacts;
    AgentContext m_context;
};

} // namespace vigilex
