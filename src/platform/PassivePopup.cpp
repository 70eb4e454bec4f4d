/*
 * Makes GTK popups inert to the user and lets the result be checked on the X server.
 * MakePopupPassive goes from GTK's focus hints to the realized X window and its input shape, and
 * QueryPopupInputState reads the same two window properties back.
 */
#include "platform/PassivePopup.h"

#include "platform/X11.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/extensions/shape.h>

namespace platform {

bool MakePopupPassive(void* gtkWidget)
{
    auto* widget = static_cast<GtkWidget*>(gtkWidget);
    if (!widget || !GTK_IS_WIDGET(widget))
        return false;
    if (GTK_IS_WINDOW(widget)) {
        gtk_window_set_accept_focus(GTK_WINDOW(widget), FALSE);
        gtk_window_set_focus_on_map(GTK_WINDOW(widget), FALSE);
    }
    // The X window exists only once the widget is realized, and the steps below act on it.
    gtk_widget_realize(widget);
    GdkWindow* gw = gtk_widget_get_window(widget);
    if (!gw || !GDK_IS_X11_WINDOW(gw))
        return false;
    gdk_window_set_override_redirect(gw, TRUE);
    Display* d = gdk_x11_display_get_xdisplay(gdk_window_get_display(gw));
    const Window xid = gdk_x11_window_get_xid(gw);
    int eventBase = 0, errorBase = 0;
    if (!XShapeQueryExtension(d, &eventBase, &errorBase))
        return false;
    x11::InstallErrorHandler();
    x11::ErrorTrap trap(d);
    // Zero rectangles with ShapeSet leave an empty input region, so no point of the popup catches
    // the pointer. The visible shape is separate and stays as it is.
    XShapeCombineRectangles(d, xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    return trap.Sync() == 0;
}

void ResizePopup(void* gtkWidget, int width, int height)
{
    auto* widget = static_cast<GtkWidget*>(gtkWidget);
    if (!widget || !GTK_IS_WINDOW(widget) || width < 1 || height < 1)
        return;
    gtk_window_resize(GTK_WINDOW(widget), width, height);
}

namespace {

void DisableTree(GtkWidget* w)
{
    gtk_widget_set_has_tooltip(w, FALSE);
    if (GTK_IS_CONTAINER(w)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* l = children; l; l = l->next)
            DisableTree(GTK_WIDGET(l->data));
        // The list belongs to the caller, the widgets in it do not.
        g_list_free(children);
    }
}

} // namespace

void DisableNativeToolTips(void* gtkWidget)
{
    auto* widget = static_cast<GtkWidget*>(gtkWidget);
    if (widget && GTK_IS_WIDGET(widget))
        DisableTree(widget);
}

std::optional<PopupInputState> QueryPopupInputState(WindowId window)
{
    Display* d = x11::MainDisplay();
    if (!d || window == 0)
        return std::nullopt;
    x11::InstallErrorHandler();
    x11::ErrorTrap trap(d);
    XWindowAttributes attrs{};
    const Status ok = XGetWindowAttributes(d, Window(window), &attrs);
    if (trap.Sync() != 0 || !ok)
        return std::nullopt;
    PopupInputState state;
    state.overrideRedirect = attrs.override_redirect;
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(d, Window(window), ShapeInput, &count, &ordering);
    if (rects)
        XFree(rects);
    // A click-through popup has no rectangles, so a null list is not a failure in itself. This
    // second sync catches X errors, as when the window vanished after the first.
    if (trap.Sync() != 0)
        return std::nullopt;
    state.inputRectangles = count;
    return state;
}

} // namespace platform
