#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace morvane {

// A pending one-shot call made by Clock::callAfter. Destroying the handle cancels the call; it is
// safe to destroy it from inside the call itself.
class ScheduledCall
{
public:
    virtual ~ScheduledCall() = default;
};

// The package's source of time: wall time and one-shot calls on the calling thread's event loop.
class Clock
{
public:
    virtual ~Clock() = default;

    // Wall-clock time (UTC).
    virtual QDateTime now() const = 0;
    // Runs `action` once, `delay` from now, on the calling thread's event loop, unless the returned
    // handle is destroyed first.
    virtual std::unique_ptr<ScheduledCall> callAfter(std::chrono::milliseconds delay, std::function<void()> action) = 0;
};

// The real clock: the system's wall time, calls on QTimers. The embedding application builds one and
// hands it to every manager.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    std::unique_ptr<ScheduledCall> callAfter(std::chrono::milliseconds delay, std::function<void()> action) override;
};

} // namespace morvane
