// The tray icon against a real XEmbed tray host (trayer) and a real
// notification service (dunst) on the session's private bus: appearing,
// late and restarted hosts, clicks, the menu and its check states, and
// balloons.

#include "gui/ThemedConfigTest.h"
#include "core/shell/FrameCommands.h"
#include "core/theme/UiTheme.h"
#include "kit/FluentIcons.h"
#include "kit/MenuIcons.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "platform/GtkTheme.h"
#include "platform/Input.h"
#include "platform/InputTestWindow.h"
#include "platform/ScreenCapture.h"
#include "platform/TrayHost.h"
#include "shell/CTrayIcon.h"
#include "gui/TrayerHost.h"
#include "shell/TrayIconOwner.h"
#include "support/EventWait.h"
#include "support/NotificationDaemon.h"
#include "support/Process.h"
#include "support/Screenshots.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Puts the tray icon through its paces against a real tray host and notification service, with a
// frame that only records what the icon asks of it. A test makes the frame, then the icon on top
// of it, causes real clicks or balloons, and pumps events until the frame's counters or the
// process's embedded icons show the result. The frame is declared before the icon, so the icon is
// destroyed first and its owner outlives it. Tests that click wait for the host and for the icon
// on screen first, since the click goes to the icon's screen rectangle.
struct FakeFrame : TrayIconOwner
{
    int toggles = 0, shows = 0, quits = 0, monitoringToggles = 0;
    int updaterClicks = 0, snippetTabOpens = 0, balloonsGone = 0;
    bool monitoring = true;
    bool updaterOwnsBalloon = false;
    int style = 5;
    // Zero stands for no window noted yet; with mainWindow left at 0, no real window counts as the
    // main one.
    platform::WindowId hover = 0, pasteTarget = 0, mainWindow = 0;
    int hoverNotes = 0;

    void ToggleMainWindow() override { ++toggles; }
    void ShowMainWindow() override { ++shows; }
    void Quit() override { ++quits; }
    void ToggleMonitoring() override
    {
        // Both counted and flipped: a double call would leave the state as it was, and only the
        // count would give it away.
        ++monitoringToggles;
        monitoring = !monitoring;
    }
    bool IsMonitoring() const override { return monitoring; }
    int ToolbarStyle() const override { return style; }
    void SetTrayHoverWindow(platform::WindowId w) override
    {
        hover = w;
        // Counted apart from the value, because a second note of the same window would not change
        // hover.
        ++hoverNotes;
    }
    void SetPasteTarget(platform::WindowId w) override { pasteTarget = w; }
    platform::WindowId MainWindowId() const override { return mainWindow; }
    bool UpdaterTakesBalloonClick() override
    {
        // Counted even when the answer is false, so a test can tell that the updater was asked
        // before the click went on to the snippet tab.
        ++updaterClicks;
        return updaterOwnsBalloon;
    }
    void OpenLastUpdatedSnippetTab() override { ++snippetTabOpens; }
    void BalloonGone() override { ++balloonsGone; }
};

// Remembers the menu while wx shows it (wx deletes it afterwards).
class TestTrayIcon : public CTrayIcon
{
public:
    using CTrayIcon::CTrayIcon;
    wxMenu* CreatePopupMenu() override
    {
        // A borrowed pointer: it dangles once the menu is deleted, so use it only while the menu
        // is known to exist.
        lastMenu = CTrayIcon::CreatePopupMenu();
        return lastMenu;
    }
    wxMenu* lastMenu = nullptr;
};

wxIcon TestIcon()
{
    wxIcon icon;
    icon.CopyFromBitmap(FluentIcons::Get(FLUENT_COPY_16_REGULAR, 16).GetBitmap(wxSize(16, 16)));
    return icon;
}

using testsupport::Trayer;

std::vector<platform::tray::EmbeddedIcon> OurIcons()
{
    // Limited to this process, so icons that other programs put into the same tray are not
    // counted.
    return platform::tray::EmbeddedIconsOfProcess(getpid());
}

