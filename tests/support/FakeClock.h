#pragma once

#include "platform/Clock.h"

#include <QPointer>
#include <QTimeZone>

#include <vector>

namespace vigilex::test {

// Virtual time for tests. Sleeps wait until advance() moves the clock past their deadline; each due
// sleeper is resumed in deadline order with the clock set to its deadline, and pending events are
// processed after each, so loops that sleep again are picked up within the same advance().
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc()));
    ~FakeClock() override;

    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_monotonicMs; }
    QCoro::Task<bool> sleep(Millis duration, CancelToken token = {}) override;

    void advance(Millis duration);
    void setNow(const QDateTime &now) { m_now = now; }
    // Sleepers waiting now (cancelled ones are dropped when their cancellation lands).
    int pendingSleepers() const;
    // Durations asked for by sleep() so far, in order.
    const std::vector<Millis> &requestedSleeps() const { return m_requested; }

private:
    struct Sleeper
    {
        qint64 deadline;
        quint64 order;
        QPointer<OneAnswer> waiter;
    };
    QDateTime m_now;
    qint64 m_monotonicMs = 1'000'000;
    quint64 m_nextOrder = 0;
    std::vector<Sleeper> m_sleepers;
    std::vector<Millis> m_requested;
};

} // namespace vigilex::test
