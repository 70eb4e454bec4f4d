#pragma once

// Window identity on the desktop, without toolkit types: which window is in
// front, what it is called, and which program is behind it. GUI thread only.
// Every function tolerates windows that vanish meanwhile (it then answers
// "unknown": 0 or an empty text) and answers "unknown" when no X display is
// open.

#include <cstdint>
#include <string>
#include <vector>
#include <sys/types.h>

namespace platform {

// An X window id; 0 means "no window".
using WindowId = std::uint64_t;

// The window the user works in: the window manager's active window, else the
// top-level window that holds the keyboard focus; 0 when there is none.
WindowId ForegroundWindow();

// True when the id names an existing window.
bool IsWindow(WindowId window);

// The window's title in UTF-8 (_NET_WM_NAME, else WM_NAME); empty when it
// has none. At most `maxChars` code points are returned.
std::string WindowTitle(WindowId window, std::size_t maxChars = 256);

// The application window that contains `window`: the nearest ancestor (or
// the window itself) that the window manager manages, else the ancestor just
// below the root window. Returns `window` for a window that is not part of a
// tree under the root (such as an unmapped helper window), 0 when it does not
// exist.
WindowId TopLevelWindow(WindowId window);

// The window `window` is a dialog of (WM_TRANSIENT_FOR), followed to its
// end; `window` itself when it has no such owner. 0 when it does not exist.
WindowId RootOwnerWindow(WindowId window);

// The window a user knows `window` by: the root owner of its top-level
// window when that is shown with a title; else, for a hidden helper (such as
// a toolkit's clipboard window), the shown titled top-level window of the
// same process, the active one first, else the highest stacked (and then its
// root owner). Falls back to the root owner; 0 when `window` does not exist.
WindowId TitledWindowOf(WindowId window);

// The process behind a window: the client that created it, through the
// X-Resource extension (which also knows windowless clients), else
// _NET_WM_PID of the window or of its top-level window. 0 when unknown
// (for example a client on another machine).
pid_t ProcessOfWindow(WindowId window);

// Where something a window did came from: the process behind the window
// (ProcessOfWindow) and the title of the window a user knows it by. That is
// the titled window of TitledWindowOf when the same process shows it, else
// the window itself; when that has no title (a hidden clipboard helper),
// the window in front when the same process shows it. At most
// kSourceTitleChars code points of the title.
struct WindowSource
{
    pid_t process = 0;  // 0: unknown
    std::string title;  // UTF-8
};
inline constexpr std::size_t kSourceTitleChars = 256;

// The source of `window`; with `withTitle` false only the process is looked
// for. Unknown (0 and empty) when the window does not exist.
WindowSource SourceOfWindow(WindowId window, bool withTitle = true);

// The full path of the program a process runs (/proc/PID/exe); empty when
// the process cannot be inspected.
std::string ProgramPath(pid_t pid);

// The path a process was started under (its first argument): differs from
// ProgramPath when it was started through a link. Empty when unknown.
std::string ProgramStartPath(pid_t pid);

// The file name of a path without folder and extension: "/usr/bin/xclip"
// gives "xclip", "/opt/a/b.bin" gives "b"; a trailing separator is ignored.
std::string ProgramNameFromPath(const std::string& path);

// ProgramNameFromPath(ProgramPath(ProcessOfWindow(window))).
std::string ProgramNameOfWindow(WindowId window);

// The managed top-level windows of a process, in the window manager's
// stacking order from bottom to top when it publishes one
// (_NET_CLIENT_LIST_STACKING), else in the order of the window tree.
std::vector<WindowId> TopLevelWindowsOfProcess(pid_t pid);

} // namespace platform