bool WaitIconOnScreen()
{
    // Waits for the window embedded in the host, which may come later than the icon's own IsShown.
    return testsupport::PumpUntil([] { return !OurIcons().empty(); }, 10s);
}

wxPoint Centre(const platform::ScreenRect& r)
{
    // Whole-number halves: a rectangle at x 100 with width 25 gives 112, still inside the icon.
    return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
}

// Over the tray host's window, which is not this program's: the toolkit's
// simulator would look for one of ours under the pointer.
void MovePointerTo(const wxPoint& p)
{
    // A failed assertion leaves only this helper; the calling test is marked as failed but goes on
    // to its click.
    ASSERT_TRUE(platform::input::MovePointer(p.x, p.y));
}

TEST(TrayIcon, WithoutHostItWaitsQuietlyAndAppearsWhenAHostStarts)
{
    // A host of an earlier test may still be on its way out.
    ASSERT_TRUE(testsupport::PumpUntil([] { return !platform::tray::HostPresent(); }))
        << "a tray host is already running";
    FakeFrame frame;
    TestTrayIcon icon(frame, TestIcon(), "Kestrivon");
    EXPECT_FALSE(icon.IsShown());
    EXPECT_TRUE(icon.WaitingForHost());
    // The constructor itself makes the first attempt; with no host it fails and the icon goes over
    // to waiting.
    EXPECT_EQ(icon.Attempts(), 1);

    Trayer host;
    ASSERT_TRUE(host.WaitReady());
    EXPECT_TRUE(testsupport::PumpUntil([&] { return icon.IsShown(); }, 3s));
    EXPECT_FALSE(icon.WaitingForHost());
    EXPECT_FALSE(icon.GaveUp());
    // One attempt at the start and one when the host came: no clock woke
    // the program while the host was starting.
    EXPECT_EQ(icon.Attempts(), 2);
    EXPECT_TRUE(WaitIconOnScreen());
    // The counters only go up, so a sum of zero proves that none of these callbacks ran.
    EXPECT_EQ(frame.toggles + frame.shows + frame.quits + frame.monitoringToggles, 0);
}

TEST(TrayIcon, LeftClickTogglesTheMainWindowOnce)
{
    Trayer host;
    ASSERT_TRUE(host.WaitReady());
    FakeFrame frame;
    TestTrayIcon icon(frame, TestIcon(), "Kestrivon");
    // No events are pumped between the constructor and this check: with a host present the first
    // attempt must succeed at once.
    EXPECT_TRUE(icon.IsShown());
    ASSERT_TRUE(WaitIconOnScreen());
    wxUIActionSimulator sim;
    MovePointerTo(Centre(OurIcons().front().rect));
    sim.MouseClick(wxMOUSE_BTN_LEFT);
    // Waits for any toggle, then settles, so that a second toggle from the same click has time to
    // arrive before the exact count is checked.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return frame.toggles > 0; }));
    testsupport::Settle();
    EXPECT_EQ(frame.toggles, 1);
    EXPECT_EQ(frame.shows + frame.quits + frame.monitoringToggles, 0);
}

