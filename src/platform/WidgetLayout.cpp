/*
 * Forces GTK 3 layout work that would otherwise wait for a later frame, and reads or changes how a
 * widget is drawn. PlaceAgain acts on one widget, AllocatePendingSizes on its whole top-level
 * window.
 */
#include "platform/WidgetLayout.h"

#include <gtk/gtk.h>

namespace platform {

void PlaceAgain(void* gtkWidget)
{
    if (!gtkWidget || !GTK_IS_WIDGET(gtkWidget) || !gtk_widget_get_visible(GTK_WIDGET(gtkWidget)))
        return;
    GtkWidget* widget = GTK_WIDGET(gtkWidget);
    GtkAllocation allocation;
    int baseline = -1;
    gtk_widget_get_allocated_size(widget, &allocation, &baseline);
    // GTK allocates only widgets that were measured since their last change.
    GtkRequisition least;
    // Called for its effect as well as its result: the measuring has to come before the allocation
    // below.
    gtk_widget_get_preferred_size(widget, &least, nullptr);
    if (allocation.width < least.width || allocation.height < least.height) {
        // Not laid out on the page yet: its first layout places the handle.
        gtk_widget_queue_resize(widget);
        return;
    }
    // Passing back the same rectangle and baseline keeps the widget where it is while its layout
    // runs again.
    gtk_widget_size_allocate_with_baseline(widget, &allocation, baseline);
    gtk_widget_queue_draw(widget);
}

void AllocatePendingSizes(void* gtkWidget)
{
    if (!gtkWidget || !GTK_IS_WIDGET(gtkWidget))
        return;
    // Allocation sizes the program's windows, which can ask for this again.
    static bool allocating = false;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(gtkWidget));
    // The flag ends a nested call at once, so layout cannot recurse into itself.
    if (allocating || !GTK_IS_WINDOW(top) || !gtk_widget_get_visible(top))
        return;
    allocating = true;
    gtk_container_check_resize(GTK_CONTAINER(top));
    allocating = false;
}

void ShowScrollBarsAlways(void* gtkWidget)
{
    auto* w = static_cast<GtkWidget*>(gtkWidget);
    if (w && GTK_IS_SCROLLED_WINDOW(w))
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(w), FALSE);
}

unsigned TextColourOf(void* gtkWidget)
{
    auto* w = static_cast<GtkWidget*>(gtkWidget);
    if (!w)
        return 0;
    // The label has a style context of its own, whose colour can differ from the button's.
    if (GTK_IS_BUTTON(w) && gtk_bin_get_child(GTK_BIN(w)) && GTK_IS_LABEL(gtk_bin_get_child(GTK_BIN(w))))
        w = gtk_bin_get_child(GTK_BIN(w));
    GtkStyleContext* style = gtk_widget_get_style_context(w);
    GdkRGBA c{};
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &c);
    // Rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, or 0x80.
    const auto byte = [](double v) { return unsigned(v * 255 + 0.5) & 0xFF; };
    return byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

} // namespace platform
