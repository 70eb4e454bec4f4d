#pragma once

// Whether a toolkit window is really on the screen now: mapped and
// viewable, not minimized. GTK reports passing sizes while a window is
// being minimized or unmapped; callers that remember window geometry skip
// those moments. GUI thread only.

#include <functional>

namespace platform {

// `gtkWidget` is wxWindow::GetHandle() of a top-level window.
bool IsWindowViewable(void* gtkWidget);

// Where the window manager really put a mapped top-level window: the top
// left of its frame (decorations included) in root coordinates, as a move
// takes it. False while it is not mapped.
bool FrameOrigin(void* gtkWidget, int& x, int& y);
// The same frame's size too (decorations included). False while it is not
// mapped.
bool FrameRect(void* gtkWidget, int& x, int& y, int& width, int& height);

// Moves a top-level window that is not mapped yet to (x, y) as soon as it
// is: window managers that place new windows by their own rule (openbox
// puts the first one at the top left) ignore a position asked for before
// mapping, but honour a move of a mapped window. Moves at once when the
// window is mapped already; a later call replaces a pending one.
void MoveOnceMapped(void* gtkWidget, int x, int y);

// Calls `moved` at every configure notification of a top-level window,
// also those the toolkit swallows because the position it cached already
// matches (a move the program asked for, finished by the window manager
// later). The call stops when the window is destroyed.
void WatchFrameConfigure(void* gtkWidget, std::function<void()> moved);

// Moves and sizes a mapped top-level window so that its frame (decorations
// included) lies at x, y and measures width x height.
void SetFrameRect(void* gtkWidget, int x, int y, int width, int height);

// Calls `opening` with every file chooser of the toolkit (GtkFileChooserDialog,
// whoever made it) once it is mapped, and again at each move or resize
// until it first has the keyboard: the window manager may still place it
// as it maps it. A later call replaces the function.
void WatchFileChoosersOpening(void (*opening)(void* gtkWindow));

// Gives every top-level window (made by the program, a test or a library)
// the size it will be shown at when wx realizes it for its first showing.
// wx realizes a new top-level window at a 2 x 1 placeholder and shows it
// once the window manager has told its frame extents; GTK then laid the
// window out at that placeholder when it mapped it, far below what a menu
// bar, toolbar or scrolled window needs (GTK-CRITICALs about negative
// sizes), and only later at the real size. Once per process, after the
// toolkit started.
void SizeEveryWindowBeforeFirstShow();

} // namespace platform
