/*
 * Keeps one table of configuration keys and offers lookup, reading and writing on top of it. A
 * read finds the row, takes the stored text or the row's default, and clamps integers into the
 * row's range. The WriteIfDifferent functions take any key and do not consult the table, so a
 * caller that wants a value in range must pass it through Clamp first. Nothing here acts on a
 * row's rule or live flag; they are data for the callers. The table is built once and stays
 * unchanged.
 */
#include "core/options/OptionKeys.h"

#include "core/options/LiveOptions.h"

#include <wx/config.h>

#include <algorithm>
#include <cstdint>

namespace options {

namespace {

using enum KeyType;
constexpr WriteRule Changed = WriteRule::WhenChanged;
constexpr WriteRule Always = WriteRule::Always;

// Columns follow the field order of KeySpec: page, key, type, default text, min, max, rule, live.
// The pair 0, -1 means no range, so such an integer is never clamped, while 0, 30 limits
// MenuCountCHItem to 0..30. Defaults are text for every type and must parse as the row's type. A
// default that LiveOptions also holds has to be changed in both places, except for the two shared
// string constants.
std::vector<KeySpec> MakeTable()
{
    return {
        // General
        {"General", "/Options/ShowAtActiveMonitor", Bool, "0", 0, -1, Changed, true},
        {"General", "/Options/ShowIconInSystray", Bool, "1", 0, -1, Changed, false},
        {"General", "/Options/MinimizeOnRun", Bool, "1", 0, -1, Always, false},
        {"General", "/Options/MinimizeOnClose", Bool, "1", 0, -1, Changed, true},
        {"General", "/updates/CCheckForUpdates", Bool, "1", 0, -1, Always, false},
        {"General", "/Options/PlaySound", Bool, "0", 0, -1, Changed, false},
        {"General", "/Options/PlaySoundFile", String, "sound1.wav", 0, -1, Changed, false},
        // Hotkeys
        {"Hotkeys", "/Options/HotKeysList", String, "", 0, -1, Changed, false},
        {"Hotkeys", "/Options/AutomaticalyPasteClipAtQuickCopy", Bool, "1", 0, -1, Changed, true},
        {"Hotkeys", "/Options/MenuCountCHItem", Int, "10", 0, 30, Changed, true},
        {"Hotkeys", "/Options/MenuSnippetsMode", Int, "2", 0, 2, Changed, true},
        {"Hotkeys", "/Options/MenuShowPosition", Int, "1", 0, 1, Changed, true},
        {"Hotkeys", "/Options/UseShortcutsCH", Bool, "1", 0, -1, Changed, true},
        {"Hotkeys", "/Options/PasteAfterShrortcutCH", Bool, "1", 0, -1, Changed, true},
        {"Hotkeys", "/Options/UseShortcutsSN", Bool, "1", 0, -1, Changed, true},
        {"Hotkeys", "/Options/PasteAfterShrortcutSN", Bool, "1", 0, -1, Changed, true},
        {"Hotkeys", "/Options/ShowShortcutLabelsOnRight", Bool, "0", 0, -1, Changed, true},
        {"Hotkeys", "/Options/ShowShortcutLabelsOnlyWithCtrl", Bool, "0", 0, -1, Changed, true},
        {"Hotkeys", "/Options/ShortcutList", String, kDefaultShortcutList, 0, -1, Changed, true},
        {"Hotkeys", "/Options/AutoShowSmartCaptureMenu", Bool, "1", 0, -1, Changed, true},
        // Mouse
        {"Mouse", "/Options/MouseMode", Int, "0", 0, 5, Changed, true},
        {"Mouse", "/Options/MouseDelay", Int, "1000", 0, -1, Changed, true},
        {"Mouse", "/Options/MouseSendKeyUp", Bool, "1", 0, -1, Changed, true},
        {"Mouse", "/Options/MouseCorner1", Bool, "0", 0, -1, Changed, true},
        {"Mouse", "/Options/MouseCorner2", Bool, "0", 0, -1, Changed, true},
        {"Mouse", "/Options/MouseCorner3", Bool, "0", 0, -1, Changed, true},
        {"Mouse", "/Options/MouseCorner4", Bool, "0", 0, -1, Changed, true},
        // Clip preview
        {"ClipPreview", "/Options/AutomaticallyShowTooltipWhenOpen", Bool, "1", 0, -1, Changed, true},
        {"ClipPreview", "/Options/ShowTooltipInMainWindow", Bool, "1", 0, -1, Changed, true},
        {"ClipPreview", "/Options/ShowTooltipOnHover", Bool, "1", 0, -1, Changed, true},
        {"ClipPreview", "/Options/FixedSizeTooltip", Bool, "1", 0, -1, Changed, false},
        {"ClipPreview", "/Options/PreviewFixedWidth", Int, "400", 200, 700, Changed, false},
        {"ClipPreview", "/Options/PreviewFixedLines", Int, "6", 3, 30, Changed, false},
        {"ClipPreview", "/Options/PreviewMaxImageWidth", Int, "800", 200, 1600, Changed, false},
        // Paste
        {"Paste", "/Options/PasteWithCtrlV", Bool, "0", 0, -1, Changed, true},
        {"Paste", "/Options/RestoreClipboard", Bool, "1", 0, -1, Changed, true},
        {"Paste", "/Options/Sleep", Int, "200", 0, -1, Always, true},
        // Advanced
        {"Advanced", "/Options/SearchOtherKeyboardLayouts", Bool, "0", 0, -1, Changed, true},
        {"Advanced", "/Options/NewestClipsAtTheTop", Bool, "0", 0, -1, Changed, false},
        {"Advanced", "/Options/countLastClipsToShowLess", Int, "100", 1, INT32_MAX, Changed, false},
        {"Advanced", "/Options/countLastClipsToShowMore", Int, "1000", 1, INT32_MAX, Changed, false},
        {"Advanced", "/Options/AlwaysMoveFocusToNewCatchedClip", Bool, "0", 0, -1, Changed, true},
        {"Advanced", "/Options/TitleLength", Int, "70", 1, INT32_MAX, Changed, false},
        {"Advanced", "/Options/NumberOfDuplicateCheck", Int, "5", 0, INT32_MAX, Changed, false},
        {"Advanced", "/Options/CatchDataCopiedFromKestrivon", Int, "1", 0, 2, Changed, true},
        {"Advanced", "/Options/PastingClipIsDefaultAction", Bool, "1", 0, -1, Changed, true},
        {"Advanced", "/Options/SearchString", String, kDefaultSearchString, 0, -1, Changed, true},
        {"Advanced", "/Options/DontCatchDataWithCVIF", Bool, "1", 0, -1, Changed, false},
        {"Advanced", "/Options/AddClipboardViewerIgnoreFormatWhenPasting", Bool, "1", 0, -1, Changed, true},
        {"Advanced", "/Options/AddClipboardViewerIgnoreFormatWhenCopying", Bool, "0", 0, -1, Changed, true},
        {"Advanced", "/Options/AddClipboardViewerIgnoreFormatWhenRestoring", Bool, "1", 0, -1, Changed, true},
        {"Advanced", "/Options/IncrementalSearchDelay", Int, "200", 1, INT32_MAX, Changed, true},
        {"Advanced", "/Options/CatchSleep", Int, "20", 0, INT32_MAX, Changed, true},
        {"Advanced", "/Options/TypeInDelay", Int, "3", 0, 20, Changed, true},
        {"Advanced", "/Options/FilterOutBigTextClips", Int, "100", 0, INT32_MAX, Changed, true},
        {"Advanced", "/Options/ExitConfirmation", Bool, "1", 0, -1, Changed, true},
    };
}

// The flag is needed because a missing key and a stored empty text both return an empty string.
wxString Stored(const wxConfigBase& config, const wxString& key, bool* found)
{
    wxString text;
    *found = config.Read(key, &text);
    return text;
}

} // namespace

bool KeySpec::DefaultBool() const
{
    // Only the exact text "1" is true; "true" or "yes" as a default would count as false.
    return wxString(fallback) == "1";
}

int64_t KeySpec::DefaultInt() const
{
    wxLongLong_t v = 0;
    // A default that is not a number gives 0, so calling this on a text row such as PlaySoundFile
    // yields 0.
    return wxString(fallback).ToLongLong(&v) ? int64_t(v) : 0;
}

const std::vector<KeySpec>& AllKeys()
{
    // Built at the first call and kept until the program ends, which is why the pointers FindKey
    // returns stay valid. The table is const, so no row can move.
    static const std::vector<KeySpec> table = MakeTable();
    return table;
}

std::vector<KeySpec> KeysOfPage(const char* page)
{
    std::vector<KeySpec> out;
    // Wrapping the id in a wxString compares text, not the addresses of two char pointers. The
    // rows are copied in table order, and an unknown page gives an empty vector.
    for (const KeySpec& k : AllKeys())
        if (wxString(k.page) == page)
            out.push_back(k);
    return out;
}

const KeySpec* FindKey(const wxString& key)
{
    // The comparison is exact, including case and the leading "/Options/" or "/updates/" part.
    for (const KeySpec& k : AllKeys())
        if (key == k.key)
            return &k;
    return nullptr;
}

int64_t Clamp(const KeySpec& spec, int64_t value)
{
    // std::clamp is undefined when the lower limit exceeds the upper, as it does for rows with 0,
    // -1, so those must leave here. With a range of 200..700, a PreviewFixedWidth of 900 becomes
    // 700.
    if (!spec.HasRange())
        return value;
    return std::clamp(value, spec.min, spec.max);
}

bool ReadBool(const wxConfigBase& config, const KeySpec& spec)
{
    return config.ReadBool(spec.key, spec.DefaultBool());
}

int64_t ReadInt(const wxConfigBase& config, const KeySpec& spec)
{
    bool found = false;
    wxString text = Stored(config, spec.key, &found);
    wxLongLong_t v = 0;
    // Blanks around the number are accepted. For PreviewFixedLines, " 12 " gives 12, "50" is
    // clamped to 30, and "abc" or a missing key gives the default 6.
    if (!found || !text.Trim().Trim(false).ToLongLong(&v))
        return Clamp(spec, spec.DefaultInt());
    return Clamp(spec, int64_t(v));
}

wxString ReadString(const wxConfigBase& config, const KeySpec& spec)
{
    // The default replaces a missing key only; a stored empty text is returned as it is.
    return config.Read(spec.key, wxString::FromUTF8(spec.fallback));
}

bool ReadBool(const wxConfigBase& config, const char* key)
{
    const KeySpec* spec = FindKey(key);
    // An unknown key raises an assertion where those are enabled and then returns false, so the
    // null row is never dereferenced. The two functions below work the same way, with 0 and an
    // empty string.
    wxCHECK_MSG(spec, false, "key not in the page table");
    return ReadBool(config, *spec);
}

int64_t ReadInt(const wxConfigBase& config, const char* key)
{
    const KeySpec* spec = FindKey(key);
    wxCHECK_MSG(spec, 0, "key not in the page table");
    return ReadInt(config, *spec);
}

wxString ReadString(const wxConfigBase& config, const char* key)
{
    const KeySpec* spec = FindKey(key);
    wxCHECK_MSG(spec, wxString(), "key not in the page table");
    return ReadString(config, *spec);
}

bool WriteIfDifferent(wxConfigBase& config, const wxString& key, const wxString& value)
{
    bool found = false;
    const wxString stored = Stored(config, key, &found);
    // Without the found test, an empty value for a missing key would look already stored and the
    // key would never be created.
    if (found && stored == value)
        return false;
    config.Write(key, value);
    return true;
}

// A char pointer converts to bool more readily than to wxString, so a string literal would end up
// here without the const char* overload in the header.
bool WriteIfDifferent(wxConfigBase& config, const wxString& key, bool value)
{
    // The store writes booleans as 1 and 0.
    bool found = false;
    const wxString stored = Stored(config, key, &found);
    // The comparison is on text: a stored "true" differs from "1" and is rewritten.
    if (found && stored == (value ? "1" : "0"))
        return false;
    config.Write(key, value);
    return true;
}

bool WriteIfDifferent(wxConfigBase& config, const wxString& key, int64_t value)
{
    bool found = false;
    const wxString stored = Stored(config, key, &found);
    // Text is compared here too, so a stored "007" is rewritten as "7" although ReadInt gives 7
    // for both. The cast is needed because int64_t can be a type other than the long long that
    // %lld expects.
    if (found && stored == wxString::Format("%lld", static_cast<long long>(value)))
        return false;
    config.Write(key, static_cast<long long>(value));
    return true;
}

} // namespace options
