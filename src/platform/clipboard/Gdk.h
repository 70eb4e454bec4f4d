#pragma once

// The clipboard's way to GDK: the display, a selection's clipboard object,
// and whether a window is this process's own.

#include <X11/Xlib.h>
#include <gtk/gtk.h>

namespace platform::clipboard::detail {

// Null while no X display is open.
GdkDisplay* X11GdkDisplay();
GtkClipboard* ClipboardSelection(GdkAtom which);
// A window of this process (not a foreign one GDK merely wraps).
bool IsOwnWindow(Window xid);

} // namespace platform::clipboard::detail
