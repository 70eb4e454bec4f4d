/*
 * Converts hotkeys between their stored text, the list keyed by action number and the texts shown
 * to the user. Loading reads one setting and parses it leniently, skipping bad entries; saving
 * writes the same format back, with three fields for a key combination and six for a tap. Settings
 * of older versions are converted into that list by ConvertOldHotkeys, which loads, overwrites
 * five actions and saves. Display texts are built from English key names that are translated last,
 * so that sorting and table lookups work on fixed spellings.
 */
#include "core/hotkeys/HotkeyModel.h"

#include "core/util/Version.h"
#include "platform/KeyCodes.h"

#include <wx/arrstr.h>
#include <wx/config.h>
#include <wx/intl.h>

#include <algorithm>
#include <iterator>
#include <optional>

namespace keys = platform::keys;

// Each entry is action, modifiers, key: "1,2,68" gives action 1 the modifiers 2 and the key 68.
// Actions 4 to 13 start with key 0 and no modifiers.
const char* const kDefaultHotkeyList =
    "1,2,68;2,6,38;3,6,40;4,0,0;5,0,0;6,0,0;7,0,0;8,0,0;9,0,0;10,0,0;11,0,0;12,0,0;13,0,0;";

namespace {

// A whole field of decimal digits with an optional minus sign; values
// beyond int range are no numbers.
std::optional<long long> ParseNumber(const wxString& field)
{
    size_t i = 0, n = field.length();
    bool negative = false;
    if (i < n && field[i] == '-') {
        negative = true;
        ++i;
    }
    // Refuses an empty field, a lone minus sign and more than ten digits. Ten digits cannot
    // overflow the long long below, so the range check can wait until after the loop.
    if (i == n || n - i > 10)
        return std::nullopt;
    long long value = 0;
    for (; i < n; ++i) {
        wxUniChar c = field[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c.GetValue() - '0');
    }
    // The limit applies to the digits without their sign, so results run from -2147483647 to
    // 2147483647 and callers can cast them to int.
    if (value > 0x7fffffffLL)
        return std::nullopt;
    return negative ? -value : value;
}

// A tap is a left or right modifier pressed two or three times, optionally while a different such
// modifier is held; a held key of 0 means none. The casts rely on ParseNumber having kept the
// values in int range.
bool IsValidTap(long long tapKey, long long tapCount, long long heldKey)
{
    if (!keys::IsSidedModifier(int(tapKey)) || (tapCount != 2 && tapCount != 3))
        return false;
    return heldKey == 0 || (keys::IsSidedModifier(int(heldKey)) && heldKey != tapKey);
}

// The English key names of the platform layer and of the shortcut texts,
// shown in the interface language; the stored hotkeys keep their numbers.
const char* const kKeyNames[] = {
    wxTRANSLATE_IN_CONTEXT("key", "Backspace"), wxTRANSLATE_IN_CONTEXT("key", "Tab"),
    wxTRANSLATE_IN_CONTEXT("key", "Clear"), wxTRANSLATE_IN_CONTEXT("key", "Enter"),
    wxTRANSLATE_IN_CONTEXT("key", "Shift"), wxTRANSLATE_IN_CONTEXT("key", "Ctrl"),
    wxTRANSLATE_IN_CONTEXT("key", "Alt"), wxTRANSLATE_IN_CONTEXT("key", "Pause"),
    wxTRANSLATE_IN_CONTEXT("key", "Caps Lock"), wxTRANSLATE_IN_CONTEXT("key", "Esc"),
    wxTRANSLATE_IN_CONTEXT("key", "Space"), wxTRANSLATE_IN_CONTEXT("key", "Page Up"),
    wxTRANSLATE_IN_CONTEXT("key", "Page Down"), wxTRANSLATE_IN_CONTEXT("key", "End"),
    wxTRANSLATE_IN_CONTEXT("key", "Home"), wxTRANSLATE_IN_CONTEXT("key", "Left"),
    wxTRANSLATE_IN_CONTEXT("key", "Up"), wxTRANSLATE_IN_CONTEXT("key", "Right"),
    wxTRANSLATE_IN_CONTEXT("key", "Down"), wxTRANSLATE_IN_CONTEXT("key", "Select"),
    wxTRANSLATE_IN_CONTEXT("key", "Print Screen"), wxTRANSLATE_IN_CONTEXT("key", "Execute"),
    wxTRANSLATE_IN_CONTEXT("key", "Insert"), wxTRANSLATE_IN_CONTEXT("key", "Delete"),
    wxTRANSLATE_IN_CONTEXT("key", "Help"), wxTRANSLATE_IN_CONTEXT("key", "Left Win"),
    wxTRANSLATE_IN_CONTEXT("key", "Right Win"), wxTRANSLATE_IN_CONTEXT("key", "Application"),
    wxTRANSLATE_IN_CONTEXT("key", "Sleep"), wxTRANSLATE_IN_CONTEXT("key", "Num Separator"),
    wxTRANSLATE_IN_CONTEXT("key", "Num Del"), wxTRANSLATE_IN_CONTEXT("key", "Num Lock"),
    wxTRANSLATE_IN_CONTEXT("key", "Scroll Lock"), wxTRANSLATE_IN_CONTEXT("key", "Left Shift"),
    wxTRANSLATE_IN_CONTEXT("key", "Right Shift"), wxTRANSLATE_IN_CONTEXT("key", "Left Ctrl"),
    wxTRANSLATE_IN_CONTEXT("key", "Right Ctrl"), wxTRANSLATE_IN_CONTEXT("key", "Left Alt"),
    wxTRANSLATE_IN_CONTEXT("key", "Right Alt"), wxTRANSLATE_IN_CONTEXT("key", "Browser Back"),
    wxTRANSLATE_IN_CONTEXT("key", "Browser Forward"), wxTRANSLATE_IN_CONTEXT("key", "Browser Refresh"),
    wxTRANSLATE_IN_CONTEXT("key", "Browser Stop"), wxTRANSLATE_IN_CONTEXT("key", "Browser Search"),
    wxTRANSLATE_IN_CONTEXT("key", "Browser Favorites"), wxTRANSLATE_IN_CONTEXT("key", "Browser Home"),
    wxTRANSLATE_IN_CONTEXT("key", "Volume Mute"), wxTRANSLATE_IN_CONTEXT("key", "Volume Down"),
    wxTRANSLATE_IN_CONTEXT("key", "Volume Up"), wxTRANSLATE_IN_CONTEXT("key", "Next Track"),
    wxTRANSLATE_IN_CONTEXT("key", "Previous Track"), wxTRANSLATE_IN_CONTEXT("key", "Stop Media"),
    wxTRANSLATE_IN_CONTEXT("key", "Play/Pause Media"), wxTRANSLATE_IN_CONTEXT("key", "Start Mail"),
    wxTRANSLATE_IN_CONTEXT("key", "Select Media"), wxTRANSLATE_IN_CONTEXT("key", "Start Application 1"),
    wxTRANSLATE_IN_CONTEXT("key", "Start Application 2"), wxTRANSLATE_IN_CONTEXT("key", "Super"),
    wxTRANSLATE_IN_CONTEXT("key", "Arrow Up"), wxTRANSLATE_IN_CONTEXT("key", "Arrow Down"),
    wxTRANSLATE_IN_CONTEXT("key", "Arrow Left"), wxTRANSLATE_IN_CONTEXT("key", "Arrow Right"),
};

// Only names spelled exactly as in kKeyNames are translated; others, such as letters, come back
// unchanged. A new key name must be added to the table to be translated.
wxString KeyDisplayName(const wxString& english)
{
    for (const char* name : kKeyNames)
        if (english == name)
            return wxGetTranslation(english, wxString(), "key");
    return english;
}

wxString SystemKeyName(int key)
{
    return KeyDisplayName(wxString::FromUTF8(keys::KeyName(key)));
}

wxString SidedName(int key)
{
    static const int kPlain[] = {keys::vk::Shift, keys::vk::Control, keys::vk::Menu};
    // The sided keys lie in pairs from LShift on, left before right, in the order of kPlain. An
    // offset of 3 gives index 1, Control, and being odd means right. Callers must check
    // IsSidedModifier first, since other keys would index outside the array.
    int plain = kPlain[(key - keys::vk::LShift) / 2];
    bool right = (key - keys::vk::LShift) % 2 == 1;
    return wxString::Format(right ? _("Right %s") : _("Left %s"), SystemKeyName(plain));
}

} // namespace

