// The live options: every key with its default and its corrections, the
// capture and hotkey filters built from them, and the write-back at exit,
// through a real configuration file.

#include "core/options/LiveOptions.h"
#include "core/util/Version.h"
#include "core/clips/ClipboardAccess.h"
#include "core/shell/MainFrameOptions.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"
#include "support/WxBaseEnvironment.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/textfile.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The overloads turn a field of each type in the table into text, so that one column can hold
// booleans, numbers and strings. A boolean reads as a word although the file stores 0 or 1, which
// is why a row stores "0" and expects "false".
wxString Str(bool v) { return v ? "true" : "false"; }
wxString Str(int64_t v) { return wxString::Format("%lld", (long long)v); }
// The cast picks the 64-bit overload; passing v as it is would call this same function without
// end.
wxString Str(int32_t v) { return Str(int64_t(v)); }
// A bare string literal would not come here: a pointer converts to bool before it converts to
// wxString, so it would print as "true".
wxString Str(const wxString& v) { return v; }

using Field = std::function<wxString(const LiveOptions&)>;
// The name is used as a member, so a misspelt field fails to compile, while the key beside it is
// plain text and is proved at run time alone.
#define F(name) [](const LiveOptions& o) { return Str(o.name); }

struct Row
{
    const char* key;
    Field field;
    const char* fallback; // the value with the key missing
    const char* stored;   // a value written to the file
    const char* used;     // what that value reads as
};

