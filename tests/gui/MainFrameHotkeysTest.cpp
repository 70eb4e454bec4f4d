// The real main frame with its hotkeys, mouse activation, tray icon,
// notifications and program-wide commands on the headless display: keys
// and buttons come from other clients (xdotool) or XTest as a user's
// would, the tray host is trayer and the notification service dunst.

#include "gui/TestMainWindow.h"
#include "shell/MainFrame.h"

#include "HistoryTestClips.h"
#include "gui/KitShots.h"
#include "gui/ThemedConfigTest.h"
#include "core/clips/ClipboardAccess.h"
#include "core/history/MyDataProvider.h"
#include "history/ClipMenu.h"
#include "platform/GtkTheme.h"

#include "core/hotkeys/HotkeyModel.h"
#include "core/shell/FrameCommands.h"
#include "core/program/ShellPaths.h"
#include "kit/UiThemeSetup.h"
#include "platform/DesktopServices.h"
#include "platform/Hotkeys.h"
#include "platform/Input.h"
#include "platform/KeepAbove.h"
#include "platform/KeyCodes.h"
#include "platform/TrayHost.h"
#include "platform/WindowControl.h"
#include "platform/WindowInfo.h"
#include "platform/Clipboard.h"
#include "kit/PreviewTip.h"
#include "shell/CTrayIcon.h"
#include "gui/TrayerHost.h"
#include "shell/PreviewController.h"
#include "tabs/MyTabFrameBase.h"
#include "shell/HotkeyInput.h"
#include "support/EventWait.h"
#include "support/LogCapture.h"
#include "support/NotificationDaemon.h"
#include "support/Process.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/stdpaths.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <unistd.h>

using namespace std::chrono_literals;
namespace input = platform::input;
namespace keys = platform::keys;

namespace {

void Xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    auto r = testsupport::Run(args);
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;
}

void MoveTo(int x, int y)
{
    Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return platform::PointerPosition() == platform::ScreenPoint{x, y}; }));
}

void SetNumLock(bool on)
{
    if (bool(input::LockKeysOn() & input::NumLockOn) != on)
        Xdotool({"key", "Num_Lock"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return bool(input::LockKeysOn() & input::NumLockOn) == on; }));
}

// A window of another program's kind in front (this process, but not the
// main frame).
struct FrontWindow
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "front", wxPoint(200, 150), wxSize(500, 400));
    FrontWindow() { frame->Show(); }
    ~FrontWindow() { frame->Destroy(); }
    platform::WindowId Id() const { return platform::WindowIdOfNativeHandle(frame->GetHandle()); }
    // In front with the keyboard, as the X server has it. The window
    // manager's word alone is not enough: it may still name a window of a
    // test program that ended, whose X id this window has been given, while
    // this one is not even mapped yet (and the window manager brings it to
    // the front whenever that happens).
    bool WaitInFront()
    {
        return testsupport::PumpUntil([&] {
            if (Id() && platform::DesktopWindows().HasKeyboardFocus(Id()))
                return true;
            frame->Raise();
            return false;
        });
    }
};

using testsupport::Trayer;

std::vector<platform::tray::EmbeddedIcon> OurIcons()
{
    return platform::tray::EmbeddedIconsOfProcess(getpid());
}

wxPoint Centre(const platform::ScreenRect& r)
{
    return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
}

using Dunst = testsupport::NotificationDaemon;

class MainFrameHotkeys : public ::testing::Test
{
protected:
    void TearDown() override
    {
        EXPECT_TRUE(testsupport::DestroyAndWait(frame));
        wxConfigBase::Set(nullptr);
    }

    // A main frame started hidden on `options` (lines of the [Options] group).
    // No tab kind this build can make unless `tabs` says otherwise: the
    // frame runs without tabs.
    void Start(const std::string& options, const std::string& tabs = "[Tab/1]\ntype=77\n")
    {
        const std::string path = m_dir.File("kestrivon.cfg");
        std::ofstream(path) << "[Options]\n" << options << "\n[Stat]\nWizard=1\n" << tabs;
        m_config.reset(testsupport::InstallSettings(path));
        frame = testsupport::MakeStartedMainWindow(m_dir.Path());
        ASSERT_TRUE(frame);
        ASSERT_FALSE(frame->IsShown());
    }

