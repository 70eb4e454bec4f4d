#pragma once

// What a native widget needs on the screen. GTK applies a font or style
// change to a widget only at its next layout pass and measures it in the old
// style until then; a widget given that old size is allocated less than it
// needs once the new style applies (GTK-CRITICALs about negative sizes,
// cut text). Widgets are passed as opaque pointers (GtkWidget*). GUI thread.

#include <string>
#include <vector>

namespace platform {

// The size of `utf8` (its widest line, all its lines) as GTK draws it in
// the widget's font, pending style changes applied first (unless the
// caller did: ApplyPendingStyle before measuring many texts). 0 x 0 for a
// null widget.
struct TextExtent
{
    int width = 0, height = 0;
};
TextExtent TextExtentIn(void* gtkWidget, const std::string& utf8, bool applyPendingStyle = true);

// The least width GTK accepts for the widget: pending style changes are
// applied first, and the widget's own size request is left out. 0 for a
// null widget.
int NeededWidth(void* gtkWidget);

// Applies pending style changes (a font handed down from a parent) to the
// widget and everything inside it now, so that the next size request
// measures in them. Nothing for a null widget.
void ApplyPendingStyle(void* gtkWidget);

// The lines a text entry or text view (or the first one inside the widget)
// shows its text in, as the toolkit wrapped it; empty when there is none.
std::vector<std::string> ShownTextLines(void* gtkWidget);

// The height a scrolled list (a GtkScrolledWindow around a GtkTreeView)
// needs to show its first `rows` rows whole, frame included, as GTK lays
// its rows out in the list's present font. 0 when the widget is no such
// list or has no rows.
int ListHeightForRows(void* gtkWidget, int rows);

// How much of a scrolled widget's content height its view shows (1 when
// all of it is in view, less when part of it needs scrolling); 0 when the
// widget scrolls nothing vertically.
double ShownHeightFraction(void* gtkWidget);

// The least side of the box a check or radio button draws its mark in, as
// the style sheets in force give it; 0 for other widgets.
int CheckMarkSide(void* gtkWidget);

} // namespace platform