// One row per key: the default, and a stored value that is read (proving
// the key's spelling) or corrected.
const Row kTable[] = {
    {"/Options/MinimizeOnClose", F(MinimizeOnClose), "true", "0", "false"},
    {"/Options/MonitorClipBoard", F(MonitorClipBoard), "true", "0", "false"},
    {"/Options/RestoreClipboard", F(RestoreClipboard), "true", "0", "false"},
    {"/Options/HideWindowAfter", F(HideWindowAfter), "true", "0", "false"},
    {"/Options/CollapseTreeAfterPasting", F(CollapseTreeAfterPasting), "true", "0", "false"},
    {"/Options/PasteWithCtrlV", F(PasteWithCtrlV), "false", "1", "true"},
    {"/Options/CopyWithCtrlC", F(CopyWithCtrlC), "true", "0", "false"},
    {"/Options/AddClipboardViewerIgnoreFormatWhenPasting", F(AddClipboardViewerIgnoreFormatWhenPasting), "true",
     "0", "false"},
    {"/Options/AddClipboardViewerIgnoreFormatWhenCopying", F(AddClipboardViewerIgnoreFormatWhenCopying), "false",
     "1", "true"},
    {"/Options/AddClipboardViewerIgnoreFormatWhenRestoring", F(AddClipboardViewerIgnoreFormatWhenRestoring),
     "true", "0", "false"},
    {"/Options/AutomaticalyPasteClipAtQuickCopy", F(AutomaticalyPasteClipAtQuickCopy), "true", "0", "false"},
    {"/Options/ShowTooltipInMainWindow", F(ShowTooltipInMainWindow), "true", "0", "false"},
    {"/Options/ShowTooltipOnHover", F(ShowTooltipOnHover), "true", "0", "false"},
    {"/Options/ShowStarsInList", F(ShowStarsInList), "true", "0", "false"},
    {"/Options/PastingClipIsDefaultAction", F(PastingClipIsDefaultAction), "true", "0", "false"},
    {"/Options/TreeSelectionStyle", F(TreeSelectionStyle), "1", "0", "0"},
    {"/Options/TreeSelectionStyle", F(TreeSelectionStyle), "1", "-4", "1"},
    {"/Options/TreeSelectionStyle", F(TreeSelectionStyle), "1", "9", "1"},
    {"/Options/PastedItemsHighlightStyle", F(PastedItemsHighlightStyle), "3", "0", "0"},
    {"/Options/PastedItemsHighlightStyle", F(PastedItemsHighlightStyle), "3", "-1", "3"},
    {"/Options/PastedItemsHighlightStyle", F(PastedItemsHighlightStyle), "3", "4", "3"},
    {"/Options/PastedItemsHighlightStyle", F(PastedItemsHighlightStyle), "3", "4294967296", "3"},
    {"/Options/AlwaysMoveFocusToNewCatchedClip", F(AlwaysMoveFocusToNewCatchedClip), "false", "1", "true"},
    {"/Options/AutomaticallyShowTooltipWhenOpen", F(AutomaticallyShowTooltipWhenOpen), "true", "0", "false"},
    {"/Options/AdvancedSearch", F(AdvancedSearch), "false", "1", "true"},
    {"/Options/SearchOtherKeyboardLayouts", F(SearchOtherKeyboardLayouts), "false", "1", "true"},
    {"/Options/ShowAtActiveMonitor", F(ShowAtActiveMonitor), "false", "1", "true"},
    {"/Options/AutoShowSmartCaptureMenu", F(AutoShowSmartCaptureMenu), "true", "0", "false"},
    {"/Options/ExitConfirmation", F(ExitConfirmation), "true", "0", "false"},
    {"/Options/IncrementalSearchDelay", F(IncrementalSearchDelay), "200", "0", "1"},
    {"/Options/IncrementalSearchDelay", F(IncrementalSearchDelay), "200", "-50", "1"},
    {"/Options/IncrementalSearchDelay", F(IncrementalSearchDelay), "200", "350", "350"},
    {"/Options/IncrementalSearchDelay", F(IncrementalSearchDelay), "200", "soon", "200"},
    {"/Options/Sleep", F(Sleep), "200", "500", "500"},
    {"/Options/Sleep", F(Sleep), "200", "-1", "0"},
    {"/Options/CatchSleep", F(CatchSleep), "20", "-20", "0"},
    {"/Options/CatchSleep", F(CatchSleep), "20", "75", "75"},
    {"/Options/FilterOutBigTextClips", F(FilterOutBigTextClips), "100", "0", "0"},
    {"/Options/optFilterOutBigClips", F(optFilterOutBigClips), "40", "8", "8"},
    {"/Options/CatchDataCopiedFromKestrivon", F(CatchDataCopiedFromKestrivon), "1", "2", "2"},
    {"/Options/CatchDataCopiedFromKestrivon", F(CatchDataCopiedFromKestrivon), "1", "3", "1"},
    {"/Options/CatchDataCopiedFromKestrivon", F(CatchDataCopiedFromKestrivon), "1", "-1", "1"},
    {"/Options/CatchBufferDelayCompensator", F(CatchBufferDelayCompensator), "0", "-30", "-30"},
    {"/Options/TypeInDelay", F(TypeInDelay), "3", "10", "10"},
    {"/Options/TypeInDelay", F(TypeInDelay), "3", "-3", "0"},
    {"/Options/MenuSnippetsMode", F(MenuSnippetsMode), "2", "0", "0"},
    {"/Options/MenuCountCHItem", F(MenuCountCHItem), "10", "25", "25"},
    {"/Options/MenuCountCHItem", F(MenuCountCHItem), "10", "-5", "0"},
    {"/Options/MenuShowPosition", F(MenuShowPosition), "1", "0", "0"},
    {"/Options/SearchString", F(SearchString), "https://search.example.org/search?q={SelectedText}",
     "https://example.org/find?%HOME%={SelectedText}", "https://example.org/find?%HOME%={SelectedText}"},
    {"/Options/ShortcutList", F(ShortcutList), "1234567890QWERTYUIOPSFGHJKLXBM", "abc1", "ABC1"},
    {"/Options/ToolbarSettings2", F(ToolbarSettings2), "5", "6", "6"},
    {"/Options/ToolbarSettings2", F(ToolbarSettings2), "5", "0", "0"},
    {"/Options/ToolbarSettings2", F(ToolbarSettings2), "5", "2", "2"},
    {"/Options/ToolbarSettings2", F(ToolbarSettings2), "5", "3", "5"},
    {"/Options/ToolbarSettings2", F(ToolbarSettings2), "5", "4", "5"},
    {"/Options/ToolbarSettings2", F(ToolbarSettings2), "5", "8", "5"},
    {"/Options/ToolbarSettings2", F(ToolbarSettings2), "5", "-1", "5"},
    {"/Stat/AutoExpandSNTreeCount", F(AutoExpandSNTreeCount), "25", "7", "7"},
    {"/Options/MouseMode", F(MouseMode), "0", "5", "5"},
    {"/Options/MouseMode", F(MouseMode), "0", "6", "0"},
    {"/Options/MouseMode", F(MouseMode), "0", "-1", "0"},
    {"/Options/MouseDelay", F(MouseDelay), "1000", "400", "400"},
    {"/Options/MouseDelay", F(MouseDelay), "1000", "-400", "0"},
    {"/Options/MouseDelay", F(MouseDelay), "1000", "3000000000", "1000"},
    {"/Options/MouseCornerDelay", F(MouseCornerDelay), "300", "100", "100"},
    {"/Options/MouseMoveDelta", F(MouseMoveDelta), "15", "30", "30"},
    {"/Options/MouseSendKeyUp", F(MouseSendKeyUp), "true", "0", "false"},
    {"/Options/MouseCorner1", F(MouseCorner1), "false", "1", "true"},
    {"/Options/MouseCorner2", F(MouseCorner2), "false", "1", "true"},
    {"/Options/MouseCorner3", F(MouseCorner3), "false", "1", "true"},
    {"/Options/MouseCorner4", F(MouseCorner4), "false", "1", "true"},
    {"/Options/UseShortcutsSN", F(UseShortcutsSN), "true", "0", "false"},
    {"/Options/UseShortcutsCH", F(UseShortcutsCH), "true", "0", "false"},
    {"/Options/PasteAfterShrortcutSN", F(PasteAfterShrortcutSN), "true", "0", "false"},
    {"/Options/PasteAfterShrortcutCH", F(PasteAfterShrortcutCH), "true", "0", "false"},
    {"/Options/ShowShortcutLabelsOnRight", F(ShowShortcutLabelsOnRight), "false", "1", "true"},
    {"/Options/ShowShortcutLabelsOnlyWithCtrl", F(ShowShortcutLabelsOnlyWithCtrl), "false", "1", "true"},
    {"/Options/GodMode", F(GodMode), "false", "1", "true"},
};

