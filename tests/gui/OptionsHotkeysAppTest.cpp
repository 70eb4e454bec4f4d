// The options dialog on the real main frame: F4 opens it; a hotkey changed
// on its Hotkeys page works at OK (keys from another client, xdotool) and
// the old one no longer does; a combination another client holds refuses
// the OK with the reason and changes nothing.

#include "gui/TestMainWindow.h"
#include "shell/MainFrame.h"

#include "core/hotkeys/HotkeyModel.h"
#include "core/program/ShellPaths.h"
#include "kit/UiThemeSetup.h"
#include "options/COPHotKeys.h"
#include "options/COptionsDlg.h"
#include "platform/Hotkeys.h"
#include "platform/KeyCodes.h"
#include "platform/WindowControl.h"
#include "kit/CMyHotKeyCtrl.h"
#include "kit/EditWindowsHotKey.h"
#include "shell/HotkeyInput.h"
#include "shell/MainFrameOptionsHost.h"
#include "support/EventWait.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <fstream>
#include <memory>

using namespace std::chrono_literals;
namespace keys = platform::keys;

namespace {

void Xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    auto r = testsupport::Run(args);
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;
}

COptionsDlg* OpenOptionsDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<COptionsDlg*>(w); d && d->IsShown())
            return d;
    return nullptr;
}

class OptionsHotkeysApp : public ::testing::Test
{
protected:
    void TearDown() override
    {
        MainFrameOptionsHost::SetErrorSink(nullptr);
        if (dialog)
            testsupport::DestroyAndWait(dialog);
        if (frame) {
            frame->Destroy();
            EXPECT_TRUE(testsupport::PumpUntil([this] {
                wxTheApp->ProcessIdle();
                return !alive;
            }));
        }
        wxConfigBase::Set(nullptr);
    }

    // `tab`: the lines of the one tab group (a kind this build cannot make
    // runs the frame without tabs).
    void Start(const std::string& options, const std::string& tab = "type=77")
    {
        const std::string path = m_dir.File("kestrivon.cfg");
        std::ofstream(path) << "[Options]\n" << options << "\n[Stat]\nWizard=1\n[Tab/1]\n" << tab << "\n";
        m_config.reset(testsupport::InstallSettings(path));
        frame = testsupport::MakeStartedMainWindow(m_dir.Path());
        alive = frame;
        ASSERT_TRUE(frame);
        MainFrameOptionsHost::SetErrorSink([this](const wxString& text) { errors.push_back(text); });
    }

    COPHotKeys* OpenHotkeysPage()
    {
        host = std::make_unique<MainFrameOptionsHost>(*frame);
        dialog = new COptionsDlg(frame, *host);
        dialog->Show();
        EXPECT_TRUE(testsupport::WaitPainted(dialog));
        return dynamic_cast<COPHotKeys*>(dialog->Page("Hotkeys"));
    }

    bool Monitoring() const { return frame->Options().Live.MonitorClipBoard; }

    testsupport::TempDir m_dir;
    std::unique_ptr<wxConfigBase> m_config;
    testsupport::LogCapture log;
    MainFrame* frame = nullptr;
    wxWeakRef<MainFrame> alive;
    std::unique_ptr<MainFrameOptionsHost> host;
    COptionsDlg* dialog = nullptr;
    std::vector<wxString> errors;
};

} // namespace

TEST_F(OptionsHotkeysApp, ChangedHotkeyWorksAtOnceAndTheOldOneNoLonger)
{
    Start("HotKeysList=1,6,75;13,6,77;\nShowIconInSystray=0");
    COPHotKeys* page = OpenHotkeysPage();
    ASSERT_NE(page, nullptr);
    page->SetEditedHotkey(13, WindowsHotKey{'J', 6, 0, 0});
    // Nothing is registered before OK.
    Xdotool({"key", "ctrl+shift+j"});
    ASSERT_TRUE(testsupport::Settle());
    EXPECT_TRUE(Monitoring());
    ASSERT_TRUE(dialog->RunOk());
    testsupport::DestroyAndWait(dialog);
    dialog = nullptr;
    EXPECT_EQ(m_config->Read("/Options/HotKeysList"), "1,6,75;13,6,74;");

    Xdotool({"key", "ctrl+shift+j"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !Monitoring(); }));
    // The old combination is free again: it does nothing. The show hotkey
    // pressed after it is handled after the old one would have been.
    Xdotool({"key", "ctrl+shift+m"});
    Xdotool({"key", "ctrl+shift+k"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->IsShown(); }));
    EXPECT_FALSE(Monitoring());
    platform::GlobalHotkeys other([](int) {});
    EXPECT_EQ(other.Register(1, keys::ModCtrl | keys::ModShift, 'M'), platform::HotkeyResult::Ok);
}