wxString WindowsHotKey::GetDisplayText() const
{
    if (IsTap() && keys::IsSidedModifier(key)) {
        // The escaped bytes are the UTF-8 multiplication sign, giving for example "Left Ctrl × 2".
        // A held key is put in front: "Left Shift + Left Ctrl × 2".
        wxString text = wxString::Format(wxGetTranslation(wxString::FromUTF8("%s \xc3\x97 %d")), SidedName(key), tapCount);
        if (keys::IsSidedModifier(heldKey))
            text = wxString::Format(_("%s + %s"), SidedName(heldKey), text);
        return text;
    }
    // Between the keys of a combination ("Ctrl + D"); German writes
    // "Strg+D", as its menus do.
    const wxString plus = wxGETTEXT_IN_CONTEXT("key", " + ");
    // The modifiers come in a fixed order: Super, Ctrl, Shift, Alt. Each brings its own separator,
    // so with key 0 the text ends in one, and with nothing set it is empty.
    wxString text;
    if (modifiers & keys::ModWin)
        text += KeyDisplayName("Super") + plus;
    if (modifiers & keys::ModCtrl)
        text += SystemKeyName(keys::vk::Control) + plus;
    if (modifiers & keys::ModShift)
        text += SystemKeyName(keys::vk::Shift) + plus;
    if (modifiers & keys::ModAlt)
        text += SystemKeyName(keys::vk::Menu) + plus;
    if (key != 0)
        text += SystemKeyName(key);
    return text;
}

