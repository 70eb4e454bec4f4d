/*
 * Keeps the registered hotkeys as a map from action to hotkey and id, where id 0 means that no
 * grab is held, as for taps. Configure replaces the map only when it accepts the new list, and
 * fired grabs and recognised taps are looked up in it. Raw keys pass through a tap detector, and a
 * double tap that may still become a triple is parked in m_pending until a later key or the
 * timeout settles it. While a capture target is set, raw keys go to its detector and run no
 * action.
 */
#include "core/hotkeys/MyHotKeyControlWrapper.h"

#include <wx/config.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <vector>

MyHotKeyControlWrapper::MyHotKeyControlWrapper(HotkeySystem& system) : m_system(system)
{
    // The probe keeps `this`, so the wrapper must stay at one address for as long as the detector
    // may call it.
    m_detector.SetKeyProbe([this](int key) { return m_system.IsKeyDown(key); });
}

void MyHotKeyControlWrapper::Report(const wxString& text)
{
    wxLogError("%s", text);
    if (m_report)
        m_report(text);
}

void MyHotKeyControlWrapper::ReportConflict(const WindowsHotKey& hotkey)
{
    Report(wxString::Format(_("The hotkey conflicts with another Kestrivon hotkey: %s"), hotkey.GetDisplayText()));
}

void MyHotKeyControlWrapper::ReportRegistrationFailure(const WindowsHotKey& hotkey)
{
    // No settings window to point at yet: say what happened.
    Report(_("Unable to register the hotkey combination") + ": " + hotkey.GetDisplayText() + "\n" +
           _("Another program is probably using it."));
}

int MyHotKeyControlWrapper::NextId(const std::set<int>& used)
{
    // Ids run round from 1 to 0xBFFF and skip 0, which stands for no grab.
    for (int tries = 0; tries <= kMaxRegistrationId; ++tries) {
        int id = m_nextId;
        m_nextId = m_nextId >= kMaxRegistrationId ? 1 : m_nextId + 1;
        if (!used.count(id))
            return id;
    }
    return 0; // cannot happen: at most a few dozen ids are in use
}

bool MyHotKeyControlWrapper::Configure(const CHotkeList& list, bool force, const wxConfigBase& config)
{
    return Configure(list, force, LoadHotkeyList(config));
}

bool MyHotKeyControlWrapper::Configure(const CHotkeList& list, bool force, const CHotkeList& stored)
{
    auto unchanged = [&](int action, const WindowsHotKey& hotkey) {
        return GetHotkey(stored, action) == hotkey;
    };

    // Only changed hotkeys are checked, but against the whole list and before anything is grabbed.
    // Without this pass, a changed action 2 equal to an untouched action 9 would be accepted
    // below, and action 9 would then be passed over silently.
    if (!force) {
        for (const auto& [action, hotkey] : list) {
            if (!hotkey.IsSet() || unchanged(action, hotkey))
                continue;
            for (const auto& [other, otherKey] : list) {
                if (other != action && otherKey == hotkey) {
                    ReportConflict(hotkey);
                    return false;
                }
            }
        }
    }

    std::set<int> usedIds;
    for (const auto& [action, entry] : m_registered)
        usedIds.insert(entry.second);

    std::map<int, std::pair<WindowsHotKey, int>> next;
    std::vector<int> newIds;
    bool refused = false;
    for (const auto& [action, hotkey] : list) {
        if (!hotkey.IsSet())
            continue;
        bool conflict = false, failed = false;
        for (const auto& [earlier, entry] : next) {
            if (entry.first == hotkey)
                conflict = true;
        }
        int id = 0;
        // Taps keep id 0 and share one raw key stream, started by the first that needs it.
        if (!conflict && hotkey.IsTap()) {
            if (!m_rawRegistered)
                m_rawRegistered = m_system.SetRawKeys(true);
            failed = !m_rawRegistered;
        } else if (!conflict) {
            // A combination already held keeps its id even when it moves to another action, so it
            // is not grabbed a second time.
            for (const auto& [other, entry] : m_registered) {
                if (entry.first == hotkey && entry.second != 0)
                    id = entry.second;
            }
            if (!id) {
                // The ids of the old list count as taken because its grabs are released only after
                // the new list is accepted.
                std::set<int> taken = usedIds;
                taken.insert(newIds.begin(), newIds.end());
                id = NextId(taken);
                if (id && m_system.RegisterHotkey(id, hotkey.modifiers, hotkey.key))
                    newIds.push_back(id);
                else
                    failed = true;
            }
        }
        if (!conflict && !failed) {
            next[action] = {hotkey, id};
            continue;
        }
        if (!force && unchanged(action, hotkey))
            continue; // the user did not touch it: pass it over silently
        if (conflict)
            ReportConflict(hotkey);
        else
            ReportRegistrationFailure(hotkey);
        if (force)
            continue;
        // Only the grabs made in this call are undone; reused ids still belong to m_registered,
        // which stays as it was.
        for (int newId : newIds)
            m_system.UnregisterHotkey(newId);
        refused = true;
        break;
    }

    if (!refused) {
        std::set<int> keep;
        for (const auto& [action, entry] : next)
            keep.insert(entry.second);
        for (const auto& [action, entry] : m_registered) {
            if (entry.second != 0 && !keep.count(entry.second))
                m_system.UnregisterHotkey(entry.second);
        }
        m_registered = std::move(next);
    }
    // Reset also stops a raw key stream started above for a tap that was then refused. It is
    // skipped during editing because it would end the capture.
    if (!m_capture)
        Reset();
    return !refused;
}

int MyHotKeyControlWrapper::GetActionForId(int id) const
{
    if (m_capture || id == 0)
        return 0;
    for (const auto& [action, entry] : m_registered) {
        if (entry.second == id)
            return action;
    }
    return 0;
}