#undef F

} // namespace

// Two kinds of correction show in the table. A delay below its minimum is raised to it, as -50
// gives 1 for IncrementalSearchDelay, while an unknown choice or a text that is no number falls
// back to the default, as 9 gives 1 for TreeSelectionStyle and "soon" gives 200. 4294967296 is 2
// to the power 32 and would turn into 0, an accepted style, if cut to 32 bits before the range
// check; the row expects 3.
TEST(LiveOptionTable, DefaultsStoredValuesAndCorrections)
{
    LiveOptions fresh;
    fresh.Load(*testsupport::SettingsFromText(""));
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.key);
        // The default must be the same with and without a load, because GetLiveOptions hands out
        // default values when no frame record is alive.
        EXPECT_EQ(row.field(LiveOptions()), row.fallback) << "member default";
        EXPECT_EQ(row.field(fresh), row.fallback) << "missing key";

        // New settings for each row keep a value stored by an earlier row out of this one.
        auto config = testsupport::SettingsFromText("");
        config->Write(row.key, wxString::FromUTF8(row.stored));
        LiveOptions loaded;
        loaded.Load(*config);
        EXPECT_EQ(row.field(loaded), wxString::FromUTF8(row.used)) << "stored " << row.stored;
    }
}

// Load has to read the recorded version before it writes the running one. PreviousVersion keeps
// what was found, here 0 for no record, and the file then holds kVersionNumber; in the reverse
// order an upgrade could not be noticed.
TEST(MainFrameOptions, FirstStartGivesDefaultsAndRecordsTheVersion)
{
    testsupport::TempDir dir;
    auto config = testsupport::OpenSettings(dir.File("kestrivon.cfg"));
    // Load sets this process-wide value, so it is kept here and put back at the end for tests that
    // run afterwards.
    const int64_t oldTitle = g_titleLength;
    // Starts on the opposite of the expected value; otherwise the check below could pass without
    // Load touching it.
    g_useShiftReturnForTypeIn = false;
    {
        MainFrameOptions options;
        options.Load(*config);
        EXPECT_EQ(options.PreviousVersion, 0.0);
        EXPECT_FALSE(IsUpgradeFrom(options.PreviousVersion));
        EXPECT_EQ(config->ReadDouble("/updates/version", 0), kVersionNumber);
        EXPECT_EQ(g_titleLength, 70);
        EXPECT_TRUE(g_useShiftReturnForTypeIn);
        EXPECT_FALSE(options.AlwaysOnTop);
        EXPECT_EQ(options.CountCopy, 0);
        EXPECT_EQ(options.CountPaste, 0);
        EXPECT_EQ(options.LocateForExTime, "");
        // The clip reader now sees the frame's record.
        EXPECT_EQ(&GetLiveOptions(), &options.Live);

        ASSERT_TRUE(options.FormatFilter);
        const auto& excluded = options.FormatFilter->GetExcludedFormats();
        EXPECT_EQ(excluded.size(), 47u); // the default list, "image/x-bmp" twice
        EXPECT_NE(std::find(excluded.begin(), excluded.end(), GetFormatIdFromName("Link")), excluded.end());
        EXPECT_NE(std::find(excluded.begin(), excluded.end(), uint32_t(CF_ENHMETAFILE)), excluded.end());
        // A lone star is the empty list of programs: names are kept between stars, as in
        // "*one*two*".
        EXPECT_EQ(options.FormatFilter->GetExcludedApps(), "*");
    }
    EXPECT_EQ(GetLiveOptions().FilterOutBigTextClips, 100); // back to the defaults
    g_titleLength = oldTitle;
}