// Takes English shortcut texts, where alternatives are separated by a backslash between blanks,
// and handles each alternative on its own: split at the plus signs, sort, translate, join.
wxString ShortcutDisplayText(const wxString& keys)
{
    const wxString either = " \\ ";
    wxString text;
    for (size_t start = 0;;) {
        const size_t end = keys.find(either, start);
        // The escape character 0 turns off wxSplit's default backslash escaping. For the last
        // alternative the length is npos, meaning the rest of the text.
        wxArrayString names = wxSplit(keys.substr(start, end == wxString::npos ? end : end - start), '+', 0);
        // Modifiers in the order the toolkit writes the accelerators beside
        // these texts in the same menus ("Shift+Ctrl+S").
        static const char* const kModifierOrder[] = {"Shift", "Ctrl", "Alt", "Super"};
        // A name that is not a modifier ranks 4, one past the table, and so lands after the
        // modifiers.
        const auto rank = [](const wxString& name) {
            const auto* at = std::find(std::begin(kModifierOrder), std::end(kModifierOrder), name);
            return int(at - std::begin(kModifierOrder));
        };
        // Sorted before translation, because the ranks compare English names. "Ctrl+Shift+S" has
        // ranks 1, 0, 4 and becomes "Shift+Ctrl+S". The stable sort keeps names of equal rank in
        // their given order.
        std::stable_sort(names.begin(), names.end(),
                         [&](const wxString& a, const wxString& b) { return rank(a) < rank(b); });
        for (size_t i = 0; i < names.size(); ++i)
            text += (i ? "+" : "") + KeyDisplayName(names[i]);
        if (end == wxString::npos)
            return text;
        // Between keys that do the same.
        text += wxGETTEXT_IN_CONTEXT("key", " \\ ");
        start = end + either.length();
    }
}

