#pragma once

// Registers the program's hotkeys: key combinations as global grabs, tap
// gestures through the raw keyboard stream. Translates a fired grab back
// into its action, recognises taps (waiting for a possible third tap when
// a triple tap of the same key is registered too) and, while a hotkey is
// being edited, hands raw keys to the editing control instead. The owner
// runs the actions and the tap timer. GUI thread only.

#include "core/hotkeys/HotkeyModel.h"
#include "core/hotkeys/TapDetector.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>

class wxConfigBase;

// What the wrapper needs of the desktop; the platform's implementation is
// PlatformHotkeySystem (below), tests inject their own.
class HotkeySystem
{
public:
    virtual ~HotkeySystem() = default;
    // False when the combination cannot be had (another program holds it,
    // the key is not on the keyboard, no display).
    virtual bool RegisterHotkey(int id, unsigned modifiers, int key) = 0;
    virtual void UnregisterHotkey(int id) = 0;
    // Starts or stops delivering raw keys (to MyHotKeyControlWrapper::OnRawKey);
    // false on failure.
    virtual bool SetRawKeys(bool on) = 0;
    // The window in front (0: none); only compared for identity.
    virtual std::uint64_t ForegroundWindow() = 0;
    // Whether a (sided) virtual key is really down now.
    virtual bool IsKeyDown(int key) = 0;
};

// The field of an open hotkey editing dialog.
class HotkeyCaptureTarget
{
public:
    virtual ~HotkeyCaptureTarget() = default;
    // The field has the keyboard focus and its dialog is in front.
    virtual bool IsCapturingTaps() = 0;
    virtual TapDetector& CaptureDetector() = 0;
    // A tap gesture was captured (Win already left out).
    virtual void OnCapturedTap(const WindowsHotKey& hotkey) = 0;
};

struct HotkeyTapResult
{
    int action = 0;
    int tapKey = 0;
    int waitMs = 0; // > 0: call OnTapTimeout after this many ms
    friend bool operator==(const HotkeyTapResult&, const HotkeyTapResult&) = default;
};

class MyHotKeyControlWrapper
{
public:
    static constexpr int kMaxRegistrationId = 0xBFFF;

    explicit MyHotKeyControlWrapper(HotkeySystem& system);

    // Registers `list`, compared with the list stored in the configuration
    // (`stored`). With `force` (start-up) every hotkey that can be had is
    // registered and the others reported; without it any failure reports,
    // changes nothing and returns false. Errors go to the log and to the
    // problem reporter.
    bool Configure(const CHotkeList& list, bool force, const CHotkeList& stored);
    bool Configure(const CHotkeList& list, bool force, const wxConfigBase& config);

    // Shows a hotkey that could not be had to the user (the log alone
    // reaches nobody in a program without a console).
    void SetProblemReporter(std::function<void(const wxString& text)> report) { m_report = std::move(report); }
    const std::function<void(const wxString& text)>& ProblemReporter() const { return m_report; }

    // The action of a fired grab; 0 while a hotkey is being edited.
    int GetActionForId(int id) const;

    HotkeyTapResult OnRawKey(int key, bool pressed, std::uint32_t timeMs);
    HotkeyTapResult OnTapTimeout(std::uint32_t nowMs);

    void ResetTapState();          // e.g. after a keyboard went away
    void UnregisterAll();
    void Reset();
    int FindAction(const WindowsHotKey& hotkey) const;

    // The editing dialog's field; nullptr ends capturing.
    void SetCaptureControl(HotkeyCaptureTarget* target);
    HotkeyCaptureTarget* CaptureControl() const { return m_capture; }
    // Raw keys for the editing dialog even without a registered tap.
    bool EnsureRawKeys();
    // While a hotkey editor has the keyboard the combinations are let go,
    // or the editor could never get those the program holds; false takes
    // them again (one that another program took meanwhile is reported).
    void SuspendGrabs(bool suspend);
    bool GrabsSuspended() const { return m_suspended; }

    bool IsRawKeysRegistered() const { return m_rawRegistered; }
    bool HasPendingDoubleTap() const { return m_pending.action != 0; }
    const std::map<int, std::pair<WindowsHotKey, int>>& Registrations() const { return m_registered; }
    const TapDetector& Detector() const { return m_detector; }

private:
    struct Pending
    {
        int action = 0;
        WindowsHotKey gesture;
        std::uint64_t window = 0;
    };

    int NextId(const std::set<int>& used);
    bool PendingMatchesCandidate() const;
    void DropPending();
    void ReportConflict(const WindowsHotKey& hotkey);
    void ReportRegistrationFailure(const WindowsHotKey& hotkey);

    void Report(const wxString& text);

    HotkeySystem& m_system;
    std::function<void(const wxString&)> m_report;
    std::map<int, std::pair<WindowsHotKey, int>> m_registered; // action -> (hotkey, id)
    TapDetector m_detector;
    Pending m_pending;
    int m_nextId = 1;
    bool m_rawRegistered = false;
    bool m_suspended = false;
    HotkeyCaptureTarget* m_capture = nullptr;
};
