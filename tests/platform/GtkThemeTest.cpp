// What the platform layer reads from and sets on GTK for the colour theme.

#include "platform/GtkTheme.h"
#include "platform/WindowControl.h"
#include "support/EventWait.h"
#include "support/Process.h"
#include "support/StderrCapture.h"
#include "support/ToolkitWarnings.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

#include <string>

namespace {

std::string ThemeVariantProperty(platform::WindowId id)
{
    const auto r = testsupport::Run({"xprop", "-id", std::to_string(id), "_GTK_THEME_VARIANT"});
    return r.out;
}

} // namespace

TEST(GtkTheme, DesktopThemeFacts)
{
    // The headless session runs GTK's built-in theme, which has a selected
    // background colour and no high-contrast name.
    const auto accent = platform::gtk::ThemeSelectedBackground();
    ASSERT_TRUE(accent.has_value());
    EXPECT_EQ(accent->a, 255);
    EXPECT_FALSE(accent->r == accent->g && accent->g == accent->b) << "a grey selection colour";
    EXPECT_FALSE(platform::gtk::ThemeName().empty());

    const bool before = platform::gtk::PreferDarkTheme();
    platform::gtk::SetPreferDarkTheme(true);
    EXPECT_TRUE(platform::gtk::PreferDarkTheme());
    platform::gtk::SetPreferDarkTheme(false);
    EXPECT_FALSE(platform::gtk::PreferDarkTheme());
    platform::gtk::SetPreferDarkTheme(before);
}

TEST(GtkTheme, DarkVariantMarksTheFrames)
{
    const bool before = platform::gtk::PreferDarkTheme();
    platform::gtk::SetPreferDarkTheme(true);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Variant", wxDefaultPosition, wxSize(200, 100));
    frame->Show();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->IsShownOnScreen(); }));
    const platform::WindowId id = platform::WindowIdOfNativeHandle(frame->GetHandle());
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return ThemeVariantProperty(id).find("\"dark\"") != std::string::npos; }))
        << ThemeVariantProperty(id);
    platform::gtk::SetPreferDarkTheme(false); // an open window follows
    EXPECT_TRUE(testsupport::PumpUntil([&] { return ThemeVariantProperty(id).find("\"dark\"") == std::string::npos; }))
        << ThemeVariantProperty(id);
    frame->Destroy();
    platform::gtk::SetPreferDarkTheme(before);
}

TEST(GtkTheme, StyleSheetIsCheckedBeforeItReplacesTheOneInForce)
{
    EXPECT_TRUE(platform::gtk::SetApplicationCss("menu { background-color: #123456; }"));
    {
        // Each rejected sheet says so in the log, once.
        testsupport::StderrCapture err;
        err.Expected("program style sheet rejected");
        EXPECT_FALSE(platform::gtk::SetApplicationCss("menu { background-color: nonsense; }"));
        EXPECT_FALSE(platform::gtk::SetApplicationCss("menu { color: #fff"));
        EXPECT_EQ(testsupport::ToolkitWarningLines(err.Text()).size(), 2u) << err.Text();
    }
    EXPECT_TRUE(platform::gtk::SetApplicationCss(""));
}

TEST(GtkTheme, ProgramVariantHoldsOverTheDesktopsTheme)
{
    // GTK reads GTK_THEME each time it loads its theme, which a change of
    // the program's variant makes it do.
    const auto isDark = [] {
        const auto c = platform::gtk::ThemeWindowBackground();
        return c && 0.2126 * c->r + 0.7152 * c->g + 0.0722 * c->b < 128;
    };
    struct Case
    {
        const char* desktop; // GTK_THEME, null: none
        bool dark;           // the program's variant
        bool shown;          // what a window gets
    };
    const Case cases[] = {
        {"Adwaita", false, false},     {"Adwaita", true, true},           {"Adwaita:dark", false, false},
        {"Adwaita:dark", true, true},  {"Adwaita-dark", false, false},    {"NoSuchTheme", true, true},
        {"HighContrast", true, false}, // left as the desktop has it
        {nullptr, true, true},         {nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.desktop ? c.desktop : "no GTK_THEME") + (c.dark ? ", dark" : ", light"));
        if (c.desktop)
            setenv("GTK_THEME", c.desktop, 1);
        else
            unsetenv("GTK_THEME");
        // From the other side, so that GTK loads its theme again.
        platform::gtk::SetProgramThemeVariant(!c.dark);
        platform::gtk::SetProgramThemeVariant(c.dark);
        EXPECT_EQ(isDark(), c.shown);
        EXPECT_EQ(platform::gtk::PreferDarkTheme(), c.dark);
    }
    unsetenv("GTK_THEME");
    platform::gtk::SetProgramThemeVariant(false);
}