CHotkeList ParseHotkeyList(const wxString& text)
{
    CHotkeList list;
    for (const wxString& entry : wxSplit(text, ';', '\\')) {
        wxArrayString fields = wxSplit(entry, ',', '\\');
        // This also skips the empty piece after a closing semicolon.
        if (fields.size() < 3)
            continue;
        auto action = ParseNumber(fields[0]);
        auto modifiers = ParseNumber(fields[1]);
        auto key = ParseNumber(fields[2]);
        // Key 0 is accepted: such an entry records that the action has no key, and it stays in the
        // list.
        if (!action || *action <= 0 || !modifiers || !key || *key < 0 || *key > 254)
            continue;
        WindowsHotKey hotkey;
        hotkey.key = std::uint16_t(*key);
        // Only the four lowest modifier bits are kept; higher ones are dropped without rejecting
        // the entry.
        hotkey.modifiers = std::uint16_t(*modifiers & 15);
        // Six fields describe a tap. If the last three are not a valid tap, the combination from
        // the first three stays in force.
        if (fields.size() == 6) {
            auto tapKey = ParseNumber(fields[3]);
            auto tapCount = ParseNumber(fields[4]);
            auto heldKey = ParseNumber(fields[5]);
            if (tapKey && tapCount && heldKey && IsValidTap(*tapKey, *tapCount, *heldKey)) {
                // Starts afresh so that a tap carries no modifiers from the second field.
                hotkey = {};
                hotkey.key = std::uint16_t(*tapKey);
                hotkey.tapCount = int(*tapCount);
                hotkey.heldKey = std::uint16_t(*heldKey);
            }
        }
        list.emplace(int(*action), hotkey); // the first entry of an action wins
    }
    return list;
}

// The inverse of ParseHotkeyList. A tap writes 0 for modifiers and key and puts its own key in the
// fourth field; action 1 with modifiers 2 and key 68 gives "1,2,68;".
wxString FormatHotkeyList(const CHotkeList& list)
{
    wxString text;
    for (const auto& [action, hotkey] : list) {
        if (hotkey.IsTap())
            text += wxString::Format("%d,0,0,%d,%d,%d;", action, int(hotkey.key), hotkey.tapCount,
                                     int(hotkey.heldKey));
        else
            text += wxString::Format("%d,%d,%d;", action, int(hotkey.modifiers), int(hotkey.key));
    }
    return text;
}

CHotkeList LoadHotkeyList(const wxConfigBase& config)
{
    wxString text = config.Read("/Options/HotKeysList", wxString());
    // The defaults stand in only for a missing or empty setting. A text without one valid entry
    // gives an empty list, while an empty list, once saved, is read back as the defaults.
    return ParseHotkeyList(text.empty() ? wxString(kDefaultHotkeyList) : text);
}

void SaveHotkeyList(wxConfigBase& config, const CHotkeList& list)
{
    config.Write("/Options/HotKeysList", FormatHotkeyList(list));
}

void SetHotkey(CHotkeList& list, int action, const WindowsHotKey& hotkey)
{
    // Replaces an existing entry, unlike parsing, where the first entry of an action wins.
    list[action] = hotkey;
}

WindowsHotKey GetHotkey(const CHotkeList& list, int action)
{
    auto it = list.find(action);
    return it == list.end() ? WindowsHotKey{} : it->second;
}

// Translates the flag bits of the old settings: 1 is Shift, 2 Ctrl, 4 Alt and 0x40 Win. Flags 3
// therefore mean Shift with Ctrl; other bits are ignored.
unsigned HotkeyFlagsToModifiers(unsigned flags)
{
    unsigned modifiers = 0;
    if (flags & 1)
        modifiers |= keys::ModShift;
    if (flags & 2)
        modifiers |= keys::ModCtrl;
    if (flags & 4)
        modifiers |= keys::ModAlt;
    if (flags & 0x40)
        modifiers |= keys::ModWin;
    return modifiers;
}