    platform::WindowId FrameId() const { return platform::WindowIdOfNativeHandle(frame->GetHandle()); }
    // What the user sees: the main window active and in front.
    bool FrameInFront() const { return frame->IsShown() && FrameId() && platform::ForegroundWindow() == FrameId(); }
    bool StoredMonitoring()
    {
        m_config->Flush();
        const auto savedSettings = testsupport::SettingsOf(m_dir.File("kestrivon.cfg"));
        wxConfigBase& saved = *savedSettings;
        return saved.ReadBool("/Options/MonitorClipBoard", true);
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<wxConfigBase> m_config;
    testsupport::LogCapture log;
    MainFrame* frame = nullptr;
};

} // namespace

// A grab runs its action once, also with NumLock on; toggling monitoring
// stores the new state at once and says so in a notification.
TEST_F(MainFrameHotkeys, HotkeyRunsItsActionOnceAndTheToggleIsAnnounced)
{
    Dunst dunst;
    ASSERT_TRUE(dunst.WaitReady());
    Start("HotKeysList=1,6,75;13,6,77;\nShowIconInSystray=0");
    EXPECT_TRUE(log.Errors().empty());
    ASSERT_TRUE(frame->Options().Live.MonitorClipBoard);

    Xdotool({"key", "ctrl+shift+m"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame->Options().Live.MonitorClipBoard; }));
    EXPECT_FALSE(StoredMonitoring());
    // The service's history holds a notification once it is closed.
    ASSERT_TRUE(testsupport::PumpUntil([] { return Dunst::Displayed() == 1; }, 10s));
    Dunst::Ctl({"close-all"});
    std::string history;
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        history = Dunst::Ctl({"history"});
        return history.find("Monitor clipboard: Disabled") != std::string::npos;
    })) << history;
    EXPECT_NE(history.find("\"Kestrivon\""), std::string::npos) << history;

    SetNumLock(true);
    Xdotool({"key", "ctrl+shift+m"});
    const bool toggled = testsupport::PumpUntil([&] { return frame->Options().Live.MonitorClipBoard; });
    SetNumLock(false);
    EXPECT_TRUE(toggled);
    // Once: a second run would have switched it off again. The show-window
    // hotkey pressed afterwards is handled after any stray repeat would be.
    Xdotool({"key", "ctrl+shift+k"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return FrameInFront(); }));
    EXPECT_TRUE(frame->Options().Live.MonitorClipBoard);
    EXPECT_TRUE(StoredMonitoring());
}

