/*
 * Looks up GDK's clipboard and window objects on the X11 display, answering null or false when GDK
 * has none open.
 */
#include "platform/clipboard/Gdk.h"

#include "platform/X11.h"

#include <gdk/gdkx.h>

namespace platform::clipboard::detail {

GdkDisplay* X11GdkDisplay()
{
    return x11::MainDisplay() ? gdk_display_get_default() : nullptr;
}

GtkClipboard* ClipboardSelection(GdkAtom which)
{
    GdkDisplay* display = X11GdkDisplay();
    return display ? gtk_clipboard_get_for_display(display, which) : nullptr;
}

bool IsOwnWindow(Window xid)
{
    GdkDisplay* display = X11GdkDisplay();
    if (!display || !xid)
        return false;
    GdkWindow* w = gdk_x11_window_lookup_for_display(display, xid);
    // The lookup also finds wrappers GDK holds for other clients' windows; their foreign type
    // rules them out.
    return w && gdk_window_get_window_type(w) != GDK_WINDOW_FOREIGN;
}

} // namespace platform::clipboard::detail