// Returns false and writes nothing unless the stored version is above 0 and below 5.3. The old
// settings are left in place, so another call with the same version overwrites actions 1 to 5
// again.
bool ConvertOldHotkeys(wxConfigBase& config, double storedVersion)
{
    if (!(storedVersion > 0 && storedVersion < 5.3))
        return false;
    struct OldPair
    {
        const char* keyName;
        const char* flagsName;
        long keyDefault;
        long flagsDefault; // -1: 3 when the key is set, else 0
        int action;
    };
    // The setting whose name ends in VK holds the flags and the one without it holds the key.
    static const OldPair kPairs[] = {
        {"/Options/HotKey", "/Options/HotKeyVK", 68, 2, 1},
        {"/Options/HotKeyPrev", "/Options/HotKeyPrevVK", 38, 3, 2},
        {"/Options/HotKeyNext", "/Options/HotKeyNextVK", 40, 3, 3},
        {"/Options/HotKeyPlain", "/Options/HotKeyPlainVK", 0, -1, 4},
        {"/Options/HotKeySmartCapture", "/Options/HotKeySmartCaptureVK", 0, 0, 5},
    };
    // Starting from the loaded list keeps the actions that have no old setting, such as 6 and
    // above.
    CHotkeList list = LoadHotkeyList(config);
    for (const OldPair& pair : kPairs) {
        long key = config.Read(pair.keyName, pair.keyDefault);
        // With -1 the default depends on the key just read: a plain-paste key of 86 without stored
        // flags gets 3, Shift with Ctrl, while key 0 gets 0.
        long flagsDefault = pair.flagsDefault >= 0 ? pair.flagsDefault : (key != 0 ? 3 : 0);
        long flags = config.Read(pair.flagsName, flagsDefault);
        WindowsHotKey hotkey;
        // Old files were written by the program itself, but a key outside
        // the virtual-key range is no hotkey.
        if (key > 0 && key <= 254) {
            hotkey.key = std::uint16_t(key);
            hotkey.modifiers = std::uint16_t(HotkeyFlagsToModifiers(unsigned(flags)));
        }
        // Stored even when the old key was 0 or out of range, so that the action ends up without a
        // hotkey instead of keeping the one already in the list.
        SetHotkey(list, pair.action, hotkey);
    }
    SaveHotkeyList(config, list);
    return true;
}

// Several names reuse texts translated for menus and labels, so their extra characters are removed
// after translation. An unknown action gives an empty name.
wxString HotkeyActionName(int action)
{
    const auto paren = [](const wxString& a, const wxString& b) { return a + " (" + b + ")"; };
    switch (action) {
    case HotkeyShowMainWindow:
        return wxString::FromUTF8(AppDisplayName());
    case HotkeyShowHistory:
        return _("Clipboard history");
    case HotkeyShowSnippets1:
        return _("Snippets") + " #1";
    case HotkeyShowSnippets2:
        return _("Snippets") + " #2";
    case HotkeyShowSnippets3:
        return _("Snippets") + " #3";
    case HotkeyPrevClip:
        return _("Quickly copy the previous clip to the clipboard");
    case HotkeyNextClip:
        return _("Quickly copy the next clip to the clipboard");
    case HotkeyPrevClipPlain:
        return paren(_("Quickly copy the previous clip to the clipboard"), _("Plain text"));
    case HotkeyNextClipPlain:
        return paren(_("Quickly copy the next clip to the clipboard"), _("Plain text"));
    case HotkeyClipMenu:
        return _("Paste menu");
    case HotkeyToggleMonitoring: {
        wxString name = _("&Monitor clipboard");
        // Removes the mnemonic mark, wherever the translation has put it.
        name.Replace("&", wxString());
        return name;
    }
    case HotkeyPastePlain: {
        wxString name = _("Paste current clipboard contents as plain text:");
        // Tested first because a translation may lack the colon, and RemoveLast would then cut a
        // letter.
        if (name.EndsWith(":"))
            name.RemoveLast();
        return name;
    }
    case HotkeySmartCapture:
        return _("Smart Capture");
    default:
        return wxString();
    }
}

// Finds another action that already uses the hotkey; 0 means none, which is unambiguous because
// parsed action numbers start at 1. The action being edited is passed in so that it does not clash
// with itself.
int ActionHoldingHotkey(const CHotkeList& list, const WindowsHotKey& hotkey, int action)
{
    // Without this check, actions that have no hotkey would all count as sharing one.
    if (!hotkey.IsSet())
        return 0;
    for (const auto& [other, h] : list)
        if (other != action && h == hotkey)
            return other;
    return 0;
}
