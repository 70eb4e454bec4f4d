/*
 * Records a hotkey from key events in a read-only field and shows it as text. Keys with their
 * modifiers arrive in OnKeyDown, modifier taps from outside through OnCapturedTap. m_hotkey is the
 * accepted value; the text may briefly show held modifiers alone, until a key release or loss of
 * focus shows m_hotkey again. m_win is kept apart and added to each combination pressed, because
 * the Win keys themselves are ignored here.
 */
#include "kit/CMyHotKeyCtrl.h"

#include "core/theme/UiTheme.h"
#include "kit/UiThemeSetup.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"

#include <wx/toplevel.h>

namespace keys = platform::keys;
namespace vk = platform::keys::vk;

CMyHotKeyCtrl::CMyHotKeyCtrl(wxWindow* parent, const WindowsHotKey& initial)
    : wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY | wxTE_PROCESS_ENTER,
                 wxDefaultValidator, "HotkeyEntry"),
      m_hotkey(initial),
      m_win(!initial.IsTap() && (initial.modifiers & keys::ModWin))
{
    SetBackgroundColour(ToWx(GetUiTheme().ControlBackground));
    SetForegroundColour(ToWx(GetUiTheme().Text));
    Bind(wxEVT_KEY_DOWN, &CMyHotKeyCtrl::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &CMyHotKeyCtrl::OnKeyUp, this);
    Bind(wxEVT_KILL_FOCUS, &CMyHotKeyCtrl::OnFocusLost, this);
    // Handled without Skip, so the text field's own menu does not open.
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
    ShowHotkey(m_hotkey);
}

void CMyHotKeyCtrl::ShowHotkey(const WindowsHotKey& hotkey)
{
    wxString text = hotkey.GetDisplayText();
    // SetValue sends a text event, so it is called only for a real change.
    if (text != GetValue())
        SetValue(text);
    SetInsertionPointEnd();
}

void CMyHotKeyCtrl::Clear()
{
    m_hotkey = {};
    m_detector.Clear();
    ShowHotkey(m_hotkey);
}

void CMyHotKeyCtrl::SetWinModifier(bool on)
{
    // A tap takes no Win modifier: asking for it while a tap is set goes to the other branch and
    // leaves m_win false.
    if (on && !m_hotkey.IsTap()) {
        m_win = true;
        if (m_hotkey.IsSet())
            m_hotkey.modifiers |= keys::ModWin;
    } else {
        m_hotkey.modifiers &= ~unsigned(keys::ModWin);
        m_win = false;
    }
    // With no key chosen yet, Win alone is shown but not stored in m_hotkey.
    if (m_hotkey.IsSet())
        ShowHotkey(m_hotkey);
    else
        ShowHotkey(WindowsHotKey{0, std::uint16_t(m_win ? unsigned(keys::ModWin) : 0u), 0, 0});
}

bool CMyHotKeyCtrl::IsCapturingTaps()
{
    wxWindow* top = wxGetTopLevelParent(this);
    return HasFocus() && top && static_cast<wxTopLevelWindow*>(top)->IsActive();
}

void CMyHotKeyCtrl::OnCapturedTap(const WindowsHotKey& hotkey)
{
    m_hotkey = hotkey;
    m_hotkey.modifiers = 0;
    m_win = false;
    ShowHotkey(m_hotkey);
}

int CMyHotKeyCtrl::VirtualKeyOf(const wxKeyEvent& event)
{
    // The key's identity, not what the current layout types with it.
    return platform::input::VirtualKeyOfKeycode(int(event.GetRawKeyFlags()));
}

unsigned CMyHotKeyCtrl::ModifiersOf(const wxKeyEvent& event, int key)
{
    unsigned m = 0;
    if (event.RawControlDown())
        m |= keys::ModCtrl;
    if (event.ShiftDown())
        m |= keys::ModShift;
    if (event.AltDown())
        m |= keys::ModAlt;
    // The toolkit reports the state before the event: a modifier's own
    // press does not carry its bit yet.
    if (key == vk::LControl || key == vk::RControl)
        m |= keys::ModCtrl;
    else if (key == vk::LShift || key == vk::RShift)
        m |= keys::ModShift;
    else if (key == vk::LMenu || key == vk::RMenu)
        m |= keys::ModAlt;
    return m;
}

void CMyHotKeyCtrl::OnKeyDown(wxKeyEvent& event)
{
    // Left to the toolkit, so that Tab still moves the focus.
    if (event.GetKeyCode() == WXK_TAB) {
        event.Skip();
        return;
    }
    int k = VirtualKeyOf(event);
    if (k == 0 || (k >= vk::LWin && k <= vk::Apps))
        return;
    unsigned m = ModifiersOf(event, k);
    unsigned win = m_win ? unsigned(keys::ModWin) : 0u;
    if (keys::IsSidedModifier(k)) {
        // Only a display of the held modifiers; m_hotkey is unchanged. A captured tap stays
        // visible.
        if (!m_hotkey.IsTap())
            ShowHotkey(WindowsHotKey{0, std::uint16_t(m | win), 0, 0});
        return;
    }
    // m leaves out the Win choice, so a bare Backspace clears the field even with m_win on, while
    // Ctrl+Delete is recorded as a hotkey.
    if ((k == vk::Back || k == vk::Delete) && m == 0) {
        Clear();
        return;
    }
    m_hotkey = WindowsHotKey{std::uint16_t(k), std::uint16_t(m | win), 0, 0};
    ShowHotkey(m_hotkey);
}

void CMyHotKeyCtrl::OnKeyUp(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_TAB) {
        event.Skip();
        return;
    }
    ShowHotkey(m_hotkey);
}

void CMyHotKeyCtrl::OnFocusLost(wxFocusEvent& event)
{
    m_detector.Clear();
    ShowHotkey(m_hotkey);
    event.Skip();
}
