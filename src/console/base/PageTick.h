#pragma once

#include "core/ServiceLoop.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace vigilex {

class Clock;

namespace view {

class PageTick;

// A page's hold on the tick: while it lives, its callback runs every period. Dropping it ends the calls.
class TickSubscription
{
public:
    ~TickSubscription();
    TickSubscription(const TickSubscription &) = delete;
    TickSubscription &operator=(const TickSubscription &) = delete;

private:
    friend class PageTick;
    TickSubscription(PageTick *tick, quint64 id);

    QPointer<PageTick> m_tick;
    quint64 m_id;
};

// The console's one clock tick for what ages on screen (relative times, countdowns, the state of a sheet
// that depends on the time): every second or every minute on the injected clock, so tests drive it with the
// fake clock. It runs only while someone holds a subscription, so a console with no page on screen has no
// wake-up of its own. Pages hold their subscriptions while shown (view::Page).
class PageTick : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds second{1};
    static constexpr std::chrono::seconds minute{60};

    explicit PageTick(Clock &clock, QObject *parent = nullptr);
    ~PageTick() override;

    // Calls `onTick` every `period` from now on, until the subscription is dropped.
    [[nodiscard]] std::unique_ptr<TickSubscription> subscribe(std::chrono::seconds period,
                                                              std::function<void()> onTick);

    // Whether the tick's loop runs (someone holds a subscription).
    bool isRunning() const { return m_loop.isRunning(); }
    int subscriberCount() const { return int(m_subscribers.size()); }

private:
    friend class TickSubscription;
    struct Subscriber
    {
        qint64 periodMs;
        qint64 dueMs;
        std::function<void()> onTick;
    };

    void unsubscribe(quint64 id);
    QCoro::Task<NextPass> pass(CancelToken token);
    NextPass nextPause() const;

    Clock &m_clock;
    ServiceLoop m_loop;
    std::map<quint64, Subscriber> m_subscribers;
    quint64 m_nextId = 1;
};

} // namespace view
} // namespace vigilex
