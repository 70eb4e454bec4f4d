// Colour theme: built-in sets, colour arithmetic, start-up choice, user
// themes in a real configuration file, interface scale.

#include "core/theme/ThemeCss.h"
#include "core/theme/UiTheme.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/init.h>
#include <wx/wfstream.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>

namespace {

using C = ThemeColour;

// wxBase's configuration asks the application object for standard paths.
const wxInitializer g_wx;

// A configuration file in a private folder, installed as the process-wide
// configuration object for the test's lifetime.
class ConfigFile
{
public:
    explicit ConfigFile(const std::string& text = {})
    {
        m_path = m_dir.File("kestrivon.cfg");
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before Open reads it. With empty text nothing is written here.
        if (!text.empty())
            std::ofstream(m_path) << text;
        Open();
    }
    ~ConfigFile()
    {
        // Setting the global pointer does not delete the object, which m_cfg owns. It is cleared
        // first so that nothing can reach the object while the members are destroyed. The scale
        // override is process-wide as well and would otherwise leak into the next test.
        wxConfigBase::Set(nullptr);
        SetInterfaceFontScale(0);
    }
    // Writes the file and reads it back into a fresh object.
    void Reopen()
    {
        // The order matters: pending values are written, the global pointer is cleared, and the
        // old object is destroyed before a new one opens the same path. What a test reads
        // afterwards therefore comes from the file and not from memory.
        m_cfg->Flush();
        wxConfigBase::Set(nullptr);
        m_cfg.reset();
        Open();
    }
    wxConfigBase& Cfg() { return *m_cfg; }
    std::string Text() const
    {
        // Reads the disk, not the settings object, so tests call Reopen first to have their
        // changes written out.
        std::ifstream in(m_path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    void Open()
    {
        // m_cfg takes ownership of the installed object. Both callers arrive with m_cfg empty, so
        // no older object is replaced here.
        m_cfg.reset(testsupport::InstallSettings(m_path));
    }
    // Declared first and therefore destroyed last: the settings object is gone before its folder
    // is.
    testsupport::TempDir m_dir;
    std::string m_path;
    std::unique_ptr<wxConfigBase> m_cfg;
};

} // namespace

TEST(UiTheme, BuiltInSetsAndRoleTable)
{
    const UiTheme light(false), dark(true);
    EXPECT_FALSE(light.dark);
    EXPECT_TRUE(dark.dark);
    EXPECT_EQ(light.Text, C::Grey(27));
    EXPECT_EQ(light.NavigationSelectionText, light.Text);
    EXPECT_EQ(light.Accent, C(0, 95, 184));
    EXPECT_EQ(dark.Accent, C(96, 205, 255));
    EXPECT_EQ(dark.NavigationSelection, C(0x30, 0x4F, 0x6E));
    EXPECT_EQ(light.ToggleOff, C(0x85, 0x85, 0x85));

    const auto& roles = GetUiThemeRoles();
    // The count and the positions are fixed here because the probe below uses the index as a
    // colour value. A role added or moved in the table means updating these numbers too.
    ASSERT_EQ(roles.size(), 23u);
    EXPECT_STREQ(roles.front().key, "WindowBackground");
    EXPECT_STREQ(roles[4].key, "Text");
    EXPECT_STREQ(roles[13].key, "Border");
    EXPECT_STREQ(roles.back().key, "ClipStar");
    EXPECT_STREQ(roles[11].label, "Selected settings page");
    EXPECT_STREQ(roles[19].group, "Clip icons");
    // Every member is named exactly once, and each key names its member:
    // giving each role a distinct colour through the table must reach 23
    // distinct members.
    UiTheme probe(false);
    std::set<const char*> keys;
    for (size_t i = 0; i < roles.size(); ++i) {
        // The red channel carries the row number, so a member read back tells which row reached
        // it: Border must show 13, the row whose key was checked above.
        probe.*roles[i].member = C(std::uint8_t(i), 1, 2);
        keys.insert(roles[i].key);
    }
    EXPECT_EQ(keys.size(), 23u);
    EXPECT_EQ(probe.WindowBackground, C(0, 1, 2));
    EXPECT_EQ(probe.Border, C(13, 1, 2));
    EXPECT_EQ(probe.ClipStar, C(22, 1, 2));
    EXPECT_EQ(probe.NavigationSelectionText, C(12, 1, 2));
}

TEST(UiTheme, LuminanceAndContrast)
{
    struct Case { C a, b; double ratio; };
    // The first two rows swap the colours: the ratio does not depend on which one is the text.
    const Case cases[] = {
        {C(0, 0, 0), C(255, 255, 255), 21.0},
        {C(255, 255, 255), C(0, 0, 0), 21.0},
        {C(119, 119, 119), C(255, 255, 255), 4.478},
        {C(0, 95, 184), C(243, 243, 243), 5.685},
        {C(96, 205, 255), C(32, 32, 32), 9.057},
        {C(10, 20, 30, 0), C(10, 20, 30, 255), 1.0}, // alpha ignored
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01) << ToHtml(c.a) << " on " << ToHtml(c.b);
    EXPECT_DOUBLE_EQ(RelativeLuminance(C(255, 255, 255)), 1.0);
    EXPECT_DOUBLE_EQ(RelativeLuminance(C(0, 0, 0)), 0.0);
    EXPECT_NEAR(RelativeLuminance(C(255, 0, 0)), 0.2126, 1e-9);
    // Dark channels use the linear part of the sRGB curve, value / 12.92. For a grey the three
    // channel weights add up to 1, so the result is the channel's own value.
    EXPECT_NEAR(RelativeLuminance(C(10, 10, 10)), 10 / 255.0 / 12.92, 1e-9); // below the knee
}

TEST(UiTheme, StateShadesAndTextOnAccent)
{
    const UiTheme light(false), dark(true);
    struct Case { const UiTheme* theme; C base; bool pressed; C expected; };
    // ControlBackground maps to the theme's own Hover and Pressed. Other bases are mixed with 8
    // percent (hover) or 14 percent (pressed) of black or white: 200 x 0.92 = 184 and 200 x 0.86 =
    // 172, while 40 + 215 x 0.08 = 57.2 gives 57. The direction follows the brightness of the
    // base, not the theme, so red gets lighter in the light theme.
    const Case cases[] = {
        {&light, light.ControlBackground, false, light.Hover},
        {&light, light.ControlBackground, true, light.Pressed},
        {&dark, dark.ControlBackground, false, dark.Hover},
        {&dark, dark.ControlBackground, true, dark.Pressed},
        {&light, C::Grey(200), false, C::Grey(184)},
        {&light, C::Grey(200), true, C::Grey(172)},
        {&dark, C::Grey(40), false, C::Grey(57)},
        {&dark, C::Grey(40), true, C::Grey(70)},
        {&light, C(255, 0, 0, 10), false, C(255, 20, 20, 255)}, // red is dark by luma; alpha made opaque
        {&light, C(255, 255, 0), true, C(219, 219, 0, 255)},   // yellow is a light base
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.theme->StateColour(c.base, c.pressed), c.expected)
            << ToHtml(c.base) << (c.pressed ? " pressed" : " hover");
    // The same colour as ControlBackground but another alpha is not ControlBackground.
    C translucent = light.ControlBackground;
    translucent.a = 254;
    // Takes the mixing path instead of the fixed Hover colour: white with 8 percent black is
    // 234.6, cut to 234, and the result is opaque.
    EXPECT_EQ(light.StateColour(translucent, false), C::Grey(234));

    EXPECT_EQ(light.TextOnAccent(), C(255, 255, 255));
    EXPECT_EQ(dark.TextOnAccent(), C(0, 0, 0));
    // Black or white is chosen by the higher contrast. Greys 116 and 119 lie on either side of the
    // point where the two are equal, so a small error in the luminance would flip one of them.
    UiTheme mid(false);
    mid.Accent = C::Grey(119); // white 4.48 against black 4.69
    EXPECT_EQ(mid.TextOnAccent(), C(0, 0, 0));
    mid.Accent = C::Grey(116); // white 4.68 against black 4.49
    EXPECT_EQ(mid.TextOnAccent(), C(255, 255, 255));
}

TEST(UiTheme, AccentFitting)
{
    const UiTheme light(false), dark(true);
    struct Case { const char* what; const UiTheme* theme; std::vector<C> candidates; C expected; };
    // The first candidate with enough contrast wins, not the one with the most: in the second row
    // black would contrast more but comes later. If none passes, the last one is mixed toward
    // white or black in steps of one percent. At step 38, 0 + 255 x 0.38 = 96.9 is cut to 96. At
    // step 58, 255 x 0.42 = 107.1 gives 107.
    const Case cases[] = {
        {"no candidate read: built-in accent", &dark, {}, dark.Accent},
        {"first candidate passes", &light, {C(0, 90, 158), C(0, 0, 0)}, C(0, 90, 158)},
        {"second passes", &dark, {C(0, 120, 215), C(153, 235, 255)}, C(153, 235, 255)},
        {"none passes: blend of the last read, step 38", &dark, {C(0, 120, 215)}, C(96, 171, 230)},
        {"light theme blends toward black, step 58", &light, {C(255, 255, 0)}, C(107, 107, 0)},
        {"alpha of a candidate dropped", &light, {C(0, 90, 158, 3)}, C(0, 90, 158, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitAccentColour(*c.theme, c.candidates), c.expected) << c.what;
    // Shows that 38 is the smallest step that will do: the plain candidate and step 37 fail, and
    // 38 passes.
    EXPECT_FALSE(AccentHasContrast(dark, C(0, 120, 215)));
    EXPECT_TRUE(AccentHasContrast(dark, C(96, 171, 230)));
    EXPECT_FALSE(AccentHasContrast(dark, C(94, 169, 229))); // step 37
}

TEST(UiTheme, ColourTexts)
{
    struct Case { const char* text; std::optional<C> expected; };
    // Blanks around the text and letter case do not matter, and the three-digit form is accepted.
    // An alpha of 0.5 is 127.5, rounded to 128. Values out of range are refused rather than
    // clamped, and colour names are not known.
    const Case cases[] = {
        {"#1B1B1B", C::Grey(27)},
        {"#a0b1c2", C(0xA0, 0xB1, 0xC2)},
        {"  #FFF ", C::Grey(255)},
        {"rgb(1, 2, 3)", C(1, 2, 3)},
        {"RGBA(1,2,3,0.5)", C(1, 2, 3, 128)},
        {"#12345G", std::nullopt},
        {"#1234567", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"rgb(256, 0, 0)", std::nullopt},
        {"rgb(1, 2)", std::nullopt},
        {"rgba(1, 2, 3, 2)", std::nullopt},
        {"rgb(-1, 2, 3)", std::nullopt},
        {"black", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseColour(c.text), c.expected) << '"' << c.text << '"';
    // Each channel takes two upper-case digits, so 0x0C keeps its leading zero, and alpha is left
    // out.
    EXPECT_EQ(ToHtml(C(0xAB, 0x0C, 0xFF, 7)), "#AB0CFF");
}

TEST(UiTheme, UserThemesRoundTripThroughTheFile)
{
    ConfigFile file;
    UserUiTheme a;
    a.id = "theme1";
    a.name = wxString::FromUTF8("Nacht \xC3\xBC");
    a.colours = UiTheme(true);
    a.colours.Accent = C(1, 2, 3, 77); // alpha is not stored
    a.colours.ClipStar = C(200, 100, 50);
    // The original differs from the colours in its dark flag as well, so the two flags have to be
    // stored separately to come back right.
    a.original = UiTheme(false);
    UserUiTheme b;
    b.id = "theme22";
    b.name = "Paper";
    b.colours = UiTheme(false);
    b.colours.WindowBackground = C(250, 240, 230);
    b.original = UiTheme(false);
    SaveUserThemes({a, b});
    file.Reopen();

    const auto loaded = LoadUserThemes();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].id, "theme1");
    EXPECT_EQ(loaded[0].name, a.name);
    UiTheme expected = a.colours;
    expected.Accent.a = 255;
    EXPECT_EQ(loaded[0].colours, expected);
    EXPECT_EQ(loaded[0].original, a.original);
    EXPECT_EQ(loaded[1].id, "theme22");
    EXPECT_EQ(loaded[1].colours, b.colours);
    EXPECT_NE(file.Text().find("Accent=#010203"), std::string::npos) << file.Text();

    // The stored set decides the appearance and the start-up theme.
    file.Cfg().Write("/Options/CustomTheme", "theme1");
    // The plain setting says 1 while theme1 is a dark set, so the 2 expected next can come from
    // the custom theme alone.
    file.Cfg().Write("/Options/Theme", 1);
    EXPECT_EQ(GetConfiguredAppearance(), 2);
    EXPECT_EQ(SelectStartupTheme(false, C(9, 9, 9)), expected); // no system accent on a user theme
    file.Cfg().Write("/Options/CustomTheme", "theme22");
    EXPECT_EQ(GetConfiguredAppearance(), 1);

    // Saving an empty list leaves no group behind.
    SaveUserThemes({});
    file.Reopen();
    EXPECT_FALSE(file.Cfg().HasGroup("/UserThemes"));
    EXPECT_TRUE(LoadUserThemes().empty());
    EXPECT_EQ(file.Text().find("UserThemes"), std::string::npos);
}

TEST(UiTheme, DamagedUserThemesFallBackRoleByRole)
{
    // Three kinds of damage: a named theme with unreadable colours, a group without a name, and a
    // name with nothing else.
    ConfigFile file(
        "[UserThemes/broken]\n"
        "Name=Broken\n"
        "Dark=1\n"
        "[UserThemes/broken/Colours]\n"
        "Text=#12345G\n"
        "WindowBackground=black\n"
        "Accent=#00FF00\n"
        "Border=\n"
        "[UserThemes/broken/Original]\n"
        "Text=rgb(1,2,3)\n"
        "[UserThemes/nameless]\n"
        "Dark=1\n"
        "[UserThemes/nameless/Colours]\n"
        "Text=#000000\n"
        "[UserThemes/lightonly]\n"
        "Name=Only name\n");
    const auto themes = LoadUserThemes();
    // The group without a name is skipped although its colour is valid. The one with just a name
    // is kept.
    ASSERT_EQ(themes.size(), 2u);
    const UserUiTheme& broken = themes[0];
    EXPECT_EQ(broken.id, "broken");
    // Dark=1 picks the set that fills the gaps. The bad hex digit, the colour name and the empty
    // value leave their roles at the dark defaults, and the one good value, Accent, is taken over.
    UiTheme expected(true);
    expected.Accent = C(0, 255, 0);
    EXPECT_EQ(broken.colours, expected); // never black on black: bad roles keep the dark set
    EXPECT_GT(ContrastRatio(broken.colours.Text, broken.colours.WindowBackground), 4.5);
    EXPECT_TRUE(broken.original.dark) << "OriginalDark defaults to Dark";
    EXPECT_EQ(broken.original.Text, C(1, 2, 3));
    EXPECT_EQ(themes[1].id, "lightonly");
    EXPECT_EQ(themes[1].colours, UiTheme(false));

    file.Cfg().Write("/Options/CustomTheme", "missing");
    // The stored 2 must not show through: an id that matches no theme gives 0, not the plain
    // setting.
    file.Cfg().Write("/Options/Theme", 2);
    EXPECT_EQ(GetConfiguredAppearance(), 0) << "a missing custom theme follows the system";
    UiTheme fallback(false);
    // A built-in set takes the system accent, unlike a user theme. This blue has enough contrast
    // on the light set, so it arrives unchanged.
    fallback.Accent = C(0, 90, 158);
    EXPECT_EQ(SelectStartupTheme(false, C(0, 90, 158)), fallback);
}

TEST(UiTheme, AppearanceAndScaleFromConfiguration)
{
    {
        // With no settings object installed, the readers must return their defaults instead of
        // failing.
        wxConfigBase::Set(nullptr);
        EXPECT_EQ(GetConfiguredAppearance(), 0);
        EXPECT_EQ(GetCustomThemeId(), "");
        EXPECT_TRUE(LoadUserThemes().empty());
        EXPECT_EQ(GetInterfaceFontScale(), 1.0);
    }
    ConfigFile file;
    struct ThemeCase { long stored; int expected; };
    // Values outside 0 to 2 count as 0, the same result as following the system.
    for (ThemeCase c : std::initializer_list<ThemeCase>{{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}}) {
        file.Cfg().Write("/Options/Theme", c.stored);
        EXPECT_EQ(GetConfiguredAppearance(), c.expected) << c.stored;
    }
    struct ScaleCase { const char* stored; double expected; };
    // Both ends of the range, 0.75 and 1.5, are valid. A value outside it or an unreadable one
    // gives 1.0 and is not moved to the nearest end.
    for (ScaleCase c : std::initializer_list<ScaleCase>{{"0.75", 0.75}, {"1.5", 1.5}, {"1.25", 1.25}, {"0.7", 1.0}, {"1.6", 1.0},
                        {"big", 1.0}, {"", 1.0}}) {
        file.Cfg().Write("/Options/InterfaceFontScale", wxString(c.stored));
        EXPECT_EQ(GetInterfaceFontScale(), c.expected) << c.stored;
    }
    file.Cfg().Write("/Options/InterfaceFontScale", "0.9");
    // A valid override wins over the stored 0.9. An override out of range, such as 2 or 0, clears
    // the earlier one, so the stored value counts again rather than 1.25.
    SetInterfaceFontScale(1.25);
    EXPECT_EQ(GetInterfaceFontScale(), 1.25);
    SetInterfaceFontScale(2);
    EXPECT_EQ(GetInterfaceFontScale(), 0.9);
    SetInterfaceFontScale(1.25);
    SetInterfaceFontScale(0);
    EXPECT_EQ(GetInterfaceFontScale(), 0.9);
}

TEST(UiTheme, ScaledLengths)
{
    struct Case { int length; double scale, dpi; int expected; };
    // -1 comes back unchanged at any scale, since wxWidgets uses it for a default size or
    // position. Other negative lengths do scale: -2 x 1.25 = -2.5 becomes -3, again away from
    // zero.
    const Case cases[] = {
        {10, 1.0, 1.0, 10}, {10, 1.25, 1.0, 13}, {2, 1.25, 1.0, 3} /* 2.5 away from zero */,
        {-2, 1.25, 1.0, -3}, {-1, 1.5, 2.0, -1}, {12, 0.75, 1.5, 14} /* 9 x 1.5 = 13.5 */,
        {16, 1.5, 1.0, 24}, {0, 1.5, 2.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleLength(c.length, c.scale, c.dpi), c.expected)
            << c.length << " x " << c.scale << " x " << c.dpi;
}

// Style sheets and colour texts are read by machines: a German number
// format in the process (as the German interface sets it) must not reach
// them, neither written nor read.
TEST(UiTheme, MachineNumbersIgnoreTheGermanNumberFormat)
{
    // Copied into a string because a later setlocale call may overwrite the text it returned.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // A failed setlocale changes nothing, so the test can stop here without restoring the locale.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "no German locale on this machine";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    // Proves that the C library now writes a comma. Without this the checks below could pass
    // without testing anything.
    EXPECT_STREQ(probe, "0,5") << "the German number format is not in force";

    // The size is written with two decimals and a point, although printf would give "10,50" here.
    const std::string css = BuildThemeCss(UiTheme(false), 1.5, 10.5, false);
    EXPECT_NE(css.find("font-size: 10.50pt;"), std::string::npos) << css.substr(0, 120);
    // Check and radio marks and tooltips at the scale too, in high contrast
    // as well.
    for (const bool contrast : {false, true}) {
        const std::string sized = BuildThemeCss(UiTheme(false), 1.5, 10.5, contrast);
        EXPECT_NE(sized.find("check, radio { min-width: 21px; min-height: 21px; }"), std::string::npos) << contrast;
        EXPECT_NE(sized.find("menubar, menu, tooltip { font-size: 10.50pt; }"), std::string::npos) << contrast;
    }
    // The reading direction: a parser that followed the locale would stop at the point in 0.5.
    EXPECT_EQ(ParseColour("rgba(1, 2, 3, 0.5)"), C(1, 2, 3, 128));

    // The interface scale in the settings file, and one a German run wrote
    // before.
    {
        ConfigFile file;
        WriteInterfaceFontScale(file.Cfg(), 1.25);
        // Written and read back while the comma format is still in force, so both directions are
        // covered.
        file.Reopen();
        EXPECT_NE(file.Text().find("InterfaceFontScale=1.25\n"), std::string::npos) << file.Text();
        EXPECT_EQ(GetInterfaceFontScale(), 1.25);
    }
    // With the C locale in force, the comma in the next file has to be understood by the reader
    // itself and not with the help of the locale.
    std::setlocale(LC_NUMERIC, "C");
    {
        ConfigFile file("[Options]\nInterfaceFontScale=1,5\n");
        EXPECT_EQ(GetInterfaceFontScale(), 1.5);
    }
    // The locale belongs to the whole process, so later tests would otherwise run with the one set
    // here.
    std::setlocale(LC_NUMERIC, saved.c_str());
}
