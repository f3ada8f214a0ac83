/*
 * Implements the real clock and event-loop waits on a SleepWaiter, which resolves once, from
 * whichever source comes first. A sleep races a single-shot timer against the cancel token.
 * untilCancelled() waits on the token alone. NextTurn resumes a coroutine from the event queue.
 */
#include "core/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <memory>

namespace vigilex {

void SleepWaiter::finishLater(bool completed)
{
    QMetaObject::invokeMethod(
        this, [this, completed] { finishNow(completed); }, Qt::QueuedConnection);
}

void SleepWaiter::finishNow(bool completed)
{
    // The timer and a cancel may both fire; only the first result counts.
    if (m_finished) {
        return;
    }
    m_finished = true;
    Q_EMIT finished(completed);
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::monotonicMs() const
{
    // Started on the first call, so values count from then and only differences between them mean
    // anything.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

QCoro::Task<bool> SystemClock::sleep(Millis duration, CancelToken token)
{
    if (token.isCancelled()) {
        co_return false;
    }
    // The waiter lives in the coroutine frame and is destroyed when the sleep ends, together with
    // the connections made to it.
    auto waiter = std::make_unique<SleepWaiter>();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::CoarseTimer);
    SleepWaiter *w = waiter.get();
    QObject::connect(&timer, &QTimer::timeout, w, [w] { w->finishNow(true); });
    token.onCancel(w, [w] { w->finishLater(false); });
    // A negative duration becomes zero, so the sleep ends on a later event-loop turn.
    timer.start(std::max<Millis>(duration, Millis(0)));
    const bool completed = co_await qCoro(w, &SleepWaiter::finished);
    co_return completed;
}

QCoro::Task<> untilCancelled(CancelToken token)
{
    if (token.isCancelled()) {
        co_return;
    }
    auto waiter = std::make_unique<SleepWaiter>();
    SleepWaiter *w = waiter.get();
    token.onCancel(w, [w] { w->finishLater(false); });
    co_await qCoro(w, &SleepWaiter::finished);
}

void NextTurn::await_suspend(std::coroutine_handle<> handle) const
{
    // Queued on the application object, so the coroutine resumes after the current caller has
    // returned.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace vigilex
