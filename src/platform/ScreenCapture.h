#pragma once

// The pixels on the screen, for screenshots of windows with their open
// menus (override-redirect windows included). GUI thread; GTK started.

#include "platform/WindowControl.h"

#include <cstdint>
#include <vector>

namespace platform {

// The screen contents of a rectangle as RGB bytes, top row first; empty on
// failure.
std::vector<std::uint8_t> CaptureScreen(const ScreenRect& r);

} // namespace platform
