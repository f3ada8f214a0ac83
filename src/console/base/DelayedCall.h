#pragma once

#include "platform/CancelToken.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace vigilex {

class Clock;

namespace view {

// Runs a call once input has settled: every trigger() restarts the wait, and `delay` after the last one on
// the injected clock the call runs (typing in a field saved when the typing pauses). flush() runs a pending
// call at once; cancel() drops it. Nothing runs after the object is gone.
class DelayedCall : public QObject
{
    Q_OBJECT
public:
    DelayedCall(Clock &clock, std::chrono::milliseconds delay, std::function<void()> call, QObject *parent = nullptr);
    ~DelayedCall() override;

    void trigger();
    void flush();
    void cancel();
    bool isPending() const { return m_pending; }

private:
    Clock &m_clock;
    std::chrono::milliseconds m_delay;
    std::function<void()> m_call;
    CancelToken m_wait;
    bool m_pending = false;
};

} // namespace view
} // namespace vigilex
