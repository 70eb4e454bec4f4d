// What the option pages decide without a window: their keys (defaults,
// ranges, written when changed or at every OK), the page order with its
// veto and save ranks, the start page, the slider and text rules, and the
// writes that leave an unchanged file alone.

#include "core/options/LiveOptions.h"
#include "core/util/PercentEncoding.h"
#include "core/options/OptionKeys.h"
#include "core/options/OptionPageOrder.h"
#include "core/options/OptionRules.h"
#include "core/program/ConfigFile.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/config.h>
#include <wx/filename.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

using namespace options;

namespace {

// Binary mode keeps line endings as they are on the disk, so two reads compare byte for byte. A
// file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The settings store as the program opens it.
struct OpenedConfig
{
    // CreateConfig has to install the store as wxWidgets' global config object, since the
    // operators below fetch it from there and this struct keeps no pointer of its own. The outcome
    // is not looked at.
    explicit OpenedConfig(const std::string& path)
    {
        ConfigOutcome outcome;
        CreateConfig(wxString::FromUTF8(path), &outcome);
    }
    // Set(nullptr) hands back the installed store and clears the global pointer, so nothing can
    // reach the object once it is deleted. Two of these must not overlap, as they share that one
    // global.
    ~OpenedConfig() { delete wxConfigBase::Set(nullptr); }
    // Get(false) does not create a store on demand, so a failed setup gives a null pointer here
    // instead of a default config in some other place.
    wxConfigBase* operator->() const { return wxConfigBase::Get(false); }
    wxConfigBase& operator*() const { return *wxConfigBase::Get(false); }
};

} // namespace

// Walks a table of keys and compares page, write rule and default with what FindKey returns. Two
// loops over AllKeys then catch what the table cannot: a key missing from it that is written at
// every OK, and a key listed twice.
TEST(OptionKeys, EveryPageKeyWithItsRule)
{
    struct Row
    {
        const char* key;
        const char* page;
        WriteRule rule;
        const char* fallback;
        // Compared for Int keys only. A pair of 0 and -1 is not a literal range, as the default
        // 1000 of the mouse delay would lie outside it.
        int64_t min, max;
    };
    const WriteRule C = WriteRule::WhenChanged, A = WriteRule::Always;
    const Row expected[] = {
        {"/Options/ShowAtActiveMonitor", "General", C, "0", 0, -1},
        {"/Options/ShowIconInSystray", "General", C, "1", 0, -1},
        {"/Options/MinimizeOnRun", "General", A, "1", 0, -1},
        {"/Options/MinimizeOnClose", "General", C, "1", 0, -1},
        {"/updates/CCheckForUpdates", "General", A, "1", 0, -1},
        {"/Options/PlaySound", "General", C, "0", 0, -1},
        {"/Options/PlaySoundFile", "General", C, "sound1.wav", 0, -1},
        {"/Options/HotKeysList", "Hotkeys", C, "", 0, -1},
        {"/Options/MenuCountCHItem", "Hotkeys", C, "10", 0, 30},
        {"/Options/MenuSnippetsMode", "Hotkeys", C, "2", 0, 2},
        {"/Options/MenuShowPosition", "Hotkeys", C, "1", 0, 1},
        {"/Options/ShortcutList", "Hotkeys", C, "1234567890QWERTYUIOPSFGHJKLXBM", 0, -1},
        {"/Options/MouseMode", "Mouse", C, "0", 0, 5},
        {"/Options/MouseDelay", "Mouse", C, "1000", 0, -1},
        {"/Options/FixedSizeTooltip", "ClipPreview", C, "1", 0, -1},
        {"/Options/PreviewFixedWidth", "ClipPreview", C, "400", 200, 700},
        {"/Options/PreviewFixedLines", "ClipPreview", C, "6", 3, 30},
        {"/Options/PreviewMaxImageWidth", "ClipPreview", C, "800", 200, 1600},
        {"/Options/PasteWithCtrlV", "Paste", C, "0", 0, -1},
        {"/Options/RestoreClipboard", "Paste", C, "1", 0, -1},
        {"/Options/Sleep", "Paste", A, "200", 0, -1},
    };
    for (const Row& r : expected) {
        SCOPED_TRACE(r.key);
        // The ASSERT below guards the dereferences after it. It leaves the whole test, so rows
        // after a missing key are not checked in that run.
        const KeySpec* k = FindKey(r.key);
        ASSERT_NE(k, nullptr);
        EXPECT_STREQ(k->page, r.page);
        EXPECT_EQ(k->rule, r.rule);
        EXPECT_STREQ(k->fallback, r.fallback);
        if (k->type == KeyType::Int) {
            EXPECT_EQ(k->min, r.min);
            EXPECT_EQ(k->max, r.max);
        }
    }
    // Exactly these keys are written at every OK; every other key only when changed.
    std::set<std::string> always;
    // Collecting into a set makes the comparison independent of the order in which AllKeys lists
    // its entries.
    for (const KeySpec& k : AllKeys())
        if (k.rule == WriteRule::Always)
            always.insert(k.key);
    EXPECT_EQ(always, (std::set<std::string>{"/Options/MinimizeOnRun", "/updates/CCheckForUpdates", "/Options/Sleep"}));
    // A key belongs to one page only.
    std::set<std::string> seen;
    // insert reports false in second when the key is already in the set, so a duplicate fails and
    // is printed by name.
    for (const KeySpec& k : AllKeys())
        EXPECT_TRUE(seen.insert(k.key).second) << k.key;
}

