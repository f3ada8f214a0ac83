#include "console/base/PageTick.h"

#include "platform/Clock.h"

#include <algorithm>
#include <vector>

namespace vigilex::view {

TickSubscription::TickSubscription(PageTick *tick, quint64 id) : m_tick(tick), m_id(id) {}

TickSubscription::~TickSubscription()
{
    if (m_tick) {
        m_tick->unsubscribe(m_id);
    }
}

PageTick::PageTick(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

PageTick::~PageTick()
{
    m_loop.stop();
}

std::unique_ptr<TickSubscription> PageTick::subscribe(std::chrono::seconds period, std::function<void()> onTick)
{
    const quint64 id = m_nextId++;
    const qint64 periodMs = std::max<qint64>(1000, std::chrono::milliseconds(period).count());
    m_subscribers.emplace(id, Subscriber{periodMs, m_clock.monotonicMs() + periodMs, std::move(onTick)});
    // A new subscriber may be due sooner than the loop's pause: start the loop anew.
    m_loop.stop();
    m_loop.start(m_clock, this, &PageTick::pass, Millis(*nextPause()));
    return std::unique_ptr<TickSubscription>(new TickSubscription(this, id));
}

void PageTick::unsubscribe(quint64 id)
{
    m_subscribers.erase(id);
    if (m_subscribers.empty()) {
        m_loop.stop();
    }
}

NextPass PageTick::nextPause() const
{
    if (m_subscribers.empty()) {
        return std::nullopt;
    }
    const qint64 now = m_clock.monotonicMs();
    qint64 due = m_subscribers.begin()->second.dueMs;
    for (const auto &[id, subscriber] : m_subscribers) {
        due = std::min(due, subscriber.dueMs);
    }
    return Millis(std::max<qint64>(0, due - now));
}

QCoro::Task<NextPass> PageTick::pass(CancelToken)
{
    const qint64 now = m_clock.monotonicMs();
    std::vector<quint64> due;
    for (auto &[id, subscriber] : m_subscribers) {
        if (subscriber.dueMs <= now) {
            due.push_back(id);
            // The next call a whole number of periods on, never in the past (a machine that slept).
            while (subscriber.dueMs <= now) {
                subscriber.dueMs += subscriber.periodMs;
            }
        }
    }
    // A callback may drop its own or another subscription: look each one up again before calling it.
    const QPointer<PageTick> self(this);
    for (const quint64 id : due) {
        if (!self) {
            co_return std::nullopt;
        }
        const auto it = m_subscribers.find(id);
        if (it != m_subscribers.end()) {
            const std::function<void()> onTick = it->second.onTick;
            onTick();
        }
    }
    if (!self) {
        co_return std::nullopt;
    }
    co_return nextPause();
}

} // namespace vigilex::view
