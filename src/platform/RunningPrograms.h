#pragma once

// The programs that have a window open on the desktop, for the lists of
// programs the options name: the window manager's client list
// (_NET_CLIENT_LIST), each window's process, the program that process runs
// (/proc/PID/exe) and the window's icon (_NET_WM_ICON). GUI thread only;
// windows and processes that vanish meanwhile are passed over.

#include "platform/WindowInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct RunningProgram
{
    std::string path;   // as /proc/PID/exe names it (bytes, not always UTF-8)
    pid_t pid = 0;
    WindowId window = 0; // one of its application windows
};

// One entry per program path, in the client list's order of first
// appearance. Left out: this process, windows that are not application
// windows (docks, desktops, menus, tool and utility windows, windows kept
// off the taskbar), processes that cannot be identified or inspected (a
// client on another machine, a process that ended, one of another user),
// and programs whose path cannot be read.
std::vector<RunningProgram> ProgramsWithWindows();

// A window's icon from _NET_WM_ICON: the image whose larger side is the
// smallest not below `wanted`, else the largest one; pixels are ARGB, row
// by row. Empty (width 0) when the window has none or the property is
// malformed.
struct WindowIconImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};
WindowIconImage WindowIcon(WindowId window, int wanted);

} // namespace platform