TEST(OptionKeys, DefaultsAgreeWithTheLiveOptions)
{
    // A page shows a live option when it has one; the default a page falls
    // back to must be the one the program starts with.
    const auto emptySettings = testsupport::SettingsFromText("");
    wxConfigBase& empty = *emptySettings;
    LiveOptions loaded;
    // Loading from an empty store leaves each option at the default the loader itself applies.
    // That value is compared below with the fallback text in the key table, so changing a default
    // in one of the two places fails here.
    loaded.Load(empty);
    EXPECT_EQ(loaded.MenuCountCHItem, FindKey("/Options/MenuCountCHItem")->DefaultInt());
    EXPECT_EQ(loaded.MenuSnippetsMode, FindKey("/Options/MenuSnippetsMode")->DefaultInt());
    EXPECT_EQ(loaded.MouseDelay, FindKey("/Options/MouseDelay")->DefaultInt());
    EXPECT_EQ(loaded.Sleep, FindKey("/Options/Sleep")->DefaultInt());
    EXPECT_EQ(loaded.ShowAtActiveMonitor, FindKey("/Options/ShowAtActiveMonitor")->DefaultBool());
    EXPECT_EQ(loaded.MinimizeOnClose, FindKey("/Options/MinimizeOnClose")->DefaultBool());
    EXPECT_EQ(loaded.RestoreClipboard, FindKey("/Options/RestoreClipboard")->DefaultBool());
    EXPECT_EQ(loaded.ShortcutList, wxString(FindKey("/Options/ShortcutList")->fallback));
}

// A number outside the range reads as the nearest bound: 150 becomes 200, 99 becomes 30 and -4
// becomes 0. The stored value is not what the pages get to see.
TEST(OptionKeys, OutOfRangeValuesReadClamped)
{
    const auto settings = testsupport::SettingsFromText("");
    wxConfigBase& config = *settings;
    config.Write("/Options/PreviewFixedWidth", 150);
    config.Write("/Options/PreviewFixedLines", 99);
    // Text that is no number reads as the key's default, 800, and not as a bound such as 200.
    config.Write("/Options/PreviewMaxImageWidth", "not a number");
    config.Write("/Options/MenuCountCHItem", -4);
    EXPECT_EQ(ReadInt(config, "/Options/PreviewFixedWidth"), 200);
    EXPECT_EQ(ReadInt(config, "/Options/PreviewFixedLines"), 30);
    EXPECT_EQ(ReadInt(config, "/Options/PreviewMaxImageWidth"), 800);
    EXPECT_EQ(ReadInt(config, "/Options/MenuCountCHItem"), 0);
}

