/*
 * Measures live GTK widgets and reads back how they show their text and content. Each public
 * function takes an opaque pointer, checks its GObject type first and answers zero, an empty list
 * or nothing when the type does not fit. The functions that compute a size from fonts push pending
 * style changes through the widget tree before they ask GTK, because a request made earlier would
 * be answered in the old style. ShownTextLines, ShownHeightFraction and CheckMarkSide skip that
 * step and report the present state. Settings changed for a measurement are put back before
 * returning.
 */
#include "platform/WidgetSize.h"

#include <gtk/gtk.h>

#include <algorithm>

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
    // The layout takes its font from the widget and has no width set, so lines break only at
    // newlines in the text. The caller owns it, hence the unref below.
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
    // A size request acts as a floor: with 200 requested and 120 needed, GTK would answer 200.
    // Setting the width to -1 lifts the floor for the measurement, and the height request passes
    // through unchanged.
    gtk_widget_get_size_request(widget, &requestWidth, &requestHeight);
    gtk_widget_set_size_request(widget, -1, requestHeight);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(widget, &minimum, &natural);
    // Puts the caller's request back; without this the widget would lose its fixed width.
    gtk_widget_set_size_request(widget, requestWidth, requestHeight);
    return minimum;
}


namespace {

// `widget` or its first descendant, depth first, that `is` accepts.
GtkWidget* FirstWidget(GtkWidget* widget, bool (*is)(GtkWidget*))
{
    if (is(widget))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    // The list itself is ours to free, the widgets in it stay the container's. Internal children
    // are left out here, unlike in ApplyStyleNow.
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next)
        found = FirstWidget(GTK_WIDGET(c->data), is);
    g_list_free(children);
    return found;
}

GtkWidget* FirstTextWidget(GtkWidget* widget)
{
    return FirstWidget(widget, [](GtkWidget* w) -> bool { return GTK_IS_ENTRY(w) || GTK_IS_TEXT_VIEW(w); });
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
        // The layout and its text belong to the entry and must not be freed. Line starts and
        // lengths are byte offsets, so they cut the UTF-8 text directly.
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
    // Walks the view by wrapped lines, not by paragraphs. A line that ends in a newline keeps it:
    // "ab\ncd" gives "ab\n" and "cd". An empty buffer gives one empty string, and an empty last
    // line after a closing newline adds none.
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

namespace {

GtkWidget* FirstTreeView(GtkWidget* widget)
{
    return FirstWidget(widget, [](GtkWidget* w) -> bool { return GTK_IS_TREE_VIEW(w); });
}

} // namespace

int ListHeightForRows(void* gtkWidget, int rows)
{
    if (!gtkWidget || !GTK_IS_SCROLLED_WINDOW(gtkWidget) || rows <= 0)
        return 0;
    GtkWidget* scrolled = GTK_WIDGET(gtkWidget);
    GtkWidget* tree = FirstTreeView(scrolled);
    GtkTreeModel* model = tree ? gtk_tree_view_get_model(GTK_TREE_VIEW(tree)) : nullptr;
    // A null parent counts the top-level rows only.
    const int count = model ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
    if (count <= 0)
        return 0;
    ApplyStyleNow(scrolled);
    // The tree view measures its rows in its width request; its height
    // request is then the sum of their real heights, and the scrolled
    // window's natural height adds its frame once told to pass it on.
    int least = 0, natural = 0;
    gtk_widget_get_preferred_width(tree, &least, &natural);
    auto* window = GTK_SCROLLED_WINDOW(scrolled);
    const gboolean propagates = gtk_scrolled_window_get_propagate_natural_height(window);
    // Changed just for the measurement; the saved value goes back in before the result is worked
    // out.
    gtk_scrolled_window_set_propagate_natural_height(window, TRUE);
    gtk_widget_get_preferred_height(tree, &least, &natural);
    const int content = natural;
    gtk_widget_get_preferred_height(scrolled, &least, &natural);
    gtk_scrolled_window_set_propagate_natural_height(window, propagates);
    // What the scrolled window asks for beyond its tree. The clamp keeps a window that asks for
    // less from shrinking the result.
    const int frame = std::max(0, natural - content);
    // Otherwise the content height is shared out by rows and rounded up, so that the last row is
    // not cut: 4 of 10 rows in 203 pixels give (812 + 9) / 10 = 82, plus the frame.
    if (rows >= count)
        return content + frame;
    // Rows of one list are of one height.
    return (content * rows + count - 1) / count + frame;
}

double ShownHeightFraction(void* gtkWidget)
{
    if (!gtkWidget || !GTK_IS_WIDGET(gtkWidget))
        return 0;
    GtkWidget* widget = GTK_WIDGET(gtkWidget);
    GtkAdjustment* adjustment = nullptr;
    if (GTK_IS_SCROLLED_WINDOW(widget))
        adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(widget));
    else if (GTK_IS_SCROLLABLE(widget))
        adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(widget));
    if (!adjustment)
        return 0;
    // A range of 0 to 400 with a page of 100 gives 0.25. An empty range gives 0 and avoids the
    // division.
    const double content = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_lower(adjustment);
    return content > 0 ? gtk_adjustment_get_page_size(adjustment) / content : 0;
}

int CheckMarkSide(void* gtkWidget)
{
    // Radio buttons pass too, as GtkRadioButton derives from GtkCheckButton.
    if (!gtkWidget || !GTK_IS_CHECK_BUTTON(gtkWidget))
        return 0;
    GtkWidget* widget = GTK_WIDGET(gtkWidget);
    // The mark is a node of the button's without a widget of its own: its
    // style is asked for the button's path with that node added.
    GtkWidgetPath* path = gtk_widget_path_copy(gtk_widget_get_path(widget));
    gtk_widget_path_append_type(path, G_TYPE_NONE);
    // Index -1 means the element just appended. Style sheets select the mark by this name.
    gtk_widget_path_iter_set_object_name(path, -1, GTK_IS_RADIO_BUTTON(widget) ? "radio" : "check");
    GtkStyleContext* context = gtk_style_context_new();
    gtk_style_context_set_screen(context, gtk_widget_get_screen(widget));
    gtk_style_context_set_path(context, path);
    // The parent context lets the mark inherit from the button's own style.
    gtk_style_context_set_parent(context, gtk_widget_get_style_context(widget));
    int width = 0, height = 0;
    gtk_style_context_get(context, GTK_STATE_FLAG_NORMAL, "min-width", &width, "min-height", &height, nullptr);
    g_object_unref(context);
    gtk_widget_path_unref(path);
    return std::min(width, height);
}

} // namespace platform
