#pragma once

// Popups that show information only (tooltips): they never take the
// keyboard focus and let the pointer through to the window below. Widgets
// are passed as opaque pointers (GtkWidget* of a toolkit popup window).
// GUI thread only; GTK must be started.

#include "platform/WindowInfo.h"

#include <optional>

namespace platform {

// Realizes the popup if needed, keeps the window manager and GTK from
// giving it the focus, makes it override-redirect and gives it an empty
// input shape (XShape), so that clicks and pointer motion reach whatever is
// below it. False when the widget has no X window or the server lacks the
// shape extension.
bool MakePopupPassive(void* gtkWidget);

// Gives a popup its size on the screen also while it is hidden: a toolkit
// popup hidden and shown again otherwise comes back at an earlier size,
// whatever size was set meanwhile.
void ResizePopup(void* gtkWidget, int width, int height);

// Turns off GTK's own tooltips on a widget and everything inside it (tool
// bar items set theirs again when their help changes: call it again then).
void DisableNativeToolTips(void* gtkWidget);

struct PopupInputState
{
    bool overrideRedirect = false;
    int inputRectangles = 0; // rectangles of the input shape; 0: click-through
};
// What the X server holds for a window; empty when it does not exist.
std::optional<PopupInputState> QueryPopupInputState(WindowId window);

} // namespace platform
