#pragma once

#include "platform/WindowState.h"

// The C type of an xcb connection, as Qt's X11 native interface names it; only a pointer is passed here.
struct xcb_connection_t;

namespace vigilex {

// WindowState of an X11 display through xcb and the EWMH conventions: _NET_WM_STATE_STICKY and
// _NET_WM_STATE_ABOVE in _NET_WM_STATE and _NET_WM_DESKTOP 0xFFFFFFFF as the window's own properties,
// and, once the window is mapped, the same asked of the window manager by client messages to the root.
//
// It works on the connection the application's windows were made on (the GUI's own, from
// QNativeInterface::QX11Application), so its requests follow the window's creation in order. Without a
// connection (not on X11) every call answers false.
class X11WindowState final : public WindowState
{
public:
    explicit X11WindowState(xcb_connection_t *connection);

    bool keepOnAllDesktopsAndAbove(NativeWindow window, bool mapped) override;

private:
    xcb_connection_t *m_connection;
};

} // namespace vigilex