// A click on the icon remembers the window the user came from as the
// paste target, unless that is the main window itself.
TEST(TrayIcon, ClickMakesTheWindowInFrontThePasteTargetButNotTheMainWindow)
{
    Trayer host;
    ASSERT_TRUE(host.WaitReady());
    testpeer::TextWindow editor("editor", wxPoint(60, 120));
    testpeer::TextWindow mainWindow("main window", wxPoint(500, 300));
    FakeFrame frame;
    TestTrayIcon icon(frame, TestIcon(), "Kestrivon");
    ASSERT_TRUE(WaitIconOnScreen());
    ASSERT_TRUE(mainWindow.WaitManaged());
    // Set once the window is managed and before the first click, because the icon compares the
    // window in front with this id.
    frame.mainWindow = mainWindow.Id();
    wxUIActionSimulator sim;

    // The focus must be in place before the click, since the click reads which window is in front.
    ASSERT_TRUE(editor.Focus());
    MovePointerTo(Centre(OurIcons().front().rect));
    sim.MouseClick(wxMOUSE_BTN_LEFT);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame.toggles == 1; }));
    EXPECT_EQ(frame.hover, editor.Id());
    EXPECT_EQ(frame.pasteTarget, editor.Id());

    ASSERT_TRUE(mainWindow.Focus());
    MovePointerTo(Centre(OurIcons().front().rect));
    sim.MouseClick(wxMOUSE_BTN_LEFT);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame.toggles == 2; }));
    // The hover window is reported for the main window too; only the paste target is held back and
    // keeps the editor from the first click.
    EXPECT_EQ(frame.hover, mainWindow.Id());
    EXPECT_EQ(frame.pasteTarget, editor.Id()) << "the main window never becomes the paste target";
    EXPECT_EQ(frame.hoverNotes, 2);
}

TEST(TrayIcon, ComesBackWhenTheTrayHostRestarts)
{
    // Held by pointer so that the loop can end one host and put a new one in its place while the
    // icon lives on.
    auto host = std::make_unique<Trayer>();
    ASSERT_TRUE(host->WaitReady());
    FakeFrame frame;
    TestTrayIcon icon(frame, TestIcon(), "Kestrivon");
    ASSERT_TRUE(WaitIconOnScreen());
    for (int restart = 0; restart < 2; ++restart) {
        host->Stop();
        // Without this wait the new host's WaitReady could be satisfied by the old one still on
        // its way out.
        ASSERT_TRUE(testsupport::PumpUntil([] { return !platform::tray::HostPresent(); }));
        // The old embedding must be gone first, or the check after the restart would pass on the
        // icon left from before.
        EXPECT_TRUE(testsupport::PumpUntil([] { return OurIcons().empty(); })) << restart;
        host = std::make_unique<Trayer>();
        ASSERT_TRUE(host->WaitReady());
        EXPECT_TRUE(WaitIconOnScreen()) << "the icon did not come back after restart " << restart;
    }
    // And it still answers clicks.
    wxUIActionSimulator sim;
    // The rectangle is asked for again, as the new host may have put the icon elsewhere.
    MovePointerTo(Centre(OurIcons().front().rect));
    sim.MouseClick(wxMOUSE_BTN_LEFT);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return frame.toggles == 1; }));
}

TEST(TrayIcon, MenuPicturesFollowTheToolbarStyle)
{
    std::vector<wxString> asked;
    // The reader is global and holds a reference to the local list, so it has to be reset before
    // this test returns.
    ToolbarIcons::SetPictureReader([&](const wxString& path) {
        asked.push_back(path);
        return FluentIcons::Get(FLUENT_COPY_16_REGULAR, 16);
    });
    FakeFrame frame;
    TestTrayIcon icon(frame, TestIcon(), "Kestrivon");
    for (int style : {0, 1, 2, 5, 6, 7}) {
        // Emptied for each style, so that paths asked for by the previous menu do not count for
        // this one.
        asked.clear();
        frame.style = style;
        // The menu is built directly and never popped up, so nothing else deletes it and the test
        // must own it.
        std::unique_ptr<wxMenu> menu(icon.CreatePopupMenu());
        EXPECT_TRUE(menu->FindItem(CTrayIcon::ID_OPEN)->GetBitmapBundle().IsOk()) << style;
        EXPECT_TRUE(menu->FindItem(CTrayIcon::ID_EXIT)->GetBitmapBundle().IsOk()) << style;
        EXPECT_FALSE(menu->FindItem(CTrayIcon::ID_MONITOR_CLIPBOARD)->GetBitmapBundle().IsOk()) << style;
        if (style < 5)
            EXPECT_EQ(asked, (std::vector<wxString>{"icons/paste_clipboard.png", "icons/power-off_red.png"}))
                << style;
        else
            EXPECT_TRUE(asked.empty()) << style;
    }
    ToolbarIcons::SetPictureReader({});
}

