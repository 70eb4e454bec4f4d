// Theme manager and editor decisions: new ids and names, the name check,
// the contrast pairs, list positions and deleting the chosen theme.

#include "core/theme/ThemeEditing.h"

#include <gtest/gtest.h>

#include <wx/init.h>

namespace {

using C = ThemeColour;

// Brings wxWidgets up during static initialisation, before gtest runs a test, and takes it down
// when the object is destroyed at program exit.
const wxInitializer g_wx;

// The name is decoded as UTF-8 whatever the process locale is. The colour sets keep their
// defaults, so tests that use this helper can rely on id and name alone.
UserUiTheme Theme(const char* id, const char* name)
{
    UserUiTheme t;
    t.id = id;
    t.name = wxString::FromUTF8(name);
    return t;
}

TEST(ThemeEditing, NewIdTakesTheFirstFreeNumber)
{
    struct Case { std::vector<const char*> ids; const char* next; };
    // A gap is filled before the count grows: with theme1 and theme3 taken the answer is theme2,
    // not theme4. The order of the list does not matter, as the third row shows.
    const Case cases[] = {
        {{}, "theme1"},
        {{"theme1", "theme3"}, "theme2"},
        {{"theme2", "theme1"}, "theme3"},
        // Configuration groups ignore case: "theme1" would merge with "Theme1".
        {{"Theme1"}, "theme2"},
        {{"THEME2", "theme1"}, "theme3"},
        {{"theme01", "themes1"}, "theme1"}, // only the exact text counts
    };
    for (const Case& c : cases) {
        std::vector<UserUiTheme> themes;
        for (const char* id : c.ids)
            themes.push_back(Theme(id, "x"));
        EXPECT_EQ(NewThemeId(themes), c.next) << c.next;
    }
}

// The bare name is tried first and numbering starts at 2. In the first list "New theme" and "new
// theme 2" are both taken, which leaves 3. In the second, 3 is taken but 2 is still free. In the
// last, a numbered name does not block the bare one.
TEST(ThemeEditing, NewNameSkipsNamesInAnyCase)
{
    EXPECT_EQ(NewThemeName({}), "New theme");
    EXPECT_EQ(NewThemeName({Theme("theme1", "New theme"), Theme("theme2", "new theme 2")}), "New theme 3");
    EXPECT_EQ(NewThemeName({Theme("theme1", "NEW THEME"), Theme("theme2", "New theme 3")}), "New theme 2");
    EXPECT_EQ(NewThemeName({Theme("theme1", "New theme 2")}), "New theme");
}

TEST(ThemeEditing, NameCheck)
{
    const std::vector<UserUiTheme> themes = {Theme("theme1", "Ocean"), Theme("theme2", "Forest")};
    struct Case { const char* typed; const char* id; ThemeNameProblem want; };
    // The id is that of the theme being named, which is left out of the duplicate search: "OCEAN"
    // is fine for theme1, while "forest" clashes because theme2 holds it. No theme in the list has
    // the id theme9, so there both names count. Blanks around the typed text are dropped before
    // the comparison, and a built-in name must match as a whole, so "Darker" passes.
    const Case cases[] = {
        {"", "theme9", ThemeNameProblem::Empty},
        {" \t ", "theme9", ThemeNameProblem::Empty},
        {"  dark ", "theme9", ThemeNameProblem::BuiltIn},
        {"LIGHT", "theme1", ThemeNameProblem::BuiltIn},
        {"System", "theme9", ThemeNameProblem::BuiltIn},
        {"Darker", "theme9", ThemeNameProblem::None},
        {"forest", "theme1", ThemeNameProblem::Duplicate},
        {" Forest ", "theme9", ThemeNameProblem::Duplicate},
        {"OCEAN", "theme1", ThemeNameProblem::None}, // its own name in another case
        {"Dusk", "theme1", ThemeNameProblem::None},
        {"\xC3\x96l", "theme1", ThemeNameProblem::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckThemeName(wxString::FromUTF8(c.typed), c.id, themes), c.want) << c.typed;
    // The empty name wins over every other check.
    EXPECT_EQ(ThemeNameMessage(CheckThemeName("", "theme1", themes)), "Enter a name for the theme.");
    EXPECT_EQ(ThemeNameMessage(ThemeNameProblem::BuiltIn), "Choose a name different from the built-in themes.");
    EXPECT_EQ(ThemeNameMessage(ThemeNameProblem::Duplicate), "A theme with this name already exists.");
    EXPECT_TRUE(ThemeNameMessage(ThemeNameProblem::None).empty());
}

// Turns the pairs into "text/background" strings in the order they are returned, so the
// comparisons below also fix that order.
std::vector<std::string> LowKeys(const UiTheme& t)
{
    std::vector<std::string> keys;
    for (const ContrastPair& p : LowContrastPairs(t))
        keys.push_back(std::string(p.fgKey) + "/" + p.bgKey);
    return keys;
}

TEST(ThemeEditing, ContrastPairs)
{
    using V = std::vector<std::string>;
    for (bool dark : {false, true}) {
        EXPECT_EQ(LowKeys(UiTheme(dark)), V{}) << "the built-in sets pass, dark=" << dark;
        EXPECT_TRUE(ContrastWarning(UiTheme(dark)).empty());
    }

    UiTheme t(false);
    // One changed colour breaks four pairs at once. NavigationSelectionText is a separate member
    // that keeps its built-in value, so its pair is not reported.
    t.Text = t.SurfaceBackground;
    EXPECT_EQ(LowKeys(t), (V{"Text/ControlBackground", "Text/SurfaceBackground", "Text/WindowBackground",
                             "Text/Selection"}));
    EXPECT_EQ(ContrastWarning(t), "Text and background may be hard to distinguish.");

    // Accent only needs 3.0 against the field background: about 3.2 passes, about 2.9 does not.
    t = UiTheme(false);
    t.Accent = C::Grey(143); // white/143: 3.2
    // Ties the grey to the field background. If the built-in ControlBackground changes, this line
    // fails and explains why the list below differs.
    EXPECT_NEAR(ContrastRatio(t.Accent, t.ControlBackground), 3.2, 0.1);
    EXPECT_EQ(LowKeys(t), V{});
    t.Accent = C::Grey(150); // 2.96
    EXPECT_LT(ContrastRatio(t.Accent, t.ControlBackground), 3.0);
    EXPECT_EQ(LowKeys(t), V{"Accent/ControlBackground"});

    t = UiTheme(true);
    t.NavigationSelection = C::Grey(200); // white text on light grey
    EXPECT_EQ(LowKeys(t), V{"NavigationSelectionText/NavigationSelection"});

    // Just at the limit is enough: black on the grey whose ratio is nearest above 4.5.
    t = UiTheme(false);
    // Black stays well readable on the other light backgrounds, so the Selection grey alone
    // decides the result.
    t.Text = C(0, 0, 0);
    t.Selection = C::Grey(118); // 4.62 against black
    ASSERT_GE(ContrastRatio(t.Text, t.Selection), 4.5);
    EXPECT_EQ(LowKeys(t), V{});
    t.Selection = C::Grey(116); // 4.49
    EXPECT_EQ(LowKeys(t), V{"Text/Selection"});
}

TEST(ThemeEditing, ListSelectionAndUserIndex)
{
    const std::vector<UserUiTheme> themes = {Theme("theme1", "A"), Theme("theme2", "B"), Theme("theme1", "C")};
    struct Case { int builtin; const char* id; int want; };
    // The three built-in entries take positions 0 to 2 and user themes follow from 3. An id that
    // is found gives 3 plus its index: theme2 has index 1, so 4. An empty or unknown id falls back
    // to the built-in number, held within 0 to 2, so -4 gives 0 and 5 gives 2.
    const Case cases[] = {
        {0, "", 0}, {1, "", 1}, {2, "nope", 2}, {-4, "", 0}, {5, "nope", 2},
        {0, "theme2", 4}, {2, "theme1", 5}, // the last theme with that id
        {1, "THEME2", 4},                   // ids ignore case, as configuration groups do
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThemeListSelection(themes, c.builtin, c.id), c.want) << c.builtin << " " << c.id;

    // The way back from list position to vector index: subtract 3. With three themes, 5 gives 2,
    // while 6 is past the end. No selection and the built-in entries give -1.
    for (auto [sel, want] : std::vector<std::pair<int, int>>{{-1, -1}, {0, -1}, {2, -1}, {3, 0}, {5, 2}, {6, -1}})
        EXPECT_EQ(UserThemeIndexOf(sel, themes.size()), want) << sel;
}

TEST(ThemeEditing, RemovingTheChosenThemeClearsTheChoice)
{
    std::vector<UserUiTheme> themes = {Theme("theme1", "A"), Theme("theme2", "B"), Theme("theme3", "C")};
    wxString chosen = "theme2";
    bool changed = false;

    // The choice is kept by id, not by position, so it survives although theme2 moves from index 1
    // to 0.
    ASSERT_TRUE(RemoveUserTheme(themes, 0, chosen, changed));
    EXPECT_EQ(chosen, "theme2");
    EXPECT_FALSE(changed);
    ASSERT_EQ(themes.size(), 2u);
    EXPECT_EQ(themes[0].id, "theme2");

    // The same index now holds the chosen theme, so this removal must empty the choice and report
    // the change.
    ASSERT_TRUE(RemoveUserTheme(themes, 0, chosen, changed));
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(changed);
    ASSERT_EQ(themes.size(), 1u);
    EXPECT_EQ(themes[0].id, "theme3");

    // One theme is left, so index 1 is just past the end. A refused index returns false and leaves
    // the list as it was.
    EXPECT_FALSE(RemoveUserTheme(themes, 1, chosen, changed));
    EXPECT_FALSE(RemoveUserTheme(themes, -1, chosen, changed));
    EXPECT_EQ(themes.size(), 1u);
}

} // namespace
