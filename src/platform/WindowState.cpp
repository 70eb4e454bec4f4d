#include "platform/WindowState.h"

#include <gtk/gtk.h>

#include <algorithm>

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

void SetFrameRect(void* gtkWidget, int x, int y, int width, int height)
{
    auto* w = static_cast<GtkWidget*>(gtkWidget);
    int fx = 0, fy = 0, fw = 0, fh = 0;
    if (!w || !GTK_IS_WINDOW(w) || !FrameRect(w, fx, fy, fw, fh))
        return;
    GdkWindow* win = gtk_widget_get_window(w);
    // The decorations keep their size: the frame less them is what GTK sizes.
    const int decorationWidth = fw - gdk_window_get_width(win);
    const int decorationHeight = fh - gdk_window_get_height(win);
    if (width != fw || height != fh)
        gtk_window_resize(GTK_WINDOW(w), std::max(1, width - decorationWidth), std::max(1, height - decorationHeight));
    if (x != fx || y != fy)
        gtk_window_move(GTK_WINDOW(w), x, y);
}

namespace {

constexpr const char* kChooserWatched = "kestrivon-chooser-opening";
void (*g_chooserOpening)(void*) = nullptr;

bool ChooserOpening(GtkWidget* w)
{
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), kChooserWatched)) == 1;
}

gboolean OnChooserMapped(GtkWidget* w, GdkEvent*, gpointer)
{
    if (ChooserOpening(w) && g_chooserOpening)
        g_chooserOpening(w);
    return FALSE;
}

gboolean OnChooserConfigure(GtkWidget* w, GdkEvent*, gpointer)
{
    if (ChooserOpening(w) && g_chooserOpening && gtk_widget_get_mapped(w))
        g_chooserOpening(w);
    return FALSE;
}

gboolean OnChooserFocus(GtkWidget* w, GdkEvent*, gpointer)
{
    if (ChooserOpening(w)) {
        g_object_set_data(G_OBJECT(w), kChooserWatched, GINT_TO_POINTER(2));
        if (g_chooserOpening)
            g_chooserOpening(w);
    }
    return FALSE;
}

// At the start of every widget's showing, before the chooser is realized.
gboolean OnAnyShow(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    auto* object = count > 0 ? static_cast<GObject*>(g_value_get_object(&values[0])) : nullptr;
    if (!object || !GTK_IS_FILE_CHOOSER_DIALOG(object))
        return TRUE;
    // Each showing opens it anew.
    const bool connected = g_object_get_data(object, kChooserWatched) != nullptr;
    g_object_set_data(object, kChooserWatched, GINT_TO_POINTER(1));
    if (connected)
        return TRUE;
    auto* w = GTK_WIDGET(object);
    gtk_widget_add_events(w, GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(w, "map-event", G_CALLBACK(OnChooserMapped), nullptr);
    g_signal_connect(w, "configure-event", G_CALLBACK(OnChooserConfigure), nullptr);
    g_signal_connect(w, "focus-in-event", G_CALLBACK(OnChooserFocus), nullptr);
    return TRUE;
}

} // namespace

void WatchFileChoosersOpening(void (*opening)(void* gtkWindow))
{
    static bool hooked = false;
    g_chooserOpening = opening;
    if (hooked || !opening)
        return;
    hooked = true;
    g_signal_add_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), 0, OnAnyShow, nullptr, nullptr);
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