// Zero means no record, thus a first start and no upgrade. The dividing line lies above 5.74 and
// no higher than 5.75; a later version such as 6.0 and a negative number are no upgrade either.
TEST(MainFrameOptions, VersionRecordTellsAnUpgrade)
{
    const struct
    {
        double stored;
        bool upgrade;
    } cases[] = {{0, false}, {5.2, true}, {5.74, true}, {5.75, false}, {6.0, false}, {-1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsUpgradeFrom(c.stored), c.upgrade) << c.stored;

    auto config = testsupport::SettingsFromText("[updates]\nversion=5.2\n");
    MainFrameOptions options;
    options.Load(*config);
    EXPECT_EQ(options.PreviousVersion, 5.2);
    EXPECT_TRUE(IsUpgradeFrom(options.PreviousVersion));
    // The old number is gone from the settings after Load, so code that acts on an upgrade has to
    // ask PreviousVersion, not the file.
    EXPECT_EQ(config->ReadDouble("/updates/version", 0), kVersionNumber);
}

TEST(MainFrameOptions, CaptureFilterFromTheConfiguration)
{
    // The doubled backslash puts a backslash and an n into the file, which the configuration reads
    // back as a line break inside the value; the single one ends the file's own line. The break
    // after PNG adds no empty third format.
    auto config = testsupport::SettingsFromText("[Options/Filters]\n"
                                 "ProblemApps=/usr/bin/keepassxc*/opt/pw/Vault.exe\n"
                                 "ProblemFormats=Link\\nPNG\\n\n");
    MainFrameOptions options;
    options.Load(*config);
    ASSERT_TRUE(options.FormatFilter);
    EXPECT_EQ(options.FormatFilter->GetExcludedApps(), "*keepassxc*vault.exe*");
    EXPECT_EQ(options.FormatFilter->GetExcludedFormats(),
              (std::vector<uint32_t>{GetFormatIdFromName("Link"), GetFormatIdFromName("PNG")}));

    // After the options dialog: the same filter object, configured again.
    MyClipboardBaseFormatFilter* filter = options.FormatFilter.get();
    config->Write("/Options/Filters/ProblemApps", "");
    options.LoadFilters(*config);
    // The address must not change, since a holder of the plain pointer would otherwise be left
    // with a deleted filter.
    EXPECT_EQ(options.FormatFilter.get(), filter);
    EXPECT_EQ(filter->GetExcludedApps(), "*");
}

// The settings are filled through one object, changed through a second and checked through a
// third, so the values have to pass through the disk.
TEST(MainFrameOptions, SaveWritesTheToggledOptionsOnceAndKeepsEverythingElse)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("kestrivon.cfg");
    {
        auto config = testsupport::OpenSettings(path);
        config->Write("/Stat/CountCopy", 41L);
        // Above 2147483647, the largest signed 32-bit number, so a counter cut to 32 bits would
        // fail the checks below.
        config->Write("/Stat/CountPaste", 3000000000LL);
        config->Write("/Options/Sleep", 350L);
        // The keys of a tab are not part of these options and have to survive the save, and %PATH%
        // must not be replaced by the variable's value.
        config->Write("/Tab/3/type", 9L);
        config->Write("/Tab/3/Future", "keep %PATH% as it is");
        config->Flush();
    }
    auto config = testsupport::OpenSettings(path);
    MainFrameOptions options;
    options.Load(*config);
    EXPECT_EQ(options.CountCopy, 41);
    EXPECT_EQ(options.CountPaste, 3000000000LL);
    EXPECT_EQ(options.Live.Sleep, 350);

    // True counts a copy and false a paste: 41 becomes 42 and 3000000000 becomes 3000000001.
    options.CountCopyOrPaste(true);
    options.CountCopyOrPaste(false);
    // These four switches default to true, so false can reach the file only through the save.
    options.Live.HideWindowAfter = false;
    options.Live.CollapseTreeAfterPasting = false;
    options.Live.UseShortcutsSN = false;
    options.Live.UseShortcutsCH = false;
    options.Live.Sleep = 10; // edited live; the options dialog writes it, not the exit
    EXPECT_TRUE(options.Save(config.get(), {true, 1}));

    // A second quit path in the same run writes nothing.
    options.CountCopyOrPaste(true);
    // The copy counted just before is a real change, yet it is dropped: the finished save decides,
    // not whether something differs. Were it written, the file would hold 43 copies, tab 0 and
    // AlwaysOnTop switched off.
    EXPECT_FALSE(options.Save(config.get(), {false, 0}));
    EXPECT_FALSE(options.Save(nullptr, {false, 0}));
    config.reset(); // no further write on deletion: nothing is dirty

    auto reread = testsupport::OpenSettings(path);
    // Each read from here on names a default that differs from the expected value, so a key that
    // was not written fails its check instead of passing by the default.
    EXPECT_TRUE(reread->ReadBool("/Options/AlwaysOnTop", false));
    EXPECT_FALSE(reread->ReadBool("/Options/HideWindowAfter", true));
    EXPECT_FALSE(reread->ReadBool("/Options/CollapseTreeAfterPasting", true));
    EXPECT_FALSE(reread->ReadBool("/Options/UseShortcutsSN", true));
    EXPECT_FALSE(reread->ReadBool("/Options/UseShortcutsCH", true));
    EXPECT_EQ(reread->ReadLongLong("/Stat/CountCopy", 0), 42);
    EXPECT_EQ(reread->ReadLongLong("/Stat/CountPaste", 0), 3000000001LL);
    EXPECT_EQ(reread->ReadLong("/Options/CurrentTabNumber", -1), 1);
    // Still the value from the file; the 10 set in memory must not appear.
    EXPECT_EQ(reread->ReadLong("/Options/Sleep", 0), 350);
    EXPECT_EQ(reread->ReadLong("/Tab/3/type", 0), 9);
    EXPECT_EQ(reread->Read("/Tab/3/Future", ""), "keep %PATH% as it is");

    MainFrameOptions again;
    again.Load(*reread);
    EXPECT_TRUE(again.AlwaysOnTop);
    EXPECT_FALSE(again.Live.HideWindowAfter);
    EXPECT_EQ(again.CountCopy, 42);
}

