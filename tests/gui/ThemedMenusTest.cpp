// Menus, menu bars and frames in the light and dark theme: screenshots of a
// frame with its menu bar and an open popup menu, and mnemonics typed into
// an open menu.

#include "gui/ThemedConfigTest.h"
#include "core/theme/ThemeCss.h"
#include "core/theme/UiTheme.h"
#include "kit/FluentIcons.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "platform/GtkTheme.h"
#include "platform/Input.h"
#include "platform/KeyboardLayouts.h"
#include "platform/ScreenCapture.h"
#include "support/EventWait.h"
#include "support/Process.h"
#include "support/Screenshots.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"
#include "support/ToolkitWarnings.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <functional>
#include <memory>

namespace {

using platform::ScreenRect;

// Pixels of one screen rectangle, three bytes each, row by row from the top. The rectangle stays
// in screen coordinates, so a test can look up the same points it used for probing or for the
// pointer.
struct Shot
{
    ScreenRect rect;
    std::vector<std::uint8_t> rgb;
    ThemeColour At(int screenX, int screenY) const
    {
        // The point must lie inside `rect`. With a rectangle at (40, 40) that is 560 wide, the
        // point (42, 41) gives (1 * 560 + 2) * 3 = 1686.
        const size_t i = (size_t(screenY - rect.y) * rect.width + size_t(screenX - rect.x)) * 3;
        return ThemeColour(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
    void Save(const wxString& name) const
    {
        EXPECT_TRUE(testsupport::SaveScreenshot(name, rgb, rect.width, rect.height));
    }
};

Shot Capture(const ScreenRect& r) { return Shot{r, platform::CaptureScreen(r)}; }

// A point near the bottom-right corner of the client area, away from menus.
wxPoint ClientCorner(wxFrame* frame)
{
    const wxSize cs = frame->GetClientSize();
    return frame->ClientToScreen(wxPoint(cs.x - 20, cs.y - 20));
}

// Runs `whileOpen` from a timer once the menu is on the screen and painted
// (a pixel inside it shows `menuColour`), then closes the menu.
class MenuWatcher : public wxTimer
{
public:
    // Create it just before PopupMenu, which blocks until the menu closes; the timer ticks inside
    // that nested event loop. The menu and whatever `whileOpen` refers to must outlive the
    // watcher.
    MenuWatcher(wxMenu* menu, wxPoint probe, ThemeColour menuColour, std::function<void()> whileOpen)
        : m_menu(menu), m_probe(probe), m_colour(menuColour), m_whileOpen(std::move(whileOpen))
    {
        // After five seconds the menu is closed anyway, so one that never shows its colour fails
        // the test instead of blocking PopupMenu for good.
        m_deadline = wxGetLocalTimeMillis() + 5000;
        Start(20);
    }
    // Read after PopupMenu returns: false means the time ran out and `whileOpen` was not run.
    bool painted = false;

    void Notify() override
    {
        const bool shown = platform::gtk::IsMenuShown(m_menu->m_menu);
        // Being shown is not enough, since the window can be up before its content is drawn; the
        // single pixel is captured only once it is.
        if (shown && Capture({m_probe.x, m_probe.y, 1, 1}).At(m_probe.x, m_probe.y) == m_colour)
            painted = true;
        if (painted || wxGetLocalTimeMillis() > m_deadline) {
            // Stopped before the callback, which pumps events itself: a tick arriving there would
            // run it a second time inside the first.
            Stop();
            if (painted && m_whileOpen)
                m_whileOpen();
            // Reached on success and on timeout alike; this is what lets the test's PopupMenu
            // return if no item was chosen.
            platform::gtk::PopdownMenu(m_menu->m_menu);
        }
    }

private:
    wxMenu* m_menu;
    wxPoint m_probe;
    ThemeColour m_colour;
    std::function<void()> m_whileOpen;
    wxLongLong m_deadline;
};

class ThemedMenus : public ThemedConfigTest
{
protected:
    // Returns a frame that is themed, shown and painted, to be released by the caller with
    // Destroy(). The waits use EXPECT, so a frame comes back even when one of them fails.
    wxFrame* MakeFrame()
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Themed menus", wxPoint(40, 40), wxSize(560, 440));
        auto* bar = new wxMenuBar;
        auto* file = new wxMenu;
        file->Append(wxID_OPEN, "&Open\tCtrl+O");
        // "&&" is a literal ampersand and "&x" marks the mnemonic, so the label reads "Save &
        // Exit" and answers to X.
        file->Append(wxID_EXIT, "Save && E&xit");
        bar->Append(file, "&File");
        bar->Append(new wxMenu, "&Edit");
        bar->Append(new wxMenu, "&View");
        frame->SetMenuBar(bar);
        // Both calls come before Show(), so the first painting is already themed, and after
        // SetMenuBar(), since the second one finds the bar through the frame.
        ApplyThemeToWindowFrame(frame);
        ApplyThemeToMenuBar(frame);
        frame->Show();
        EXPECT_TRUE(testsupport::PumpUntil([&] { return frame->IsShownOnScreen(); }));
        // Painted: the client area shows the window background.
        const wxPoint probe = ClientCorner(frame);
        const ThemeColour bg = GetUiTheme().WindowBackground;
        EXPECT_TRUE(testsupport::PumpUntil([&] { return Capture({probe.x, probe.y, 1, 1}).At(probe.x, probe.y) == bg; }))
            << "the frame never showed its themed background";
        return frame;
    }
};

} // namespace

TEST_P(ThemedMenus, FrameMenuBarAndPopupScreenshot)
{
    const bool dark = GetParam();
    const UiTheme& theme = GetUiTheme();
    // Fatal, because every colour comparison below takes its expected value from this theme.
    ASSERT_EQ(theme.dark, dark);
    EXPECT_EQ(platform::gtk::PreferDarkTheme(), dark);
    wxFrame* frame = MakeFrame();

    wxMenu popup;
    popup.Append(wxID_COPY, "&Copy\tCtrl+C")->SetBitmap(FluentIcons::Get(FLUENT_COPY_16_REGULAR, 16));
    popup.Append(wxID_DELETE, "&Delete\tDel")->SetBitmap(FluentIcons::Get(FLUENT_DELETE_16_REGULAR, 16));
    popup.AppendSeparator();
    popup.AppendCheckItem(1001, "Show &preview")->Check(true);
    popup.AppendRadioItem(1002, "Sort by &date");
    popup.AppendRadioItem(1003, "Sort by &name");
    popup.Append(1004, "Disabled item")->Enable(false);
    auto* more = new wxMenu;
    more->Append(1005, "Nested item");
    popup.AppendSubMenu(more, "&More");
    ApplyThemeToMenu(&popup);

    const wxPoint at(30, 30);
    const wxPoint screenAt = frame->ClientToScreen(at);
    // Inside the menu, left of any text and below its top border.
    const wxPoint probe(screenAt.x + 12, screenAt.y + 10);
    // The frame with its window-manager title and its whole client area.
    const wxPoint topLeft = frame->GetScreenPosition();
    // The client size converted to screen coordinates is one past the last client pixel, so plain
    // differences give the width and height of the area, title bar included.
    const wxPoint bottomRight = frame->ClientToScreen(wxPoint(frame->GetClientSize().x, frame->GetClientSize().y));
    const ScreenRect area{topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
    // The pointer on the first item shows the hover colour across the item.
    const wxPoint firstItem(screenAt.x + 100, screenAt.y + 16);
    // On the pointer's row but 92 pixels to its left, so neither the pointer nor the label covers
    // the pixel.
    const wxPoint hoverProbe(screenAt.x + 8, firstItem.y);
    Shot shot;
    bool hovered = false;
    MenuWatcher watch(&popup, probe, theme.SurfaceBackground, [&] {
        wxUIActionSimulator().MouseMove(firstItem);
        // Only recorded here and checked after the menu has closed, so the screenshot is still
        // taken when the hover colour fails to appear.
        hovered = testsupport::PumpUntil(
            [&] { return Capture({hoverProbe.x, hoverProbe.y, 1, 1}).At(hoverProbe.x, hoverProbe.y) == theme.Hover; });
        // Taken while the menu is open; the checks after PopupMenu read these stored pixels, as
        // the menu is gone from the screen by then.
        shot = Capture(area);
    });
    frame->PopupMenu(&popup, at);
    ASSERT_TRUE(watch.painted) << "the popup menu never appeared in the theme's surface colour";
    EXPECT_TRUE(hovered) << "the item under the pointer never showed the hover colour";
    // Guards the lookups below: an empty or short capture would make At() read past the end of the
    // data.
    ASSERT_EQ(shot.rgb.size(), size_t(area.width) * area.height * 3);
    shot.Save(wxString("themed-menus-") + (dark ? "dark" : "light"));

    // The menu bar (right of its last title) and the frame's client area.
    const wxPoint barPoint = frame->ClientToScreen(wxPoint(0, 0)) - wxPoint(0, 8);
    EXPECT_EQ(shot.At(bottomRight.x - 20, barPoint.y), theme.SurfaceBackground);
    const wxPoint client = ClientCorner(frame);
    EXPECT_EQ(shot.At(client.x, client.y), theme.WindowBackground);
    EXPECT_EQ(shot.At(hoverProbe.x, hoverProbe.y), theme.Hover);
    EXPECT_EQ(shot.At(hoverProbe.x, hoverProbe.y + 24), theme.SurfaceBackground) << "the second item";
    // Item text in the menu: some pixels near the theme's text colour.
    int textPixels = 0;
    // Searches 120 by 60 pixels over the first items. Equal colours have a contrast ratio of 1, so
    // the limit of 1.3 also counts slightly blended edges of the letters.
    for (int y = screenAt.y; y < screenAt.y + 60; ++y)
        for (int x = screenAt.x + 20; x < screenAt.x + 140; ++x)
            if (ContrastRatio(shot.At(x, y), theme.Text) < 1.3)
                ++textPixels;
    EXPECT_GT(textPixels, 20);
    frame->Destroy();
}

TEST_P(ThemedMenus, MnemonicsTypedIntoAnOpenMenu)
{
    wxFrame* frame = MakeFrame();
    wxMenu popup;
    popup.Append(2001, "Open");
    popup.Append(2002, "Delete"); // no marker: matched by its first letter
    // X is not the first letter here, so this item can be picked by its marker alone, while D
    // picks "Delete" without one.
    popup.Append(2003, "Save && E&xit");
    ApplyThemeToMenu(&popup);
    int chosen = 0;
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { chosen = e.GetId(); });
    const wxPoint screenAt = frame->ClientToScreen(wxPoint(30, 30));
    for (auto [key, expected] : std::initializer_list<std::pair<char, int>>{{'d', 2002}, {'x', 2003}}) {
        // Cleared so that the second round cannot pass its wait on the id left by the first.
        chosen = 0;
        // A new watcher for each key, since its timer stops for good after one opening.
        MenuWatcher watch(&popup, wxPoint(screenAt.x + 12, screenAt.y + 10), GetUiTheme().SurfaceBackground, [&] {
            wxUIActionSimulator sim;
            sim.Char(key);
            // Waits for the key itself to close the menu; otherwise the watcher could pop it down
            // before the choice is made.
            testsupport::PumpUntil([&] { return !platform::gtk::IsMenuShown(popup.m_menu); });
        });
        frame->PopupMenu(&popup, wxPoint(30, 30));
        ASSERT_TRUE(watch.painted);
        // The menu event may arrive after PopupMenu has returned, so events are pumped until it
        // does.
        EXPECT_TRUE(testsupport::PumpUntil([&] { return chosen != 0; })) << key;
        EXPECT_EQ(chosen, expected) << key;
    }
    frame->Destroy();
}

// With a Cyrillic layout active, the key that carries E on the installed US
// layout picks the item whose label starts with E: GTK itself never
// matches first letters, nor letters of another layout.
class MenuLayouts : public ThemedMenus
{
};

TEST_P(MenuLayouts, MnemonicsTypedWithAnotherLayoutActive)
{
    const auto set = testsupport::Run({"setxkbmap", "-layout", "ru,us"});
    ASSERT_TRUE(set.finished && set.exitCode == 0) << set.err;
    // Its destructor puts the US layout back even when an ASSERT leaves the test early, so later
    // tests do not type in Cyrillic.
    struct Restore { ~Restore() { testsupport::Run({"setxkbmap", "us"}); } } restore;
    // Index 0 is "ru", the first in the list given to setxkbmap; with "us" active the test would
    // prove nothing about other layouts.
    ASSERT_EQ(platform::kbd::CurrentLayout(), 0);
    ASSERT_EQ(platform::kbd::InstalledLayouts().size(), 2u);

    wxFrame* frame = MakeFrame();
    wxMenu popup;
    popup.Append(3001, "Open");
    popup.Append(3002, "Edit settings");
    ApplyThemeToMenu(&popup);
    int chosen = 0;
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { chosen = e.GetId(); });
    const wxPoint screenAt = frame->ClientToScreen(wxPoint(30, 30));
    MenuWatcher watch(&popup, wxPoint(screenAt.x + 12, screenAt.y + 10), GetUiTheme().SurfaceBackground, [&] {
        platform::input::SendKeyPress('E'); // types the Cyrillic letter on that key
        testsupport::PumpUntil([&] { return !platform::gtk::IsMenuShown(popup.m_menu); });
    });
    frame->PopupMenu(&popup, wxPoint(30, 30));
    ASSERT_TRUE(watch.painted);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return chosen != 0; }));
    EXPECT_EQ(chosen, 3002);
    frame->Destroy();
}

