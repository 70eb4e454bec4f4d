// The main window as the desktop sees it: clipboard changes reaching the
// capturing tab, where it comes up, the window to paste into, typing and
// pasting with the user's options, commands forwarded to the current tab,
// and every way it closes (a forced quit under a running dialog included).

#include "gui/MessageBoxWatch.h"
#include "shell/MainFrame.h"

#include "core/capture/CaptureService.h"
#include "core/hotkeys/HotkeyModel.h"
#include "core/shell/InstanceNames.h"
#include "core/program/ShellPaths.h"
#include "gui/AppTestEnv.h"
#include "gui/KitShots.h"
#include "kit/FluentNotebook.h"
#include "kit/UiThemeSetup.h"
#include "core/shell/WindowPlacement.h"
#include "platform/Clipboard.h"
#include "platform/Input.h"
#include "platform/InputTestWindow.h"
#include "platform/KeyCodes.h"
#include "platform/WindowControl.h"
#include "tabs/HistoryTabActions.h"
#include "tabs/MyTabFrameBase.h"
#include "shell/SingleInstance.h"
#include "support/EventWait.h"
#include "support/ProgramSettings.h"
#include "support/TestClock.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/colordlg.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/fontdlg.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace std::chrono_literals;
using testsupport::PumpUntil;

namespace {

constexpr int kTabCommand = 23456;

// A history store that keeps the texts it is given.
class TextsStore : public capture::ClipStore
{
public:
    explicit TextsStore(std::vector<std::string>& texts) : m_texts(texts) {}
    capture::StoreAnswer Add(const MCContentData& clip, bool) override
    {
        m_texts.push_back(clip.description.utf8_string());
        return {capture::StoreAnswer::Stored, false, std::int32_t(m_texts.size()), {}, {}};
    }
    capture::RemoveAnswer Remove(std::int32_t) override { return capture::RemoveAnswer::Left; }

private:
    std::vector<std::string>& m_texts;
};

// The capturing history tab's stand-in: it joins the frame's capture
// service with a store of its own and counts the results it is told.
class FakeHistoryTab : public MyTabFrameBase, public capture::CaptureObserver, public HistoryTabActions
{
public:
    FakeHistoryTab(wxWindow* parent, const wxString& group) : MyTabFrameBase(parent, group)
    {
        ftype = MFB_CH;
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { ++commands; }, kTabCommand);
        Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { ++updates; e.Enable(false); }, kTabCommand);
    }
    ~FakeHistoryTab() override
    {
        if (m_service)
            m_service->Leave(*this);
    }
    void JoinCapture()
    {
        m_service = Host().Capture();
        m_service->OpenStore(*this, std::make_unique<TextsStore>(stored), GetConfigPath().utf8_string());
    }
    void OnCaptureResult(const capture::Result&) override { ++captures; }
    capture::CaptureObserver* ResultsObserver() override { return this; }
    HistoryTabActions* History() override { return this; }
    void ArmSmartCapture(std::uint32_t) override {}
    void QuickPaste(bool, bool) override {}
    void PasteClipboardAsPlainText() override { ++plainPastes; }
    void LoadFormatFilters() override {}
    void ScrollCurrentRowIntoView() override { ++scrolls; }
    void ActivatePanel(bool) override {}
    void SetFocusToTree() override { ++focused; }
    void ShowTooltipForCurrentItem() override {}
    bool IsDatabaseOpen() override { return true; }
    MyTreeBase* GetTree() override { return nullptr; } // a fake tab has no list
    void ApplyInterfaceSettings(bool) override {}

    int captures = 0, scrolls = 0, focused = 0, commands = 0, updates = 0, plainPastes = 0;
    std::vector<std::string> stored;

private:
    std::shared_ptr<capture::CaptureService> m_service;
};

class MainFrameShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_programFolder = wxString::FromUTF8(m_dir.Path()) + "/";
        g_dataFolder = g_programFolder;
        std::ofstream(m_dir.File("kestrivon.cfg"))
            << "[Options]\nConfigOK=1\nMinimizeOnRun=1\n"
            << (m_extraOptions.Contains("ExitConfirmation") ? "" : "ExitConfirmation=0\n") << m_extraOptions
            << "[Stat]\nWizard=1\n";
        testsupport::InstallSettings(m_dir.File("kestrivon.cfg"));
        frame = new MainFrame(clock);
        alive = frame;
        ASSERT_TRUE(frame->Create(nullptr, MainFrame::ID_MAINFRAME, "Kestrivon", wxDefaultPosition,
                                  wxSize(450, 730), wxDEFAULT_FRAME_STYLE & ~wxMAXIMIZE_BOX, false, false));
        ASSERT_FALSE(frame->IsShown());
        tab = AddTab("/Tab/90");
    }

    void TearDown() override
    {
        if (alive)
            alive->Destroy();
        EXPECT_TRUE(Gone());
        platform::clipboard::ReleaseOwnership();
        delete wxConfigBase::Set(nullptr);
    }

    FakeHistoryTab* AddTab(const wxString& group)
    {
        auto* page = new FakeHistoryTab(frame->Notebook(), group);
        page->SetTabTitle(group);
        frame->InsertTab(page, frame->AllTabs().size(), true);
        page->JoinCapture();
        return page;
    }

    // A destroyed window is deleted at idle time, which the pump does not
    // reach by itself.
    bool Gone()
    {
        return PumpUntil([&] {
            wxTheApp->ProcessIdle();
            return !alive;
        });
    }

    bool FrameActive()
    {
        return PumpUntil([&] { return frame->IsShownOnScreen() && frame->IsActive(); });
    }

    wxString m_extraOptions;
    testsupport::TempDir m_dir;
    TestClock clock{1000000};
    MainFrame* frame = nullptr;
    wxWeakRef<MainFrame> alive;
    FakeHistoryTab* tab = nullptr;
};

class CompensatedFrameTest : public MainFrameShellTest
{
protected:
    void SetUp() override
    {
        // Without a capture delay every change handed on is read at once
        // and told to the capturing history as it comes.
        m_extraOptions = "CatchBufferDelayCompensator=-500\nCatchSleep=0\n";
        MainFrameShellTest::SetUp();
    }
};

std::unique_ptr<testsupport::Child> Xclip(const std::string& file, const std::string& text)
{
    std::ofstream(file) << text;
    return std::make_unique<testsupport::Child>(
        std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file});
}

bool MovePointer(int x, int y)
{
    const platform::ScreenPoint to{x, y};
    return testsupport::Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}).exitCode == 0 &&
           PumpUntil([&] { return platform::PointerPosition() == to; });
}

} // namespace

TEST_F(CompensatedFrameTest, ChangesReachWhicheverTabCapturesWithTheConfiguredWindow)
{
    auto change = [&](std::uint32_t at) {
        clock.Advance(std::int64_t(at) - clock.SteadyMs());
        frame->Listener().OnClipboardChange({});
    };
    // The compensator from the settings moves the window 500 ms ahead.
    change(2000000);
    change(2000100);
    EXPECT_EQ(tab->captures, 2);
    change(2000100 + 560);
    EXPECT_EQ(tab->captures, 2);
    change(2000660 + 700);
    EXPECT_EQ(tab->captures, 3);

    // Without a capturing tab a change is dropped; a new one takes over.
    frame->SetCatchTab(nullptr);
    change(3000000);
    EXPECT_EQ(tab->captures, 3);
    FakeHistoryTab* second = AddTab("/Tab/91");
    change(4000000);
    EXPECT_EQ(second->captures, 1);
    EXPECT_EQ(tab->captures, 3);

    // A real change from another program arrives once.
    clock.Advance(5000000 - clock.SteadyMs());
    auto peer = Xclip(m_dir.File("clip"), "from xclip");
    EXPECT_TRUE(PumpUntil([&] { return second->captures == 2; }));
    // Into the store of the history that captures, and no other.
    ASSERT_FALSE(second->stored.empty());
    EXPECT_EQ(second->stored.back(), "from xclip");
    EXPECT_EQ(std::find(tab->stored.begin(), tab->stored.end(), "from xclip"), tab->stored.end());
    clock.Advance(6000000 - clock.SteadyMs());
    // A round trip to the server brings in what else it reported; one pass
    // of the loop delivers it.
    platform::clipboard::OwnerWindow();
    testsupport::PumpPending();
    EXPECT_EQ(second->captures, 2);
    EXPECT_TRUE(frame->IsListening());
}

