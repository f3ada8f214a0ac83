#include "core/ServiceLoop.h"
#include "support/Async.h"
#include "support/FakeClock.h"

#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace vigilex;
using namespace std::chrono_literals;

namespace {

// A service in the shape every agent service takes: one loop, a pass, an hour's sleep between passes.
class HourlyService : public QObject
{
public:
    explicit HourlyService(Clock &clock) : m_clock(clock) {}

    void start()
    {
        QPointer<HourlyService> self(this);
        Clock *clock = &m_clock;
        loop.start([self, clock](CancelToken token) -> QCoro::Task<> {
            while (!token.isCancelled()) {
                if (!self) {
                    co_return;
                }
                ++self->passes;
                co_await clock->sleep(3600s, token);
                if (!self || token.isCancelled()) {
                    co_return;
                }
            }
        });
    }

    ServiceLoop loop;
    int passes = 0;

private:
    Clock &m_clock;
};

} // namespace

TEST(ServiceLoop, RunsManyPassesInVirtualTimeAndEndsMidSleepWhenStopped)
{
    test::FakeClock clock;
    HourlyService service(clock);
    service.start();
    EXPECT_TRUE(service.loop.isRunning());
    EXPECT_EQ(service.passes, 1);

    clock.advance(24h);
    EXPECT_EQ(service.passes, 25);
    EXPECT_EQ(clock.pendingSleepers(), 1);

    clock.advance(1800s); // halfway through a sleep
    service.loop.stop();
    EXPECT_FALSE(service.loop.isRunning());
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingSleepers() == 0; }));
    clock.advance(10h);
    EXPECT_EQ(service.passes, 25);
}

TEST(ServiceLoop, StartWhileRunningIsIgnoredAndRestartAfterStopWorks)
{
    test::FakeClock clock;
    HourlyService service(clock);
    service.start();
    service.start();
    EXPECT_EQ(service.passes, 1);
    EXPECT_EQ(service.loop.generation(), 1);
    service.loop.stop();
    service.start();
    EXPECT_EQ(service.loop.generation(), 2);
    EXPECT_EQ(service.passes, 2);
    // The first run's late end must not mark the second run as finished.
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingSleepers() == 1; }));
    EXPECT_TRUE(service.loop.isRunning());
}

TEST(ServiceLoop, OwnerDestroyedMidAwaitIsNotTouched)
{
    test::FakeClock clock;
    auto service = std::make_unique<HourlyService>(clock);
    service->start();
    clock.advance(2h);
    EXPECT_EQ(service->passes, 3);
    service.reset(); // destroys the loop too, which cancels its token
    // The sleeper resumes after the owner is gone; the body sees the dead pointer and ends.
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingSleepers() == 0; }));
    clock.advance(5h);
}

TEST(ServiceLoop, OwnerDestroyedWhileLoopKeepsRunningEndsAtNextWake)
{
    // The loop object outlives the owner here: the body alone must notice.
    test::FakeClock clock;
    ServiceLoop loop;
    auto owner = std::make_unique<QObject>();
    QPointer<QObject> weak(owner.get());
    int wakes = 0;
    Clock *c = &clock;
    loop.start([weak, c, &wakes](CancelToken token) -> QCoro::Task<> {
        while (!token.isCancelled()) {
            co_await c->sleep(3600s, token);
            ++wakes;
            if (!weak) {
                co_return;
            }
        }
    });
    clock.advance(1h);
    owner.reset();
    clock.advance(1h);
    EXPECT_EQ(wakes, 2);
    EXPECT_FALSE(loop.isRunning());
    EXPECT_EQ(clock.pendingSleepers(), 0);
}

TEST(ServiceLoop, PeriodicPassesUseTheReturnedDelayAndSurviveAThrowingPass)
{
    test::FakeClock clock;
    ServiceLoop loop;
    int passes = 0;
    loop.startPeriodic(clock, [&passes](CancelToken) -> QCoro::Task<Millis> {
        ++passes;
        if (passes == 2) {
            throw std::runtime_error("boom");
        }
        co_return passes % 2 ? Millis(900s) : Millis(120s);
    });
    EXPECT_EQ(passes, 1);
    clock.advance(900s);
    EXPECT_EQ(passes, 2); // threw: the loop keeps the last delay (900 s)
    clock.advance(900s);
    EXPECT_EQ(passes, 3);
    loop.stop();
    clock.advance(1h);
    EXPECT_EQ(passes, 3);
}

TEST(SystemClock, SleepEndsEarlyWhenCancelled)
{
    CancelToken token;
    QTimer::singleShot(20, [token] { token.cancel(); });
    QElapsedTimer elapsed;
    elapsed.start();
    const bool completed = test::runTask(Clock::system().sleep(60s, token));
    EXPECT_FALSE(completed);
    EXPECT_LT(elapsed.elapsed(), 10000);
    EXPECT_TRUE(test::runTask(Clock::system().sleep(1ms)));
}