// Hotkey action 10 opens the clip menu of the capturing history on the
// window in front, however quickly the chord is pressed and let go (the
// keys come from another client while the program runs); pressed again
// while the menu is open, it shows the main window instead.
TEST_F(MainFrameHotkeys, ClipMenuHotkeyOpensTheMenuOnEveryChord)
{
    const std::string db = m_dir.File("history/clips.db");
    {
        MyDataProvider seed;
        ASSERT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(db), {"older clip", "newest clip"}));
    }
    FrontWindow front;
    ASSERT_TRUE(front.WaitInFront());
    Start("HotKeysList=10,3,86;\nShowIconInSystray=0\nMonitorClipBoard=0", "[Tab/1]\ntype=1\nDBPath=" + db + "\n");
    struct Chord
    {
        const char* name;
        const char* vHeld;     // s between V down and V up
        const char* modsAfter; // s between V up and Ctrl+Alt up
    };
    const Chord chords[] = {
        {"everything let go at once", "0", "0"},
        {"a normal press", "0.08", "0"},
        {"Ctrl+Alt held after V", "0.08", "0.2"},
    };
    auto press = [](const Chord& c) {
        return std::make_unique<testsupport::Child>(std::vector<std::string>{
            "xdotool", "keydown", "--delay", "0", "ctrl+alt+v", "sleep", c.vHeld, "keyup", "--delay", "0", "v",
            "sleep", c.modsAfter, "keyup", "--delay", "0", "alt+ctrl"});
    };
    auto openMenu = [&]() -> CClipMenu* {
        for (wxWindow* child : frame->GetChildren())
            if (auto* m = dynamic_cast<CClipMenu*>(child); m && m->IsShowing() && m->GetMenu() &&
                                                           platform::gtk::IsMenuShown(m->GetMenu()->m_menu))
                return m;
        return nullptr;
    };
    for (const Chord& chord : chords) {
        SCOPED_TRACE(chord.name);
        ASSERT_TRUE(front.WaitInFront());
        // The menu's own loop runs while it is open: the checks run in it.
        CClipMenu* menu = nullptr;
        wxString first;
        bool closed = false;
        std::unique_ptr<testsupport::Child> keys = press(chord), again;
        wxTimer watch;
        const wxLongLong deadline = wxGetLocalTimeMillis() + 5000;
        bool timedOut = false;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (wxGetLocalTimeMillis() > deadline && !timedOut) {
                // A menu left open would hold the test in its loop.
                timedOut = true;
                if (menu)
                    platform::gtk::PopdownMenu(menu->GetMenu()->m_menu);
            } else if (!menu && (menu = openMenu()) != nullptr) {
                first = menu->GetMenu()->FindItemByPosition(0)->GetItemLabel();
                // Once the first chord is out, the second one goes to the open menu.
                keys->Wait(5s);
                keys.reset();
                again = press(chords[0]);
            } else if (menu && !menu->IsShowing()) {
                closed = true;
                watch.Stop();
            }
        });
        watch.Start(5);
        testsupport::PumpUntil([&] { return closed; }, 6s);
        watch.Stop();
        if (again)
            again->Wait(5s);
        if (keys)
            keys->Wait(5s);
        ASSERT_TRUE(menu) << "no menu";
        EXPECT_EQ(first, "(&1)  newest clip");
        ASSERT_TRUE(closed && !timedOut) << "the second press left the menu open";
        EXPECT_TRUE(testsupport::PumpUntil([&] { return FrameInFront(); })) << "the second press shows the window";
        frame->HideMainWindow();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame->IsShown(); }));
    }
}

TEST_F(MainFrameHotkeys, DoubleTapOfLeftCtrlShowsTheWindow)
{
    FrontWindow front;
    ASSERT_TRUE(front.WaitInFront());
    Start("HotKeysList=6,0,0,162,2,0;\nShowIconInSystray=0");
    // A tap pair that the session's scheduling stretches past the tap window
    // is rightly not a double tap; a detector that works takes one of a few.
    bool shown = false;
    for (int pair = 0; pair < 3 && !shown; ++pair) {
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(input::SendKeyPress(keys::vk::LControl));
        shown = testsupport::PumpUntil([&] { return FrameInFront(); }, std::chrono::seconds(3));
    }
    EXPECT_TRUE(shown);
}

// At start every hotkey that can be had is registered; a combination another
// client holds is logged and shown to the user in a desktop notification.
TEST_F(MainFrameHotkeys, CombinationHeldByAnotherClientIsReportedAndTheRestWork)
{
    Dunst dunst;
    ASSERT_TRUE(dunst.WaitReady());
    platform::GlobalHotkeys other([](int) {});
    ASSERT_EQ(other.Register(1, keys::ModCtrl | keys::ModShift, 'K'), platform::HotkeyResult::Ok);
    Start("HotKeysList=1,6,75;13,6,77;\nShowIconInSystray=0");
    ASSERT_EQ(log.Errors().size(), 1u);
    const WindowsHotKey taken{'K', 6, 0, 0};
    EXPECT_EQ(log.Errors()[0], "Unable to register the hotkey combination: " + taken.GetDisplayText() +
                                 "\nAnother program is probably using it.");
    ASSERT_TRUE(testsupport::PumpUntil([] { return Dunst::Displayed() == 1; }, 10s));
    Dunst::Ctl({"close-all"});
    std::string history;
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        history = Dunst::Ctl({"history"});
        return history.find("Unable to register the hotkey combination") != std::string::npos;
    })) << history;
    EXPECT_EQ(history.find("Options"), std::string::npos) << history;
    Xdotool({"key", "ctrl+shift+m"});
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !frame->Options().Live.MonitorClipBoard; }));
    EXPECT_FALSE(frame->IsShown());
}

