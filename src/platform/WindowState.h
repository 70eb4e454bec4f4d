#pragma once

// Whether a toolkit window is really on the screen now: mapped and
// viewable, not minimized. GTK reports passing sizes while a window is
// being minimized or unmapped; callers that remember window geometry skip
// those moments. GUI thread only.

namespace platform {

// `gtkWidget` is wxWindow::GetHandle() of a top-level window.
bool IsWindowViewable(void* gtkWidget);

} // namespace platform