// Light and dark: the menu opened by a right click, its check state, a
// screenshot, and the monitoring item chosen by its mnemonic.
class TrayMenu : public ThemedConfigTest
{
};

// The checks run in a timer handler started before the right click, so they work even if handling
// the click does not return until the menu closes. The handler waits for the menu, inspects and
// captures it, then picks the monitoring item by key; the test body afterwards judges the flags
// and counters it left.
TEST_P(TrayMenu, OpensWithTheMonitoringStateAndSwitchesIt)
{
    const bool dark = GetParam();
    Trayer host;
    ASSERT_TRUE(host.WaitReady());
    FakeFrame frame;
    // Each theme checks the other monitoring state.
    frame.monitoring = !dark;
    TestTrayIcon icon(frame, TestIcon(), "Kestrivon");
    ASSERT_TRUE(WaitIconOnScreen());
    const platform::ScreenRect iconRect = OurIcons().front().rect;

    bool opened = false, painted = false;
    std::vector<std::uint8_t> shot;
    platform::ScreenRect area;
    wxTimer watch;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxMenu* menu = icon.lastMenu;
        if (!menu || !platform::gtk::IsMenuShown(menu->m_menu)) {
            // Past the deadline the timer stops with opened still false, and the wait in the test
            // body then reports that no menu came.
            if (std::chrono::steady_clock::now() > deadline)
                watch.Stop();
            return;
        }
        // Stopped before anything else, because the waits below pump events and a further tick
        // would enter this handler again.
        watch.Stop();
        opened = true;
        EXPECT_EQ(menu->GetMenuItemCount(), 4u);
        wxMenuItem* open = menu->FindItem(CTrayIcon::ID_OPEN);
        wxMenuItem* monitor = menu->FindItem(CTrayIcon::ID_MONITOR_CLIPBOARD);
        wxMenuItem* exit = menu->FindItem(CTrayIcon::ID_EXIT);
        // This leaves only the handler, with opened already true; the menu then stays unanswered
        // and the toggle count below fails as well.
        ASSERT_TRUE(open && monitor && exit);
        EXPECT_EQ(open->GetItemLabel(), "&Open Main Window");
        EXPECT_TRUE(open->GetBitmapBundle().IsOk());
        EXPECT_EQ(monitor->GetItemLabel(), "&Monitor Clipboard");
        EXPECT_TRUE(monitor->IsCheckable());
        EXPECT_EQ(monitor->IsChecked(), frame.monitoring);
        EXPECT_TRUE(menu->FindItemByPosition(2)->IsSeparator());
        EXPECT_EQ(exit->GetItemLabel(), "E&xit");
        EXPECT_TRUE(exit->GetBitmapBundle().IsOk());

        const UiTheme& theme = GetUiTheme();
        platform::gtk::MenuGeometry g;
        // A shown menu may not be drawn yet. One pixel, 6 in from the left edge at half height, is
        // read until it has the surface colour; a width of 0 means there is no geometry so far.
        painted = testsupport::PumpUntil([&] {
            g = platform::gtk::ShownMenuGeometry(menu->m_menu);
            if (g.width <= 0)
                return false;
            auto px = platform::CaptureScreen({g.x + 6, g.y + g.height / 2, 1, 1});
            return px.size() == 3 && ThemeColour(px[0], px[1], px[2]) == theme.SurfaceBackground;
        });
        // The host's icon and the menu below it.
        const int left = std::min(g.x, iconRect.x) - 8, top = std::min(g.y, iconRect.y);
        const int right = std::max(g.x + g.width, iconRect.x + iconRect.width) + 8;
        const int bottom = std::max(g.y + g.height, iconRect.y + iconRect.height) + 8;
        // Clamped at the screen's edge with the far side kept: a left of -3 and a right of 200
        // give x 0 and width 200, not 203.
        area = {std::max(0, left), std::max(0, top), right - std::max(0, left), bottom - std::max(0, top)};
        shot = platform::CaptureScreen(area);

        // "Monitor Clipboard" chosen by its mnemonic.
        wxUIActionSimulator sim;
        sim.Char('m');
        // If the key did not close the menu, it is closed here so that it cannot stay open and
        // block the rest of the run.
        if (!testsupport::PumpUntil([&] { return !platform::gtk::IsMenuShown(menu->m_menu); }))
            platform::gtk::PopdownMenu(menu->m_menu);
    });
    watch.Start(20);

    wxUIActionSimulator sim;
    MovePointerTo(Centre(iconRect));
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    // The handler runs to its end on this thread before this condition is looked at again, so the
    // shot and its area are complete by then.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return opened && !watch.IsRunning(); }, 10s))
        << "the tray menu never opened";
    EXPECT_TRUE(painted) << "the menu never showed the theme's surface colour";
    EXPECT_TRUE(testsupport::PumpUntil([&] { return frame.monitoringToggles == 1; }));
    // It started as the opposite of dark, so one switch makes it equal: in the light theme from
    // true to false.
    EXPECT_EQ(frame.monitoring, dark);
    EXPECT_EQ(frame.toggles, 0);
    EXPECT_EQ(frame.shows, 0);
    EXPECT_EQ(frame.quits, 0);

    EXPECT_TRUE(testsupport::SaveScreenshot(wxString("tray-menu-") + testsupport::ThemeName(dark), shot, area.width,
                                            area.height));
}