TEST_F(OptionsHotkeysApp, CombinationHeldByAnotherClientRefusesTheOk)
{
    platform::GlobalHotkeys other([](int) {});
    ASSERT_EQ(other.Register(1, keys::ModCtrl | keys::ModShift, 'L'), platform::HotkeyResult::Ok);
    Start("HotKeysList=1,6,75;13,6,77;\nShowIconInSystray=0");
    COPHotKeys* page = OpenHotkeysPage();
    ASSERT_NE(page, nullptr);
    page->SetEditedHotkey(13, WindowsHotKey{'L', 6, 0, 0});
    EXPECT_FALSE(dialog->RunOk());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Unable to register the hotkey combination: " +
                             WindowsHotKey{'L', 6, 0, 0}.GetDisplayText()),
              wxString::npos)
        << errors[0];
    // Nothing stored, the old combination still works, the dialog keeps the edit.
    EXPECT_EQ(m_config->Read("/Options/HotKeysList"), "1,6,75;13,6,77;");
    EXPECT_EQ(GetHotkey(page->Edited(), 13), (WindowsHotKey{'L', 6, 0, 0}));
    Xdotool({"key", "ctrl+shift+m"});
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !Monitoring(); }));
}

TEST_F(OptionsHotkeysApp, F4OpensTheOptionsDialog)
{
    // The key is the history tab's menu accelerator.
    Start("HotKeysList=1,6,75;13,6,77;\nShowIconInSystray=0", "type=1\nInMemoryDB=1");
    frame->ShowMainWindow();
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        const auto id = platform::WindowIdOfNativeHandle(frame->GetHandle());
        // Active for the toolkit too: it hears of the keyboard focus, which
        // moves only after the window manager names the active window.
        return frame->IsShown() && id && platform::ForegroundWindow() == id && frame->IsActive();
    }));
    // The dialog runs modally inside the key's handler: a timer in that
    // loop finds it and cancels it.
    bool seen = false;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (COptionsDlg* d = OpenOptionsDialog(); d && d->IsModal()) {
            seen = frame->ModalRunning();
            d->EndModal(wxID_CANCEL);
        }
    });
    watch.Start(20);
    Xdotool({"key", "F4"});
    EXPECT_TRUE(testsupport::PumpUntil([&] { return seen; }));
    watch.Stop();
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !frame->ModalRunning(); }));
    // Closing remembered the page and backed the settings up.
    EXPECT_TRUE(wxFileExists(g_dataFolder + "kestrivon.cfg.bak"));
}

// The hotkey editor opened from the Hotkeys page takes a combination the
// program itself holds (its grab is let go while the editor has the
// keyboard) and names the action that has it; once the editor is closed the
// combination works again.
TEST_F(OptionsHotkeysApp, EditorTakesTheProgramsOwnCombinationAndNamesItsAction)
{
    Start("HotKeysList=1,6,75;13,6,77;\nShowIconInSystray=0");
    COPHotKeys* page = OpenHotkeysPage();
    ASSERT_NE(page, nullptr);
    auto* button = dynamic_cast<wxButton*>(page->FindWindow("Hotkey13"));
    ASSERT_NE(button, nullptr);
    wxString shown, conflict;
    bool conflictShown = false;
    // The editor runs its own loop: it is driven from in there.
    button->CallAfter([&] {
        EditHotkeyDialog* editor = nullptr;
        const bool inFront = testsupport::PumpUntil([&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<EditHotkeyDialog*>(w))
                    editor = d;
            return editor && editor->IsActive() && editor->Field()->HasFocus() &&
                   frame->HotKeys()->Hotkeys().GrabsSuspended();
        });
        if (inFront) {
            Xdotool({"key", "ctrl+shift+k"});
            testsupport::PumpUntil([&] { return editor->Field()->GetHotkey() == WindowsHotKey{'K', 6, 0, 0}; });
            shown = editor->Field()->GetValue();
            conflict = editor->Conflict()->GetLabel();
            conflictShown = editor->Conflict()->IsShown();
        }
        if (editor)
            editor->EndModal(wxID_CANCEL);
    });
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
    EXPECT_EQ(shown, WindowsHotKey({'K', 6, 0, 0}).GetDisplayText());
    EXPECT_EQ(conflict, "Already used by another hotkey: Kestrivon");
    EXPECT_TRUE(conflictShown);
    EXPECT_FALSE(frame->IsShown());
    // Grabbed again: the combination shows the main window.
    EXPECT_FALSE(frame->HotKeys()->Hotkeys().GrabsSuspended());
    Xdotool({"key", "ctrl+shift+k"});
    EXPECT_TRUE(testsupport::PumpUntil([&] { return frame->IsShown(); }));
}
