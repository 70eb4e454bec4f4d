// The stored hotkey list: its grammar, its bad inputs, the conversion of
// the old separate keys, and the display texts.

#include "core/hotkeys/HotkeyModel.h"
#include "support/GermanCatalog.h"

#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/init.h>
#include <wx/translation.h>
#include <wx/sstream.h>

#include <gtest/gtest.h>

namespace {

WindowsHotKey Combo(int modifiers, int key) { return {std::uint16_t(key), std::uint16_t(modifiers), 0, 0}; }
WindowsHotKey Tap(int key, int count, int held = 0)
{
    return {std::uint16_t(key), 0, count, std::uint16_t(held)};
}

wxString Utf8(const char* s) { return wxString::FromUTF8(s); }

} // namespace

TEST(HotkeyList, DefaultWhenMissingOrEmpty)
{
    for (const char* file : {"", "[Options]\nHotKeysList=\n"}) {
        wxStringInputStream in(file);
        wxFileConfig config(in);
        CHotkeList list = LoadHotkeyList(config);
        EXPECT_EQ(list.size(), 13u) << file;
        EXPECT_EQ(GetHotkey(list, 1), Combo(2, 68));
        EXPECT_EQ(GetHotkey(list, 2), Combo(6, 38));
        EXPECT_EQ(GetHotkey(list, 3), Combo(6, 40));
        for (int action = 4; action <= 13; ++action)
            EXPECT_FALSE(GetHotkey(list, action).IsSet()) << action;
    }
    EXPECT_EQ(FormatHotkeyList(ParseHotkeyList(kDefaultHotkeyList)), kDefaultHotkeyList);
}

TEST(HotkeyList, RoundTripThroughTheConfiguration)
{
    CHotkeList list;
    SetHotkey(list, 1, Combo(2 | 8, 'K'));
    SetHotkey(list, 4, Combo(0, 0));
    SetHotkey(list, 6, Tap(162, 2));
    SetHotkey(list, 7, Tap(163, 3, 164));
    SetHotkey(list, 17, Combo(1, 120)); // reserved numbers are kept
    EXPECT_EQ(FormatHotkeyList(list), "1,10,75;4,0,0;6,0,0,162,2,0;7,0,0,163,3,164;17,1,120;");

    wxStringInputStream in("");
    wxFileConfig config(in);
    SaveHotkeyList(config, list);
    EXPECT_EQ(LoadHotkeyList(config), list);
    SetHotkey(list, 6, Combo(4, 'V'));
    EXPECT_EQ(GetHotkey(list, 6), Combo(4, 'V'));
    EXPECT_EQ(GetHotkey(list, 99), WindowsHotKey{});
}

TEST(HotkeyList, BadInputKeepsWhatIsValid)
{
    struct Case
    {
        const char* text;
        CHotkeList expected;
    };
    const Case cases[] = {
        {"", {}},
        {";;;", {}},
        {"1,2", {}},                               // cut short
        {"1,2,68", {{1, Combo(2, 68)}}},           // last entry without ';'
        {"1,2,68;3,6", {{1, Combo(2, 68)}}},       // cut short after a good entry
        {"x,2,68;1,y,68;2,6,z;3,6,40;", {{3, Combo(6, 40)}}},
        {"1,2,6 8;1,2,0x44;1,,68;", {}},
        {"0,2,68;-1,2,68;5,2,-1;5,2,255;5,2,300;", {}},
        {"5,2,254;", {{5, Combo(2, 254)}}},
        {"99999999999,2,68;1,99999999999,68;", {}}, // beyond int
        {"1,18,68;", {{1, Combo(2, 68)}}},          // only the four modifier bits
        {"1,2,68;1,4,112;", {{1, Combo(2, 68)}}},   // the first entry of an action wins
        {"1,2,68;2,2,68;", {{1, Combo(2, 68)}, {2, Combo(2, 68)}}}, // duplicates are Configure's business
        {"42,2,68;", {{42, Combo(2, 68)}}},         // unknown actions are kept, bound to nothing
        {"6,0,0,162,2,0;", {{6, Tap(162, 2)}}},
        {"6,0,0,165,3,160;", {{6, Tap(165, 3, 160)}}},
        {"6,0,0,162,2,162;", {{6, Combo(0, 0)}}},    // held key equals the tapped one
        {"6,0,0,162,4,0;", {{6, Combo(0, 0)}}},      // four taps
        {"6,0,0,162,1,0;", {{6, Combo(0, 0)}}},
        {"6,0,0,17,2,0;", {{6, Combo(0, 0)}}},       // Ctrl without side
        {"6,0,0,162,2,65;", {{6, Combo(0, 0)}}},     // held key no modifier
        {"6,0,0,162,2;", {{6, Combo(0, 0)}}},        // five fields: a combination
        {"6,2,68,162,2,0,1;", {{6, Combo(2, 68)}}},  // seven fields: a combination
        {"6,2,68,162,x,0;", {{6, Combo(2, 68)}}},    // tap fields not numbers
        {"1\\,2,68;", {}},                           // an escaped separator joins fields
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseHotkeyList(c.text), c.expected) << c.text;
}

