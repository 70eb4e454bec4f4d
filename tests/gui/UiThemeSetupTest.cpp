// The theme chosen at start-up from the configuration and the desktop, and
// the fonts and lengths at the interface scale.

#include "core/theme/UiTheme.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "platform/GtkTheme.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/settings.h>

#include <memory>

namespace {

// Checks how the start-up theme and the interface scale follow from stored settings. Each test
// gets a fresh configuration in a temporary folder, writes its options there, and reads back the
// resulting theme, fonts or lengths. Theme, scale and configuration are global to the process, so
// TearDown puts them back for later tests. The folder is declared before the configuration, so it
// is still there when the configuration is destroyed.
class StartupTheme : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_cfg.reset(testsupport::InstallSettings(m_dir.File("kestrivon.cfg")));
    }
    void TearDown() override
    {
        // Detached from the global pointer first, since m_cfg still owns the object and deletes it
        // after this.
        wxConfigBase::Set(nullptr);
        SetInterfaceFontScale(0);
        SetCurrentUiTheme(UiTheme(false));
        ApplyThemeToToolkit();
    }
    testsupport::TempDir m_dir;
    std::unique_ptr<wxConfigBase> m_cfg;
};

} // namespace

TEST_F(StartupTheme, BuiltInSetsTakeTheDesktopAccentWithContrast)
{
    const auto gtkAccent = platform::gtk::ThemeSelectedBackground();
    ASSERT_TRUE(gtkAccent.has_value());
    for (bool dark : {false, true}) {
        // The stored values are 1 for light and 2 for dark.
        m_cfg->Write("/Options/Theme", dark ? 2 : 1);
        ApplyUiThemeAtStartup();
        const UiTheme& theme = GetUiTheme();
        EXPECT_EQ(theme.dark, dark);
        EXPECT_EQ(platform::gtk::PreferDarkTheme(), dark);
        EXPECT_EQ(theme.WindowBackground, UiTheme(dark).WindowBackground);
        EXPECT_TRUE(AccentHasContrast(theme, theme.Accent)) << ToHtml(theme.Accent);
        // The accent is the desktop's, or a blend of it: never the built-in one.
        EXPECT_NE(theme.Accent, UiTheme(dark).Accent) << ToHtml(theme.Accent);
        // Building the system theme directly must give the same accent as the start-up path.
        EXPECT_EQ(MakeSystemUiTheme(dark).Accent, theme.Accent);
    }
}

TEST_F(StartupTheme, ChosenUserThemeIsUsedAsStored)
{
    UserUiTheme mine;
    mine.id = "theme7";
    mine.name = "Mine";
    mine.colours = UiTheme(true);
    mine.colours.Accent = ThemeColour(10, 20, 30); // no contrast: a user's choice stays
    mine.colours.SurfaceBackground = ThemeColour(1, 50, 1);
    mine.original = UiTheme(true);
    SaveUserThemes({mine});
    m_cfg->Write("/Options/CustomTheme", "theme7");
    // Deliberately at odds with the dark custom theme: the custom one wins, so dark is preferred
    // and the appearance reads 2.
    m_cfg->Write("/Options/Theme", 1);
    ApplyUiThemeAtStartup();
    EXPECT_EQ(GetUiTheme(), mine.colours);
    EXPECT_TRUE(platform::gtk::PreferDarkTheme());
    EXPECT_EQ(GetConfiguredAppearance(), 2);
}

TEST_F(StartupTheme, InterfaceFontAndLengths)
{
    const wxFont base = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    SetInterfaceFontScale(1.5);
    EXPECT_DOUBLE_EQ(GetInterfaceFont().GetFractionalPointSize(), base.GetFractionalPointSize() * 1.5);
    wxFont small(wxFontInfo(8).Family(wxFONTFAMILY_TELETYPE));
    // 8 points times 1.5.
    EXPECT_DOUBLE_EQ(ScaleInterfaceFont(small).GetFractionalPointSize(), 12.0);
    EXPECT_EQ(ScaleInterfaceFont(small).GetFamily(), wxFONTFAMILY_TELETYPE);
    // An invalid font falls back to the default interface font, scaled.
    EXPECT_DOUBLE_EQ(ScaleInterfaceFont(wxNullFont).GetFractionalPointSize(), base.GetFractionalPointSize() * 1.5);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Scale");
    EXPECT_EQ(FromDIPScaled(frame, 16), 24);
    EXPECT_EQ(FromDIPScaled(frame, 3), 5); // 4.5 rounds away from zero
    // -1 passes through unscaled, as wx uses it for a default size or position.
    EXPECT_EQ(FromDIPScaled(frame, -1), -1);
    // Works without a window too: 10 times 1.5.
    EXPECT_EQ(FromDIPScaled(nullptr, 10), 15);
    // Zero drops the fixed scale, so the next length takes the one stored in the configuration.
    SetInterfaceFontScale(0);
    m_cfg->Write("/Options/InterfaceFontScale", 0.75);
    EXPECT_EQ(FromDIPScaled(frame, 10), 8); // 7.5
    frame->Destroy();
}
