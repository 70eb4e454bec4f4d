#pragma once

// Keeping a top-level window above the others through the window manager
// (EWMH _NET_WM_STATE_ABOVE). GUI thread only; a window that vanished or a
// missing display answer false.

#include "platform/WindowInfo.h"

namespace platform {

// Asks the window manager to add or remove the state. The change is
// asynchronous: read it back with IsKeptAbove. Without a window manager the
// state property is written directly, which is what a manager would find
// when it starts. False when the request could not be sent.
bool SetKeepAbove(WindowId window, bool above);

// True when the top-level window holding `window` carries the state.
bool IsKeptAbove(WindowId window);

} // namespace platform
