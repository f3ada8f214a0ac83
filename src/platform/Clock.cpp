#include "platform/Clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <memory>

namespace vigilex {

void OneAnswer::give(bool value)
{
    if (m_given) {
        return;
    }
    m_given = true;
    m_value = value;
    Q_EMIT given(value);
}

void OneAnswer::giveLater(bool value)
{
    QMetaObject::invokeMethod(
        this, [this, value] { give(value); }, Qt::QueuedConnection);
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

SystemClock::SystemClock() : SystemClock(&SystemClock::bootTimeMs, kDefaultStep) {}

SystemClock::SystemClock(TimeSource source, Millis maxStep)
    : m_source(std::move(source)), m_maxStep(std::clamp<Millis>(maxStep, Millis(1), kDefaultStep)),
      m_recheck(std::make_unique<DeadlineRecheck>())
{
}

SystemClock::~SystemClock() = default;

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::bootTimeMs()
{
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) {
        clock_gettime(CLOCK_MONOTONIC, &ts);
    }
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

qint64 SystemClock::monotonicMs() const
{
    return m_source();
}

void SystemClock::recheckDeadlines()
{
    Q_EMIT m_recheck->recheck();
}

QCoro::Task<bool> SystemClock::sleep(Millis duration, CancelToken token)
{
    if (token.isCancelled()) {
        co_return false;
    }
    const qint64 start = m_source();
    const qint64 length = std::max<qint64>(duration.count(), 0);
    const qint64 deadline =
        length > std::numeric_limits<qint64>::max() - start ? std::numeric_limits<qint64>::max() : start + length;
    // Copied into the frame: the clock may be destroyed only after its sleepers, but a step's objects
    // must not refer to members that a moved-from clock no longer has.
    const TimeSource source = m_source;
    const Millis maxStep = m_maxStep;
    QPointer<DeadlineRecheck> recheck(m_recheck.get());
    bool first = true;
    // How early the last step may have ended: a second-aligned step ends up to half a second either side.
    qint64 slack = 0;
    for (;;) {
        // The first step counts from the reading the deadline was counted from. Read again, a millisecond
        // passing in between would make a five-second sleep a step just under kAlignedStep, which then ends on
        // its own time instead of on the whole second.
        const qint64 remaining = deadline - (first ? start : source());
        if (remaining <= slack && !first) {
            co_return true;
        }
        first = false;
        const qint64 step = std::clamp<qint64>(remaining, 0, maxStep.count());
        // Long steps end on a whole second, so that the loops of different periods wake the program together
        // rather than one after the other.
        const bool aligned = step >= kAlignedStep.count();
        slack = aligned ? kAlignedSlack.count() : 0;
        auto waiter = std::make_unique<OneAnswer>();
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(aligned ? Qt::VeryCoarseTimer : Qt::CoarseTimer);
        OneAnswer *w = waiter.get();
        QObject::connect(&timer, &QTimer::timeout, w, [w] { w->give(true); });
        if (recheck) {
            QObject::connect(recheck.data(), &DeadlineRecheck::recheck, w, [w] { w->giveLater(true); });
        }
        token.onCancel(w, [w] { w->giveLater(false); });
        timer.start(int(step));
        const bool stepEnded = co_await qCoro(w, &OneAnswer::given);
        if (!stepEnded || token.isCancelled()) {
            co_return false;
        }
    }
}

QCoro::Task<> untilCancelled(CancelToken token)
{
    if (token.isCancelled()) {
        co_return;
    }
    auto waiter = std::make_unique<OneAnswer>();
    OneAnswer *w = waiter.get();
    token.onCancel(w, [w] { w->giveLater(false); });
    co_await qCoro(w, &OneAnswer::given);
}

namespace {

// Gives `answer` as false once `limit` has passed on `clock`, unless `done` is cancelled first.
QCoro::Task<> giveUpAfter(Clock &clock, Millis limit, CancelToken done, QPointer<OneAnswer> answer,
                          std::shared_ptr<bool> timedOut)
{
    const bool elapsed = co_await clock.sleep(limit, done);
    if (elapsed && answer && !answer->isGiven()) {
        *timedOut = true;
        answer->give(false);
    }
}

} // namespace

QCoro::Task<WaitEnd> awaitAnswer(Clock &clock, Millis limit, std::shared_ptr<OneAnswer> answer, CancelToken token)
{
    if (answer->isGiven()) {
        co_return WaitEnd::answered;
    }
    if (token.isCancelled()) {
        answer->give(false);
        co_return WaitEnd::cancelled;
    }
    auto timedOut = std::make_shared<bool>(false);
    auto cancelled = std::make_shared<bool>(false);
    const CancelToken done;
    giveUpAfter(clock, limit, done, QPointer<OneAnswer>(answer.get()), timedOut);
    OneAnswer *a = answer.get();
    // Given on the next turn, so that the waiter never resumes inside the canceller.
    token.onCancel(a, [a, cancelled] {
        QMetaObject::invokeMethod(
            a,
            [a, cancelled] {
                if (!a->isGiven()) {
                    *cancelled = true;
                    a->give(false);
                }
            },
            Qt::QueuedConnection);
    });
    if (!answer->isGiven()) {
        co_await qCoro(a, &OneAnswer::given);
    }
    done.cancel();
    co_return *timedOut ? WaitEnd::timedOut : *cancelled ? WaitEnd::cancelled : WaitEnd::answered;
}

void NextTurn::await_suspend(std::coroutine_handle<> handle) const
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace vigilex