TEST_F(MainFrameShellTest, ComesUpAtThePointerInsideTheWorkArea)
{
    const auto monitors = platform::Monitors();
    ASSERT_FALSE(monitors.empty());
    const platform::ScreenRect work = monitors.front().workArea;
    // Not at the pointer: centred on the monitor the user types on, when
    // the option asks for it. Checked first: after the window
    // manager had pushed the frame back inside the screen, the next move of
    // the hidden frame was not applied under openbox (not understood yet).
    testsupport::Child xev({"xev", "-geometry", "300x200+40+40"});
    platform::WindowId typing = 0;
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& e : platform::TopLevelWindows())
            if (e.pid == xev.Pid())
                typing = e.window;
        return typing != 0 && (platform::ActivateWindow(typing), platform::ForegroundWindow() == typing);
    }));
    frame->LiveForChange().ShowAtActiveMonitor = true;
    frame->ShowMainWindow();
    ASSERT_TRUE(FrameActive());
    auto centred = [&] {
        const wxRect r = frame->GetRect();
        return std::abs(r.x + r.width / 2 - (work.x + work.width / 2)) <= 1 &&
               std::abs(r.y + r.height / 2 - (work.y + work.height / 2)) <= 1;
    };
    EXPECT_TRUE(PumpUntil(centred)) << frame->GetRect().x << "," << frame->GetRect().y;
    frame->HideMainWindow();
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsShownOnScreen(); }));
    frame->LiveForChange().ShowAtActiveMonitor = false;

    struct Case
    {
        int x, y;
    } cases[] = {{work.x + work.width / 2, work.y + work.height / 2}, {work.x + 2, work.y + 2},
                 {work.x + work.width - 3, work.y + work.height - 3}};
    for (const Case& c : cases) {
        ASSERT_TRUE(MovePointer(c.x, c.y));
        // With the window manager's frame once it has been shown.
        const wxSize size = frame->GetSize();
        const platform::ScreenPoint want = shell::PositionAtMouse({c.x, c.y}, size.x, size.y, work);
        frame->ShowMainWindow(true);
        ASSERT_TRUE(FrameActive());
        EXPECT_TRUE(PumpUntil([&] { return frame->GetPosition() == wxPoint(want.x, want.y); }))
            << "pointer " << c.x << "," << c.y << ": at " << frame->GetPosition().x << ","
            << frame->GetPosition().y << ", wanted " << want.x << "," << want.y;
        const wxRect at = frame->GetRect();
        EXPECT_TRUE(wxRect(work.x, work.y, work.width, work.height).Contains(at)) << at.x << "," << at.y;
        frame->HideMainWindow();
        ASSERT_TRUE(PumpUntil([&] { return !frame->IsShownOnScreen(); }));
    }
}

TEST_F(MainFrameShellTest, PastesIntoTheWindowThatWasActiveBeforeShowing)
{
    testpeer::TextWindow target("paste target");
    ASSERT_TRUE(target.Focus());

    frame->ShowMainWindow();
    ASSERT_TRUE(FrameActive());
    EXPECT_EQ(platform::TopLevelWindow(frame->PasteTarget().PasteTarget()), platform::TopLevelWindow(target.Id()));
    EXPECT_EQ(tab->scrolls, 1);
    EXPECT_GE(tab->focused, 1);

    // Shown again while in front: the target stays.
    frame->ShowMainWindow();
    EXPECT_EQ(platform::TopLevelWindow(frame->PasteTarget().PasteTarget()), platform::TopLevelWindow(target.Id()));

    // Not hidden while a dialog of a tab runs.
    {
        wxDialog dialog(frame, wxID_ANY, "dialog of a tab", wxDefaultPosition, wxSize(300, 200));
        bool shownUnder = false;
        dialog.CallAfter([&] {
            frame->HideMainWindow();
            shownUnder = frame->IsShown();
            dialog.EndModal(wxID_CANCEL);
        });
        dialog.ShowModal();
        EXPECT_TRUE(shownUnder);
    }

    frame->HideMainWindow();
    ASSERT_TRUE(PumpUntil([&] { return target.HasKeyboardFocus(); }));

    // Typing and the paste keystroke with the options of the settings
    // (Shift+Insert unless Ctrl+V is chosen).
    frame->SendText(wxString::FromUTF8("Grüße, Ёжик 😀"));
    EXPECT_TRUE(PumpUntil([&] { return target.Utf8() == "Grüße, Ёжик 😀"; }, 10s)) << target.Utf8();
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(" ✓ pasted")));
    wxTheClipboard->Close();
    frame->SendPasteKeystroke();
    EXPECT_TRUE(PumpUntil([&] { return target.Utf8() == "Grüße, Ёжик 😀 ✓ pasted"; })) << target.Utf8();
}

