#pragma once

// What happens when a hotkey, a tap, a held mouse button or a screen corner
// fires: the guards, the per-application exclusion, the deferral of the
// paste and capture actions until the modifier keys are up, and the mouse
// activation's checks. The actions themselves run in the main frame,
// behind HotkeyActionTarget. GUI thread only.

#include "core/hotkeys/HotkeyModel.h"
#include "core/hotkeys/MouseActivation.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>

// The programs in which hotkeys are ignored ("/Options/HotKeyAppsFilter":
// program paths separated by '*').
class HotkeyAppFilter
{
public:
    void Configure(const wxString& appsFilter);
    // "*" followed by each program's file name and "*", in lower case.
    const wxString& Pattern() const { return m_pattern; }
    // `programName`: the program's file name, extension included, as the
    // capture filter names it (ApplicationNameFromPath); an empty name
    // (program unknown) is never excluded.
    bool IsExcluded(const wxString& programName) const;

private:
    wxString m_pattern = "*";
};

// The "show" actions: they bring the main window up.
bool IsShowAction(int action);

// The main frame's side.
class HotkeyActionTarget
{
public:
    virtual ~HotkeyActionTarget() = default;
    // Initialized, not closing or being destroyed, no update dialog open.
    virtual bool AcceptsHotkeyActions() = 0;
    // Opens the dialog of a pending update offer; true when it did (the
    // offer then takes the place of the main window).
    virtual bool OpenOfferedUpdate() = 0;
    // The action's handler (the event table's entry for its number).
    virtual void RunHotkeyAction(int action) = 0;
    // True when `topLevel` is the main frame's own window.
    virtual bool IsOwnWindow(std::uint64_t topLevel) = 0;
    // Shows the main window at the pointer; `suppressContextMenu`: the
    // right button's coming release must not open the list's menu.
    virtual void ShowMainWindowAtMouse(bool suppressContextMenu) = 0;
};

// The desktop's side; PlatformHotkeyDesktop in the shell asks the platform.
class HotkeyDesktop
{
public:
    virtual ~HotkeyDesktop() = default;
    virtual std::uint64_t ForegroundWindow() = 0;
    virtual std::uint64_t TopLevelWindow(std::uint64_t window) = 0;
    // The program (file name with extension, as the capture names it)
    // behind a window.
    virtual wxString ProgramName(std::uint64_t window) = 0;
    virtual bool AnyModifierKeyDown() = 0;
    // Sends the release of `button` and runs `then` once the receiver has
    // had a moment to take it (later, from the event loop; never inside).
    virtual void ReleaseMouseButton(platform::input::MouseButton button, std::function<void()> then) = 0;
};

class HotkeyActionDispatcher
{
public:
    enum class Outcome { Ignored, Excluded, Deferred, UpdateOffered, Ran };

    HotkeyActionDispatcher(HotkeyActionTarget& target, HotkeyDesktop& desktop, const HotkeyAppFilter& filter)
        : m_target(target), m_desktop(desktop), m_filter(filter)
    {
    }

    bool IsForegroundAppExcluded();

    // A grab (tapKey 0) or a tap gesture fired `action`.
    Outcome Dispatch(int action, int tapKey);

    // Every 25 ms while an action waits for the modifier keys: runs it once
    // they are up in the same window, drops it when another window came to
    // the front. HasDeferred() tells whether to keep ticking.
    Outcome OnDeferredTick();
    bool HasDeferred() const { return m_deferredAction != 0; }

    // The hold timer ran out with the pointer at (x, y).
    Outcome OnMouseHold(const MouseActivationOptions& options, int holdX, int holdY, int x, int y);
    // The pointer rested in an enabled corner.
    Outcome OnScreenCorner();

private:
    Outcome Run(int action);

    HotkeyActionTarget& m_target;
    HotkeyDesktop& m_desktop;
    const HotkeyAppFilter& m_filter;
    int m_deferredAction = 0;
    std::uint64_t m_deferredWindow = 0;
};
