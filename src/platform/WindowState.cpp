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
    int width = 0, height = 0;
    return FrameRect(gtkWidget, x, y, width, height);
}

bool FrameRect(void* gtkWidget, int& x, int& y, int& width, int& height)
{
    auto* w = static_cast<GtkWidget*>(gtkWidget);
    if (!w || !GTK_IS_WIDGET(w) || !gtk_widget_get_mapped(w))
        return false;
    GdkWindow* win = gtk_widget_get_window(w);
    if (!win)
        return false;
    // From the X server and _NET_FRAME_EXTENTS, not from configure events,
    // whose coordinates are relative to the frame under a reparenting
    // window manager.
    GdkRectangle frame{};
    gdk_window_get_frame_extents(win, &frame);
    x = frame.x;
    y = frame.y;
    width = frame.width;
    height = frame.height;
    return true;
}

namespace {

constexpr const char* kPendingMove = "kestrivon-move-once-mapped";

struct PendingMove
{
    int x = 0;
    int y = 0;
    gulong handler = 0;
};

gboolean OnMapped(GtkWidget* w, GdkEvent*, gpointer)
{
    auto* move = static_cast<PendingMove*>(g_object_get_data(G_OBJECT(w), kPendingMove));
    if (move) {
        g_signal_handler_disconnect(w, move->handler);
        const int x = move->x, y = move->y;
        g_object_set_data(G_OBJECT(w), kPendingMove, nullptr); // frees it
        gtk_window_move(GTK_WINDOW(w), x, y);
    }
    return FALSE;
}

gboolean OnConfigure(GtkWidget*, GdkEvent*, gpointer data)
{
    (*static_cast<std::function<void()>*>(data))();
    return FALSE;
}

} // namespace

void WatchFrameConfigure(void* gtkWidget, std::function<void()> moved)
{
    auto* w = static_cast<GtkWidget*>(gtkWidget);
    if (!w || !GTK_IS_WINDOW(w) || !moved)
        return;
    gtk_widget_add_events(w, GDK_STRUCTURE_MASK);
    // Not after GTK's own handler: that one ends the emission for a
    // configure that only moves the window, which is the one wanted here.
    g_signal_connect_data(w, "configure-event", G_CALLBACK(OnConfigure), new std::function<void()>(std::move(moved)),
                          [](gpointer p, GClosure*) { delete static_cast<std::function<void()>*>(p); },
                          GConnectFlags(0));
}

void MoveOnceMapped(void* gtkWidget, int x, int y)
{
    auto* w = static_cast<GtkWidget*>(gtkWidget);
    if (!w || !GTK_IS_WINDOW(w))
        return;
    if (IsWindowViewable(w)) {
        gtk_window_move(GTK_WINDOW(w), x, y);
        return;
    }
    auto* move = static_cast<PendingMove*>(g_object_get_data(G_OBJECT(w), kPendingMove));
    if (move) {
        move->x = x;
        move->y = y;
        return;
    }
    move = new PendingMove{x, y, 0};
    // The map event comes once the window manager has placed the window.
    gtk_widget_add_events(w, GDK_STRUCTURE_MASK);
    move->handler = g_signal_connect(w, "map-event", G_CALLBACK(OnMapped), nullptr);
    g_object_set_data_full(G_OBJECT(w), kPendingMove, move, [](gpointer p) { delete static_cast<PendingMove*>(p); });
}

namespace {

// The window's size as it will be asked of the window manager.
bool OwnSize(GtkWidget* w, GtkAllocation& allocation)
{
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w), &width, &height);
    if (width < 2 || height < 2)
        return false;
    allocation = GtkAllocation{0, 0, width, height};
    return true;
}

// Runs in place of the realization of every GtkWindow. A top-level window
// is realized before anything is laid out: by GTK as it shows it, with the
// allocation unset (-1, -1, 1, 1), or by wx, which realizes a window to show
// it later at (-1, -1, 2, 1) so that the realization lays nothing out. GTK
// then laid the window out at its smallest size, or made the X window 2 x 1
// and laid it out at that size when it was shown.
void RealizeAtOwnSize(GtkWidget* w)
{
    GtkAllocation allocation{};
    gtk_widget_get_allocation(w, &allocation);
    if (gtk_window_get_window_type(GTK_WINDOW(w)) == GTK_WINDOW_TOPLEVEL && allocation.x == -1
        && allocation.y == -1 && allocation.width <= 2 && allocation.height == 1 && OwnSize(w, allocation))
        gtk_widget_set_allocation(w, &allocation);
    g_signal_chain_from_overridden_handler(w);
}

} // namespace

void SizeEveryWindowBeforeFirstShow()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    g_signal_override_class_handler("realize", GTK_TYPE_WINDOW, G_CALLBACK(RealizeAtOwnSize));
}

} // namespace platform
