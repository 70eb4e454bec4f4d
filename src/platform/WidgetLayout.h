#pragma once

// Layout the toolkit's own requests do not always bring. Widgets are passed
// as opaque pointers (GtkWidget*). GUI thread.

namespace platform {

// Lays the widget out again at once in the place it has, and redraws it. A
// slider places its handle only when it is laid out; the request it makes
// for that after a value change can stop at a parent that still holds an
// older one, and the handle then stays where it was. Nothing for a null or
// hidden widget.
void PlaceAgain(void* gtkWidget);

// Gives every widget of the widget's window the size it still waits for, as
// the next frame would. A widget shown since the last frame has none yet,
// and a redraw forced before that frame draws it with negative sizes.
void AllocatePendingSizes(void* gtkWidget);

// Makes a scrolled widget show its scroll bars whenever its contents do
// not fit, not only while the pointer moves over it (GTK's overlay bars):
// a window cut to the screen must show that there is more. Nothing for a
// widget that does not scroll.
void ShowScrollBarsAlways(void* gtkWidget);

// The colour the widget's text is drawn in at this moment, 0xRRGGBB (for a
// button: its label's). A change of state fades the colour in over a few
// frames: a picture taken before it ends shows the old state.
unsigned TextColourOf(void* gtkWidget);

} // namespace platform
