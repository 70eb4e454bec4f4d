#pragma once

// Gives a control of a top-level window the keyboard through the window
// manager, as a click on the window would: Raise alone does not take the
// focus from another program's window.

#include "platform/WindowControl.h"
#include "support/EventWait.h"

#include <wx/toplevel.h>

namespace testsupport {

inline bool FocusInWindow(wxTopLevelWindow* window, wxWindow* control)
{
    const platform::WindowId id = platform::WindowIdOfNativeHandle(window->GetHandle());
    const bool mapped = PumpUntil([&] {
        if (id == 0 || !window->IsShownOnScreen())
            return false;
        for (const auto& e : platform::TopLevelWindows())
            if (e.window == id)
                return true;
        return false;
    });
    if (!mapped)
        return false;
    platform::ActivateWindow(id);
    control->SetFocus();
    return PumpUntil([&] { return window->IsActive() && wxWindow::FindFocus() == control; });
}

} // namespace testsupport