INSTANTIATE_TEST_SUITE_P(Themes, TrayMenu, testsupport::LightAndDark(), testsupport::LightOrDark);

using Dunst = testsupport::NotificationDaemon;

TEST(TrayIcon, BalloonsReachTheNotificationServiceAndClicksReachTheFrame)
{
    Dunst dunst;
    ASSERT_TRUE(dunst.WaitReady());
    FakeFrame frame;
    TestTrayIcon icon(frame, TestIcon(), "Kestrivon"); // no tray host: balloons still show

    const wxString text = framecmd::MonitoringNotificationText(true);
    icon.ShowBalloon("Kestrivon", text);
    ASSERT_TRUE(testsupport::PumpUntil([] { return Dunst::Displayed() == 1; }, 10s));
    // A click (the service's default action) with no update offer shown.
    Dunst::Ctl({"action", "0"});
    // The updater is asked first and declines, so the click falls through to the snippet tab.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return frame.snippetTabOpens == 1; }));
    EXPECT_EQ(frame.updaterClicks, 1);
    // Closed: the frame hears it is gone; the service's history holds the
    // title and text as shown.
    Dunst::Ctl({"close-all"});
    EXPECT_TRUE(testsupport::PumpUntil([&] { return frame.balloonsGone == 1; }));
    std::string history;
    // Asked for again until the text turns up, as the closed balloon may reach the history a
    // moment later.
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        history = Dunst::Ctl({"history"});
        return history.find("Monitor clipboard: Enabled") != std::string::npos;
    })) << history;
    EXPECT_NE(history.find("\"Kestrivon\""), std::string::npos) << history;

    // The update client's own balloon: the click is its, nothing else runs.
    frame.updaterOwnsBalloon = true;
    icon.ShowBalloon("Kestrivon", "An update is ready");
    // One again, not two: the first balloon was closed, and the count covers only those on
    // display.
    ASSERT_TRUE(testsupport::PumpUntil([] { return Dunst::Displayed() == 1; }, 10s));
    Dunst::Ctl({"action", "0"});
    EXPECT_TRUE(testsupport::PumpUntil([&] { return frame.updaterClicks == 2; }));
    // Lets events still queued run, so that a wrongly opened snippet tab would show in the count,
    // which must stay at 1.
    testsupport::PumpPending();
    EXPECT_EQ(frame.snippetTabOpens, 1);
    Dunst::Ctl({"close-all"});
    EXPECT_TRUE(testsupport::PumpUntil([&] { return frame.balloonsGone == 2; }));
}

} // namespace
