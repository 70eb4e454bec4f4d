#pragma once

// The hotkeys of the program's actions and their one stored form,
// "/Options/HotKeysList". Keys are Windows virtual-key codes and modifier
// bits (platform/KeyCodes.h) so that stored lists stay portable; the
// platform layer maps them to X keysyms and modifier masks.

#include <wx/string.h>

#include <cstdint>
#include <map>

class wxConfigBase;

// The action numbers (the id of a hotkey event; 0 means none). 14 to 20
// are reserved and bound to nothing.
enum HotkeyAction : int {
    HotkeyNone = 0,
    HotkeyShowMainWindow = 1,
    HotkeyPrevClip = 2,
    HotkeyNextClip = 3,
    HotkeyPastePlain = 4,
    HotkeySmartCapture = 5,
    HotkeyShowHistory = 6,
    HotkeyShowSnippets1 = 7,
    HotkeyPrevClipPlain = 8,
    HotkeyNextClipPlain = 9,
    HotkeyClipMenu = 10,
    HotkeyShowSnippets2 = 11,
    HotkeyShowSnippets3 = 12,
    HotkeyToggleMonitoring = 13,
};
constexpr int kLastHotkeyAction = 13;

// One hotkey: a key combination, or a tap gesture (a sided modifier tapped
// two or three times, optionally while another sided modifier is held).
struct WindowsHotKey
{
    std::uint16_t key = 0;       // virtual key 1..254; 160..165 for a tap; 0: none
    std::uint16_t modifiers = 0; // Alt 1, Ctrl 2, Shift 4, Win 8; 0 for a tap
    int tapCount = 0;            // 0, or 2 or 3 for a tap gesture
    std::uint16_t heldKey = 0;   // 0, or a sided modifier held during the taps

    bool IsTap() const { return tapCount != 0; }
    bool IsSet() const { return key != 0; }
    friend bool operator==(const WindowsHotKey&, const WindowsHotKey&) = default;

    // "Ctrl + Shift + D", "Left Ctrl × 2", "Right Shift + Left Ctrl × 3";
    // empty for no hotkey.
    wxString GetDisplayText() const;
};

// A shortcut as menus and tooltips describe it, "Ctrl+C \ Arrow Left",
// with each key name in the interface language; the text given is English.
wxString ShortcutDisplayText(const wxString& keys);

// The action's name as the Hotkeys page shows it (to say which hotkey
// already has a combination); empty for numbers that are no action.
wxString HotkeyActionName(int action);

// The hotkeys by ascending action number, at most one per action.
using CHotkeList = std::map<int, WindowsHotKey>;

extern const char* const kDefaultHotkeyList;

// The action other than `action` whose hotkey in `list` is `hotkey`; 0
// for none (and for no hotkey).
int ActionHoldingHotkey(const CHotkeList& list, const WindowsHotKey& hotkey, int action);

// The stored text read into a list: malformed entries are skipped, an
// invalid tap gesture leaves no hotkey, the first entry of an action wins.
CHotkeList ParseHotkeyList(const wxString& text);
// The stored text of a list, in action order.
wxString FormatHotkeyList(const CHotkeList& list);

// "/Options/HotKeysList"; the default when it is missing or empty.
CHotkeList LoadHotkeyList(const wxConfigBase& config);
// Writes the list (does not flush).
void SaveHotkeyList(wxConfigBase& config, const CHotkeList& list);

void SetHotkey(CHotkeList& list, int action, const WindowsHotKey& hotkey);
// All fields 0 when the action has none.
WindowsHotKey GetHotkey(const CHotkeList& list, int action);

// The flag bits of the old separate keys (Shift 1, Ctrl 2, Alt 4, Win 0x40)
// as modifier bits (Shift 4, Ctrl 2, Alt 1, Win 8); other bits are dropped.
unsigned HotkeyFlagsToModifiers(unsigned flags);

// Moves the separate hotkey keys of versions before 5.3 into the list.
// Runs only when `storedVersion` (from "/updates/version") is above 0 and
// below 5.3; returns whether it converted.
bool ConvertOldHotkeys(wxConfigBase& config, double storedVersion);