// The plain paste hotkey waits for the user's Ctrl to come up before it
// pastes, while the window goes on handling events.
TEST_F(MainFrameShellTest, PlainPasteWaitsForReleasedKeysWithoutBlocking)
{
    constexpr int kVkControl = 0x11;
    platform::input::SendKeyDown(kVkControl);
    struct Release { ~Release() { platform::input::SendKeyUp(kVkControl); } } release;
    ASSERT_TRUE(PumpUntil([] { return platform::input::ModifiersDown() != 0; }));

    frame->DispatchHotkeyAction(HotkeyPastePlain, 0);
    EXPECT_EQ(tab->plainPastes, 0) << "the hotkey returns while Ctrl is down";
    bool handled = false;
    frame->CallAfter([&] { handled = true; });
    EXPECT_TRUE(PumpUntil([&] { return handled; })) << "events are handled while it waits";
    EXPECT_EQ(tab->plainPastes, 0);

    platform::input::SendKeyUp(kVkControl);
    EXPECT_TRUE(PumpUntil([&] { return tab->plainPastes == 1; }));
    // With the keys up it pastes at once.
    frame->DispatchHotkeyAction(HotkeyPastePlain, 0);
    EXPECT_EQ(tab->plainPastes, 2);
}

TEST_F(MainFrameShellTest, UnhandledCommandsGoToTheCurrentTabOnly)
{
    wxCommandEvent command(wxEVT_MENU, kTabCommand);
    command.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(command);
    EXPECT_EQ(tab->commands, 1);

    wxUpdateUIEvent update(kTabCommand);
    update.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(update);
    EXPECT_EQ(tab->updates, 1);
    EXPECT_TRUE(update.GetSetEnabled());

    // One that came up from the tab is not sent around again and again.
    wxCommandEvent fromTab(wxEVT_MENU, kTabCommand + 1);
    fromTab.SetEventObject(tab);
    tab->GetEventHandler()->ProcessEvent(fromTab);
    EXPECT_EQ(tab->commands, 1);

    // Another page selected: the first tab hears nothing.
    FakeHistoryTab* other = AddTab("/Tab/91");
    frame->GetEventHandler()->ProcessEvent(command);
    EXPECT_EQ(tab->commands, 1);
    EXPECT_EQ(other->commands, 1);
    EXPECT_TRUE(frame->IsCurrentTab(other));
    EXPECT_FALSE(frame->IsCurrentTab(tab));
}

TEST_F(MainFrameShellTest, ShortcutLabelsFollowCtrlWhileTheWindowIsInFront)
{
    auto ctrl = [&](bool down) {
        ASSERT_EQ(testsupport::Run({"xdotool", down ? "keydown" : "keyup", "ctrl"}).exitCode, 0);
        ASSERT_TRUE(PumpUntil([&] { return bool(platform::input::ModifiersDown() & platform::keys::ModCtrl) == down; }));
        frame->UpdateShortcutLabelsState();
    };
    frame->ShowMainWindow();
    ASSERT_TRUE(FrameActive());
    ctrl(true);
    EXPECT_FALSE(frame->ShortcutLabelsShown()); // the option is off
    ctrl(false);

    frame->LiveForChange().ShowShortcutLabelsOnlyWithCtrl = true;
    ctrl(true);
    EXPECT_TRUE(frame->ShortcutLabelsShown());
    ctrl(false);
    EXPECT_FALSE(frame->ShortcutLabelsShown());

    // Not while the window is out of sight.
    frame->HideMainWindow();
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsShownOnScreen(); }));
    ctrl(true);
    EXPECT_FALSE(frame->ShortcutLabelsShown());
    ctrl(false);
}

class QuitQuestionTest : public MainFrameShellTest
{
protected:
    QuitQuestionTest() { m_extraOptions = "ExitConfirmation=1\n"; }
};

// File > Exit asks first, with the information icon; Cancel keeps the program.
TEST_F(QuitQuestionTest, ExitAsksWithTheInformationIcon)
{
    frame->ShowMainWindow();
    ASSERT_TRUE(FrameActive());
    kittest::BoxWatch watch("", wxID_CANCEL);
    wxCommandEvent exit(wxEVT_MENU, 5006);
    frame->ProcessWindowEvent(exit);
    EXPECT_EQ(watch.seen.iconStyle, wxICON_INFORMATION);
    EXPECT_TRUE(watch.seen.icon);
    EXPECT_TRUE(alive);
}

