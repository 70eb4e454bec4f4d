#include "core/shell/PasteTargetFocus.h"

#include <memory>

namespace shell {

bool PasteTargetFocus::RequestActivation(platform::WindowId target)
{
    if (target == 0 || !m_windows.IsWindow(target))
        return false;
    if (m_windows.TopLevelWindow(m_windows.ForegroundWindow()) == target)
        return true;
    return m_windows.ActivateWindow(target);
}

bool PasteTargetFocus::WaitForFocus(platform::WindowId target, int maxMs)
{
    if (target != 0 && !m_windows.IsWindow(target))
        return false;
    return WaitUntil(target, maxMs, [&] { return m_windows.HasKeyboardFocus(target); });
}

bool PasteTargetFocus::WaitUntil(platform::WindowId target, int maxMs, const std::function<bool()>& holds)
{
    if (holds())
        return true;
    // Asked again once the watch is in place: a change between the first
    // question and the watch would otherwise go unseen until the bound.
    bool changed = true;
    bool gone = false;
    const std::unique_ptr<platform::FocusWatch> watch = m_windows.WatchFocus(target, [&changed] { changed = true; });
    const bool done = m_windows.RunEventsUntil(
        [&] {
            if (!changed)
                return false;
            changed = false;
            gone = target != 0 && !m_windows.IsWindow(target);
            return gone || holds();
        },
        maxMs);
    return done && !gone;
}

} // namespace shell
