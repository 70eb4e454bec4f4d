#pragma once

// Event loops run inside the main one: a menu shown, a modal dialog, a drag,
// a clipboard read waiting for its owner. Code that called one is still on
// the stack below it and returns into its objects when the loop ends, so
// those objects must outlive it.

namespace platform::loops {

// From now on drags are followed, so that EndMenusAndDrags can cancel one.
// Call once the toolkit has started.
void FollowDrags();

// True while the calling code runs inside such a loop (on the GUI thread,
// from an event's handler).
bool InsideNestedLoop();

// Dismisses every menu shown (a popup and the submenus it opened, a menu of
// a menu bar) as Escape would, and cancels a drag under way; their loops
// return once the event loop runs again. Modal dialogs are the caller's to
// end (EndModal), since only the toolkit's dialog class knows them.
void EndMenusAndDrags();

} // namespace platform::loops
