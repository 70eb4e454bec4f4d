/*
 * Finds the GtkToolbar at or below a given widget and translates a tool's origin into that outer
 * widget's coordinates. The outputs are written only once every check has passed.
 */
#include "platform/ToolbarGeometry.h"

#include <gtk/gtk.h>

namespace platform {

namespace {

// Searches depth first and stops at the first toolbar, since the widget handed in may be a
// container around it.
GtkToolbar* FindToolbar(GtkWidget* widget)
{
    if (!widget)
        return nullptr;
    if (GTK_IS_TOOLBAR(widget))
        return GTK_TOOLBAR(widget);
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GtkToolbar* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c && !found; c = c->next)
        found = FindToolbar(GTK_WIDGET(c->data));
    // Frees the list alone; the widgets still belong to their container.
    g_list_free(children);
    return found;
}

} // namespace

bool ToolItemBounds(void* toolbarWidget, int index, int& x, int& y, int& width, int& height)
{
    auto* outer = static_cast<GtkWidget*>(toolbarWidget);
    GtkToolbar* bar = FindToolbar(outer);
    if (!bar || index < 0 || index >= gtk_toolbar_get_n_items(bar))
        return false;
    GtkToolItem* item = gtk_toolbar_get_nth_item(bar, index);
    // An unrealized item has no usable position yet.
    if (!item || !gtk_widget_get_realized(GTK_WIDGET(item)))
        return false;
    int tx = 0, ty = 0;
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(item), outer, 0, 0, &tx, &ty))
        return false;
    GtkAllocation alloc;
    gtk_widget_get_allocation(GTK_WIDGET(item), &alloc);
    if (alloc.width <= 0 || alloc.height <= 0)
        return false;
    x = tx;
    y = ty;
    width = alloc.width;
    height = alloc.height;
    return true;
}

} // namespace platform
