#include "platform/linux/LinuxProcessTable.h"

namespace vigilex {

// Interface-first stub: every answer is "nothing runs" until the /proc reader lands.
LinuxProcessTable::LinuxProcessTable() : LinuxProcessTable(Options{}) {}
LinuxProcessTable::LinuxProcessTable(Options options) : m_options(std::move(options)) {}
std::vector<RunningApp> LinuxProcessTable::runningApps()
{
    return {};
}
std::optional<ProcessUsage> LinuxProcessTable::usage(const ProcessRef &)
{
    return std::nullopt;
}
std::optional<QDateTime> LinuxProcessTable::launchDate(const ProcessRef &)
{
    return std::nullopt;
}
int LinuxProcessTable::processorCount()
{
    return 1;
}
bool LinuxProcessTable::isAlive(const ProcessRef &)
{
    return false;
}
bool LinuxProcessTable::terminate(const ProcessRef &)
{
    return false;
}
bool LinuxProcessTable::forceTerminate(const ProcessRef &)
{
    return false;
}
QCoro::Task<bool> LinuxProcessTable::waitForExit(ProcessRef, std::chrono::milliseconds)
{
    co_return true;
}
bool LinuxProcessTable::launchApplication(const QString &, const QStringList &)
{
    return false;
}
std::optional<ProcessRef> LinuxProcessTable::processRef(qint64) const
{
    return std::nullopt;
}
QStringList LinuxProcessTable::launchCommand(LaunchRoute, const QString &executable, const QStringList &arguments)
{
    return QStringList{QStringLiteral("setsid"), QStringLiteral("--"), executable} + arguments;
}
bool LinuxProcessTable::userManagerRuns()
{
    return false;
}
bool LinuxProcessTable::sendSignal(const ProcessRef &, int)
{
    return false;
}

} // namespace vigilex
