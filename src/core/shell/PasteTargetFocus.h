#pragma once

// Getting the keyboard to the window a paste or a typed text goes to. The
// keystroke may go out as soon as the target holds the focus; the waits the
// user configures are only the longest the program waits for that, for
// targets that never report it.

#include "platform/DesktopServices.h"

#include <functional>

namespace shell {

class PasteTargetFocus
{
public:
    explicit PasteTargetFocus(platform::WindowService& windows) : m_windows(windows) {}

    // Asks for `target` to be brought to the front unless it is the active
    // window already, and returns: the keys wait for it in WaitForFocus (or
    // the paste host's wait on the loop), the one wait of every way out.
    // False when the target is gone or cannot be activated.
    bool RequestActivation(platform::WindowId target);

    // Waits at most `maxMs` until `target` (0: the active window, whichever
    // it is) holds the keyboard focus; true when it does. A target that is
    // gone is not waited for.
    bool WaitForFocus(platform::WindowId target, int maxMs);

private:
    bool WaitUntil(platform::WindowId target, int maxMs, const std::function<bool()>& holds);

    platform::WindowService& m_windows;
};

} // namespace shell
