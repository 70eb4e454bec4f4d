/*
 * Turns global grabs, raw keys, raw buttons and pointer motion into actions for the dispatcher.
 * Grabs and finished taps meet in Dispatch, while button and motion events feed m_mouse, whose
 * decisions are collected when the mouse timer polls it. The object is also the desktop side that
 * the wrapper and the dispatcher call back into. What raw input is watched is worked out afresh
 * from m_keysWanted and the mouse options whenever either is set.
 */
#include "shell/HotkeyInput.h"

#include "core/util/Clock.h"
#include "core/clips/FormatFilter.h"
#include "core/util/ProgramNames.h"
#include "platform/Input.h"
#include "platform/WindowControl.h"
#include "platform/WindowInfo.h"

#include <algorithm>

namespace {

// The four timers all send wxEVT_TIMER to this one object, so the id alone picks the handler.
enum { IdTapTimer = wxID_HIGHEST + 1, IdDeferredTimer, IdMouseTimer, IdReleaseTimer };

// The time the program under the pointer gets to take a sent release
// before our window comes up over it.
constexpr int kReleaseMomentMs = 32;

} // namespace

HotkeyInput::HotkeyInput(HotkeyActionTarget& target)
    : m_dispatcher(target, *this, m_filter),
      m_wrapper(*this),
      m_grabs([this](int id) { OnGrab(id); }),
      m_tapTimer(this, IdTapTimer),
      m_deferredTimer(this, IdDeferredTimer),
      m_mouseTimer(this, IdMouseTimer),
      m_releaseTimer(this, IdReleaseTimer)
{
    Bind(
        wxEVT_TIMER,
        [this](wxTimerEvent&) {
            if (auto then = std::move(m_afterRelease)) {
                // A moved-from std::function has no defined content, so it is emptied explicitly,
                // and before the call: `then` may send another release and store its own follow-up
                // here.
                m_afterRelease = nullptr;
                then();
            }
        },
        IdReleaseTimer);
    Bind(wxEVT_TIMER, &HotkeyInput::OnTapTimer, this, IdTapTimer);
    Bind(wxEVT_TIMER, &HotkeyInput::OnDeferredTimer, this, IdDeferredTimer);
    Bind(wxEVT_TIMER, &HotkeyInput::OnMouseTimer, this, IdMouseTimer);
}

HotkeyInput::~HotkeyInput()
{
    m_tapTimer.Stop();
    m_deferredTimer.Stop();
    m_mouseTimer.Stop();
    m_releaseTimer.Stop();
    // Done here rather than left to the members: m_grabs is declared after m_wrapper and so is
    // destroyed before it.
    m_wrapper.UnregisterAll();
    m_raw.Stop();
}

bool HotkeyInput::RegisterHotkey(int id, unsigned modifiers, int key)
{
    return m_grabs.Register(id, modifiers, key) == platform::HotkeyResult::Ok;
}

void HotkeyInput::UnregisterHotkey(int id)
{
    m_grabs.Unregister(id);
}

// If watching cannot start with keys added, the old wish is restored and the watch rebuilt, so
// mouse activation keeps its handlers. Only a failed switch-on returns false.
bool HotkeyInput::SetRawKeys(bool on)
{
    bool was = m_keysWanted;
    m_keysWanted = on;
    if (!UpdateRawWatching() && on) {
        m_keysWanted = was;
        UpdateRawWatching();
        return false;
    }
    return true;
}

std::uint64_t HotkeyInput::ForegroundWindow()
{
    return platform::ForegroundWindow();
}

bool HotkeyInput::IsKeyDown(int key)
{
    return platform::input::IsKeyDown(key);
}

std::uint64_t HotkeyInput::TopLevelWindow(std::uint64_t window)
{
    return platform::TopLevelWindow(window);
}

wxString HotkeyInput::ProgramName(std::uint64_t window)
{
    // The capture filter's name, so one list entry excludes a program from both.
    return ApplicationNameFromPath(ProgramPathFromBytes(platform::ProgramPath(platform::ProcessOfWindow(window))));
}

bool HotkeyInput::AnyModifierKeyDown()
{
    return platform::input::AnyModifierKeyDown();
}

void HotkeyInput::ReleaseMouseButton(platform::input::MouseButton button, std::function<void()> then)
{
    platform::input::SendMouseButton(button, false);
    // A timer, not a sleep: the GUI keeps running while the other program
    // takes the release.
    m_afterRelease = std::move(then);
    // There is room for one follow-up: another call within the 32 ms replaces it and starts the
    // wait again.
    m_releaseTimer.StartOnce(kReleaseMomentMs);
}

void HotkeyInput::SetMouseOptions(const MouseActivationOptions& options)
{
    m_mouse.SetOptions(options);
    // A wait begun under the old options must not fire under the new ones; the next button or
    // motion event schedules its own.
    m_mouseTimer.Stop();
    UpdateRawWatching();
}