// Opens the store twice: once to fill the file, then again to save the same values over it.
// WriteIfDifferent returns whether it wrote, and the file is compared as well, so a wrong return
// value cannot hide a write.
TEST(OptionKeys, SavingTheSameValuesLeavesTheFileAlone)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("kestrivon.cfg");
    {
        // The inner block ends before the store is opened again. The first one is then destroyed,
        // and the second takes its values from the file and not from memory.
        OpenedConfig config(path);
        config->Write("/Options/MinimizeOnRun", true);
        config->Write("/Options/Sleep", 200);
        config->Write("/Options/PlaySoundFile", "Sound1.wav");
        ASSERT_TRUE(config->Flush());
    }
    OpenedConfig config(path);
    // What opening the store writes (its health mark) is on the disk first.
    ASSERT_TRUE(config->Flush());
    // Contents and modification time are both kept, because rewriting equal bytes would leave the
    // text the same and still touch the file.
    const std::string before = ReadFile(path);
    const auto mtimeBefore = std::filesystem::last_write_time(path);
    EXPECT_FALSE(WriteIfDifferent(*config, "/Options/MinimizeOnRun", true));
    // The explicit types matter in these calls. A bare string literal converts to bool more
    // readily than to wxString, so without the wrapper a name could be taken for a flag.
    EXPECT_FALSE(WriteIfDifferent(*config, "/Options/Sleep", int64_t(200)));
    EXPECT_FALSE(WriteIfDifferent(*config, "/Options/PlaySoundFile", wxString("Sound1.wav")));
    ASSERT_TRUE(config->Flush());
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(std::filesystem::last_write_time(path), mtimeBefore);

    // Letter case is a change; a missing key is written even with the default.
    EXPECT_TRUE(WriteIfDifferent(*config, "/Options/PlaySoundFile", wxString("sound1.wav")));
    // The first call stores the default because the key is absent, and the second finds it there
    // and writes nothing.
    EXPECT_TRUE(WriteIfDifferent(*config, "/Options/NewKey", false));
    EXPECT_FALSE(WriteIfDifferent(*config, "/Options/NewKey", false));
    // Writing does not clamp: -3 is stored as it is and comes back as the text "-3". Limits are
    // applied when a value is read or parsed, not here.
    EXPECT_TRUE(WriteIfDifferent(*config, "/Options/Sleep", int64_t(-3)));
    EXPECT_EQ(config->Read("/Options/Sleep"), "-3");
}

// Three orders come from one table: the tree order as listed, the veto order and the save order. A
// new page has to be added to the expected lists it takes part in.
TEST(OptionPageOrder, TreeVetoAndSaveOrder)
{
    std::vector<std::string> ids;
    for (const PageOrder& p : PageTable())
        ids.emplace_back(p.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"General", "Hotkeys", "Mouse", "Interface", "ClipPreview", "Database",
                                             "Paste", "Filtering", "ProblemApps", "ProblemFormats", "HotkeyApps",
                                             "Advanced"}));
    // Hotkeys register before the interface may refuse; nothing saves
    // before every veto has passed (the dialog runs them in two passes).
    EXPECT_EQ(VetoOrder(), (std::vector<std::string>{"Hotkeys", "Interface"}));
    // This is not the tree order: ClipPreview saves first. Interface, Database and Filtering are
    // absent, so they have no step in the save pass, though Interface can still veto.
    EXPECT_EQ(SaveOrder(), (std::vector<std::string>{"ClipPreview", "General", "Hotkeys", "Mouse", "Paste",
                                                     "ProblemApps", "ProblemFormats", "HotkeyApps", "Advanced"}));
    // Parents come before their children.
    std::set<std::string> before;
    // The set holds the ids already passed, so a parent that is listed later, or not at all, fails
    // for its child. The tree can therefore be built in one pass over the table.
    for (const PageOrder& p : PageTable()) {
        if (p.parent) {
            EXPECT_TRUE(before.count(p.parent)) << p.id;
        }
        before.insert(p.id);
        // Image indices run from 0 to 11, as many values as the table has pages. A thirteenth
        // picture would need the upper limit raised.
        EXPECT_GE(p.image, 0);
        EXPECT_LT(p.image, 12);
    }
}

