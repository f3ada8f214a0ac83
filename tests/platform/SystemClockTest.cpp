#include "platform/Clock.h"
#include "support/Async.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <optional>

using namespace vigilex;
using namespace std::chrono_literals;

namespace {

// Runs a sleep of the clock and keeps its outcome once it ends.
struct SleepRun
{
    std::optional<bool> outcome;

    void start(SystemClock &clock, Millis duration, CancelToken token = {})
    {
        [](SystemClock &c, Millis d, CancelToken t, std::optional<bool> *out) -> QCoro::Task<> {
            *out = co_await c.sleep(d, t);
        }(clock, duration, token, &outcome);
    }
};

// Lets the event loop run for `ms` real milliseconds.
void spin(int ms)
{
    test::waitUntil([] { return false; }, ms);
}

// Beyond what a timer's int millisecond count holds: narrowed, it would read as ten milliseconds.
const Millis kPastIntRange = Millis((qint64(1) << 32) + 10);

} // namespace

TEST(SystemClock, SleepsLongerThanATimerCountHoldsDoNotEndEarly)
{
    SystemClock clock;
    CancelToken token;
    SleepRun run;
    run.start(clock, kPastIntRange, token);
    spin(300);
    EXPECT_FALSE(run.outcome.has_value());
    token.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return run.outcome.has_value(); }));
    EXPECT_FALSE(*run.outcome);
}

TEST(SystemClock, ALongSleepEndsInBoundedStepsOnceItsTimeHasPassed)
{
    std::atomic<qint64> time{1'000};
    SystemClock clock([&time] { return time.load(); }, 20ms);
    for (const Millis duration : {Millis(50'000min), kPastIntRange, Millis(72'000min)}) {
        SCOPED_TRACE(duration.count());
        SleepRun run;
        run.start(clock, duration);
        spin(150);
        EXPECT_FALSE(run.outcome.has_value());
        time += duration.count() - 1;
        spin(100);
        EXPECT_FALSE(run.outcome.has_value());
        time += 1;
        ASSERT_TRUE(test::waitUntil([&] { return run.outcome.has_value(); }));
        EXPECT_TRUE(*run.outcome);
    }
}

TEST(SystemClock, AWakeFromSuspendEndsASleepWhoseTimePassedWhileSuspended)
{
    std::atomic<qint64> time{5'000};
    SystemClock clock([&time] { return time.load(); }, SystemClock::kDefaultStep);
    SleepRun due;
    SleepRun notYet;
    due.start(clock, 10min);
    notYet.start(clock, 2h);
    spin(50);
    // The machine sleeps for an hour: the monotonic timers stood still, the boot clock did not.
    time += std::chrono::milliseconds(1h).count();
    clock.recheckDeadlines();
    ASSERT_TRUE(test::waitUntil([&] { return due.outcome.has_value(); }));
    EXPECT_TRUE(*due.outcome);
    spin(50);
    EXPECT_FALSE(notYet.outcome.has_value());
    time += std::chrono::milliseconds(1h).count();
    clock.recheckDeadlines();
    ASSERT_TRUE(test::waitUntil([&] { return notYet.outcome.has_value(); }));
    EXPECT_TRUE(*notYet.outcome);
}

TEST(SystemClock, LongSleepsDueInTheSameSecondEndInTheSameTurn)
{
    const auto monotonicMs = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    // Start a little after a whole second, the second sleep 200 ms after the first: both are due in the same
    // second, a fifth of a second apart.
    while (monotonicMs() % 1000 < 50 || monotonicMs() % 1000 > 100) {
        QThread::msleep(5);
    }
    SystemClock clock;
    std::array<qint64, 2> started{};
    std::array<qint64, 2> ended{}; // 0 until the sleep ends
    const auto sleepFrom = [&](size_t i) {
        started[i] = monotonicMs();
        [](SystemClock &c, qint64 *end, std::function<qint64()> now) -> QCoro::Task<> {
            if (co_await c.sleep(5s)) {
                *end = now();
            }
        }(clock, &ended[i], monotonicMs);
    };
    sleepFrom(0);
    spin(200);
    sleepFrom(1);
    ASSERT_TRUE(test::waitUntil([&] { return ended[0] > 0 && ended[1] > 0; }, 8000));
    EXPECT_LE(std::abs(ended[1] - ended[0]), 20) << "two wakeups where one was due";
    for (size_t i = 0; i < 2; ++i) {
        const qint64 slept = ended[i] - started[i];
        EXPECT_GE(slept, 5000 - SystemClock::kAlignedSlack.count());
        EXPECT_LE(slept, 5000 + SystemClock::kAlignedSlack.count() + 200);
    }
}

TEST(SystemClock, MonotonicTimeCountsTimeSpentSuspended)
{
    // The boot clock is ahead of the monotonic one by the time spent suspended, never behind it.
    timespec mono{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    const qint64 monoMs = qint64(mono.tv_sec) * 1000 + mono.tv_nsec / 1000000;
    EXPECT_GE(SystemClock().monotonicMs(), monoMs);
}
