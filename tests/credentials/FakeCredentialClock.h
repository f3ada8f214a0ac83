/*
 * Keeps virtual time for tests and runs scheduled calls only when advance() reaches their
 * deadline. callAfter() records an entry shared with the returned handle, so destroying that
 * handle cancels the call. advance() runs due entries one at a time, earliest deadline first and
 * then in scheduling order. Each call sees now() equal to its own deadline. Calls may schedule or
 * cancel other calls while they run.
 */
#pragma once

#include "credentials/Clock.h"

#include <QTimeZone>

#include <algorithm>
#include <memory>
#include <vector>

namespace morvane::test {

// Virtual time for the credentials package: callAfter() waits until advance() moves past its deadline;
// due calls run in deadline order with the clock set to their deadline.
class FakeCredentialClock final : public Clock
{
public:
    explicit FakeCredentialClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc()))
        : m_now(std::move(start))
    {
    }

    QDateTime now() const override { return m_now; }
    void setNow(const QDateTime &now) { m_now = now; }

    // The deadline is the current virtual time plus the delay. The order number breaks ties
    // between equal deadlines, and every requested delay is also kept for requestedDelays().
    std::unique_ptr<ScheduledCall> callAfter(std::chrono::milliseconds delay, std::function<void()> action) override
    {
        auto entry = std::make_shared<Entry>(
            Entry{m_now.toMSecsSinceEpoch() + delay.count(), m_nextOrder++, std::move(action), false});
        m_entries.push_back(entry);
        m_requested.push_back(delay);
        return std::make_unique<Handle>(entry);
    }

    // Example: at 9:00 a call is scheduled after 100 ms and another after 50 ms. advance(100 ms)
    // runs the 50 ms call at 9:00:00.050, then the 100 ms call at 9:00:00.100, and leaves the
    // clock at 9:00:00.100.
    void advance(std::chrono::milliseconds duration)
    {
        const qint64 target = m_now.toMSecsSinceEpoch() + duration.count();
        for (;;) {
            // Cancelled entries are pruned on every pass because the action that just ran may have
            // destroyed a handle.
            std::erase_if(m_entries, [](const std::shared_ptr<Entry> &e) { return e->cancelled; });
            auto due = std::min_element(m_entries.begin(), m_entries.end(), [](const auto &a, const auto &b) {
                return a->due != b->due ? a->due < b->due : a->order < b->order;
            });
            // A deadline equal to the target still runs; only one later than it stops the loop.
            if (due == m_entries.end() || (*due)->due > target) {
                break;
            }
            const std::shared_ptr<Entry> entry = *due;
            m_entries.erase(due);
            m_now = QDateTime::fromMSecsSinceEpoch(entry->due, QTimeZone::utc());
            // The entry is removed and marked before its action runs, so a re-entrant advance() or
            // a later handle destruction cannot run it twice.
            entry->cancelled = true;
            entry->action();
        }
        // The clock ends at the target even when the last call was due earlier, or when an action
        // changed it with setNow().
        m_now = QDateTime::fromMSecsSinceEpoch(target, QTimeZone::utc());
    }

    int pendingCalls() const
    {
        return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto &e) { return !e->cancelled; }));
    }
    const std::vector<std::chrono::milliseconds> &requestedDelays() const { return m_requested; }

private:
    struct Entry
    {
        qint64 due;
        quint64 order;
        std::function<void()> action;
        bool cancelled;
    };
    class Handle final : public ScheduledCall
    {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        // Dropping the handle is how a caller cancels. Once an entry has run, cancelling it again
        // has no effect.
        ~Handle() override { m_entry->cancelled = true; }

    private:
        std::shared_ptr<Entry> m_entry;
    };

    QDateTime m_now;
    quint64 m_nextOrder = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
    std::vector<std::chrono::milliseconds> m_requested;
};

} // namespace morvane::test