TEST(HotkeyList, OldSeparateKeysAreConverted)
{
    const char* file = "[Options]\nHotKey=70\nHotKeyVK=6\nHotKeyPlain=86\nHotKeySmartCapture=67\n"
                       "HotKeySmartCaptureVK=65\nHotKeysList=6,0,0,162,2,0;\n";
    {
        wxStringInputStream in(file);
        wxFileConfig config(in);
        ASSERT_TRUE(ConvertOldHotkeys(config, 5.2));
        CHotkeList list = LoadHotkeyList(config);
        EXPECT_EQ(GetHotkey(list, 1), Combo(2 | 1, 70));    // Ctrl+Alt+F
        EXPECT_EQ(GetHotkey(list, 2), Combo(2 | 4, 38));    // defaults of the old keys
        EXPECT_EQ(GetHotkey(list, 3), Combo(2 | 4, 40));
        EXPECT_EQ(GetHotkey(list, 4), Combo(2 | 4, 86));    // flags default to Ctrl+Shift with a key
        EXPECT_EQ(GetHotkey(list, 5), Combo(4 | 8, 67));    // Shift (1) and Win (0x40); 0x20 dropped
        EXPECT_EQ(GetHotkey(list, 6), Tap(162, 2));         // what the list had stays
    }
    for (double version : {0.0, 5.3, 5.75, -1.0}) {
        wxStringInputStream in(file);
        wxFileConfig config(in);
        EXPECT_FALSE(ConvertOldHotkeys(config, version)) << version;
        EXPECT_EQ(config.Read("/Options/HotKeysList"), "6,0,0,162,2,0;");
    }
    EXPECT_EQ(HotkeyFlagsToModifiers(0x47), 4u | 2u | 1u | 8u);
    EXPECT_EQ(HotkeyFlagsToModifiers(0x38), 0u);
}

