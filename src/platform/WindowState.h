#pragma once

#include <QtGlobal>

namespace vigilex {

// Asks the window manager to treat one of the program's own top-level windows specially. The window is
// named by its native id (QWidget::winId()). Lives on the main thread; nothing throws.
//
// Linux: X11 with the EWMH conventions, over the application's own display connection. Without X11
// (Wayland, offscreen) nothing can be asked: every call answers false and the window's Qt flags are all
// there is.
class WindowState
{
public:
    using NativeWindow = quintptr;

    virtual ~WindowState() = default;

    // Keeps the window on every desktop and above other windows. Call it before the window is shown (the
    // wish goes into the window's properties, `mapped` false) and again once it is shown (`mapped` true: the
    // window manager is asked). False, doing nothing, when there is no window system to ask.
    virtual bool keepOnAllDesktopsAndAbove(NativeWindow window, bool mapped) = 0;
};

} // namespace vigilex
