#pragma once

// What a native widget needs on the screen. GTK applies a font or style
// change to a widget only at its next layout pass and measures it in the old
// style until then; a widget given that old size is allocated less than it
// needs once the new style applies (GTK-CRITICALs about negative sizes,
// cut text). Widgets are passed as opaque pointers (GtkWidget*). GUI thread.

namespace platform {

// The least width GTK accepts for the widget: pending style changes are
// applied first, and the widget's own size request is left out. 0 for a
// null widget.
int NeededWidth(void* gtkWidget);

} // namespace platform
