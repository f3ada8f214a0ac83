/*
 * Checks that runTask drives a QCoro task to its end from plain test code. It must return the
 * task's value or rethrow its exception even after the task has suspended, for a value task and
 * for a void task that awaits one.
 */
#include "support/Async.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> valueAfterPause(bool fail)
{
    QTimer timer;
    timer.setSingleShot(true);
    // The 1 ms timer forces a real suspension, so the result or exception arrives only through the
    // event loop.
    timer.start(1ms);
    co_await timer;
    if (fail)
        throw std::runtime_error("after the pause");
    co_return 42;
}

QCoro::Task<> nothingAfterPause(bool fail)
{
    co_await valueAfterPause(fail);
}

} // namespace

TEST(RunTask, ReturnsTheValueAndRethrowsWhatTheTaskThrewAfterSuspending)
{
    EXPECT_EQ(vigilex::test::runTask(valueAfterPause(false)), 42);
    EXPECT_THROW(vigilex::test::runTask(valueAfterPause(true)), std::runtime_error);
    EXPECT_NO_THROW(vigilex::test::runTask(nothingAfterPause(false)));
    EXPECT_THROW(vigilex::test::runTask(nothingAfterPause(true)), std::runtime_error);
}
