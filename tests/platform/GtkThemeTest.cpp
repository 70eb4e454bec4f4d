// What the platform layer reads from and sets on GTK for the colour theme.

#include "platform/GtkTheme.h"
#include "platform/WindowControl.h"
#include "support/EventWait.h"
#include "support/Process.h"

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
    EXPECT_FALSE(platform::gtk::SetApplicationCss("menu { background-color: nonsense; }"));
    EXPECT_FALSE(platform::gtk::SetApplicationCss("menu { color: #fff"));
    EXPECT_TRUE(platform::gtk::SetApplicationCss(""));
}