INSTANTIATE_TEST_SUITE_P(Theme, ThemedMenus, testsupport::LightAndDark(), testsupport::LightOrDark);
// Layouts do not depend on the theme: one run is enough.
INSTANTIATE_TEST_SUITE_P(Theme, MenuLayouts, ::testing::Values(false), [](const auto&) { return "Light"; });

TEST(ThemeCss, MetricsAndColours)
{
    struct Case { int n; double scale; int expected; };
    // Rounds to the nearest pixel but never below 1: 3 x 2.25 = 6.75 gives 7, 3 x 0.75 = 2.25
    // gives 2, and 0 gives 1.
    for (Case c : std::initializer_list<Case>{{1, 2.25, 2}, {3, 2.25, 7}, {1, 0.75, 1}, {3, 0.75, 2}, {0, 1.0, 1},
                                              {24, 1.5, 36}}) {
        EXPECT_EQ(MenuMetric(c.n, c.scale), c.expected) << c.n << " x " << c.scale;
    }
    const UiTheme dark(true);
    // At scale 1.5 a height of 24 becomes the 36px looked for below, while the font size of 12
    // points stays unscaled.
    const std::string css = BuildThemeCss(dark, 1.5, 12, false);
    EXPECT_NE(css.find("#272727"), std::string::npos) << "surface colour";
    EXPECT_NE(css.find("min-height: 36px"), std::string::npos);
    EXPECT_NE(css.find("font-size: 12.00pt"), std::string::npos);
    EXPECT_TRUE(platform::gtk::SetApplicationCss(css)) << "GTK rejects the sheet:\n" << css;
    const std::string hc = BuildThemeCss(dark, 1.0, 0, true);
    EXPECT_EQ(hc.find("#272727"), std::string::npos) << "high contrast keeps the desktop's colours";
    EXPECT_TRUE(platform::gtk::SetApplicationCss(hc));
    {
        testsupport::StderrCapture err;
        // Announced before the call that provokes it; the broken sheet must return false and leave
        // exactly one toolkit warning.
        err.Expected("program style sheet rejected");
        EXPECT_FALSE(platform::gtk::SetApplicationCss("menu { color: ; }}}"));
        EXPECT_EQ(testsupport::ToolkitWarningLines(err.Text()).size(), 1u) << err.Text();
    }
    // The sheets set above apply to the whole process, so the current theme is applied again for
    // the tests that follow.
    ApplyThemeToToolkit();
}
