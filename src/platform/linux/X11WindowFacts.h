#pragma once

#include "platform/Clock.h"
#include "platform/WindowFacts.h"

#include <QByteArray>
#include <QObject>

#include <memory>

namespace vigilex {

// WindowFacts of an X11 display through xcb and the EWMH conventions.
//
// Windows of a process: the window manager's client list (_NET_CLIENT_LIST) when it keeps one, else the
// root's children and their children (for reparenting managers), each taken when its _NET_WM_PID is the
// process. Sign of life: a _NET_WM_PING client message to each such window that lists _NET_WM_PING in
// WM_PROTOCOLS; the answer comes back to the root window, which this connection watches while a probe
// waits (and only then: the desktop's other window traffic does not wake the program). Activation: a
// _NET_ACTIVE_WINDOW client message to the root window (source indication 2, a pager).
//
// The connection is opened on first use and opened again after it broke; when it cannot be opened the
// answers are those of "no window system".
class X11WindowFacts final : public QObject, public WindowFacts
{
    Q_OBJECT
public:
    // `display` empty: $DISPLAY. A probe's time limit runs on `clock`.
    explicit X11WindowFacts(QByteArray display = {}, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~X11WindowFacts() override;

    std::optional<qint64> frontmostPid() override;
    std::vector<WindowId> topLevelWindows(qint64 pid) override;
    QCoro::Task<bool> probeResponding(qint64 pid, std::chrono::milliseconds limit) override;
    bool activate(qint64 pid) override;

    // Whether a display connection is open now (after the calls above have tried to open one).
    bool isConnected() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vigilex