// The start page is remembered by its visible text, not by its id, and the texts are given in tree
// order. No match gives index 0, so an unknown text and the first page's own text have the same
// result.
TEST(OptionPageOrder, StartPageIsTheFirstEqualTextDepthFirst)
{
    const std::vector<std::string> texts = {"General", "Hotkeys", "Mouse", "Interface", "Clip preview", "Database",
                                            "Paste options", "Filtering", "Problem applications", "Problem formats",
                                            "Hotkeys", "Advanced"};
    // No remembered text opens the first page.
    EXPECT_EQ(StartPageIndex(texts, ""), 0u);
    EXPECT_EQ(StartPageIndex(texts, "Mouse"), 2u);
    // The "Hotkeys" under "Filtering" reopens on the top-level one.
    EXPECT_EQ(StartPageIndex(texts, "Hotkeys"), 1u);
    EXPECT_EQ(StartPageIndex(texts, "Filtering"), 7u);
    // A text of another language, or another case, matches nothing.
    EXPECT_EQ(StartPageIndex(texts, "Allgemein"), 0u);
    EXPECT_EQ(StartPageIndex(texts, "mouse"), 0u);
}

TEST(OptionRules, MouseDelaySlider)
{
    struct Case
    {
        int delay, position;
    };
    for (const Case c : {Case{1000, 5}, Case{1100, 5}, Case{150, 0}, Case{20, 0}, Case{200, 1}, Case{2000, 10},
                         Case{99999, 10}, Case{-5, 0}}) {
        SCOPED_TRACE(c.delay);
        EXPECT_EQ(MouseSliderFromDelay(c.delay), c.position);
    }
    // Position 0 stands for 20 ms and not for 0. The two directions are not exact inverses: 150 ms
    // shows as position 0, which reads back as 20.
    EXPECT_EQ(MouseDelayFromSlider(0), 20);
    EXPECT_EQ(MouseDelayFromSlider(1), 200);
    EXPECT_EQ(MouseDelayFromSlider(10), 2000);
}

