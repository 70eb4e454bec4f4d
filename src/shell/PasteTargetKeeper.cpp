/*
 * Keeps the id of the last active window that did not belong to the frame, so that focus can go
 * back to it; the frame's own id is looked up on each call.
 */
#include "shell/PasteTargetKeeper.h"

#include "platform/WindowControl.h"

#include <wx/toplevel.h>

platform::WindowId PasteTargetKeeper::FrameWindow() const
{
    return platform::WindowIdOfNativeHandle(m_frame->GetHandle());
}

void PasteTargetKeeper::RememberTarget()
{
    const platform::WindowId active = platform::ForegroundWindow();
    if (active == 0)
        return;
    const platform::WindowId frame = FrameWindow();
    // Top-level windows are compared, so an active child of the frame doesn't replace the target.
    if (frame != 0 && platform::TopLevelWindow(active) == platform::TopLevelWindow(frame))
        return;
    m_target = active;
}

bool PasteTargetKeeper::ActivateFrame() const
{
    const platform::WindowId frame = FrameWindow();
    return frame != 0 && platform::ActivateWindow(frame);
}

bool PasteTargetKeeper::RestoreFocus() const
{
    if (m_target == 0 || !platform::IsWindow(m_target))
        return false;
    return platform::ActivateWindow(m_target);
}
