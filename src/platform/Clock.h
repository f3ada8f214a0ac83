#pragma once

#include "platform/CancelToken.h"

#include <QDateTime>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace vigilex {

using Seconds = std::chrono::seconds;
using Millis = std::chrono::milliseconds;

// One answer to something awaited (a sleep, a reply, a process's end, a probe), given at most once: the
// first give() counts, later ones are ignored.
class OneAnswer : public QObject
{
    Q_OBJECT
public:
    void give(bool value);
    // Gives the answer on the next turn of the event loop, so that a waiter never resumes inside the caller
    // that gave it (a canceller, say).
    void giveLater(bool value);
    bool isGiven() const { return m_given; }
    // The answer given (false before).
    bool value() const { return m_value; }

Q_SIGNALS:
    void given(bool value);

private:
    bool m_given = false;
    bool m_value = false;
};

// The source of time for every service: wall time, monotonic time and a cancellable sleep.
class Clock
{
public:
    virtual ~Clock() = default;

    // Wall-clock time in UTC.
    virtual QDateTime now() const = 0;
    // Milliseconds on a monotonic clock, for measuring durations.
    virtual qint64 monotonicMs() const = 0;
    // Resumes after `duration`, or earlier once `token` is cancelled. True when the full time passed.
    // A token already cancelled returns false at once.
    virtual QCoro::Task<bool> sleep(Millis duration, CancelToken token = {}) = 0;

    // The process-wide real clock.
    static Clock &system();
};

// Awaited, resumes on the next turn of the event loop (no time involved): what follows it runs once the
// caller has returned.
struct NextTurn
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}
};
inline NextTurn nextTurn()
{
    return {};
}

// Resumes on a later turn of the event loop once `token` is cancelled; at once when it already is. For a wait
// on something that may be destroyed first (a coroutine waiting on a signal of a destroyed object is never
// resumed): its owner cancels the token, from its destructor too; the waiter resumes only after that
// destructor has returned.
QCoro::Task<> untilCancelled(CancelToken token);

// How a wait with a time limit ended.
enum class WaitEnd {
    answered,  // the answer came first (whatever it is: see OneAnswer::value())
    timedOut,  // the limit passed on the clock first; the answer is then given as false
    cancelled, // the token was cancelled first; the answer is then given as false
};

// The one wait with a time limit: resumes once `answer` is given, `limit` has passed on `clock` or `token` is
// cancelled, whichever comes first. Whoever gives the answer keeps a reference to it (an answer given after
// the end is ignored); the caller keeps what the answer depends on alive until the wait is over and undoes
// on a time-out what must not outlive the wait (aborts the reply, kills the tool). `clock` must outlive the
// wait by one turn of the event loop.
QCoro::Task<WaitEnd> awaitAnswer(Clock &clock, Millis limit, std::shared_ptr<OneAnswer> answer, CancelToken token = {});

// Emits recheck() when sleepers should look at their deadlines again (after a wake from suspend).
class DeadlineRecheck : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void recheck();
};

// The real clock. Its monotonic time keeps counting while the machine is suspended (CLOCK_BOOTTIME), so a
// sleep is due by the time that passed outside too. A sleep waits in steps of at most `maxStep` and looks at
// its deadline after each: a timer never gets a count it cannot hold, and a suspend delays a sleeper by at
// most one step, or not at all when recheckDeadlines() is called on wake. A sleep of five seconds or more ends
// up to half a second before or after its time (see kAlignedStep).
class SystemClock final : public Clock
{
public:
    static constexpr Millis kDefaultStep = std::chrono::minutes(1);
    // Steps this long or longer end on a whole second of the system's monotonic clock, up to kAlignedSlack
    // before or after their time; sleeps that end within the same second then end in one wakeup.
    static constexpr Millis kAlignedStep = std::chrono::seconds(5);
    static constexpr Millis kAlignedSlack = Millis(500);
    // Milliseconds on a clock that does not stop during suspend.
    using TimeSource = std::function<qint64()>;

    SystemClock();
    SystemClock(TimeSource source, Millis maxStep);
    ~SystemClock() override;

    QDateTime now() const override;
    qint64 monotonicMs() const override;
    QCoro::Task<bool> sleep(Millis duration, CancelToken token = {}) override;

    // Ends every sleeper's current step at once so it compares its deadline with the time now.
    void recheckDeadlines();

    // Milliseconds since boot, suspended time included.
    static qint64 bootTimeMs();

private:
    TimeSource m_source;
    Millis m_maxStep;
    std::unique_ptr<DeadlineRecheck> m_recheck;
};

} // namespace vigilex
