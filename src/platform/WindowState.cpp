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

} // namespace platform