TEST(HotkeyList, DisplayTexts)
{
    struct Case
    {
        WindowsHotKey hotkey;
        const char* text;
    };
    const Case cases[] = {
        {Combo(2, 68), "Ctrl + D"},
        {Combo(6, 38), "Ctrl + Shift + Up"},
        {Combo(15, 116), "Super + Ctrl + Shift + Alt + F5"},
        {Combo(2 | 4, 0), "Ctrl + Shift + "}, // the preview while modifiers are held
        {Combo(0, 0), ""},
        {Tap(162, 2), "Left Ctrl \u00d7 2"},
        {Tap(163, 3, 164), "Left Alt + Right Ctrl \u00d7 3"},
        {Tap(161, 2, 160), "Left Shift + Right Shift \u00d7 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hotkey.GetDisplayText(), Utf8(c.text)) << c.text;
}

// Under the German interface the key names are German; the stored list
// keeps its numbers whatever the interface language.
TEST(HotkeyList, DisplayTextsInGerman)
{
    // The catalog lookup asks the application object for its paths.
    const wxInitializer wx;
    ASSERT_TRUE(testsupport::UseGermanCatalog());

    struct Case
    {
        WindowsHotKey hotkey;
        const char* text;
    };
    // Written as the menus and tooltips write a combination (no spaces
    // around "+"), so one key reads the same wherever it is named.
    const Case cases[] = {
        {Combo(2, 68), "Strg+D"},
        {Combo(6, 38), "Strg+Umschalt+Hoch"},
        {Combo(15, 116), "Super+Strg+Umschalt+Alt+F5"},
        {Combo(1, 13), "Alt+Eingabe"},
        {Combo(2, 32), "Strg+Leertaste"},
        {Combo(4, 45), "Umschalt+Einfg"},
        {Combo(2, 34), "Strg+Bild ab"},
        {Combo(2, 0xBC), "Strg+,"},
        {Combo(2 | 4, 0), "Strg+Umschalt+"},
        {Tap(162, 2), "Strg links \u00d7 2"},
        {Tap(163, 3, 164), "Alt links + Strg rechts \u00d7 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hotkey.GetDisplayText().utf8_string(), c.text);

    // The shortcuts the menus and tooltips name beside a command; keys that
    // do the same are set apart as German texts do.
    const struct { const char* english; const char* german; } shortcuts[] = {
        {"Enter \\ Space \\ Arrow Right", "Eingabe / Leertaste / Pfeil rechts"},
        {"Ctrl+C \\ Arrow Left", "Strg+C / Pfeil links"},
        // Modifiers as the toolkit writes the accelerators in the same menus.
        {"Ctrl+Shift+Insert", "Umschalt+Strg+Einfg"},
        {"Alt+Super+Shift+Ctrl+F5", "Umschalt+Strg+Alt+Super+F5"},
        {"Shift+Enter", "Umschalt+Eingabe"},
        {"Ctrl+Arrow Up", "Strg+Pfeil hoch"},
        {"Ctrl+F9", "Strg+F9"},
    };
    for (const auto& s : shortcuts)
        EXPECT_EQ(ShortcutDisplayText(s.english).utf8_string(), s.german);

    CHotkeList list;
    SetHotkey(list, 1, Combo(6, 38));
    EXPECT_EQ(FormatHotkeyList(list), "1,6,38;");
    wxTranslations::Set(nullptr);
    EXPECT_EQ(ShortcutDisplayText("Ctrl+C \\ Arrow Left"), "Ctrl+C \\ Arrow Left");
    EXPECT_EQ(ShortcutDisplayText("Ctrl+Shift+Insert"), "Shift+Ctrl+Insert");
}

// Which other action already has a combination: the editor names it.
TEST(HotkeyList, ActionHoldingACombination)
{
    const CHotkeList list = ParseHotkeyList("1,2,68;3,6,40;6,0,0,162,2,0;10,3,86;");
    struct Case
    {
        WindowsHotKey hotkey;
        int editedAction;
        int holder;
    };
    const Case cases[] = {
        {{68, 2, 0, 0}, 13, 1},  // Ctrl+D: the main window's
        {{68, 2, 0, 0}, 1, 0},   // the edited action's own is no conflict
        {{86, 3, 0, 0}, 4, 10},  // Ctrl+Alt+V: the paste menu's
        {{86, 2, 0, 0}, 4, 0},   // other modifiers
        {{162, 0, 2, 0}, 1, 6},  // a tap
        {{162, 0, 3, 0}, 1, 0},  // another count
        {{}, 4, 0},              // no hotkey
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActionHoldingHotkey(list, c.hotkey, c.editedAction), c.holder)
            << c.hotkey.GetDisplayText() << " for " << c.editedAction;
    EXPECT_EQ(HotkeyActionName(HotkeyClipMenu), "Paste menu");
    EXPECT_EQ(HotkeyActionName(HotkeyToggleMonitoring), "Monitor clipboard");
    EXPECT_EQ(HotkeyActionName(HotkeyPastePlain), "Paste current clipboard contents as plain text");
    for (int action = 1; action <= kLastHotkeyAction; ++action)
        EXPECT_FALSE(HotkeyActionName(action).empty()) << action;
    EXPECT_TRUE(HotkeyActionName(14).empty());
}
