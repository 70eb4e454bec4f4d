// The filter pages and the Interface page without a window: how a program
// list entry names a program (the same for the capture and the hotkeys),
// program paths that are not plain (blanks, bytes that are not UTF-8, very
// long) kept through the settings file, the "Add" menu order, the problem
// formats list as stored and shown, and the Interface page's lists and
// restart decision.

#include "core/util/ProgramNames.h"
#include "core/hotkeys/HotkeyDispatch.h"
#include "core/options/FilterLists.h"
#include "core/options/InterfaceRules.h"
#include "core/program/ConfigFile.h"
#include "support/TempDir.h"
#include "support/WxBaseEnvironment.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>

using namespace options;

namespace {

// The literals are read as UTF-8 whatever the locale, so the expected lists do not change with the
// machine.
std::vector<wxString> W(std::initializer_list<const char*> list)
{
    std::vector<wxString> out;
    for (const char* s : list)
        out.push_back(wxString::FromUTF8(s));
    return out;
}

} // namespace

TEST(ProgramNames, AnEntryNamesItsFileNameAsTheCaptureAndTheHotkeysDo)
{
    // A backslash separates folders only in a Windows entry such as C:\Tools\KeePass.exe; in a
    // path that starts with a slash it is part of the name. An entry that ends in a separator
    // gives an empty name.
    const struct
    {
        const char* entry;
        const char* name;
    } cases[] = {
        {"/usr/bin/xclip", "xclip"},
        {"/usr/lib/libreoffice/program/soffice.bin", "soffice.bin"},
        {"/opt/My Tools/pass word.bin", "pass word.bin"},
        {"/opt/tool/", ""}, // a folder names no program
        {"C:\\Tools\\KeePass.exe", "KeePass.exe"},
        {"/opt/odd\\name", "odd\\name"}, // a POSIX name may hold a backslash
        {"xclip", "xclip"},
        {"/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramEntryName(wxString::FromUTF8(c.entry)), wxString::FromUTF8(c.name)) << c.entry;

    // The hotkey filter and the capture filter match the same entries:
    // a dotted file name, a Windows entry kept from an older list.
    HotkeyAppFilter hotkeys;
    // Entries are separated by "*", and the one at the end adds no further entry. Only the file
    // name of each entry counts for the match, without regard to case.
    hotkeys.Configure("/opt/x/term.bin*C:\\Tools\\KeePass.exe*/usr/bin/GEdit*");
    const struct
    {
        // Only ".exe" may be left off: "keepass" matches KeePass.exe, while "term" does not match
        // term.bin and "gedit.bin" does not match GEdit. An empty program name is never excluded,
        // even though the list ends in a separator.
        const char* program;
        bool excluded;
    } programs[] = {{"term.bin", true}, {"TERM.BIN", true}, {"term", false},    {"keepass", true},
                    {"KeePass.exe", true}, {"gedit", true},  {"gedit.bin", false}, {"", false}};
    for (const auto& p : programs)
        EXPECT_EQ(hotkeys.IsExcluded(p.program), p.excluded) << p.program;
}

TEST(ProgramNames, PathBytesThatAreNotUtf8SurviveTheTripThroughText)
{
    // Besides plain and accented UTF-8 the paths hold bytes that cannot start a character, a
    // continuation byte on its own and a sequence cut off after two of its three bytes.
    const std::string paths[] = {
        "/usr/bin/xclip",
        "/tmp/caf\xc3\xa9/prog",
        "/tmp/latin1-\xe9\xff/prog\xfe",
        std::string("/tmp/lone-\x80-continuation"),
        "/tmp/cut-\xe2\x82",
    };
    for (const std::string& bytes : paths) {
        const wxString text = ProgramPathFromBytes(bytes);
        EXPECT_FALSE(text.empty()) << bytes;
        // The bytes must come back exactly, or the stored path would name another file than the
        // one that was chosen.
        EXPECT_EQ(ProgramPathToBytes(text), bytes);
        // The file name is found in the text as in the bytes.
        EXPECT_EQ(ProgramPathToBytes(ProgramEntryName(text)), bytes.substr(bytes.rfind('/') + 1));
    }
    // A path that is valid UTF-8 must become ordinary text. A mapping of single bytes would also
    // survive the round trip above, but would show the accented letter as two wrong ones.
    EXPECT_EQ(ProgramPathFromBytes("/tmp/caf\xc3\xa9/prog"), wxString::FromUTF8("/tmp/caf\xc3\xa9/prog"));
}

TEST(ProgramNames, ListsKeepOddPathsThroughTheSettingsFile)
{
    testsupport::TempDir dir;
    // Each round adds 121 characters to the first four, so the loop stops at 4 + 34 * 121 = 4118,
    // past the 4000 that is checked below.
    std::string longPath = "/opt";
    while (longPath.size() < 4000)
        longPath += "/" + std::string(120, 'd');
    // The entries contain what the settings file itself gives a meaning to: blanks at the ends, an
    // equals sign, comment signs, quotes, a backslash and a line break. None of them may be lost
    // or changed on the way.
    const std::vector<wxString> paths = {
        "/usr/bin/xclip",
        "/opt/My Tools/pass word.bin",
        " /leading and trailing blank ",
        ProgramPathFromBytes("/tmp/latin1-\xe9\xff/prog"),
        wxString::FromUTF8(longPath),
        "/tmp/with=equals;and#hash\"quote\"\\back",
        "/tmp/line\nbreak",
    };
    // Index 4 is the long path; a new entry must go after it, or this checks another one.
    ASSERT_GE(paths[4].length(), 4000u);
    for (const wxString& p : paths)
        EXPECT_TRUE(IsStorableProgramPath(p)) << p;
    const wxString stored = JoinProgramList(paths);
    const std::string file = dir.File("kestrivon.cfg");
    {
        // The first object lives only in this block and is deleted at its end, so the second
        // CreateConfig has to take the list from the file and not from memory.
        ConfigOutcome outcome;
        CreateConfig(wxString::FromUTF8(file), &outcome);
        wxConfigBase::Get()->Write("/Options/Filters/ProblemApps", stored);
        ASSERT_TRUE(wxConfigBase::Get()->Flush());
        delete wxConfigBase::Set(nullptr);
    }
    ConfigOutcome outcome;
    CreateConfig(wxString::FromUTF8(file), &outcome);
    const wxString read = wxConfigBase::Get()->Read("/Options/Filters/ProblemApps", wxString());
    delete wxConfigBase::Set(nullptr);
    EXPECT_EQ(read, stored);
    EXPECT_EQ(SplitProgramList(read), paths);

    // A "*" would split the entry; an entry must name a file.
    for (const char* bad : {"/tmp/a*b", "", "/", "/tmp/"})
        EXPECT_FALSE(IsStorableProgramPath(bad)) << bad;
    // Empty parts are skipped, so the doubled and the closing "*" add no entries and two programs
    // remain.
    EXPECT_EQ(SplitProgramList("a.exe**b.exe*"), W({"a.exe", "b.exe"}));
    EXPECT_TRUE(SplitProgramList("").empty());
    EXPECT_EQ(JoinProgramList({}), "");
}

TEST(FilterLists, TheAddMenuListsEachProgramOnceByNameThenPath)
{
    // The repeated path and the empty one disappear. The two editors have the same name apart from
    // case, so their paths decide and /opt/a comes before /opt/b.
    EXPECT_EQ(ProgramMenuEntries(W({"/usr/bin/xterm", "/opt/b/Editor", "/usr/bin/xterm", "/opt/a/editor",
                                    "/usr/bin/gimp", ""})),
              W({"/opt/a/editor", "/opt/b/Editor", "/usr/bin/gimp", "/usr/bin/xterm"}));
    // A second program of the same shown name is refused, whatever the case.
    const auto listed = W({"C:\\Tools\\a.exe", "/usr/bin/gimp"});
    // The result is the position in the list, or -1. Only the file name is compared and it must
    // match as a whole, so "gimp-2.10" is not taken for "gimp".
    EXPECT_EQ(FindProgramByName(listed, "D:\\Other\\A.EXE"), 0);
    EXPECT_EQ(FindProgramByName(listed, "/opt/GIMP"), 1);
    EXPECT_EQ(FindProgramByName(listed, "/usr/bin/gimp-2.10"), -1);
}

TEST(FilterLists, ProblemFormatsWithBlankLinesAndDuplicatesReadBackSanely)
{
    // Every row gives the stored text, the list shown for it and the text saved from that list.
    // The saved form begins and ends with a line break, and an empty list is a single one.
    const struct
    {
        const char* stored;
        std::vector<wxString> shown;
        const char* saved;
    } cases[] = {
        {"\nCF_SYLK\n\nNative\n", W({"CF_SYLK", "Native"}), "\nCF_SYLK\nNative\n"},
        {"CF_SYLK\nNative", W({"CF_SYLK", "Native"}), "\nCF_SYLK\nNative\n"},
        {"\n\n\nNative\nnative\nNATIVE\n\nLink\nNative\n", W({"Native", "Link"}), "\nNative\nLink\n"},
        {"", {}, "\n"},
        {"\n\n", {}, "\n"},
        {" padded \n", W({" padded "}), "\n padded \n"},
    };
    for (const auto& c : cases) {
        // Blank lines are dropped, and of names that differ only in case the first spelling stays.
        // Blanks within a line are part of the name and are kept.
        const std::vector<wxString> shown = ParseFormatList(c.stored);
        EXPECT_EQ(shown, c.shown) << c.stored;
        EXPECT_EQ(JoinFormatList(shown), c.saved);
        // What is saved reads back as it was shown.
        EXPECT_EQ(ParseFormatList(JoinFormatList(shown)), shown);
    }
    // A format that is already listed is left out whatever its case. Repeats among the offered
    // formats are not removed here, so "text/html" comes back twice.
    EXPECT_EQ(NewFormatCandidates(W({"Native", "Link"}), W({"TARGETS", "native", "text/html", "text/html"})),
              W({"TARGETS", "text/html", "text/html"}));
}

TEST(InterfaceRules, ListPositionsOfTheLookOptions)
{
    // The stored value is not the position: position 1 stores 5 and position 4 stores 1. Both
    // directions are checked, since a mistake in one would save or show another style.
    const int64_t styles[] = {0, 5, 6, 7, 1, 2};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ToolbarStyleOfIndex(i), styles[i]);
        EXPECT_EQ(ToolbarIndexOfStyle(styles[i]), i);
    }
    EXPECT_EQ(ToolbarIndexOfStyle(3), 0); // not in the table: "No toolbar"
    const struct
    {
        // Scales go to the nearest step of 5 percent within the list: 1.02 gives 100, 1.03 gives
        // 105, and 0.5 is raised to the lowest, 75. The position is (percent - 75) / 5, so 125 is
        // at 10.
        double scale;
        int percent, index;
    } scales[] = {{1.0, 100, 5}, {1.02, 100, 5}, {1.03, 105, 6}, {1.25, 125, 10}, {0.75, 75, 0}, {1.5, 150, 15}, {0.5, 75, 0},
                  {1.124, 110, 7}};
    for (const auto& s : scales) {
        EXPECT_EQ(ScalePercent(s.scale), s.percent) << s.scale;
        EXPECT_EQ(ScaleIndexOfPercent(s.percent), s.index) << s.scale;
        EXPECT_EQ(ScalePercentOfIndex(s.index), s.percent) << s.scale;
    }
    // 15 is at position 5. Values outside the list are held to its ends, the positions 0 and 10.
    EXPECT_EQ(RowHeightIndex(15), 5);
    EXPECT_EQ(RowHeightIndex(3), 0);
    EXPECT_EQ(RowHeightIndex(40), 10);
}

