#pragma once

// The window to paste into: the window the user worked in before the main
// window came up. It is remembered when the main window is shown and gets
// the keyboard focus back when the main window hides, so that a paste
// keystroke sent then reaches it.

#include "platform/WindowInfo.h"

class wxTopLevelWindow;

class PasteTargetKeeper
{
public:
    // `frame` is the main window; it must outlive the keeper.
    explicit PasteTargetKeeper(wxTopLevelWindow* frame) : m_frame(frame) {}

    // Before the main window is shown: the active window becomes the paste
    // target, unless it is the main window itself (shown already) or there
    // is none; then the earlier target stays.
    void RememberTarget();

    platform::WindowId PasteTarget() const { return m_target; }
    // Another way in (the tray icon) names the target itself.
    void SetPasteTarget(platform::WindowId window) { m_target = window; }

    // After the main window was shown: raises it and gives it the keyboard
    // focus through the window manager. False when it has no X window yet.
    bool ActivateFrame() const;

    // After the main window was hidden: the paste target gets the focus
    // back. False when there is none or it has gone meanwhile.
    bool RestoreFocus() const;

private:
    platform::WindowId FrameWindow() const;

    wxTopLevelWindow* m_frame;
    platform::WindowId m_target = 0;
};
