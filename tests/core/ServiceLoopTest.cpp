/*
 * Drives ServiceLoop with a FakeClock whose advance() wakes the due sleepers, so hours of passes
 * run at once. A loop runs its pass at once or after a first delay, then sleeps for the delay the
 * pass returns; std::nullopt ends the loop, and a throw is logged while the loop goes on. stop(),
 * or destroying the owner, ends a run even in mid-sleep. generation() counts starts, and
 * isPassing() stays true until every pass has returned, a stopped run's pass included.
 */
#include "core/ServiceLoop.h"
#include "support/Async.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace vigilex;
using namespace std::chrono_literals;

namespace {

// A service in the shape every agent service takes: one loop, a pass, an hour's sleep between passes.
class HourlyService : public QObject
{
public:
    explicit HourlyService(Clock &clock) : m_clock(clock) {}

    // The loop calls the member pass on this owner; the pass here ignores the CancelToken it is
    // given.
    void start() { loop.start(m_clock, this, &HourlyService::pass); }

    ServiceLoop loop;
    int passes = 0;

private:
    QCoro::Task<NextPass> pass(CancelToken)
    {
        ++passes;
        // One hour, so each hour of advanced time brings exactly one more pass.
        co_return Seconds(3600);
    }

    Clock &m_clock;
};

} // namespace

TEST(ServiceLoop, RunsManyPassesInVirtualTimeAndEndsMidSleepWhenStopped)
{
    test::FakeClock clock;
    HourlyService service(clock);
    service.start();
    EXPECT_TRUE(service.loop.isRunning());
    // The first pass runs within start() itself.
    EXPECT_EQ(service.passes, 1);

    clock.advance(24h);
    // One pass at start plus one per hour over 24 h gives 25; the sleep after the 25th pass is the
    // one pending sleeper.
    EXPECT_EQ(service.passes, 25);
    EXPECT_EQ(clock.pendingSleepers(), 1);

    clock.advance(1800s); // halfway through a sleep
    // Stopped 1800 s into a 3600 s sleep: the sleeper must end without waiting out the rest, and
    // 10 more hours bring no pass.
    service.loop.stop();
    EXPECT_FALSE(service.loop.isRunning());
    // The cancelled sleeper may finish after stop() returns, so the test waits for it.
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingSleepers() == 0; }));
    clock.advance(10h);
    EXPECT_EQ(service.passes, 25);
}

TEST(ServiceLoop, StartWhileRunningIsIgnoredAndRestartAfterStopWorks)
{
    test::FakeClock clock;
    HourlyService service(clock);
    service.start();
    // A second start while running neither runs a pass nor raises generation().
    service.start();
    EXPECT_EQ(service.passes, 1);
    EXPECT_EQ(service.loop.generation(), 1);
    service.loop.stop();
    service.start();
    EXPECT_EQ(service.loop.generation(), 2);
    // After stop(), start() raises the generation to 2 and runs its first pass at once, so there
    // are 2 passes in all.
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
    // The first pass plus one per hour over 2 h gives 3.
    clock.advance(2h);
    EXPECT_EQ(service->passes, 3);
    service.reset(); // destroys the loop too, which cancels its token
    // The sleeper resumes after the owner is gone; the loop sees the dead owner and ends.
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingSleepers() == 0; }));
    // Advancing after the owner is gone must not run a pass on the destroyed object.
    clock.advance(5h);
}

TEST(ServiceLoop, OwnerDestroyedWhileLoopKeepsRunningEndsAtNextWake)
{
    // The loop object outlives the owner here: the loop alone must notice.
    test::FakeClock clock;
    ServiceLoop loop;
    auto owner = std::make_unique<QObject>();
    int wakes = 0;
    // The pass receives the owner by reference, so once the owner is destroyed the loop must not
    // call it.
    loop.start(clock, owner.get(), [&wakes](QObject &, CancelToken) -> QCoro::Task<NextPass> {
        ++wakes;
        co_return Seconds(3600);
    });
    clock.advance(1h);
    owner.reset();
    clock.advance(1h);
    // The two wakes are the pass at start and the one after the first hour. At the second hour the
    // owner is gone, so the loop ends with no further pass and no sleeper.
    EXPECT_EQ(wakes, 2);
    EXPECT_FALSE(loop.isRunning());
    EXPECT_EQ(clock.pendingSleepers(), 0);
}