int MyHotKeyControlWrapper::FindAction(const WindowsHotKey& hotkey) const
{
    for (const auto& [action, entry] : m_registered) {
        if (entry.first == hotkey)
            return action;
    }
    return 0;
}

bool MyHotKeyControlWrapper::PendingMatchesCandidate() const
{
    return m_detector.Candidate() == m_pending.gesture.key &&
           m_detector.HeldKey() == m_pending.gesture.heldKey &&
           m_detector.TapCount() == m_pending.gesture.tapCount;
}

void MyHotKeyControlWrapper::DropPending()
{
    // A candidate that has moved on to another gesture is left alone.
    if (PendingMatchesCandidate())
        m_detector.ClearCandidate();
    m_pending = {};
}

HotkeyTapResult MyHotKeyControlWrapper::OnRawKey(int key, bool pressed, std::uint32_t timeMs)
{
    if (!m_rawRegistered)
        return {};
    if (m_capture) {
        if (m_capture->IsCapturingTaps()) {
            if (auto gesture = m_capture->CaptureDetector().OnKey(key, pressed, timeMs))
                m_capture->OnCapturedTap(*gesture);
        }
        return {};
    }
    // This comes before the detector sees the key, so a double tap made in one window is not
    // completed or run in another.
    if (m_pending.action && m_system.ForegroundWindow() != m_pending.window)
        DropPending();
    auto gesture = m_detector.OnKey(key, pressed, timeMs);
    // A triple tap replaces the parked double, so only the triple's action can run. Other key
    // events merely ask whether the wait is over.
    if (gesture && gesture->tapCount == 3)
        m_pending = {};
    else if (m_pending.action)
        return OnTapTimeout(timeMs);
    if (!gesture)
        return {};
    int action = FindAction(*gesture);
    if (!action)
        return {};
    if (gesture->tapCount == 2) {
        WindowsHotKey triple = *gesture;
        triple.tapCount = 3;
        // With the same key bound to both × 2 and × 3, the second tap returns a wait instead of an
        // action; without the × 3 binding it fires at once.
        if (FindAction(triple)) {
            m_pending.action = action;
            m_pending.gesture = *gesture;
            m_pending.window = m_system.ForegroundWindow();
            return OnTapTimeout(timeMs);
        }
    }
    return {action, gesture->key, 0};
}

HotkeyTapResult MyHotKeyControlWrapper::OnTapTimeout(std::uint32_t nowMs)
{
    if (m_pending.action && m_system.ForegroundWindow() != m_pending.window)
        DropPending();
    if (!m_pending.action)
        return {};
    if (PendingMatchesCandidate()) {
        // The wait counts from the press while the key is down, otherwise from the last release.
        std::uint32_t since = m_detector.IsKeyDown(m_detector.Candidate()) ? m_detector.CandidateDownTime()
                                                                          : m_detector.LastReleaseTime();
        std::uint32_t elapsed = nowMs - since;
        // The extra 1 makes the timer end just past the limit, where this test fails: 100 ms
        // elapsed gives a wait of kTapMs - 99.
        if (elapsed <= TapDetector::kTapMs)
            return {0, 0, int(TapDetector::kTapMs + 1 - elapsed)};
    }
    // Copied first, since DropPending empties m_pending.
    HotkeyTapResult fired{m_pending.action, m_pending.gesture.key, 0};
    DropPending();
    return fired;
}

void MyHotKeyControlWrapper::ResetTapState()
{
    m_pending = {};
    m_detector.Clear();
    if (m_capture)
        m_capture->CaptureDetector().Clear();
}

void MyHotKeyControlWrapper::Reset()
{
    m_detector.Clear();
    m_pending = {};
    m_capture = nullptr;
    if (!m_rawRegistered)
        return;
    // One registered tap is enough to keep the raw key stream running.
    for (const auto& [action, entry] : m_registered) {
        if (entry.first.IsTap())
            return;
    }
    // On failure the flag stays set, so the next Reset tries again.
    if (m_system.SetRawKeys(false))
        m_rawRegistered = false;
}

void MyHotKeyControlWrapper::UnregisterAll()
{
    for (const auto& [action, entry] : m_registered) {
        if (entry.second != 0)
            m_system.UnregisterHotkey(entry.second);
    }
    // Emptied before Reset, which would otherwise find a registered tap and leave raw keys on.
    m_registered.clear();
    Reset();
}

void MyHotKeyControlWrapper::SetCaptureControl(HotkeyCaptureTarget* target)
{
    m_capture = target;
    // Taps begun before the switch must not complete a gesture after it.
    m_detector.Clear();
    m_pending = {};
}

void MyHotKeyControlWrapper::SuspendGrabs(bool suspend)
{
    if (suspend == m_suspended)
        return;
    m_suspended = suspend;
    // The ids stay in the map while suspended, so resuming grabs each combination under its former
    // id. Taps hold no grab and are passed over.
    for (auto& [action, entry] : m_registered) {
        auto& [hotkey, id] = entry;
        if (hotkey.IsTap() || id == 0)
            continue;
        if (suspend)
            m_system.UnregisterHotkey(id);
        else if (!m_system.RegisterHotkey(id, hotkey.modifiers, hotkey.key)) {
            id = 0; // held by nobody here: nothing to give back later
            ReportRegistrationFailure(hotkey);
        }
    }
}

// A stream started here with no tap registered runs until the next Reset stops it.
bool MyHotKeyControlWrapper::EnsureRawKeys()
{
    if (!m_rawRegistered)
        m_rawRegistered = m_system.SetRawKeys(true);
    return m_rawRegistered;
}