// A loop below the main one that nothing knows how to end (a wait of the
// toolkit's own, say) holds the end up only for the close-down's bound: the
// frame goes while that loop still runs.
TEST_F(MainFrameShellTest, ALoopNothingEndsHoldsTheEndUpOnlyForItsBound)
{
    bool goneInside = false;
    wxGUIEventLoop outer, inner;
    // Timers, not calls after: each runs from a loop of its own.
    wxTimer enter, request, watch, deadline;
    enter.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        request.StartOnce(10);
        watch.Start(20);
        deadline.StartOnce(10000);
        inner.Run();
        watch.Stop();
        deadline.Stop();
        outer.Exit();
    });
    // The socket's quit request, from inside that loop.
    request.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { frame->OnQuitRequest(); });
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (alive)
            return;
        goneInside = true;
        inner.Exit();
    });
    deadline.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { inner.Exit(); });
    enter.StartOnce(10);
    outer.Run();
    EXPECT_TRUE(goneInside) << "the frame was still there 10 s after the request";
}

TEST_F(MainFrameShellTest, ForcedQuitUnderARunningDialogEndsTheDialogFirst)
{
    frame->ShowMainWindow();
    ASSERT_TRUE(FrameActive());
    bool frameDestroyed = false;
    frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == frame)
            frameDestroyed = true;
        e.Skip();
    });

    bool refusedWithoutForce = false;
    bool aliveAfterDialog = false;
    {
        wxDialog dialog(frame, wxID_ANY, "options", wxDefaultPosition, wxSize(300, 200));
        dialog.CallAfter([&] {
            // Without force nothing happens while a dialog runs.
            frame->Quit(false);
            refusedWithoutForce = dialog.IsModal() && !frameDestroyed;
            frame->Quit(true);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        // What code after a dialog does: the frame must still be there.
        aliveAfterDialog = !frameDestroyed && alive;
    }
    EXPECT_TRUE(refusedWithoutForce);
    EXPECT_TRUE(aliveAfterDialog);
    EXPECT_TRUE(Gone());
    const auto savedSettings = testsupport::SettingsOf(m_dir.File("kestrivon.cfg"));
    wxConfigBase& saved = *savedSettings;
    EXPECT_TRUE(saved.HasEntry("/Options/CurrentTabNumber"));
}

TEST_F(MainFrameShellTest, PrepareForUpdateSavesAndClosesOnlyWhenIdle)
{
    // No update was launched.
    EXPECT_FALSE(frame->PrepareForUpdate());
    bool launched = true;
    frame->SetUpdateLaunched([&] { return launched; });
    // Refused while a dialog runs: the program's own, and the toolkit's
    // file, colour and font choosers. Each is closed with Escape, as a user
    // closes it.
    const struct
    {
        const char* what;
        std::function<void(wxWindow*)> run;
    } dialogs[] = {
        {"a dialog of the program",
         [](wxWindow* parent) {
             wxDialog dialog(parent, wxID_ANY, "Asked meanwhile", wxDefaultPosition, wxSize(300, 200));
             // Escape is its Cancel button's.
             dialog.SetSizer(dialog.CreateButtonSizer(wxCANCEL));
             dialog.ShowModal();
         }},
        {"the file chooser",
         [](wxWindow* parent) {
             wxFileDialog dialog(parent, "Asked meanwhile", wxString(), "clip.txt", "*.txt", wxFD_SAVE);
             dialog.ShowModal();
         }},
        {"the colour chooser",
         [](wxWindow* parent) {
             wxColourDialog dialog(parent);
             dialog.SetTitle("Asked meanwhile");
             dialog.ShowModal();
         }},
        {"the font chooser",
         [](wxWindow* parent) {
             wxFontDialog dialog(parent);
             dialog.SetTitle("Asked meanwhile");
             dialog.ShowModal();
         }},
    };
    for (const auto& c : dialogs) {
        SCOPED_TRACE(c.what);
        bool asked = false, accepted = true, idle = true;
        // The window manager hands the keyboard over only while the loop
        // runs: Escape goes from a thread of its own.
        std::thread escape;
        std::atomic<bool> escaped{false};
        wxTimer ask;
        ask.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            const std::string shown = asked ? std::string() : testsupport::WindowTitled(getpid(), "Asked meanwhile");
            if (shown.empty())
                return;
            asked = true;
            accepted = frame->PrepareForUpdate();
            idle = frame->IsIdle();
            escape = std::thread([shown, &escaped] { escaped = testsupport::PressKeysIn(shown, {"Escape"}); });
        });
        ask.Start(50);
        c.run(frame);
        ask.Stop();
        if (escape.joinable())
            escape.join();
        EXPECT_TRUE(escaped);
        EXPECT_TRUE(asked);
        EXPECT_FALSE(accepted);
        EXPECT_FALSE(idle);
        ASSERT_TRUE(alive);
        ASSERT_FALSE(frame->IsClosing());
    }
    EXPECT_TRUE(frame->IsIdle());
    EXPECT_FALSE(frame->IsClosing());

    EXPECT_TRUE(frame->PrepareForUpdate());
    EXPECT_TRUE(frame->IsClosing());
    EXPECT_FALSE(frame->IsListening());
    const auto savedSettings = testsupport::SettingsOf(m_dir.File("kestrivon.cfg"));
    wxConfigBase& saved = *savedSettings;
    EXPECT_TRUE(saved.HasEntry("/Options/CurrentTabNumber"));
    EXPECT_TRUE(Gone());
}

