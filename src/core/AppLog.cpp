/*
 * Sends each log call either to the system log or to a test sink, through one process-wide state
 * guarded by a mutex. That state holds the bundle identifier, which is fixed once it has been
 * decided, and the optional sink. log() copies the sink under the lock and calls it after the lock
 * is released.
 */
#include "core/AppLog.h"

#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QVariant>

#include <mutex>
#include <optional>

namespace vigilex {
namespace {

struct LogState
{
    std::mutex mutex;
    std::optional<QString> bundleIdentifier; // decided once: set explicitly or read on first use
    AppLog::Sink sink;
};

LogState &state()
{
    // A function-local static, so it is built on first use and its construction is thread-safe.
    static LogState s;
    return s;
}

constexpr QLatin1StringView fallbackSubsystem("com.morvane.QuavVigilex");

} // namespace

QString AppLog::bundleIdentifier()
{
    LogState &s = state();
    std::lock_guard lock(s.mutex);
    // The first read is cached even when it is empty, so a property set later is never seen unless
    // setBundleIdentifier() is called.
    if (!s.bundleIdentifier) {
        QString fromApp;
        if (QCoreApplication *app = QCoreApplication::instance())
            fromApp = app->property("bundleIdentifier").toString();
        s.bundleIdentifier = fromApp;
    }
    return *s.bundleIdentifier;
}

void AppLog::setBundleIdentifier(const QString &identifier)
{
    LogState &s = state();
    std::lock_guard lock(s.mutex);
    s.bundleIdentifier = identifier;
}

QString AppLog::subsystem()
{
    const QString identifier = bundleIdentifier();
    return identifier.isEmpty() ? QString(fallbackSubsystem) : identifier;
}

void AppLog::setSinkForTesting(Sink sink)
{
    LogState &s = state();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

void AppLog::log(const QString &message, const QString &category, LogLevel level)
{
    // This is fetched before the lock below is taken, because bundleIdentifier() locks the same
    // non-recursive mutex.
    const QString subsystemName = subsystem();
    Sink sink;
    {
        LogState &s = state();
        std::lock_guard lock(s.mutex);
        sink = s.sink;
    }
    // The sink is called outside the lock, so a sink may log or replace sinks without deadlocking.
    if (sink) {
        sink(subsystemName, category, level, message);
        return;
    }
    platform::writeSystemLog(
        subsystemName, category,
        level == LogLevel::Error ? platform::SystemLogPriority::Error : platform::SystemLogPriority::Info, message);
}

void logInfo(const QString &message, const QString &category)
{
    AppLog::log(message, category, LogLevel::Info);
}

void logError(const QString &message, const QString &category)
{
    AppLog::log(message, category, LogLevel::Error);
}

} // namespace vigilex
