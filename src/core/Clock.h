#pragma once

#include "core/CancelToken.h"

#include <QDateTime>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <functional>

namespace vigilex {

using Seconds = std::chrono::seconds;
using Millis = std::chrono::milliseconds;

// One-shot completion used by clock sleeps: finish() resolves it once; later calls are ignored.
class SleepWaiter : public QObject
{
    Q_OBJECT
public:
    // Resolves on the next turn of the event loop, so that a sleeper never resumes inside the caller
    // that cancelled it.
    void finishLater(bool completed);
    void finishNow(bool completed);
    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    void finished(bool completed);

private:
    bool m_finished = false;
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
// most one step, or not at all when recheckDeadlines() is called on wake.
class SystemClock final : public Clock
{
public:
    static constexpr Millis kDefaultStep = std::chrono::minutes(1);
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
