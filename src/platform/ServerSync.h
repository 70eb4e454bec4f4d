#pragma once

namespace platform {

// Waits until the X server has handled every request made so far on the
// GUI's display connection; the events it sent before are then queued for
// the event loop. Lets tests check what input did NOT cause once it has all
// been handed out. False when there is no X display.
bool SyncWithServer();

} // namespace platform