TEST_F(MainFrameHotkeys, ExcludedApplicationsHotkeyDoesNothing)
{
    FrontWindow front;
    ASSERT_TRUE(front.WaitInFront());
    Start("HotKeysList=1,6,75;13,6,77;\nShowIconInSystray=0\nHotKeyAppsFilter=/usr/bin/gedit*" +
          wxStandardPaths::Get().GetExecutablePath().utf8_string());
    ASSERT_TRUE(frame->IsForegroundAppExcluded());
    Xdotool({"key", "ctrl+shift+k"});
    // Toggling monitoring is never excluded; it runs after the show hotkey
    // was handled.
    Xdotool({"key", "ctrl+shift+m"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame->Options().Live.MonitorClipBoard; }));
    EXPECT_FALSE(frame->IsShown());
}

TEST_F(MainFrameHotkeys, HeldRightButtonOpensTheWindowAtThePointer)
{
    FrontWindow front;
    ASSERT_TRUE(front.WaitInFront());
    Start("HotKeysList=\nShowIconInSystray=0\nMouseMode=2\nMouseDelay=400");
    auto rect = platform::WindowRect(front.Id());
    ASSERT_TRUE(rect);
    const int x = rect->x + 260, y = rect->y + 200;
    MoveTo(x, y);
    Xdotool({"mousedown", "3"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return FrameInFront(); }));
    EXPECT_TRUE(frame->IsContextMenuSuppressed());
    EXPECT_TRUE(testsupport::PumpUntil([] { return input::MouseButtonsDown() == 0; }));
    // Centred on the pointer across, two thirds of its height above it.
    auto shown = platform::WindowRect(FrameId());
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->x <= x && x <= shown->x + shown->width) << shown->x << " " << shown->width;
    EXPECT_TRUE(shown->y <= y && y <= shown->y + shown->height) << shown->y << " " << shown->height;
}

TEST_F(MainFrameHotkeys, CornerHitShowsTheWindowOnce)
{
    MoveTo(640, 400);
    Start("HotKeysList=\nShowIconInSystray=0\nMouseCorner1=1\nMouseCornerDelay=300");
    int shows = 0;
    frame->Bind(wxEVT_SHOW, [&](wxShowEvent& e) {
        shows += e.IsShown();
        e.Skip();
    });
    const unsigned motions = frame->HotKeys()->RawSeen().motions;
    MoveTo(0, 0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->IsShown(); }));
    // The pointer rests in the corner: its motion has been handled and no
    // decision is left that could show the window again.
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        const HotkeyInput::Seen& seen = frame->HotKeys()->RawSeen();
        return seen.motions > motions && seen.lastX == 0 && seen.lastY == 0 &&
               !frame->HotKeys()->IsDecisionPending();
    }));
    ASSERT_TRUE(testsupport::Settle());
    EXPECT_FALSE(frame->HotKeys()->IsDecisionPending());
    EXPECT_EQ(shows, 1);
    MoveTo(640, 400);
}

