#pragma once

// Everything the user triggers from outside the program, wired to the
// desktop: global grabs, raw keys for tap gestures, raw mouse buttons and
// the pointer for mouse activation, and the timers that go with them (the
// wait for a third tap, the deferral of actions until the modifier keys
// are up, the hold and corner timers). The actions reach the main frame
// through HotkeyActionTarget. One per process, owned by the main frame.

#include "core/hotkeys/HotkeyDispatch.h"
#include "core/hotkeys/MouseActivation.h"
#include "core/hotkeys/MyHotKeyControlWrapper.h"
#include "platform/Hotkeys.h"
#include "platform/RawInput.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>

class HotkeyInput : public wxEvtHandler, private HotkeySystem, private HotkeyDesktop
{
public:
    static constexpr int kDeferredTickMs = 25;

    explicit HotkeyInput(HotkeyActionTarget& target);
    ~HotkeyInput() override; // gives back every grab

    // Configure and the editing dialog go through the wrapper.
    MyHotKeyControlWrapper& Hotkeys() { return m_wrapper; }
    HotkeyActionDispatcher& Dispatcher() { return m_dispatcher; }
    // "/Options/HotKeyAppsFilter".
    void SetExcludedApps(const wxString& appsFilter) { m_filter.Configure(appsFilter); }
    bool IsForegroundAppExcluded() { return m_dispatcher.IsForegroundAppExcluded(); }

    // Watches the buttons and the pointer only as far as the options need.
    void SetMouseOptions(const MouseActivationOptions& options);

    // Runs `action` as a fired grab (tap key 0) or tap would.
    void Dispatch(int action, int tapKey);

    // Raw input handled so far, for waiting on it instead of on time.
    struct Seen
    {
        unsigned keys = 0, buttons = 0, motions = 0;
        int lastX = -1, lastY = -1; // the last pointer motion
    };
    const Seen& RawSeen() const { return m_seen; }
    // A tap, hold or corner decision, or a deferred action, is still to come.
    bool IsDecisionPending() const
    {
        return m_tapTimer.IsRunning() || m_mouseTimer.IsRunning() || m_deferredTimer.IsRunning() ||
               m_releaseTimer.IsRunning();
    }

private:
    // HotkeySystem
    bool RegisterHotkey(int id, unsigned modifiers, int key) override;
    void UnregisterHotkey(int id) override;
    bool SetRawKeys(bool on) override;
    std::uint64_t ForegroundWindow() override;
    bool IsKeyDown(int key) override;
    // HotkeyDesktop
    std::uint64_t TopLevelWindow(std::uint64_t window) override;
    wxString ProgramName(std::uint64_t window) override;
    bool AnyModifierKeyDown() override;
    void ReleaseMouseButton(platform::input::MouseButton button, std::function<void()> then) override;

    bool UpdateRawWatching();
    void OnGrab(int id);
    void OnRawKey(const platform::RawKeyEvent& e);
    void HandleTapResult(const HotkeyTapResult& r);
    void OnTapTimer(wxTimerEvent&);
    void OnDeferredTimer(wxTimerEvent&);
    void OnMouseTimer(wxTimerEvent&);
    void ScheduleMouseTimer();
    // The X server's clock, on which raw key times run.
    std::uint32_t ServerNow() const;

    HotkeyAppFilter m_filter;
    HotkeyActionDispatcher m_dispatcher;
    MyHotKeyControlWrapper m_wrapper;
    MouseActivation m_mouse;
    platform::GlobalHotkeys m_grabs;
    platform::RawInput m_raw;
    bool m_keysWanted = false;
    std::int64_t m_serverOffset = 0; // server time minus our monotonic ms
    wxTimer m_tapTimer, m_deferredTimer, m_mouseTimer, m_releaseTimer;
    // What follows a sent button release, once the receiver had its moment.
    std::function<void()> m_afterRelease;
    Seen m_seen;
};