TEST_F(MainFrameShellTest, CloseBoxHidesOrQuitsAsTheOptionSays)
{
    frame->ShowMainWindow();
    ASSERT_TRUE(FrameActive());
    frame->LiveForChange().MinimizeOnClose = true;
    frame->Close();
    EXPECT_TRUE(PumpUntil([&] { return !frame->IsShownOnScreen(); }));
    testsupport::Settle();
    ASSERT_TRUE(alive);

    // Minimizing sends it to the tray as well.
    frame->ShowMainWindow();
    ASSERT_TRUE(FrameActive());
    frame->Iconize(true);
    EXPECT_TRUE(PumpUntil([&] { return !frame->IsShown(); }));
    frame->ShowMainWindow();
    EXPECT_TRUE(FrameActive());
    EXPECT_TRUE(PumpUntil([&] { return !frame->IsIconized(); }));

    frame->LiveForChange().MinimizeOnClose = false;
    frame->Close();
    EXPECT_TRUE(Gone());
}

// The running program answers the private commands of the same user: the
// update's save-and-close is refused on the socket (only the script the
// program started may ask, over its own channel); a quit ends it, saved.
TEST(MainFrameCommands, RunningProgramRefusesTheUpdateAndQuitsOnRequest)
{
    testsupport::AppTestEnv env;
    testsupport::Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr(" started", 30s)) << app.StderrSoFar();
    const wxString socket = wxString::FromUTF8(env.SocketPath());
    const auto prepare = AskInstance(env.SocketPath(), {CommandTopic().utf8_string(), "request", "prepare-for-update"},
                                     std::chrono::seconds(5), std::chrono::seconds(15));
    EXPECT_EQ(prepare.status, InstanceAskStatus::Refused);
    EXPECT_EQ(SendInstanceCommandTo(socket, InstanceCommand::Quit), 0);
    const auto ended = app.Wait(20s);
    ASSERT_TRUE(ended && ended->finished) << app.StderrSoFar();
    EXPECT_EQ(ended->exitCode, 0);
    const auto savedSettings = testsupport::SettingsOf(env.ConfigFile());
    wxConfigBase& saved = *savedSettings;
    EXPECT_TRUE(saved.HasEntry("/Options/CurrentTabNumber"));
}

namespace {

class MainFrameNotebookShots : public MainFrameShellTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        SetCurrentUiTheme(UiTheme(GetParam()));
        MainFrameShellTest::SetUp();
    }
    void TearDown() override
    {
        MainFrameShellTest::TearDown();
        SetCurrentUiTheme(UiTheme(false));
    }
};

// The main window's tabs are the kit's themed notebook: its strip is drawn
// in our theme's colours, whatever the desktop's theme.
TEST_P(MainFrameNotebookShots, TabStripInTheThemeColours)
{
    AddTab("/Tab/91");
    EXPECT_NE(dynamic_cast<FluentTabArt*>(frame->Notebook()->GetArtProvider()), nullptr);
    frame->ShowMainWindow();
    ASSERT_TRUE(FrameActive());
    ASSERT_TRUE(testsupport::WaitPainted(frame));
    const platform::ScreenRect r = kittest::ScreenRectOf(frame->Notebook());
    const kittest::Shot shot = kittest::Capture({r.x, r.y, r.width, 60});
    ASSERT_TRUE(shot.Ok());
    shot.Save(std::string("main-notebook-") + (GetParam() ? "dark" : "light"));
    // Right of the two tabs the strip shows the theme's window background.
    EXPECT_EQ(shot.At(r.x + r.width * 3 / 4, r.y + 6), GetUiTheme().WindowBackground);
}

INSTANTIATE_TEST_SUITE_P(Themes, MainFrameNotebookShots, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

} // namespace