// Sets a handler only for the kinds of input now wanted. With none wanted the watch stops, which
// counts as success.
bool HotkeyInput::UpdateRawWatching()
{
    const MouseActivationOptions& mouse = m_mouse.Options();
    platform::RawInput::Handlers handlers;
    if (m_keysWanted) {
        handlers.key = [this](const platform::RawKeyEvent& e) {
            ++m_seen.keys;
            OnRawKey(e);
        };
        // Keys the lost keyboard held send no release: taps start afresh.
        handlers.devicesRemoved = [this] {
            m_tapTimer.Stop();
            m_wrapper.ResetTapState();
        };
    }
    if (ButtonOfMouseMode(mouse.MouseMode)) {
        handlers.button = [this](const platform::RawButtonEvent& e) {
            ++m_seen.buttons;
            m_mouse.OnButton(e.button, e.pressed, e.x, e.y, SystemClock().TickMs());
            ScheduleMouseTimer();
        };
    }
    if (mouse.AnyCorner()) {
        handlers.motion = [this](int x, int y) {
            ++m_seen.motions;
            m_seen.lastX = x;
            m_seen.lastY = y;
            // Asked at each motion, so the corners follow a change of screen size.
            platform::ScreenSize screen = platform::VirtualScreenSize();
            m_mouse.OnMotion(x, y, screen.width, screen.height, SystemClock().TickMs());
            ScheduleMouseTimer();
        };
    }
    if (!handlers.key && !handlers.button && !handlers.motion) {
        m_raw.Stop();
        return true;
    }
    return m_raw.Start(std::move(handlers));
}

std::uint32_t HotkeyInput::ServerNow() const
{
    // With a key stamped 5000 at our tick 1200 the offset is 3800, so at tick 1450 this gives
    // 5250. The cast wraps at 32 bits, as the server's time does.
    return std::uint32_t(std::int64_t(SystemClock().TickMs()) + m_serverOffset);
}

void HotkeyInput::OnGrab(int id)
{
    Dispatch(m_wrapper.GetActionForId(id), 0);
}

void HotkeyInput::OnRawKey(const platform::RawKeyEvent& e)
{
    m_serverOffset = std::int64_t(e.timeMs) - std::int64_t(SystemClock().TickMs());
    HandleTapResult(m_wrapper.OnRawKey(e.key, e.pressed, e.timeMs));
}

// A positive waitMs means the gesture is still open, and the action is not looked at yet.
// Otherwise the timer stops, so no stale timeout follows; action 0 runs nothing.
void HotkeyInput::HandleTapResult(const HotkeyTapResult& r)
{
    if (r.waitMs > 0) {
        m_tapTimer.StartOnce(r.waitMs);
        return;
    }
    m_tapTimer.Stop();
    if (r.action)
        Dispatch(r.action, r.tapKey);
}

void HotkeyInput::Dispatch(int action, int tapKey)
{
    if (m_dispatcher.Dispatch(action, tapKey) == HotkeyActionDispatcher::Outcome::Deferred)
        m_deferredTimer.Start(kDeferredTickMs);
}

void HotkeyInput::OnTapTimer(wxTimerEvent&)
{
    // The timeout's result takes the same path as a key's, so it may run an action or ask for a
    // further wait.
    HandleTapResult(m_wrapper.OnTapTimeout(ServerNow()));
}

void HotkeyInput::OnDeferredTimer(wxTimerEvent&)
{
    // The tick comes before the check, so the timer stops in the same round that empties the
    // queue.
    m_dispatcher.OnDeferredTick();
    if (!m_dispatcher.HasDeferred())
        m_deferredTimer.Stop();
}

void HotkeyInput::ScheduleMouseTimer()
{
    auto wait = m_mouse.NextWait(SystemClock().TickMs());
    if (!wait) {
        m_mouseTimer.Stop();
        return;
    }
    // A decision already due (wait 0) still goes through the timer, after 1 ms, instead of being
    // made inside the raw event.
    m_mouseTimer.StartOnce(int(std::max<std::uint32_t>(1, *wait)));
}

void HotkeyInput::OnMouseTimer(wxTimerEvent&)
{
    switch (m_mouse.Poll(SystemClock().TickMs())) {
    case MouseActivation::Fired::Hold: {
        // Asked of the desktop now, because motion is watched only when a corner is set.
        platform::ScreenPoint p = platform::PointerPosition();
        m_dispatcher.OnMouseHold(m_mouse.Options(), m_mouse.HoldStartX(), m_mouse.HoldStartY(), p.x, p.y);
        break;
    }
    case MouseActivation::Fired::Corner:
        m_dispatcher.OnScreenCorner();
        break;
    case MouseActivation::Fired::None:
        break;
    }
    ScheduleMouseTimer();
}
