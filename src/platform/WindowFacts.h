#pragma once

#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <vector>

namespace vigilex {

// What the window system tells about applications: the frontmost one, the top-level windows of a
// process, whether a process still answers its window system, and bringing an application to the front.
// Lives on the main thread; nothing throws.
//
// Linux: X11 with the EWMH conventions (_NET_ACTIVE_WINDOW, _NET_WM_PID, _NET_WM_PING). Without an X11
// display (none configured, the connection fails, a Wayland session without Xwayland) there is no
// frontmost process, no window, every process counts as responding and nothing can be activated.
class WindowFacts
{
public:
    using WindowId = quint32;

    virtual ~WindowFacts() = default;

    // The process that owns the active window; nothing when there is none or it cannot be told.
    virtual std::optional<qint64> frontmostPid() = 0;

    // The top-level windows whose owner process is `pid`, in stacking order; empty when it has none.
    virtual std::vector<WindowId> topLevelWindows(qint64 pid) = 0;

    // Asks the process's top-level windows for a sign of life and resumes with the answer: false only
    // when windows that support the question were asked and none answered within `limit` (real time).
    // A process without windows, whose windows do not support the question, or no window system at all
    // counts as responding (true). Probes may overlap; each gets its own answer.
    virtual QCoro::Task<bool> probeResponding(qint64 pid, std::chrono::milliseconds limit) = 0;

    // Asks the window manager to bring the process's first top-level window to the front. Returns
    // whether a request was sent (false without a window or window system).
    virtual bool activate(qint64 pid) = 0;
};

} // namespace vigilex
