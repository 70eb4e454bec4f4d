/*
 * Decides whether a fired hotkey, tap, held button or screen corner leads to an action, and
 * reports the decision as an Outcome. The filter turns the program list into one star-separated
 * string and looks names up in it. Dispatch applies the checks for taps and update offers, then
 * hands over to Run, which checks the exclusion once more and calls the target. One action at a
 * time can wait for the modifier keys; OnDeferredTick later sends it through Dispatch again.
 */
#include "core/hotkeys/HotkeyDispatch.h"

#include "core/util/ProgramNames.h"

#include <cstdlib>

void HotkeyAppFilter::Configure(const wxString& appsFilter)
{
    wxString pattern = "*";
    for (const wxString& path : SplitProgramList(appsFilter)) {
        const wxString name = ProgramEntryName(path);
        if (!name.empty())
            pattern += name + "*";
    }
    // Lower case must come first, so that ".EXE" is cut as well. Entries named Foo.EXE and bar end
    // up as "*foo*bar*".
    pattern.MakeLower();
    pattern.Replace(".exe*", "*");
    m_pattern = pattern;
}

bool HotkeyAppFilter::IsExcluded(const wxString& programName) const
{
    if (programName.empty())
        return false;
    const wxString name = programName.Lower();
    // The stars on both sides make this a whole-name match: "foo" is not found in "*foobar*".
    if (m_pattern.find("*" + name + "*") != wxString::npos)
        return true;
    // Entries kept from Windows lists lost their ".exe" above.
    return name.EndsWith(".exe") && name.length() > 4 &&
           m_pattern.find("*" + name.Left(name.length() - 4) + "*") != wxString::npos;
}

bool IsShowAction(int action)
{
    return action == HotkeyShowMainWindow || action == HotkeyShowHistory || action == HotkeyShowSnippets1 ||
           action == HotkeyShowSnippets2 || action == HotkeyShowSnippets3;
}

namespace {
bool SparedByExclusion(int action)
{
    return action == HotkeyClipMenu || action == HotkeyToggleMonitoring;
}
} // namespace

bool HotkeyActionDispatcher::IsForegroundAppExcluded()
{
    std::uint64_t fg = m_desktop.ForegroundWindow();
    return fg && m_filter.IsExcluded(m_desktop.ProgramName(fg));
}

HotkeyActionDispatcher::Outcome HotkeyActionDispatcher::Dispatch(int action, int tapKey)
{
    if (action <= 0 || !m_target.AcceptsHotkeyActions())
        return Outcome::Ignored;
    if (tapKey != 0) {
        // Checked before the deferral, so that nothing is left waiting for an excluded program.
        if (!SparedByExclusion(action) && IsForegroundAppExcluded())
            return Outcome::Excluded;
        if ((action == HotkeyPastePlain || action == HotkeySmartCapture) && m_desktop.AnyModifierKeyDown()) {
            // The tapped keys are still down: pasting or copying now would
            // send them along with our keystroke.
            m_deferredAction = action;
            m_deferredWindow = m_desktop.ForegroundWindow();
            return Outcome::Deferred;
        }
    }
    // The order matters: OpenOfferedUpdate may open a dialog, so it is asked last and only for a
    // show action that is not excluded.
    if (IsShowAction(action) && !IsForegroundAppExcluded() && m_target.OpenOfferedUpdate())
        return Outcome::UpdateOffered;
    return Run(action);
}

HotkeyActionDispatcher::Outcome HotkeyActionDispatcher::Run(int action)
{
    if (action > kLastHotkeyAction)
        return Outcome::Ignored; // reserved numbers
    if (!SparedByExclusion(action) && IsForegroundAppExcluded())
        return Outcome::Excluded;
    m_target.RunHotkeyAction(action);
    return Outcome::Ran;
}

HotkeyActionDispatcher::Outcome HotkeyActionDispatcher::OnDeferredTick()
{
    if (!m_deferredAction)
        return Outcome::Ignored;
    std::uint64_t fg = m_desktop.ForegroundWindow();
    // Keep waiting only while the same window is in front; after a change of window the action is
    // dropped below even if keys are still held.
    if (fg == m_deferredWindow && m_desktop.AnyModifierKeyDown())
        return Outcome::Deferred;
    int action = m_deferredAction;
    // Cleared before Dispatch, so that the action runs at most once. The tap key 0 passed below
    // keeps it from being deferred again, while the other guards are checked afresh.
    m_deferredAction = 0;
    if (fg != m_deferredWindow)
        return Outcome::Ignored; // the user went elsewhere meanwhile
    return Dispatch(action, 0);
}

HotkeyActionDispatcher::Outcome HotkeyActionDispatcher::OnMouseHold(const MouseActivationOptions& options,
                                                                    int holdX, int holdY, int x, int y)
{
    // A move of exactly MouseMoveDelta on an axis still counts as holding still.
    if (std::abs(x - holdX) > options.MouseMoveDelta || std::abs(y - holdY) > options.MouseMoveDelta)
        return Outcome::Ignored;
    std::uint64_t fg = m_desktop.ForegroundWindow();
    if (fg && m_target.IsOwnWindow(m_desktop.TopLevelWindow(fg)))
        return Outcome::Ignored;
    if (IsForegroundAppExcluded())
        return Outcome::Excluded;
    auto button = ButtonOfMouseMode(options.MouseMode);
    const bool suppressMenu = options.MouseMode == 2;
    if (options.MouseSendKeyUp && button) {
        // The window comes up after the other program took the release.
        HotkeyActionTarget& target = m_target;
        // The callback runs after this method has returned. It holds the target itself and a copy
        // of the flag, so it does not need the dispatcher, but the target must still exist by
        // then.
        m_desktop.ReleaseMouseButton(*button, [&target, suppressMenu] { target.ShowMainWindowAtMouse(suppressMenu); });
        return Outcome::Ran;
    }
    m_target.ShowMainWindowAtMouse(suppressMenu);
    return Outcome::Ran;
}

HotkeyActionDispatcher::Outcome HotkeyActionDispatcher::OnScreenCorner()
{
    if (IsForegroundAppExcluded())
        return Outcome::Excluded;
    m_target.ShowMainWindowAtMouse(false);
    return Outcome::Ran;
}
