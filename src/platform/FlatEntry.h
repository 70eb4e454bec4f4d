#pragma once

// Text entries drawn inside a plate of our own: GTK's frame, focus outline
// and shadow of the entry go, its colours stay as the toolkit set them.
// Widgets are passed as opaque pointers (GtkWidget*). GUI thread only.

namespace platform {

// False when the widget is not a GTK entry (or holds none).
bool MakeEntryFlat(void* gtkWidget);

} // namespace platform