TEST(OptionRules, PasteSliderAndMenuCountAndShortcutList)
{
    // This slider carries the delay in milliseconds directly and only limits it to 0 through 1000,
    // so 1500 shows as 1000.
    EXPECT_EQ(PasteSliderFromDelay(200), 200);
    EXPECT_EQ(PasteSliderFromDelay(1500), 1000);
    EXPECT_EQ(PasteSliderFromDelay(-1), 0);

    struct Count
    {
        const char* text;
        std::optional<int> value;
    };
    // The whole text must be a number from 0 to 30. A leading blank and a sign are accepted, but a
    // trailing blank is refused. A number out of range gives no value instead of the nearest
    // bound, unlike a stored value read through ReadInt, and so does one too long for an integer.
    for (const Count& c : {Count{"0", 0}, Count{"30", 30}, Count{" 12", 12}, Count{"+7", 7}, Count{"31", {}},
                           Count{"-1", {}}, Count{"abc", {}}, Count{"", {}}, Count{"5 ", {}}, Count{"1e1", {}},
                           Count{"99999999999999999999", {}}, Count{"-0", 0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseMenuCount(c.text), c.value);
    }
    // Letters are raised to upper case, and an empty list falls back to the default one, so the
    // menu is not left without shortcuts.
    EXPECT_EQ(NormaliseShortcutList("abc"), "ABC");
    EXPECT_EQ(NormaliseShortcutList(""), kDefaultShortcutList);
}

TEST(OptionRules, SoundSelectionAndControls)
{
    const std::vector<wxString> files = {"beep.wav", "Sound1.wav", "click.WAV"};
    // Names match without regard to letter case, and the result is the position in the list as
    // given.
    EXPECT_EQ(SoundEntryIndex(files, "sound1.wav"), 1);
    // An empty name selects Sound1.wav at index 1, not the first entry. If that file is not in the
    // list either, the result is -1, as the empty list below shows.
    EXPECT_EQ(SoundEntryIndex(files, ""), 1);
    EXPECT_EQ(SoundEntryIndex(files, "CLICK.wav"), 2);
    EXPECT_EQ(SoundEntryIndex(files, "gone.wav"), -1);
    EXPECT_EQ(SoundEntryIndex({}, ""), -1);

    // The combo box needs the first flag and at least one sound. The play button needs both of
    // these and the last flag as well, so it is not enabled while the combo box is disabled.
    EXPECT_FALSE(SoundControlState(true, 0, false).comboEnabled);
    EXPECT_FALSE(SoundControlState(false, 3, true).comboEnabled);
    EXPECT_FALSE(SoundControlState(false, 3, true).playEnabled);
    EXPECT_TRUE(SoundControlState(true, 3, false).comboEnabled);
    EXPECT_FALSE(SoundControlState(true, 3, false).playEnabled);
    EXPECT_TRUE(SoundControlState(true, 3, true).playEnabled);

    // Program and switch are separate entries of the vector, not one command line.
    EXPECT_EQ(AutostartCommand("/opt/k/kestrivon", false), (std::vector<wxString>{"/opt/k/kestrivon"}));
    EXPECT_EQ(AutostartCommand("/opt/k/kestrivon", true),
              (std::vector<wxString>{"/opt/k/kestrivon", "--portable"}));
}

TEST(OptionRules, ScaleLengthRoundsHalvesAwayFromZero)
{
    // -1.25 goes to the nearer -1, where rounding down would give -2.
    EXPECT_EQ(ScaleLength(-1, 1.25), -1);
    EXPECT_EQ(ScaleLength(10, 1.25), 13); // 12.5 rounds away from zero
    EXPECT_EQ(ScaleLength(16, 0.75), 12);
    EXPECT_EQ(ScaleLength(-3, 1.5), -5); // away from zero below zero too
    EXPECT_EQ(ScaleLength(0, 1.5), 0);
}

// Only the selected text is percent-encoded before it replaces the placeholder. The template's own
// "&lang=en" stays as written, while an "&" from the selection arrives as %26.
TEST(OptionRules, WebSearchAddressKeepsTheSelectionInsideTheQuery)
{
    const wxString tmpl = "https://search.example.org/search?q={SelectedText}&lang=en";
    // The selection cannot add parameters, a fragment, a new host or a line.
    EXPECT_EQ(WebSearchAddress(tmpl, "a&b=c#frag"), "https://search.example.org/search?q=a%26b%3Dc%23frag&lang=en");
    // CR and LF turn into %0D and %0A and the slashes into %2F, while the dots are unreserved and
    // stay.
    EXPECT_EQ(WebSearchAddress(tmpl, "x\r\nHost: evil/../"), "https://search.example.org/search?q=x%0D%0AHost%3A%20evil%2F..%2F&lang=en");
    // UTF-8 bytes, unreserved characters kept.
    EXPECT_EQ(PercentEncode(wxString::FromUTF8("\xC3\xA4 -._~%")), "%C3%A4%20-._~%25");
    // A placeholder may occur more than once, and both are filled. A template without one comes
    // back unchanged and the selection is dropped.
    EXPECT_EQ(WebSearchAddress("{SelectedText}/{SelectedText}", "a b"), "a%20b/a%20b");
    EXPECT_EQ(WebSearchAddress("https://search.example.org/", "a b"), "https://search.example.org/");
}

// Accepts an optional leading blank, an optional sign and then digits up to the end. Unlike
// ParseMenuCount it lets negative numbers through, so a caller has to apply its own range.
TEST(OptionRules, WholeNumbers)
{
    // Leading zeros do not switch to octal: "0100" is 100, not 64.
    EXPECT_EQ(ParseWholeNumber("0100"), 100);
    EXPECT_EQ(ParseWholeNumber(" -5"), -5);
    EXPECT_EQ(ParseWholeNumber("+0"), 0);
    EXPECT_EQ(ParseWholeNumber("12a"), std::nullopt);
    // No digits means no value, so a caller can tell an empty field from a typed 0.
    EXPECT_EQ(ParseWholeNumber(""), std::nullopt);
    EXPECT_EQ(ParseWholeNumber("-"), std::nullopt);
    // A number too large for the integer type gives no value instead of the largest one.
    EXPECT_EQ(ParseWholeNumber("99999999999999999999999"), std::nullopt);
}