TEST(ServiceLoop, PeriodicPassesUseTheReturnedDelayAndSurviveAThrowingPass)
{
    test::FakeClock clock;
    ServiceLoop loop;
    QObject owner;
    int passes = 0;
    loop.start(clock, &owner, [&passes](QObject &, CancelToken) -> QCoro::Task<NextPass> {
        ++passes;
        if (passes == 2) {
            throw std::runtime_error("boom");
        }
        // Odd passes ask for 900 s and even ones for 120 s. Pass 2 throws before it returns, so
        // pass 3 comes 900 s later.
        co_return passes % 2 ? Millis(900s) : Millis(120s);
    });
    EXPECT_EQ(passes, 1);
    clock.advance(900s);
    EXPECT_EQ(passes, 2); // threw: the loop keeps the last delay (900 s)
    clock.advance(900s);
    EXPECT_EQ(passes, 3);
    // After stop(), an hour's advance runs nothing.
    loop.stop();
    clock.advance(1h);
    EXPECT_EQ(passes, 3);
}

TEST(ServiceLoop, WhateverAPassThrowsIsLoggedEndsThatPassAndTheLoopGoesOn)
{
    struct NotAnException
    {
    };
    struct Case
    {
        const char *name;
        std::function<void()> fail;
        QString logged;
    };
    // Any thrown value must be caught: a std::exception is logged with its what() text, and
    // anything else as "unknown error".
    const Case cases[] = {
        {"a standard exception", [] { throw std::runtime_error("boom"); },
         QStringLiteral("Service loop pass failed: boom")},
        {"a number", [] { throw 42; }, QStringLiteral("Service loop pass failed: unknown error")},
        {"a type of the pass's own", [] { throw NotAnException(); },
         QStringLiteral("Service loop pass failed: unknown error")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        test::FakeClock clock;
        ServiceLoop loop;
        QObject owner;
        int passes = 0;
        // The first pass throws, every later one asks for a minute's pause.
        loop.start(clock, &owner, [&](QObject &, CancelToken) -> QCoro::Task<NextPass> {
            if (++passes == 1) {
                c.fail();
            }
            co_return Seconds(60);
        });
        // The throwing first pass ran within start(), its failure was logged once, and a sleeper
        // for the failure pause is pending.
        EXPECT_EQ(passes, 1);
        EXPECT_FALSE(loop.isPassing());
        EXPECT_TRUE(loop.isRunning());
        EXPECT_EQ(log.count(c.logged), 1);
        EXPECT_EQ(clock.pendingSleepers(), 1);

        // The pass without a pause of its own is followed after the pause for a failure.
        clock.advance(ServiceLoop::pauseAfterFailure - Millis(1));
        EXPECT_EQ(passes, 1);
        clock.advance(Millis(1));
        EXPECT_EQ(passes, 2);
        clock.advance(60s);
        EXPECT_EQ(passes, 3);
        loop.stop();
    }
}

TEST(ServiceLoop, AFirstDelayPutsOffTheFirstPassAndAPassWithoutAPauseEndsTheLoop)
{
    struct Case
    {
        const char *name;
        Millis firstDelay;
        int lastPass;                    // the pass that asks for no pause; 0: none does
        std::vector<qint64> passSeconds; // when the passes ran within the first 30 s
        bool runningAfter;
    };
    // With 10 s between passes and 30 s advanced, passes start at 0, 10, 20 and 30 s. A 5 s first
    // delay shifts them to 5, 15 and 25 s. A pass that returns nothing ends the loop and leaves no
    // sleeper.
    const Case cases[] = {
        {"at once, then every 10 s", 0s, 0, {0, 10, 20, 30}, true},
        {"after a first delay of 5 s", 5s, 0, {5, 15, 25}, true},
        {"the second pass ends it", 0s, 2, {0, 10}, false},
        {"the only pass after the delay ends it", 25s, 1, {25}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        ServiceLoop loop;
        QObject owner;
        std::vector<qint64> ran;
        const qint64 start = clock.monotonicMs();
        loop.start(
            clock, &owner,
            [&](QObject &, CancelToken) -> QCoro::Task<NextPass> {
                // Whole seconds since the start, by integer division of the milliseconds.
                ran.push_back((clock.monotonicMs() - start) / 1000);
                if (int(ran.size()) == c.lastPass) {
                    co_return std::nullopt;
                }
                co_return Seconds(10);
            },
            c.firstDelay);
        clock.advance(30s);
        EXPECT_EQ(ran, c.passSeconds);
        EXPECT_EQ(loop.isRunning(), c.runningAfter);
        EXPECT_EQ(clock.pendingSleepers(), c.runningAfter ? 1 : 0);
        loop.stop();
    }
}

TEST(ServiceLoop, SaysWhetherAPassIsUnderWayUntilEveryPassHasReturnedAStoppedOneToo)
{
    test::FakeClock clock;
    ServiceLoop loop;
    QObject owner;
    int passes = 0;
    // Each pass waits 5 s for something that does not end with the loop (a request on its way); the third throws.
    const auto pass = [&](QObject &, CancelToken) -> QCoro::Task<NextPass> {
        ++passes;
        // The pass sleeps with a fresh CancelToken rather than the loop's, so stop() cannot cut
        // this wait short.
        co_await clock.sleep(5s, CancelToken());
        if (passes == 3) {
            throw std::runtime_error("boom");
        }
        co_return Seconds(60);
    };
    loop.start(clock, &owner, pass);
    // start() returns while the first pass is still in its 5 s wait.
    EXPECT_TRUE(loop.isPassing());
    clock.advance(5s);
    EXPECT_FALSE(loop.isPassing()) << "the loop sleeps between passes";

    // The first pass returned at 5 s and the loop slept 60 s, so at 65 s pass 2 is in its wait.
    clock.advance(60s);
    ASSERT_EQ(passes, 2);
    EXPECT_TRUE(loop.isPassing());
    loop.stop();
    EXPECT_FALSE(loop.isRunning());
    EXPECT_TRUE(loop.isPassing()) << "a stopped loop's pass is under way until it returns";
    // Restarting while the old pass 2 still waits: that pass and the new run's pass 3 both finish
    // 5 s later.
    loop.start(clock, &owner, pass);
    clock.advance(5s);
    EXPECT_EQ(passes, 3);
    EXPECT_FALSE(loop.isPassing()) << "the stopped run's pass and the new run's pass, which threw, have returned";
    EXPECT_TRUE(loop.isRunning());
    loop.stop();
}

TEST(SystemClock, SleepEndsEarlyWhenCancelled)
{
    CancelToken token;
    // The token is copied into the lambda and still cancels the sleep, so copies of a token share
    // one cancel state.
    QTimer::singleShot(20, [token] { token.cancel(); });
    QElapsedTimer elapsed;
    elapsed.start();
    // sleep answers false when cancelled and true when it ran its full time. The 10 s bound allows
    // for a slow machine yet stays far below the 60 s asked for.
    const bool completed = test::runTask(Clock::system().sleep(60s, token));
    EXPECT_FALSE(completed);
    EXPECT_LT(elapsed.elapsed(), 10000);
    EXPECT_TRUE(test::runTask(Clock::system().sleep(1ms)));
}
