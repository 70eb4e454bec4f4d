#include "platform/WindowState.h"

#include <gtk/gtk.h>

namespace platform {

bool IsWindowViewable(void* gtkWidget)
{
    auto* w = static_cast<GtkWidget*>(gtkWidget);
    if (!w || !GTK_IS_WIDGET(w) || !gtk_widget_get_mapped(w))
        return false;
    GdkWindow* win = gtk_widget_get_window(w);
    return win && gdk_window_is_viewable(win) && !(gdk_window_get_state(win) & GDK_WINDOW_STATE_ICONIFIED);
}

bool FrameOrigin(void* gtkWidget, int& x, int& y)
{
    auto* w = static_cast<GtkWidget*>(gtkWidget);
    if (!w || !GTK_IS_WIDGET(w) || !gtk_widget_get_mapped(w))
        return false;
    GdkWindow* win = gtk_widget_get_window(w);
    if (!win)
        return false;
    // From the X server and _NET_FRAME_EXTENTS, not from the configure
    // events, whose coordinates are relative to the frame under a
    // reparenting window manager.
    GdkRectangle frame{};
    gdk_window_get_frame_extents(win, &frame);
    x = frame.x;
    y = frame.y;
    return true;
}

} // namespace platform
