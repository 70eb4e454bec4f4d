#pragma once

#include <chrono>
#include <functional>

#include <wx/gdicmn.h>

class wxWindow;

namespace testsupport {

// Runs the GUI event loop until `done` holds or the deadline passes; returns
// the last value of `done`. Tests wait on the event they expect, never on a
// bare sleep. The default deadlines are long: they only end a wait that has
// failed, and a busy two-core machine took more than 5 s for what a quiet one
// does at once.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Dispatches what the event loop already holds, without waiting for more:
// after a round trip to the X server, what it sent before is handed out.
void PumpPending();

// Waits until the X server has handled what this program sent so far and
// the loop has handed out every event that came before: what earlier input
// caused has happened. Timers still to run are not waited for.
bool Settle(std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Repaints `window` and waits until it has painted, then settles.
bool WaitPainted(wxWindow* window, std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Waits until every enabled button inside `window` draws its text in the
// colour `reference` (an enabled button) draws its own in: a button just
// enabled fades in from its disabled look over a few frames, and a picture
// taken before that ends shows it disabled.
bool WaitButtonsLookEnabled(wxWindow* window, wxWindow* reference,
                            std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Drags with the mouse from `start` to `end` (screen points). The list
// under `start` runs the drop source's own loop once the drag starts, which
// `started` tells; the rest of the gesture runs inside that loop, each step
// once what the last one caused has happened (the drop target's answer
// included), so the release falls where the target has seen the pointer.
// True once the button is released and `ended` holds (the drag loop is over).
bool DragWithMouse(wxPoint start, wxPoint end, const std::function<bool()>& started,
                   const std::function<bool()>& ended, std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Destroys a window and runs the loop until it is deleted (wx deletes
// top-level windows at idle time).
bool DestroyAndWait(wxWindow* window, std::chrono::milliseconds deadline = std::chrono::seconds(20));

} // namespace testsupport
