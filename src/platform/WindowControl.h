#pragma once

// Moving the keyboard focus between windows, and where things are on the
// screen: monitors, the pointer, the focused window (the nearest thing X11
// has to a caret position). Window identity (foreground window, titles,
// processes) is in WindowInfo.h. GUI thread only; every function answers
// "unknown" rather than failing when a window vanishes or no display is open.

#include "platform/WindowInfo.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ScreenPoint
{
    int x = 0, y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenRect
{
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(ScreenPoint p) const
    {
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Brings a top-level window (or the top-level window holding `window`) to
// the front with the keyboard focus: through the window manager
// (_NET_ACTIVE_WINDOW) when one runs, else by raising it and setting the
// input focus. The change happens asynchronously; false when the request
// could not be sent (no display, no such window).
bool ActivateWindow(WindowId window);

// The X window of a toolkit window: pass wxWindow::GetHandle() (a GtkWidget)
// of a realized window. 0 when it has none yet.
WindowId WindowIdOfNativeHandle(void* nativeHandle);

// X11 has no general caret API (toolkits draw their own carets). The
// estimate is the focused window's client area: where the caret would be
// placed, the window's top-left corner. `window` is 0 and the source
// Unknown when no window has the focus.
struct CaretEstimate
{
    enum class Source { Unknown, FocusedWindow } source = Source::Unknown;
    WindowId window = 0;
    ScreenRect rect; // the focused window's client area on the screen
};
CaretEstimate EstimateCaret();

// A window's client area in screen coordinates; empty when unknown.
std::optional<ScreenRect> WindowRect(WindowId window);

struct MonitorInfo
{
    ScreenRect geometry;
    ScreenRect workArea; // without panels and docks
    bool primary = false;
};

// The monitors, the primary one first; one entry covering the screen when
// the monitor layout is unknown; empty when no display is open.
std::vector<MonitorInfo> Monitors();

// The monitor containing the point, else the nearest one.
std::optional<MonitorInfo> MonitorNearest(ScreenPoint point);

// The size of the rectangle from (0, 0) that holds every monitor.
struct ScreenSize
{
    int width = 0, height = 0;
};
ScreenSize VirtualScreenSize();

ScreenPoint PointerPosition();

// A top-level window of some program, for lists of running programs.
struct TopLevelWindowEntry
{
    WindowId window = 0;
    pid_t pid = 0;           // 0 when unknown
    std::string programPath; // empty when unknown
    std::string title;       // UTF-8
};

// The windows the window manager manages (_NET_CLIENT_LIST), else the
// mapped children of the root window; in stacking order when known.
std::vector<TopLevelWindowEntry> TopLevelWindows();

} // namespace platform
