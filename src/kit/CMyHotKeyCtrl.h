#pragma once

// The field of the hotkey editing dialog: shows the combination the user
// presses (or the modifier tap the hotkey wrapper captures for it) instead
// of taking typed text.

#include "core/hotkeys/HotkeyModel.h"
#include "core/hotkeys/MyHotKeyControlWrapper.h"
#include "core/hotkeys/TapDetector.h"

#include <wx/textctrl.h>

class CMyHotKeyCtrl : public wxTextCtrl, public HotkeyCaptureTarget
{
public:
    CMyHotKeyCtrl(wxWindow* parent, const WindowsHotKey& initial);

    const WindowsHotKey& GetHotkey() const { return m_hotkey; }
    void ShowHotkey(const WindowsHotKey& hotkey);
    void SetWinModifier(bool on);
    bool WinModifier() const { return m_win; }

    // No hotkey; the field empty.
    void Clear() override;

    // HotkeyCaptureTarget
    bool IsCapturingTaps() override;
    TapDetector& CaptureDetector() override { return m_detector; }
    void OnCapturedTap(const WindowsHotKey& hotkey) override;

    // The sided virtual key and the modifier bits of a key event.
    static int VirtualKeyOf(const wxKeyEvent& event);
    static unsigned ModifiersOf(const wxKeyEvent& event, int key);

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnFocusLost(wxFocusEvent& event);

    WindowsHotKey m_hotkey;
    TapDetector m_detector;
    bool m_win = false;
};
