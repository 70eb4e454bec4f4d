#include "platform/WidgetSize.h"

#include <gtk/gtk.h>

namespace platform {

namespace {

// The only public call that recomputes a style at once; the newer ones
// only queue it for the next frame. Inner parts (a check box's label)
// carry the font too.
void ApplyStyleNow(GtkWidget* widget, gpointer = nullptr)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_invalidate(gtk_widget_get_style_context(widget));
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), &ApplyStyleNow, nullptr);
}

} // namespace

TextExtent TextExtentIn(void* gtkWidget, const std::string& utf8)
{
    if (!gtkWidget || !GTK_IS_WIDGET(gtkWidget))
        return {};
    GtkWidget* widget = GTK_WIDGET(gtkWidget);
    ApplyStyleNow(widget);
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, utf8.c_str());
    TextExtent extent;
    pango_layout_get_pixel_size(layout, &extent.width, &extent.height);
    g_object_unref(layout);
    return extent;
}

int NeededWidth(void* gtkWidget)
{
    if (!gtkWidget || !GTK_IS_WIDGET(gtkWidget))
        return 0;
    GtkWidget* widget = GTK_WIDGET(gtkWidget);
    ApplyStyleNow(widget);
    int requestWidth = -1, requestHeight = -1;
    gtk_widget_get_size_request(widget, &requestWidth, &requestHeight);
    gtk_widget_set_size_request(widget, -1, requestHeight);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(widget, &minimum, &natural);
    gtk_widget_set_size_request(widget, requestWidth, requestHeight);
    return minimum;
}

} // namespace platform