// An empty ProblemFormats is not a missing one: missing gives the 47 default formats, empty gives
// none. In the second case DontCatchDataWithCVIF=0 turns privacy off and optSaveTEXTOEMLOCALE=1
// turns keepAnsi on, each the reverse of its default.
TEST(CaptureFilters, HistoryTabFiltersFromTheSettings)
{
    const struct
    {
        const char* config;
        bool privacy;
        bool keepAnsi;
        const char* apps;
        size_t formats;
    } cases[] = {
        {"", true, false, "*", 47},
        {"[Options]\nDontCatchDataWithCVIF=0\noptSaveTEXTOEMLOCALE=1\n"
         "[Options/Filters]\nProblemApps=/usr/bin/KeePassXC\nProblemFormats=\n",
         false, true, "*keepassxc*", 0},
    };
    for (const auto& c : cases) {
        CaptureFilterOptions options;
        options.Load(*testsupport::SettingsFromText(c.config));
        MyUserFormatFilter user;
        MyPlaintTextFormatFilter plain;
        // Both filters start opposite to what is expected, so these checks can pass only if
        // ConfigureCaptureFilters sets the values.
        user.SetPrivacy(!c.privacy);
        plain.SetKeepAnsi(!c.keepAnsi);
        ConfigureCaptureFilters(options, user, plain);
        EXPECT_EQ(user.GetPrivacy(), c.privacy) << c.config;
        EXPECT_EQ(user.GetKeepAnsi(), c.keepAnsi) << c.config;
        EXPECT_EQ(plain.GetKeepAnsi(), c.keepAnsi) << c.config;
        EXPECT_EQ(user.GetExcludedApps(), c.apps) << c.config;
        EXPECT_EQ(user.GetExcludedFormats().size(), c.formats) << c.config;
    }
}
