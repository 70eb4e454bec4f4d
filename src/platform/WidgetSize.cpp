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

TextExtent TextExtentIn(void* gtkWidget, const std::string& utf8, bool applyPendingStyle)
{
    if (!gtkWidget || !GTK_IS_WIDGET(gtkWidget))
        return {};
    GtkWidget* widget = GTK_WIDGET(gtkWidget);
    if (applyPendingStyle)
        ApplyStyleNow(widget);
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, utf8.c_str());
    TextExtent extent;
    pango_layout_get_pixel_size(layout, &extent.width, &extent.height);
    g_object_unref(layout);
    return extent;
}

void ApplyPendingStyle(void* gtkWidget)
{
    if (gtkWidget && GTK_IS_WIDGET(gtkWidget))
        ApplyStyleNow(GTK_WIDGET(gtkWidget));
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


namespace {

GtkWidget* FirstTextWidget(GtkWidget* widget)
{
    if (GTK_IS_ENTRY(widget) || GTK_IS_TEXT_VIEW(widget))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next)
        found = FirstTextWidget(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

} // namespace

std::vector<std::string> ShownTextLines(void* gtkWidget)
{
    std::vector<std::string> lines;
    if (!gtkWidget || !GTK_IS_WIDGET(gtkWidget))
        return lines;
    GtkWidget* widget = FirstTextWidget(GTK_WIDGET(gtkWidget));
    if (!widget)
        return lines;
    if (GTK_IS_ENTRY(widget)) {
        PangoLayout* layout = gtk_entry_get_layout(GTK_ENTRY(widget));
        const char* text = pango_layout_get_text(layout);
        for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
            const auto* line = static_cast<PangoLayoutLine*>(l->data);
            lines.emplace_back(text + line->start_index, size_t(line->length));
        }
        return lines;
    }
    GtkTextView* view = GTK_TEXT_VIEW(widget);
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(view), &start);
    for (;;) {
        GtkTextIter end = start;
        const bool more = gtk_text_view_forward_display_line(view, &end);
        gchar* part = gtk_text_iter_get_text(&start, &end);
        lines.emplace_back(part);
        g_free(part);
        if (!more || gtk_text_iter_is_end(&end))
            break;
        start = end;
    }
    return lines;
}

} // namespace platform
