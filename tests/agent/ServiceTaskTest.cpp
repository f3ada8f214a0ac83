#include "agent/ServiceTask.h"
#include "support/FakeClock.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

// A service whose loop is one member pass: counts its passes and sleeps 10 s between them.
class CountingService : public QObject
{
public:
    explicit CountingService(Clock &clock) : m_clock(clock), task(new ServiceTask(this)) {}

    bool start(Millis firstDelay = Millis{0}) { return task->start(m_clock, this, &CountingService::pass, firstDelay); }

    int passes = 0;

private:
    QCoro::Task<NextPass> pass(CancelToken)
    {
        ++passes;
        co_return Seconds(10);
    }

    Clock &m_clock;

public:
    ServiceTask *task;
};

TEST(ServiceTask, StartsOnceAndEachStartIsANewTask)
{
    test::FakeClock clock;
    CountingService service(clock);
    QSignalSpy changed(service.task, &ServiceTask::changed);

    ASSERT_TRUE(service.start());
    EXPECT_FALSE(service.start()); // already there: nothing
    // The task exists at once; its first pass runs once the starter has returned to the event loop.
    EXPECT_EQ(service.passes, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(service.passes, 1);
    EXPECT_EQ(changed.count(), 1);
    ServiceLoop *first = service.task->loop();

    clock.advance(10s);
    EXPECT_EQ(service.passes, 2);

    service.task->cancel();
    service.task->cancel(); // nothing left to cancel
    EXPECT_FALSE(service.task->exists());
    EXPECT_EQ(changed.count(), 2);
    clock.advance(1h);
    EXPECT_EQ(service.passes, 2);

    ASSERT_TRUE(service.start());
    EXPECT_NE(service.task->loop(), first);
    QCoreApplication::processEvents();
    EXPECT_EQ(service.passes, 3);
    service.task->cancel();
}

TEST(ServiceTask, AFirstDelayPutsOffOnlyTheFirstPass)
{
    test::FakeClock clock;
    CountingService service(clock);
    ASSERT_TRUE(service.start(30s));
    EXPECT_TRUE(service.task->exists());
    clock.advance(29s);
    EXPECT_EQ(service.passes, 0);
    clock.advance(1s);
    EXPECT_EQ(service.passes, 1);
    clock.advance(10s);
    EXPECT_EQ(service.passes, 2);

    // A new start waits again.
    service.task->cancel();
    ASSERT_TRUE(service.start(30s));
    clock.advance(10s);
    EXPECT_EQ(service.passes, 2);
    service.task->cancel();
}

TEST(ServiceTask, ALoopThatEndsByItselfLeavesNoTask)
{
    test::FakeClock clock;
    ServiceTask task;
    QSignalSpy changed(&task, &ServiceTask::changed);
    ASSERT_TRUE(
        task.start(clock, &task, [](ServiceTask &, CancelToken) -> QCoro::Task<NextPass> { co_return std::nullopt; }));
    EXPECT_TRUE(task.exists());
    QCoreApplication::processEvents();
    EXPECT_FALSE(task.exists());
    EXPECT_EQ(changed.count(), 2);
}

TEST(ServiceTask, TheLoopEndsWithItsOwner)
{
    test::FakeClock clock;
    auto service = std::make_unique<CountingService>(clock);
    ASSERT_TRUE(service->start());
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.pendingSleepers(), 1);
    service.reset();
    clock.advance(1h);
    EXPECT_EQ(clock.pendingSleepers(), 0);
}

} // namespace
} // namespace vigilex
