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

    // The process-wide real clock (QTimer based).
    static Clock &system();
};

} // namespace morvane
