#pragma once

// The window lookups of WindowInfo.h on a connection other than the GUI
// thread's, for a thread that has a display of its own. Include only from
// src/platform/*.cpp.

#include "platform/WindowInfo.h"

#include <X11/Xlib.h>

namespace platform::x11 {

// SourceOfWindow on `display`, from the thread that uses it.
WindowSource SourceOfWindowOn(Display* display, WindowId window, bool withTitle);

} // namespace platform::x11
