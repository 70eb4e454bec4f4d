#pragma once

// Event loops run inside the main one: a modal dialog (the program's own,
// one the toolkit runs, a question of a toolkit dialog), a menu shown, a
// drag, a clipboard read waiting for its owner. Code that called one is
// still on the stack below it and returns into its objects when the loop
// ends, so those objects must outlive it.
//
// One list says which are open, in the order they opened, the innermost
// last. It is kept as the toolkit shows and hides its windows and begins and
// ends drags, so it knows the toolkit's own dialogs as well as the
// program's. An entry leaves it once its window is gone and its loop has
// returned.

#include <functional>

namespace platform::loops {

// From now on dialogs, menus and drags are followed. Call once the toolkit
// has started.
void FollowLoops();

// True while the calling code runs inside such a loop (on the GUI thread,
// from an event's handler).
bool InsideNestedLoop();

// A modal dialog, a menu or a drag is open.
bool AnyOpen();

// The native window of the innermost modal dialog open, the program's or
// the toolkit's; null when none is.
void* InnermostDialog();

enum class Ending
{
    Done,    // no loop is left
    Ended,   // one was ended now
    Waiting, // one ended before has not returned yet
};

// Ends the innermost loop, and the next ones as long as they are gone at
// once; one whose loop has still to return holds the others up, since its
// loop would take their ending for its own. A menu is dismissed from its
// outermost shell as Escape does, a drag cancelled, a toolkit dialog
// answered Cancel; a dialog of the program's own goes to `endOwnDialog`
// with its native window, which ends its loop and returns true (false: it
// is closed as its close box would).
Ending EndInnermost(const std::function<bool(void* window)>& endOwnDialog);

} // namespace platform::loops
