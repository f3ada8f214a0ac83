#pragma once

#include "platform/WorkPool.h"

#include <QFuture>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace vigilex {

namespace detail {

template<typename T> struct BlockingOutcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

template<> struct BlockingOutcome<void>
{
    std::exception_ptr error;
};

} // namespace detail

// Runs `work` on the shared thread pool and resumes the awaiting coroutine on its own thread once the work
// is done, with its result or what it threw. For file copies, moves, hashing, archives and folder scans:
// the main thread stays free meanwhile. `work` must not touch objects of the main thread; it is taken by
// value and lives until it has run, even when the awaiting coroutine is gone.
//
// Make the task in a statement of its own and then await it (`auto work = runBlocking(...); co_await
// std::move(work);`): g++ 12 may destroy a lambda's captures twice when the lambda is a temporary inside a
// co_await expression.
template<typename Work> QCoro::Task<std::invoke_result_t<Work>> runBlocking(Work work)
{
    using Result = std::invoke_result_t<Work>;
    using Outcome = detail::BlockingOutcome<Result>;
    QFuture<Outcome> future = QtConcurrent::run(&workPool(), [work = std::move(work)]() mutable {
        Outcome outcome;
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                outcome.value.emplace(work());
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await future;
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    if constexpr (!std::is_void_v<Result>) {
        co_return std::move(*outcome.value);
    }
}

} // namespace vigilex
