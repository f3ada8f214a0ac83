#include "platform/Clock.h"
#include "support/Async.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <ctime>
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

namespace {

// Milliseconds on the monotonic clock the timers count on.
qint64 timerClockMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Two sleeps of five seconds on a clock reading `source`, the second started 200 ms after the first, both in the
// first half of one second: both are due on the same whole second, so they end in one wakeup.
void expectTwoLongSleepsEndInOneTurn(const SystemClock::TimeSource &source)
{
    // A turn of the event loop: counted each time the dispatcher wakes up or is about to wait. Two sleeps
    // that end in one wakeup end in the same turn, however long the program is held up between them.
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_NE(dispatcher, nullptr);
    qint64 turn = 0;
    QObject counting;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &counting, [&turn] { ++turn; });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &counting, [&turn] { ++turn; });

    // Start a little after a whole second, the second sleep 200 ms after the first: both are due on the same
    // second, a fifth of a second apart. A machine too busy to start the second before the half-second (due a
    // second later then) tries again.
    constexpr int kAttempts = 3;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        while (timerClockMs() % 1000 < 50 || timerClockMs() % 1000 > 100) {
            QThread::msleep(5);
        }
        SystemClock clock(source, SystemClock::kDefaultStep);
        std::array<qint64, 2> started{};
        std::array<qint64, 2> ended{}; // 0 until the sleep ends
        std::array<qint64, 2> endTurn{};
        const auto sleepFrom = [&](size_t i) {
            started[i] = timerClockMs();
            [](SystemClock &c, qint64 *end, qint64 *endTurn, const qint64 *turnNow) -> QCoro::Task<> {
                if (co_await c.sleep(5s)) {
                    *end = timerClockMs();
                    *endTurn = *turnNow;
                }
            }(clock, &ended[i], &endTurn[i], &turn);
        };
        sleepFrom(0);
        spin(200);
        sleepFrom(1);
        ASSERT_TRUE(test::waitUntil([&] { return ended[0] > 0 && ended[1] > 0; }, 8000));
        if (started[1] / 1000 != started[0] / 1000 || started[1] % 1000 >= 450) {
            ASSERT_LT(attempt, kAttempts) << "never started both sleeps in the first half of one second";
            continue;
        }
        EXPECT_EQ(endTurn[1], endTurn[0]) << "two wakeups where one was due";
        for (size_t i = 0; i < 2; ++i) {
            const qint64 slept = ended[i] - started[i];
            EXPECT_GE(slept, 5000 - SystemClock::kAlignedSlack.count());
            EXPECT_LE(slept, 5000 + SystemClock::kAlignedSlack.count() + 200);
        }
        break;
    }
}

} // namespace

TEST(SystemClock, LongSleepsDueInTheSameSecondEndInTheSameTurn)
{
    // The real clock: a sleep of five seconds is due on the whole second nearest to its time.
    expectTwoLongSleepsEndInOneTurn(&SystemClock::bootTimeMs);
}

TEST(SystemClock, ASleepHeldUpBetweenReadsOfTheTimeStillEndsOnTheWholeSecond)
{
    // Time that moves on by a millisecond between any two reads, as it does on a busy machine: a sleep of five
    // seconds is still one of five seconds, due on the whole second.
    std::atomic<qint64> reads{0};
    expectTwoLongSleepsEndInOneTurn([&reads] { return SystemClock::bootTimeMs() + reads++; });
}

TEST(SystemClock, MonotonicTimeCountsTimeSpentSuspended)
{
    // The boot clock is ahead of the monotonic one by the time spent suspended, never behind it.
    timespec mono{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    const qint64 monoMs = qint64(mono.tv_sec) * 1000 + mono.tv_nsec / 1000000;
    EXPECT_GE(SystemClock().monotonicMs(), monoMs);
}
