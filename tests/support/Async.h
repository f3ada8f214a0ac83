#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <qcoro/qcorotask.h>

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

// Processes events until `condition` holds or `timeoutMs` passes; returns the condition's last value.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace vigilex::test
