/*
 * Walks a GTK widget tree and records, in screen coordinates, the room each drawn text or picture
 * has and, for texts, the size it needs. DrawnTextsIn and PicturesIn share the recursive Visit;
 * the Walk passed along holds the skip list and the output, and a picture list in it switches the
 * walk from texts to images. Boxes are placed through OnScreen, and an item that cannot be placed
 * is left out. ScrollBarShown answers for both text views and ScrollBarsOf.
 */
#include "platform/DrawnTexts.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace platform {

namespace {

// The widget's rectangle `r` (in its own coordinates) on the screen.
bool OnScreen(GtkWidget* widget, GdkRectangle r, ScreenRect& out)
{
    // Goes through the top level, whose window knows its screen origin. A point at (10, 5) in a
    // top level at (100, 50) becomes (110, 55). Without a realized window there is no place, and
    // `out` stays untouched.
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GdkWindow* window = top ? gtk_widget_get_window(top) : nullptr;
    int x = 0, y = 0;
    if (!window || !gtk_widget_translate_coordinates(widget, top, r.x, r.y, &x, &y))
        return false;
    int ox = 0, oy = 0;
    gdk_window_get_origin(window, &ox, &oy);
    out = {ox + x, oy + y, r.width, r.height};
    return true;
}

void AddLabel(GtkLabel* label, std::vector<DrawnText>& out)
{
    GtkWidget* widget = GTK_WIDGET(label);
    const char* text = gtk_label_get_text(label);
    if (!text || !*text)
        return;
    // The allocation's x and y are not in the widget's own coordinates, so only its size is used
    // and the box starts at 0, 0.
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    DrawnText drawn;
    drawn.text = text;
    if (!OnScreen(widget, {0, 0, a.width, a.height}, drawn.box))
        return;
    // The label's own layout is set to the width it was given when it
    // wraps or shortens; otherwise it is the text's natural size.
    PangoLayout* layout = gtk_label_get_layout(label);
    pango_layout_get_pixel_size(layout, &drawn.width, &drawn.height);
    drawn.ellipsized = pango_layout_is_ellipsized(layout);
    // CSS margins and padding are inside the allocation too.
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    GtkBorder padding{}, border{};
    gtk_style_context_get_padding(style, gtk_style_context_get_state(style), &padding);
    gtk_style_context_get_border(style, gtk_style_context_get_state(style), &border);
    // The layout measures the text alone while the box includes padding and border, so they are
    // added to make the two comparable: 80 wide with 4 of padding and 1 of border on each side
    // needs 90.
    drawn.width += padding.left + padding.right + border.left + border.right;
    drawn.height += padding.top + padding.bottom + border.top + border.bottom;
    out.push_back(std::move(drawn));
}

void AddEntry(GtkEntry* entry, std::vector<DrawnText>& out)
{
    GtkWidget* widget = GTK_WIDGET(entry);
    const char* text = gtk_entry_get_text(entry);
    // An entry that masks its text, such as a password field, is left out, so its content is not
    // copied.
    if (!text || !*text || !gtk_entry_get_visibility(entry))
        return;
    GdkRectangle area;
    gtk_entry_get_text_area(entry, &area);
    DrawnText drawn;
    drawn.text = text;
    drawn.field = true;
    if (!OnScreen(widget, area, drawn.box))
        return;
    // The width is not capped: a text 300 wide in an area of 120 keeps 300, which shows that it
    // does not fit.
    pango_layout_get_pixel_size(gtk_entry_get_layout(entry), &drawn.width, &drawn.height);
    // One line, centred in the area whatever the font's line spacing.
    drawn.height = std::min(drawn.height, area.height);
    out.push_back(std::move(drawn));
}

bool ScrollBarShown(GtkScrolledWindow* scrolled, bool horizontal)
{
    GtkPolicyType h = GTK_POLICY_AUTOMATIC, v = GTK_POLICY_AUTOMATIC;
    gtk_scrolled_window_get_policy(scrolled, &h, &v);
    const GtkPolicyType policy = horizontal ? h : v;
    if (policy == GTK_POLICY_NEVER || policy == GTK_POLICY_EXTERNAL)
        return false;
    GtkWidget* bar = horizontal ? gtk_scrolled_window_get_hscrollbar(scrolled)
                                : gtk_scrolled_window_get_vscrollbar(scrolled);
    // Both flags count: a bar can be marked visible while its parent keeps it off the screen
    // through child-visible.
    if (!bar || !gtk_widget_get_visible(bar) || !gtk_widget_get_child_visible(bar))
        return false;
    // An overlay bar shows only once the pointer moves over the content:
    // the wheel still scrolls up and down, but sideways nothing shows the
    // way.
    return !horizontal || !gtk_scrolled_window_get_overlay_scrolling(scrolled);
}

void AddTextView(GtkTextView* view, std::vector<DrawnText>& out)
{
    GtkWidget* widget = GTK_WIDGET(view);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // FALSE leaves out text hidden by tags. The returned string is a copy that must be freed here.
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    DrawnText drawn;
    drawn.text = text ? text : "";
    g_free(text);
    if (drawn.text.empty())
        return;
    drawn.field = true;
    GdkRectangle visible;
    gtk_text_view_get_visible_rect(view, &visible);
    int wx = 0, wy = 0;
    // The visible rectangle comes in buffer coordinates, which shift as the view scrolls; OnScreen
    // expects widget coordinates.
    gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, visible.x, visible.y, &wx, &wy);
    if (!OnScreen(widget, {wx, wy, visible.width, visible.height}, drawn.box))
        return;
    // The size of all lines: the scrollable extent of the view.
    GtkAdjustment* h = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(view));
    GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
    // A view 200 high whose adjustment runs from 0 to 900 needs 900. Without an adjustment the
    // visible size stands in.
    drawn.width = h ? int(gtk_adjustment_get_upper(h) - gtk_adjustment_get_lower(h)) : visible.width;
    drawn.height = v ? int(gtk_adjustment_get_upper(v) - gtk_adjustment_get_lower(v)) : visible.height;
    // A view that wraps has no lines wider than itself (its extent counts
    // its margins too).
    if (gtk_text_view_get_wrap_mode(view) != GTK_WRAP_NONE)
        drawn.width = std::min(drawn.width, visible.width);
    // Only a direct parent is looked at; with another container in between, both scroll flags stay
    // false.
    if (GtkWidget* parent = gtk_widget_get_parent(widget); parent && GTK_IS_SCROLLED_WINDOW(parent)) {
        drawn.scrollsX = ScrollBarShown(GTK_SCROLLED_WINDOW(parent), true);
        drawn.scrollsY = ScrollBarShown(GTK_SCROLLED_WINDOW(parent), false);
    }
    out.push_back(std::move(drawn));
}

