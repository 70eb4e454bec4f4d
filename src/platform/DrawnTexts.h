#pragma once

// What GTK draws inside a native widget, as the toolkit laid it out: each
// text with the box it was given and the size it needs there, and whether
// a scrolled widget shows scroll bars. For checking that texts fit; widgets
// are passed as opaque pointers (GtkWidget*). GUI thread.

#include "platform/WindowControl.h"

#include <string>
#include <vector>

namespace platform {

struct DrawnText
{
    std::string text;
    ScreenRect box;            // where it may be drawn, on the screen
    int width = 0, height = 0; // what it needs: all lines of a wrapping label
    bool ellipsized = false;   // GTK shortened it with an ellipsis
    bool field = false;        // the text of an entry or text view
    // A text view: a shown scroll bar reaches the rest in that direction.
    bool scrollsX = false, scrollsY = false;
};

// The labels, entries and text views inside `gtkWidget` (itself included)
// that are on the screen, not descending into the widgets in `skip` (those
// of other controls); empty for a null widget.
std::vector<DrawnText> DrawnTextsIn(void* gtkWidget, const std::vector<void*>& skip);

// Where GTK draws the widget itself, on the screen; empty when it is not
// on the screen.
ScreenRect DrawnRectOf(void* gtkWidget);

// Where GTK draws pictures (images) inside `gtkWidget` on the screen, not
// descending into the widgets in `skip`.
std::vector<ScreenRect> PicturesIn(void* gtkWidget, const std::vector<void*>& skip);

// Whether the widget, when it is a scrolled window, lets the user move its
// content in each direction: up and down with a scroll bar (the wheel
// scrolls even while an overlay bar is hidden), sideways only with a bar
// that is drawn.
struct ShownScrollBars
{
    bool x = false, y = false;
    // The vertical bar is drawn whether or not the pointer moves over the
    // content (not an overlay bar, which shows only then).
    bool yDrawn = false;
};
ShownScrollBars ScrollBarsOf(void* gtkWidget);

} // namespace platform
