/*
 * Gives tests virtual time. sleep() records the requested duration and parks the coroutine on a
 * OneAnswer waiter whose deadline is measured on a monotonic counter. advance() resumes due
 * sleepers in order of deadline, then arrival, and moves the wall clock and the counter to each
 * deadline before resuming it. setNow() moves only the wall clock. The destructor resumes any
 * remaining sleepers with false.
 */
#include "support/FakeClock.h"

#include <QCoreApplication>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>

namespace vigilex::test {

FakeClock::FakeClock(QDateTime start) : m_now(std::move(start)) {}

FakeClock::~FakeClock()
{
    // Resume whatever still sleeps as cancelled, so no coroutine frame is left behind.
    auto sleepers = std::move(m_sleepers);
    // Walking a moved-out local means any sleep() made while a sleeper resumes lands in the
    // emptied member, not in the vector being walked.
    for (auto &s : sleepers) {
        if (s.waiter) {
            s.waiter->give(false);
        }
    }
}

QCoro::Task<bool> FakeClock::sleep(Millis duration, CancelToken token)
{
    m_requested.push_back(duration);
    // A token that is already cancelled still records its duration but answers false at once.
    if (token.isCancelled()) {
        co_return false;
    }
    auto waiter = std::make_unique<OneAnswer>();
    OneAnswer *w = waiter.get();
    // Cancellation answers false through the waiter; the entry stays in m_sleepers until advance()
    // drops answered waiters.
    token.onCancel(w, [w] { w->giveLater(false); });
    // Negative durations become zero, so they are due immediately. For example, sleep(250ms) at
    // 1'000'000 gets the deadline 1'000'250; order breaks ties between equal deadlines.
    m_sleepers.push_back({m_monotonicMs + std::max<qint64>(duration.count(), 0), m_nextOrder++, w});
    const bool completed = co_await qCoro(w, &OneAnswer::given);
    co_return completed;
}

void FakeClock::advance(Millis duration)
{
    const qint64 target = m_monotonicMs + duration.count();
    for (;;) {
        // Processing events first lets cancellations and loops that sleep again register before
        // the next sleeper is chosen.
        QCoreApplication::processEvents();
        std::erase_if(m_sleepers, [](const Sleeper &s) { return !s.waiter || s.waiter->isGiven(); });
        auto next = std::min_element(m_sleepers.begin(), m_sleepers.end(), [](const Sleeper &a, const Sleeper &b) {
            return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
        });
        if (next == m_sleepers.end() || next->deadline > target) {
            break;
        }
        // From 1'000'000, advance(500ms) with deadlines 1'000'200 and 1'000'400 steps 200 ms, then
        // 200 ms, and the final 100 ms comes after the loop.
        const qint64 step = next->deadline - m_monotonicMs;
        m_monotonicMs = next->deadline;
        m_now = m_now.addMSecs(step);
        // The pointer is copied before erase(), because erasing invalidates next.
        QPointer<OneAnswer> waiter = next->waiter;
        m_sleepers.erase(next);
        if (waiter) {
            waiter->give(true);
        }
    }
    // Moves the rest of the way to the target; when no sleeper was due, this is the whole
    // duration.
    m_now = m_now.addMSecs(target - m_monotonicMs);
    m_monotonicMs = target;
    QCoreApplication::processEvents();
}

int FakeClock::pendingSleepers() const
{
    // Only waiters that still exist and have not been answered are counted.
    return static_cast<int>(std::count_if(m_sleepers.begin(), m_sleepers.end(),
                                          [](const Sleeper &s) { return s.waiter && !s.waiter->isGiven(); }));
}

} // namespace vigilex::test
