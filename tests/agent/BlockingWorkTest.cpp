#include "agent/BlockingWork.h"
#include "platform/WorkPool.h"
#include "support/Async.h"

#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vigilex {
namespace {

// Painting splits its fills over the global pool and waits for them: blocking work must run elsewhere.
TEST(BlockingWork, RunsOnTheWorkPoolNeverOnThePaintersPoolAndHandsBackWhatItThrew)
{
    auto onWorkPool = runBlocking([] {
        QThread *thread = QThread::currentThread();
        return workPool().contains(thread) && !QThreadPool::globalInstance()->contains(thread);
    });
    EXPECT_TRUE(test::runTask(std::move(onWorkPool)));

    auto failing = runBlocking([]() -> int { throw std::runtime_error("disk gone"); });
    try {
        test::runTask(std::move(failing));
        FAIL() << "the work's error was lost";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "disk gone");
    }
}

} // namespace
} // namespace vigilex
