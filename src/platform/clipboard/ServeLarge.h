#pragma once

// Serving large targets of this program's write.
// GTK copies a target whole before it sends any of it: for a joined
// selection of tens of megabytes that is a copy into fresh memory on this
// thread for each request. A target of kServeInChunksFrom bytes or more is
// served here instead, in incremental chunks straight from the offer's
// bytes, one chunk for each deletion the requestor makes, so the loop runs
// between chunks. Over a connection of its own: the requestor's window gets
// our event mask there without touching GDK's. GUI thread.

#include <gdk/gdk.h>

namespace platform::clipboard::detail {

// The filter, on every window: takes a request for a large target of this
// program's current write off GTK's hands; everything else goes on to GTK.
GdkFilterReturn ServeLargeTargets(GdkXEvent* xevent, GdkEvent*, gpointer);

} // namespace platform::clipboard::detail