TEST(InterfaceRules, ThemeEntryAndRestart)
{
    // The user's themes follow three fixed entries, 0 to 2, so theme1 is entry 3 and theme2 entry
    // 4.
    std::vector<UserUiTheme> themes(2);
    themes[0].id = "theme1";
    themes[1].id = "theme2";
    themes[1].colours = UiTheme(true);
    EXPECT_EQ(ThemeEntryToSelect(themes, 2, ""), 2);
    EXPECT_EQ(ThemeEntryToSelect(themes, 7, ""), 2);
    EXPECT_EQ(ThemeEntryToSelect(themes, -1, ""), 0);
    // A custom id wins over the built-in number, which is 1 here and is ignored.
    EXPECT_EQ(ThemeEntryToSelect(themes, 1, "theme2"), 4);
    EXPECT_EQ(ThemeEntryToSelect(themes, 2, "gone"), 0); // a theme deleted meanwhile shows "System"
    EXPECT_EQ(CustomIdOfEntry(themes, 3), "theme1");
    EXPECT_EQ(CustomIdOfEntry(themes, 2), "");
    EXPECT_EQ(CustomIdOfEntry(themes, 5), "");

    std::vector<UserUiTheme> edited = themes;
    edited[0].colours.Accent = ThemeColour(1, 2, 3);
    EXPECT_TRUE(UserThemesDiffer(themes, edited));
    EXPECT_FALSE(UserThemesDiffer(themes, themes));
    // The colour is put back first, so the new name is the only difference left and must count by
    // itself.
    edited[0].colours.Accent = themes[0].colours.Accent;
    edited[1].name = "renamed";
    EXPECT_TRUE(UserThemesDiffer(themes, edited));

    // The first two arguments are what is selected now, the last two what was set at the start.
    // The flags themesEdited and applyNow keep their defaults, and the cases that need them set
    // them afterwards.
    const auto choice = [](int entry, const char* id, int builtin, const char* initialId) {
        ThemeChoice c;
        c.entry = entry;
        c.customId = id;
        c.initialBuiltin = builtin;
        c.initialCustomId = initialId;
        return c;
    };
    EXPECT_FALSE(ThemeChoiceNeedsRestart(choice(1, "", 1, ""), themes, themes));        // unchanged
    EXPECT_TRUE(ThemeChoiceNeedsRestart(choice(2, "", 1, ""), themes, themes));         // Light -> Dark
    // The entry equals the initial built-in number, so a comparison of numbers alone would find no
    // change; leaving the user theme is what calls for the restart.
    EXPECT_TRUE(ThemeChoiceNeedsRestart(choice(2, "", 2, "theme1"), themes, themes));   // user -> Dark
    EXPECT_TRUE(ThemeChoiceNeedsRestart(choice(0, "", 0, "gone"), themes, themes));     // deleted theme
    EXPECT_FALSE(ThemeChoiceNeedsRestart(choice(3, "theme1", 0, "theme1"), themes, themes));
    ThemeChoice edit = choice(3, "theme1", 0, "theme1");
    edit.themesEdited = true;
    // This starts as an equal copy, so themesEdited is set while the selected theme is unchanged.
    // Only the new text colour below, in the selected theme itself, makes the answer true.
    std::vector<UserUiTheme> recoloured = themes;
    EXPECT_FALSE(ThemeChoiceNeedsRestart(edit, themes, recoloured)); // only other themes edited
    recoloured[0].colours.Text = ThemeColour(9, 9, 9);
    EXPECT_TRUE(ThemeChoiceNeedsRestart(edit, themes, recoloured));
    ThemeChoice now = choice(1, "", 1, "");
    // Nothing differs from the start in this choice, so applyNow must be enough on its own.
    now.applyNow = true;
    EXPECT_TRUE(ThemeChoiceNeedsRestart(now, themes, themes));
}
