/*
 * Makes one XSync round trip, with False so that queued events are kept.
 */
#include "platform/ServerSync.h"

#include "platform/X11.h"

namespace platform {

bool SyncWithServer()
{
    Display* display = x11::MainDisplay();
    if (!display)
        return false;
    XSync(display, False);
    return true;
}

} // namespace platform
