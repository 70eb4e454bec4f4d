#pragma once

// The menus another program shows: GTK opens each menu (a menu of the menu
// bar, a submenu, a popup menu) in a window of its own that the window
// manager does not manage, typed as a menu for it. Read from the X server,
// so a test sees them as the user does.

#include <sys/types.h>

#include <vector>

namespace testsupport {

struct MenuWindow
{
    unsigned long window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// The mapped menu windows of `pid`, from the first opened (bottom of the
// stack) to the last; empty when the display cannot be opened.
std::vector<MenuWindow> ShownMenus(pid_t pid);

// A drag of `pid` is under way: GTK shows its drag icon in a window of its
// own, typed for the window manager as such.
bool DragIconShown(pid_t pid);

} // namespace testsupport
