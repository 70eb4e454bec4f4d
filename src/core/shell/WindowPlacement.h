#pragma once

// Where the main window goes when it is called up: at the mouse, at the
// place the user types (X11 has no caret: the focused window's client area
// stands in for it), or centred on the monitor the user works on. Plain
// values in, plain values out; the caller reads the desktop and moves the
// window.

#include "platform/WindowControl.h"

#include <optional>
#include <vector>

namespace shell {

// The monitor that holds `point`, else the one whose rectangle is nearest
// to it; nullopt when there are no monitors.
std::optional<platform::MonitorInfo> NearestMonitor(const std::vector<platform::MonitorInfo>& monitors,
                                                    platform::ScreenPoint point);

// Where the user types: the focused window's client area moved 20 right and
// 20 down; with `centre`, the centre of the whole monitor nearest to that
// point moved 200 left and 100 up. Without a focused window the centre of
// the primary monitor (the first one), whatever `centre` says.
platform::ScreenPoint CaretPosition(const platform::CaretEstimate& caret, bool centre,
                                    const std::vector<platform::MonitorInfo>& monitors);

// The top-left corner of a window of `width` x `height` called up at the
// mouse: centred horizontally on the pointer, a third of its height above
// it, and pushed back 5 inside the work area where it would stick out.
platform::ScreenPoint PositionAtMouse(platform::ScreenPoint mouse, int width, int height,
                                      const platform::ScreenRect& workArea);

struct ShowRequest
{
    bool atMouse = false;
    std::optional<platform::ScreenPoint> position; // given by the caller
    bool showAtActiveMonitor = false;              // the live option
    int width = 0, height = 0;                     // the window's size now
    platform::ScreenPoint mouse;
    platform::CaretEstimate caret;
    std::vector<platform::MonitorInfo> monitors;
};

// The window's new top-left corner, or nullopt when it stays where it was
// last: at the mouse it goes to the position (the given one, else the one
// at the mouse); otherwise, with ShowAtActiveMonitor, it is centred on the
// work area of the monitor it covers most at that position (the given one,
// else the caret's); otherwise it stays.
std::optional<platform::ScreenPoint> PositionForShow(const ShowRequest& request);

} // namespace shell