// The check items follow their options; monitoring is stored at once,
// "hide after pasting" only at exit; always-on-top is the window manager's
// state of the window.
TEST_F(MainFrameHotkeys, CommandsSwitchTheirStateAndMenusShowIt)
{
    Start("HotKeysList=\nShowIconInSystray=0");
    frame->Show();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return FrameInFront(); }));

    auto checked = [&](int id) {
        wxUpdateUIEvent e(id);
        e.SetEventObject(frame);
        EXPECT_TRUE(frame->GetEventHandler()->ProcessEvent(e)) << id;
        return e.GetSetChecked() && e.GetChecked();
    };
    auto run = [&](int id) {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(frame);
        EXPECT_TRUE(frame->GetEventHandler()->ProcessEvent(e)) << id;
    };
    const struct
    {
        int id;
        bool before;
        const char* key;
        bool storedAtOnce;
    } cases[] = {
        {framecmd::MonitorClipboard, true, "/Options/MonitorClipBoard", true},
        {framecmd::HideAfterPasting, true, "/Options/HideWindowAfter", false},
        {framecmd::ShowStars, true, "/Options/ShowStarsInList", true},
        {framecmd::AutoShowSmartCaptureMenu, true, "/Options/AutoShowSmartCaptureMenu", true},
        {framecmd::AlwaysOnTop, false, nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checked(c.id), c.before) << c.id;
        run(c.id);
        EXPECT_EQ(checked(c.id), !c.before) << c.id;
        if (c.key) {
            EXPECT_EQ(m_config->HasEntry(c.key), c.storedAtOnce) << c.key;
        }
    }
    EXPECT_TRUE(testsupport::PumpUntil([&] { return platform::IsKeptAbove(FrameId()); }));
    run(framecmd::AlwaysOnTop);
    EXPECT_FALSE(checked(framecmd::AlwaysOnTop));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !platform::IsKeptAbove(FrameId()); }));

    // Nothing to clean up or lock without a history tab.
    wxUpdateUIEvent cleanup(framecmd::CleanupWizard), lock(framecmd::LockAllDatabases);
    frame->GetEventHandler()->ProcessEvent(cleanup);
    frame->GetEventHandler()->ProcessEvent(lock);
    EXPECT_TRUE(cleanup.GetSetEnabled() && !cleanup.GetEnabled());
    EXPECT_TRUE(lock.GetSetEnabled() && !lock.GetEnabled());
}

// The icon appears with trayer, its menu shows the monitoring state, a left
// click toggles the main window, and it comes back when trayer restarts.
TEST_F(MainFrameHotkeys, TrayIconTogglesTheWindowAndFollowsTheHost)
{
    auto host = std::make_unique<Trayer>();
    ASSERT_TRUE(host->WaitReady());
    Start("HotKeysList=1,6,75;13,6,77;");
    ASSERT_TRUE(frame->TrayIcon());
    ASSERT_TRUE(testsupport::PumpUntil([] { return !OurIcons().empty(); }, 10s));

    auto monitorChecked = [&] {
        std::unique_ptr<wxMenu> menu(frame->TrayIcon()->CreatePopupMenu());
        return menu->FindItem(CTrayIcon::ID_MONITOR_CLIPBOARD)->IsChecked();
    };
    EXPECT_TRUE(monitorChecked());
    Xdotool({"key", "ctrl+shift+m"}); // the hotkey, not the menu
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame->Options().Live.MonitorClipBoard; }));
    EXPECT_FALSE(monitorChecked());

    // xdotool: wx's simulator wants a shown window of ours to scale by.
    const wxPoint icon = Centre(OurIcons().front().rect);
    MoveTo(icon.x, icon.y);
    Xdotool({"click", "1"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return FrameInFront(); }));
    Xdotool({"click", "1"});
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !frame->IsShown(); }));

    host->Stop();
    ASSERT_TRUE(testsupport::PumpUntil([] { return OurIcons().empty(); }));
    host = std::make_unique<Trayer>();
    ASSERT_TRUE(host->WaitReady());
    EXPECT_TRUE(testsupport::PumpUntil([] { return !OurIcons().empty(); }, 10s));

    frame->SetTrayIcon(false);
    EXPECT_FALSE(frame->TrayIcon());
    EXPECT_TRUE(testsupport::PumpUntil([] { return OurIcons().empty(); }));
}

