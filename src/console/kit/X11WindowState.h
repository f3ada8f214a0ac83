#pragma once

class QWidget;

namespace vigilex::kit {

// Asks an X11 window manager to keep a top-level window on every desktop and above other windows
// (_NET_WM_STATE_STICKY and _NET_WM_STATE_ABOVE, _NET_WM_DESKTOP 0xFFFFFFFF). Call it before the window
// is shown (the states go into the window's properties) and again after (the states are asked of the
// window manager). Returns false, doing nothing, when the application does not run on X11 (Wayland,
// offscreen), where the window's Qt flags are all there is.
bool keepOnAllDesktopsAndAbove(QWidget *window);

} // namespace vigilex::kit