// State of one walk, handed through GTK's untyped callback pointer. It refers to the caller's
// lists, so they must outlive it.
struct Walk
{
    const std::vector<void*>& skip;
    std::vector<DrawnText>& out;
    bool top;
    std::vector<ScreenRect>* pictures = nullptr;
};

void AddPicture(GtkImage* image, std::vector<ScreenRect>& out)
{
    if (gtk_image_get_storage_type(image) == GTK_IMAGE_EMPTY)
        return;
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(image), &a);
    ScreenRect r;
    if (a.width > 0 && a.height > 0 && OnScreen(GTK_WIDGET(image), {0, 0, a.width, a.height}, r))
        out.push_back(r);
}

void Visit(GtkWidget* widget, gpointer data)
{
    auto& walk = *static_cast<Walk*>(data);
    // The starting widget is visited even when it is listed in `skip`; `top` is cleared after it,
    // so the list applies to everything below.
    if (!walk.top && std::find(walk.skip.begin(), walk.skip.end(), widget) != walk.skip.end())
        return;
    walk.top = false;
    // A widget that is hidden or not mapped ends the descent here, together with its children.
    if (!gtk_widget_is_drawable(widget))
        return;
    if (walk.pictures) {
        if (GTK_IS_IMAGE(widget))
            AddPicture(GTK_IMAGE(widget), *walk.pictures);
    } else if (GTK_IS_LABEL(widget))
        AddLabel(GTK_LABEL(widget), walk.out);
    else if (GTK_IS_ENTRY(widget))
        AddEntry(GTK_ENTRY(widget), walk.out);
    else if (GTK_IS_TEXT_VIEW(widget))
        AddTextView(GTK_TEXT_VIEW(widget), walk.out);
    // Internal children too: a frame's label, a button's label.
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), &Visit, data);
}

} // namespace

std::vector<DrawnText> DrawnTextsIn(void* gtkWidget, const std::vector<void*>& skip)
{
    std::vector<DrawnText> out;
    if (!gtkWidget || !GTK_IS_WIDGET(gtkWidget))
        return out;
    Walk walk{skip, out, true};
    Visit(GTK_WIDGET(gtkWidget), &walk);
    return out;
}

ScreenRect DrawnRectOf(void* gtkWidget)
{
    ScreenRect r;
    if (!gtkWidget || !GTK_IS_WIDGET(gtkWidget) || !gtk_widget_is_drawable(GTK_WIDGET(gtkWidget)))
        return r;
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(gtkWidget), &a);
    if (!OnScreen(GTK_WIDGET(gtkWidget), {0, 0, a.width, a.height}, r))
        return {};
    return r;
}

std::vector<ScreenRect> PicturesIn(void* gtkWidget, const std::vector<void*>& skip)
{
    std::vector<ScreenRect> pictures;
    // Only fills the reference Walk requires; a picture walk adds no texts.
    std::vector<DrawnText> unused;
    if (!gtkWidget || !GTK_IS_WIDGET(gtkWidget))
        return pictures;
    Walk walk{skip, unused, true, &pictures};
    Visit(GTK_WIDGET(gtkWidget), &walk);
    return pictures;
}

ShownScrollBars ScrollBarsOf(void* gtkWidget)
{
    ShownScrollBars bars;
    if (!gtkWidget || !GTK_IS_SCROLLED_WINDOW(gtkWidget))
        return bars;
    auto* scrolled = GTK_SCROLLED_WINDOW(gtkWidget);
    bars.x = ScrollBarShown(scrolled, true);
    bars.y = ScrollBarShown(scrolled, false);
    // With overlay bars on a window that scrolls both ways, x is false, y is true and yDrawn is
    // false.
    bars.yDrawn = bars.y && !gtk_scrolled_window_get_overlay_scrolling(scrolled);
    return bars;
}

} // namespace platform