// The show hotkey brings the hidden window active to the front every time
// (how fast: bench/show_bench.cpp); the window is hidden in between.
TEST_F(MainFrameHotkeys, HotkeyShowsTheWindowEveryTime)
{
    FrontWindow front;
    ASSERT_TRUE(front.WaitInFront());
    Start("HotKeysList=1,6,75;\nShowIconInSystray=0");
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(front.WaitInFront());
        input::SendKeyDown(keys::vk::Control);
        input::SendKeyDown(keys::vk::Shift);
        input::SendKeyPress('K');
        input::SendKeyUp(keys::vk::Shift);
        input::SendKeyUp(keys::vk::Control);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return FrameInFront(); }, 5s))
            << i << ": shown " << frame->IsShown() << ", in front " << std::hex << platform::ForegroundWindow()
            << " (the main window " << FrameId() << ", the window in front before " << front.Id() << ")";
        frame->HideMainWindow();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame->IsShown(); }));
    }
}

namespace {

class QuickPastePreview : public ThemedConfigTest
{
protected:
    void TearDown() override
    {
        EXPECT_TRUE(testsupport::DestroyAndWait(frame));
        platform::clipboard::ReleaseOwnership();
        ThemedConfigTest::TearDown();
    }

    MainFrame* frame = nullptr;
};

} // namespace

// The previous-clip hotkey held down: every press copies the next older clip
// and shows it near the caret with its step, at the sequence's first point;
// the preview goes when the keys are up.
TEST_P(QuickPastePreview, HeldHotkeyStepsThroughOlderClipsWithTheirPreview)
{
    const wxString db = wxString::FromUTF8(m_dir.File("data/history.db"));
    {
        MyDataProvider provider;
        ASSERT_TRUE(historytest::SeedTextClips(provider, db, {"oldest clip", "middle clip", "newest clip"}));
    }
    m_cfg->Write("/Options/HotKeysList", "2,6,80;");
    m_cfg->Write("/Options/ShowIconInSystray", 0);
    m_cfg->Write("/Options/AutomaticalyPasteClipAtQuickCopy", 0);
    // What an earlier test left on the clipboard would become the newest clip.
    m_cfg->Write("/Options/MonitorClipBoard", 0);
    m_cfg->Write("/Tab/1/type", 1);
    m_cfg->Write("/Tab/1/DBPath", db);
    FrontWindow front;
    ASSERT_TRUE(front.WaitInFront());
    frame = testsupport::MakeSettledMainWindow(m_dir.Path(), *m_cfg);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->CatchTab() && frame->CatchTab()->IsDatabaseOpen(); }));
    ASSERT_TRUE(front.WaitInFront());

    const auto popup = [&]() -> PreviewTip* { return frame->Preview().Popup(); };
    const auto shows = [&](const char* step) {
        return popup() && popup()->IsShownOnScreen() && popup()->Layout().shownHeader == step;
    };
    input::SendKeyDown(keys::vk::Control);
    input::SendKeyDown(keys::vk::Shift);
    input::SendKeyPress('P');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return shows("2"); })) << (popup() ? popup()->Layout().shownHeader : "");
    EXPECT_EQ(GetClipboardText(), "middle clip");
    EXPECT_FALSE(frame->Preview().HoverMode());
    const wxPoint first = popup()->GetScreenPosition();
    input::SendKeyPress('P');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return shows("3"); })) << popup()->Layout().shownHeader;
    EXPECT_EQ(GetClipboardText(), "oldest clip");
    EXPECT_EQ(popup()->GetScreenPosition(), first) << "every step of one sequence shows at the same point";
    ASSERT_TRUE(testsupport::WaitPainted(popup()));
    kittest::Capture(kittest::ScreenRectOf(popup()))
        .Save(GetParam() ? "quick-paste-preview-dark" : "quick-paste-preview-light");

    input::SendKeyUp(keys::vk::Shift);
    input::SendKeyUp(keys::vk::Control);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !popup()->IsShown(); }));
    EXPECT_EQ(GetClipboardText(), "oldest clip") << "the clip stays on the clipboard";
}

INSTANTIATE_TEST_SUITE_P(Theme, QuickPastePreview, testsupport::LightAndDark(), testsupport::LightOrDark);
