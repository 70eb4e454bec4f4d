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
    gtk_widget_get_preferred_size(widget, &least, nullptr);
    if (allocation.width < least.width || allocation.height < least.height) {
        // Not laid out on the page yet: its first layout places the handle.
        gtk_widget_queue_resize(widget);
        return;
    }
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

} // namespace platform
