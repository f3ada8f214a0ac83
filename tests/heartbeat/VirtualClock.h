#pragma once

#include "heartbeat/Heartbeat.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace morvane::test {

// One sleep of a VirtualClock: finished once, when due or when its loop stops.
class VirtualSleep : public QObject
{
    Q_OBJECT
public:
    void finish()
    {
        if (!m_finished) {
            m_finished = true;
            Q_EMIT finished();
        }
    }
    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    void finished();

private:
    bool m_finished = false;
};

// Virtual time for the heartbeat's tests. A sleep waits until advance() moves the clock past its
// deadline; due sleeps resume in deadline order with the clock set to their deadline, and pending events
// are processed after each, so a loop that sleeps again is picked up within the same advance(). A sleep
// whose loop stops ends on the next turn of the event loop.
class VirtualClock
{
public:
    VirtualClock() = default;
    VirtualClock(const VirtualClock &) = delete;
    VirtualClock &operator=(const VirtualClock &) = delete;
    // Ends what still sleeps, so that no coroutine is left suspended.
    ~VirtualClock()
    {
        const auto pending = std::move(m_sleeps);
        for (const Pending &p : pending) {
            if (p.sleep) {
                p.sleep->finish();
            }
        }
    }

    QDateTime now() const { return m_now; }

    QCoro::Task<> sleep(std::chrono::milliseconds duration, QPointer<HeartbeatStopFlag> stop)
    {
        if (!stop || stop->isStopped()) {
            co_return;
        }
        m_requested.push_back(duration);
        auto sleep = std::make_unique<VirtualSleep>();
        VirtualSleep *waiter = sleep.get();
        QObject::connect(stop.data(), &HeartbeatStopFlag::stopped, waiter, &VirtualSleep::finish, Qt::QueuedConnection);
        m_sleeps.push_back({m_elapsedMs + std::max<qint64>(duration.count(), 0), m_order++, waiter});
        co_await qCoro(waiter, &VirtualSleep::finished);
    }

    void advance(std::chrono::milliseconds duration)
    {
        const qint64 target = m_elapsedMs + duration.count();
        for (;;) {
            QCoreApplication::processEvents();
            std::erase_if(m_sleeps, [](const Pending &p) { return !p.sleep || p.sleep->isFinished(); });
            const auto next =
                std::min_element(m_sleeps.begin(), m_sleeps.end(), [](const Pending &a, const Pending &b) {
                    return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
                });
            if (next == m_sleeps.end() || next->deadline > target) {
                break;
            }
            m_now = m_now.addMSecs(next->deadline - m_elapsedMs);
            m_elapsedMs = next->deadline;
            const QPointer<VirtualSleep> due = next->sleep;
            m_sleeps.erase(next);
            if (due) {
                due->finish();
            }
        }
        m_now = m_now.addMSecs(target - m_elapsedMs);
        m_elapsedMs = target;
        QCoreApplication::processEvents();
    }

    // Every duration asked for, in order.
    const std::vector<std::chrono::milliseconds> &requestedSleeps() const { return m_requested; }
    // Sleeps not yet finished.
    int pendingSleepers() const
    {
        return static_cast<int>(std::count_if(m_sleeps.begin(), m_sleeps.end(),
                                              [](const Pending &p) { return p.sleep && !p.sleep->isFinished(); }));
    }

private:
    struct Pending
    {
        qint64 deadline;
        quint64 order;
        QPointer<VirtualSleep> sleep;
    };

    QDateTime m_now{QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc()};
    qint64 m_elapsedMs = 0;
    quint64 m_order = 0;
    std::vector<Pending> m_sleeps;
    std::vector<std::chrono::milliseconds> m_requested;
};

} // namespace morvane::test
