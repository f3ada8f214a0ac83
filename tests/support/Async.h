#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace vigilex::test {

namespace detail {
// Awaits `task` and keeps its value or what it threw. Never throws itself, so QCoro::waitFor always sees
// the wrapper finish (waitFor does not return when the awaited task throws after suspending).
template<typename T>
QCoro::Task<> awaitAndKeepOutcome(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
}
inline QCoro::Task<> awaitAndKeepOutcome(QCoro::Task<> task, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}
} // namespace detail

// Runs a coroutine to completion on the test's event loop and returns its value, or rethrows what it threw
// (before or after its first suspension). Tests only: never on the app's main thread.
template<typename T> T runTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    QCoro::waitFor(detail::awaitAndKeepOutcome(std::move(task), result, error));
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}
inline void runTask(QCoro::Task<> task)
{
    std::exception_ptr error;
    QCoro::waitFor(detail::awaitAndKeepOutcome(std::move(task), error));
    if (error) {
        std::rethrow_exception(error);
    }
}

// How long a wait sleeps at most before it looks again at a condition that no event announces (a flag set by
// another thread, a child process's file, a fake clock's sleepers).
inline constexpr int kLookAgainMs = 5;

// Processes the events that are pending; with none, waits until one comes, at most `maxWaitMs`. A loop of
// these leaves the processor to what it waits for (the dev server, a child process, another test).
inline void processEventsOrWait(int maxWaitMs = kLookAgainMs)
{
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(maxWaitMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Processes events until `condition` holds or `timeoutMs` passes; returns the condition's last value. The
// condition is looked at after each batch of events and at least every kLookAgainMs.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        processEventsOrWait(int(std::clamp<qint64>(deadline.remainingTime(), 1, kLookAgainMs)));
    }
    return true;
}

} // namespace vigilex::test
