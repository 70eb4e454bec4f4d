// The options dialog of the running program, opened with F4 and worked with
// keys from another client (xdotool): the language list, Escape in an open
// drop-down, and pictures of the pages in both themes.

#include "KitShots.h"
#include "gui/TestMainWindow.h"
#include "gui/AppTestEnv.h"
#include "gui/HistoryTestClips.h"

#include "core/kit/SettingsLayout.h"
#include "core/history/DuplicateList.h"
#include "core/history/FilterHelper.h"
#include "core/history/MyDataProvider.h"
#include "core/history/DatePresets.h"
#include "core/hotkeys/HotkeyModel.h"
#include "core/program/ConfigFile.h"
#include "core/program/Languages.h"
#include "core/program/ShellPaths.h"
#include "core/program/Languages.h"
#include "core/theme/UiTheme.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "history/HistoryMenus.h"
#include "core/history/HistoryCommands.h"
#include "core/options/InterfaceRules.h"
#include "options/COPDatabaseBase.h"
#include "core/layout/WindowFit.h"
#include "platform/DrawnTexts.h"
#include "platform/GtkTheme.h"
#include "snippets/SNFrame.h"
#include "history/HistorySearchRow.h"
#include "kit/CMyHotKeyCtrl.h"
#include "kit/EditWindowsHotKey.h"
#include "kit/FluentComboBox.h"
#include "kit/FluentNotebook.h"
#include "kit/FluentToolTip.h"
#include "kit/FluentToggle.h"
#include "kit/SettingsUi.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "options/COptionsDlg.h"
#include "options/OptionsTree.h"
#include "platform/Hotkeys.h"
#include "platform/KeyCodes.h"
#include "platform/WidgetSize.h"
#include "platform/WindowControl.h"
#include "platform/WindowState.h"
#include "shell/HotkeyInput.h"
#include "shell/MainFrame.h"
#include "tabs/MyTabFrameBase.h"
#include "shell/MainFrameOptionsHost.h"
#include "shell/PreviewController.h"
#include "tools/PasswordFrame.h"
#include "tools/SetPasswordDlg.h"
#include "support/EventWait.h"
#include "support/LogCapture.h"
#include "support/OwnDisplay.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <wx/stattext.h>
#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/dcclient.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/imagpng.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>

using namespace std::chrono_literals;

namespace {

using testsupport::WaitFor;

void Xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = testsupport::Run(argv, {}, 10s);
    ASSERT_TRUE(r.finished && r.exitCode == 0) << args[0] << " " << args.back() << ": " << r.err;
}

// The pointer to the middle of `w`, from another client.
void MoveTo(wxWindow* w)
{
    ASSERT_NE(w, nullptr);
    const wxPoint at = w->GetScreenPosition() + w->GetSize() / 2;
    // Without --sync, which waits forever when the pointer is already there.
    // A pointer left there by an earlier window moves nothing and the new
    // control hears of no pointer; one left inside the control only moves
    // within it. A step from just outside it makes it enter.
    Xdotool({"mousemove", std::to_string(at.x), std::to_string(w->GetScreenPosition().y - 3)});
    Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y)});
    EXPECT_TRUE(testsupport::Settle());
}

// Puts the pointer on `w` until `w` says the pointer came in. Under load
// the window manager may still move a new dialog after the pointer was
// placed, so each try places it again where `w` is now.
template <class Control>
bool Hover(Control* w)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        MoveTo(w);
        if (testsupport::PumpUntil([&] { return w->IsHovered(); }, std::chrono::seconds(3)))
            return true;
    }
    return false;
}

// A left click in the middle of `w`.
void Click(wxWindow* w)
{
    MoveTo(w);
    Xdotool({"click", "1"});
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The running program with its options dialog open at `page` (the name in
// its tree), in the light or dark built-in theme.
class RunningOptions
{
public:
    RunningOptions(const std::string& page, bool dark, const std::string& language = "en",
                   const std::string& options = "")
    {
        std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\n"
                                        << "Theme=" << (dark ? 2 : 1) << "\nOptionsPage=" << page << "\n"
                                        << options << "[Options/Localization]\nLanguageStr=" << language
                                        << "\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\nDBPath=" << env.DataFolder()
                                        << "/history/clips.db\n";
        app = std::make_unique<testsupport::Child>(env.Command());
    }
    ~RunningOptions()
    {
        if (!app)
            return;
        app->Signal(SIGTERM);
        EXPECT_TRUE(app->Wait(10s).has_value());
    }

    // Shows the main window (Ctrl+Shift+K) and presses F4 in it; the
    // dialog's window id, or empty.
    std::string OpenDialog()
    {
        if (!app->WaitForStderr("started", 15s)) {
            ADD_FAILURE() << app->StderrSoFar();
            return {};
        }
        Xdotool({"key", "ctrl+shift+k"});
        if (!testsupport::WaitForKeyboardFocus("Kestrivon")) {
            ADD_FAILURE() << "no main window\n" << app->StderrSoFar();
            return {};
        }
        Xdotool({"key", "F4"});
        dialog = testsupport::WaitForWindow(app->Pid(), "Options");
        if (dialog.empty())
            ADD_FAILURE() << "no options dialog\n" << app->StderrSoFar();
        else
            Xdotool({"windowactivate", "--sync", dialog});
        return dialog;
    }

    bool DialogOpen() const { return testsupport::VisibleWindows(app->Pid()).find(dialog) != std::string::npos; }

    testsupport::AppTestEnv env;
    std::unique_ptr<testsupport::Child> app;
    std::string dialog;
};

// The main frame of this process, shown and in front; F4 in it opens the
// options dialog, whose modal loop runs the test's steps.
class OptionsInFrame : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (frame) {
            frame->Destroy();
            EXPECT_TRUE(testsupport::PumpUntil([this] {
                wxTheApp->ProcessIdle();
                return !alive;
            }));
        }
        delete wxConfigBase::Set(nullptr);
        MainFrameOptionsHost::SetErrorSink(nullptr);
    }

    // The settings file's place is taken by a folder, so the write cannot
    // replace it, and OK is pressed: the save fails and the dialog stays.
    void RefusedOk(COptionsDlg& dialog)
    {
        std::filesystem::rename(path, path + ".away");
        std::filesystem::create_directory(path);
        Click(dialog.FindWindow(wxID_OK));
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !errors.empty(); }));
        ASSERT_TRUE(testsupport::Settle());
        ASSERT_TRUE(dialog.IsShown());
        // The dialog tells the user; the file and the system's reason stay
        // in the log's details, in one sentence.
        EXPECT_TRUE(log.Has("The settings could not be saved to \"" + path + "\"")) << log.All();
    }

    // The settings file can be written again.
    void SettingsWritableAgain()
    {
        std::filesystem::remove(path);
        std::filesystem::rename(path + ".away", path);
    }

    // After RefusedOk: OK once the file can be written again, or Cancel
    // with the file still blocked.
    void CloseAfterRefusal(COptionsDlg& dialog, int close)
    {
        if (close == wxID_OK)
            SettingsWritableAgain();
        Click(dialog.FindWindow(close));
    }

    void Start(const std::string& options, const std::string& language = "en",
               const std::string& tab = "type=1\nInMemoryDB=1")
    {
        path = m_dir.File("kestrivon.cfg");
        // A backup an earlier round of the same test made would stand for
        // settings this new file lacks.
        std::filesystem::remove(path + ".bak");
        // Ctrl+Shift+K shows the window, unless `options` has hotkeys of its own.
        const bool hotkeys = options.find("HotKeysList=") != std::string::npos;
        std::ofstream(path) << "[Options]\nConfigOK=1\n" << (hotkeys ? "" : "HotKeysList=1,6,75;\n")
                            << "ShowIconInSystray=0\n" << options << "\n[Options/Localization]\nLanguageStr=" << language
                            << "\n[Stat]\nWizard=1\n[Tab/1]\n"
                            << tab << "\n";
        std::filesystem::create_directories(m_dir.File("Languages/de"));
        ConfigOutcome outcome;
        CreateConfig(wxString::FromUTF8(path), &outcome);
        MainFrameOptionsHost::SetErrorSink([this](const wxString& text) { errors.push_back(text); });
        frame = testsupport::MakeStartedMainWindow(m_dir.Path());
        alive = frame;
        ASSERT_TRUE(frame);
        frame->ShowMainWindow();
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            const auto id = platform::WindowIdOfNativeHandle(frame->GetHandle());
            // Active for the toolkit too: it hears of the keyboard focus,
            // which moves only after the window manager names the active window.
            return frame->IsShown() && id && platform::ForegroundWindow() == id && frame->IsActive();
        }));
    }

    // Presses F4 and runs `steps` inside the dialog's modal loop once it is
    // drawn; true when the dialog has closed again by the deadline.
    bool WithDialogFromF4(const std::function<void(COptionsDlg&)>& steps)
    {
        bool ran = false;
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<COptionsDlg*>(w); d && d->IsModal() && !ran) {
                    ran = true;
                    watch.Stop();
                    EXPECT_TRUE(testsupport::WaitPainted(d));
                    steps(*d);
                    // A step that failed may have left it open.
                    if (!testsupport::PumpUntil([d] { return !d->IsModal(); }, 10s)) {
                        ADD_FAILURE() << "the dialog is still open";
                        d->EndModal(wxID_CANCEL);
                    }
                }
        });
        watch.Start(20);
        Xdotool({"key", "F4"});
        return testsupport::PumpUntil([&] { return ran && !frame->ModalRunning(); }, 30s);
    }

    testsupport::TempDir m_dir;
    std::string path;
    std::vector<wxString> errors;
    testsupport::LogCapture log;
    MainFrame* frame = nullptr;
    wxWeakRef<MainFrame> alive;
};

// The control of `name` inside the dialog.
template <class T> T* Find(COptionsDlg& dialog, const char* name)
{
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, &dialog));
}

// The item of the page tree showing `text`; not ok when none does.
wxTreeItemId TreeItem(COptionsDlg& dialog, const wxString& text)
{
    OptionsTree* tree = dialog.Tree();
    std::function<wxTreeItemId(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk(); c = tree->GetNextChild(parent, cookie)) {
            if (tree->GetItemText(c) == text)
                return c;
            if (const wxTreeItemId found = walk(c); found.IsOk())
                return found;
        }
        return wxTreeItemId();
    };
    return walk(tree->GetRootItem());
}

// A left click on the tree's row showing `text`.
void ClickTreeItem(COptionsDlg& dialog, const wxString& text)
{
    const wxTreeItemId item = TreeItem(dialog, text);
    ASSERT_TRUE(item.IsOk()) << text;
    wxRect row;
    ASSERT_TRUE(dialog.Tree()->GetBoundingRect(item, row)) << text;
    const wxPoint at = dialog.Tree()->ClientToScreen(wxPoint(row.x + row.width / 2, row.y + row.height / 2));
    Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y - 2)});
    Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y)});
    ASSERT_TRUE(testsupport::Settle());
    Xdotool({"click", "1"});
}

// English is a choice while English is in use, and the way back from
// another language: the list is the one the first start offers.
TEST_F(OptionsInFrame, EnglishCanBeChosenAgain)
{
    for (const char* stored : {"en", "de"}) {
        SCOPED_TRACE(stored);
        Start("OptionsPage=Interface", stored);
        ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
            auto* language = Find<FluentComboBox>(dialog, "Language");
            ASSERT_NE(language, nullptr);
            ASSERT_EQ(language->GetCount(), 2u);
            EXPECT_EQ(language->GetString(0), "English");
            EXPECT_EQ(language->GetString(1), "German");
            EXPECT_EQ(language->GetValue(), std::string(stored) == "en" ? "English" : "German");
            if (std::string(stored) == "en") {
                Click(dialog.FindWindow(wxID_CANCEL));
                return;
            }
            // Up picks English; the question that follows is answered
            // with Enter (Yes), then OK.
            language->SetFocus();
            ASSERT_TRUE(testsupport::PumpUntil([&] { return language->HasFocus(); }));
            const auto dialogId = platform::WindowIdOfNativeHandle(dialog.GetHandle());
            bool answered = false;
            wxTimer answer;
            answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                const auto front = platform::ForegroundWindow();
                if (front && front != dialogId && !answered) {
                    answered = true;
                    Xdotool({"key", "Return"});
                }
            });
            answer.Start(20);
            Xdotool({"key", "Up"});
            ASSERT_TRUE(testsupport::PumpUntil([&] { return answered && language->GetValue() == "English"; }, 10s));
            answer.Stop();
            Click(dialog.FindWindow(wxID_OK));
        }));
        EXPECT_NE(ReadFile(path).find("LanguageStr=en"), std::string::npos) << ReadFile(path);
        TearDown();
        frame = nullptr;
    }
}

// Escape in an open drop-down closes the list only; the dialog stays with
// the changes made so far, and a second Escape cancels it.
TEST_F(OptionsInFrame, EscapeInAnOpenDropDownClosesOnlyTheList)
{
    Start("OptionsPage=Interface\nShowStarsInList=1");
    ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
        auto* stars = Find<FluentToggle>(dialog, "ShowStarsInList");
        auto* style = Find<FluentComboBox>(dialog, "TreeSelectionStyle");
        ASSERT_TRUE(stars && style);
        Click(stars);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !stars->GetValue() && !stars->HasCapture(); }));
        // The field reacts to a press once it has seen the pointer come in.
        ASSERT_TRUE(Hover(style));
        Xdotool({"click", "1"});
        ASSERT_TRUE(testsupport::PumpUntil([&] { return style->IsPopupShown(); }));
        Xdotool({"key", "Escape"});
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !style->IsPopupShown(); }));
        ASSERT_TRUE(testsupport::Settle());
        ASSERT_TRUE(dialog.IsShown() && dialog.IsModal()) << "Escape closed the dialog";
        Click(dialog.FindWindow(wxID_OK));
    }));
    EXPECT_NE(ReadFile(path).find("ShowStarsInList=0"), std::string::npos) << ReadFile(path);

    // Without an open list Escape is Cancel.
    ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
        Click(Find<wxWindow>(dialog, "ShowStarsInList"));
        Xdotool({"key", "Escape"});
    }));
    EXPECT_NE(ReadFile(path).find("ShowStarsInList=0"), std::string::npos) << ReadFile(path);
}

// A settings file that cannot be written: the user is told and the dialog
// stays; Cancel then leaves the settings as they were, in force and at the
// next write, and no temporary file is left beside the settings.
TEST_F(OptionsInFrame, FailedSaveThenCancelKeepsTheOldSettings)
{
    Start("OptionsPage=Interface\nShowStarsInList=1");
    ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
        auto* stars = Find<FluentToggle>(dialog, "ShowStarsInList");
        ASSERT_NE(stars, nullptr);
        Click(stars);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !stars->GetValue(); }));
        ASSERT_NO_FATAL_FAILURE(RefusedOk(dialog));
        EXPECT_NE(errors[0].find("could not be saved"), wxString::npos) << errors[0];
        // That one sentence is all the user is told: the toolkit's own lines
        // (temporary paths, "error 0: Success") stay out of the notice bar,
        // which shows the log's errors and warnings.
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_EQ(log.ErrorText(wxLOG_Warning), "");
        Click(dialog.FindWindow(wxID_CANCEL));
    }));
    EXPECT_TRUE(frame->Options().Live.ShowStarsInList) << "the refused change is in force";
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.size() == std::string("kestrivon").size() + 6 && name.rfind("kestrivon", 0) == 0)
            << "a temporary was left: " << name;
    }
    SettingsWritableAgain();
    ASSERT_TRUE(wxConfigBase::Get()->Flush());
    EXPECT_NE(ReadFile(path).find("ShowStarsInList=1"), std::string::npos) << ReadFile(path);
}

// Whether the program holds the grab of Ctrl+Shift+`key`: another client
// cannot take it then.
bool ProgramHolds(int key)
{
    platform::GlobalHotkeys other([](int) {});
    return other.Register(1, platform::keys::ModCtrl | platform::keys::ModShift, key) != platform::HotkeyResult::Ok;
}

// A save that fails after the tray icon was switched on, a new main hotkey
// registered and the history's shortcut numbers taken off its rows: Cancel
// puts back the icon, the hotkey and the numbers, not only the stored
// settings; OK once the file can be written again applies and stores them.
TEST_F(OptionsInFrame, FailedSaveUndoesWhatItApplied)
{
    const std::string db = m_dir.File("data/history.db");
    {
        MyDataProvider provider;
        ASSERT_TRUE(historytest::SeedTextClips(provider, wxString::FromUTF8(db), {"older clip", "newest clip"}));
    }
    for (const int close : {wxID_CANCEL, wxID_OK}) {
        SCOPED_TRACE(close == wxID_OK ? "OK again" : "Cancel");
        // What an earlier test left on the clipboard would become the newest clip.
        Start("OptionsPage=General\nMonitorClipBoard=0", "en", "type=1\nDBPath=" + db);
        ASSERT_EQ(frame->TrayIcon(), nullptr);
        ASSERT_TRUE(ProgramHolds('K'));
        // The newest row shows its shortcut number.
        auto* history = dynamic_cast<CHFrame*>(frame->CatchTab());
        ASSERT_NE(history, nullptr);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return history->IsDatabaseOpen(); }));
        auto* list = dynamic_cast<CHTreeCtrl*>(history->GetTree());
        ASSERT_NE(list, nullptr);
        const auto numbered = [&] {
            const wxTreeItemId newest = list->GetNewestItem();
            return newest.IsOk() && list->GetItemImage(newest) == CHTreeCtrl::kShortcutImageBase;
        };
        ASSERT_TRUE(testsupport::PumpUntil(numbered));
        ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
            auto* tray = Find<FluentToggle>(dialog, "ShowIconInSystray");
            ASSERT_NE(tray, nullptr);
            Click(tray);
            ASSERT_TRUE(testsupport::PumpUntil([&] { return tray->GetValue(); }));

            // The main hotkey's editor, run in its own loop: Ctrl+Shift+J.
            ClickTreeItem(dialog, "Hotkeys");
            ASSERT_TRUE(testsupport::PumpUntil([&] { return dialog.Title()->GetLabel() == "Hotkeys"; }));
            auto* button = Find<wxButton>(dialog, "Hotkey1");
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(testsupport::PumpUntil([&] { return button->IsShownOnScreen(); }));
            bool taken = false;
            wxTimer driver;
            driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                EditHotkeyDialog* editor = nullptr;
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* d = dynamic_cast<EditHotkeyDialog*>(w); d && d->IsModal())
                        editor = d;
                // The program lets go of its grabs while the field has the keyboard.
                if (!editor || !editor->IsActive() || !editor->Field()->HasFocus() ||
                    !frame->HotKeys()->Hotkeys().GrabsSuspended())
                    return;
                driver.Stop();
                Xdotool({"key", "ctrl+shift+j"});
                taken = testsupport::PumpUntil(
                    [&] { return editor->Field()->GetHotkey() == WindowsHotKey{'J', 6, 0, 0}; });
                Click(editor->FindWindow(wxID_OK));
                if (!testsupport::PumpUntil([&] { return !editor->IsModal(); }))
                    editor->EndModal(wxID_CANCEL);
            });
            driver.Start(20);
            Click(button);
            ASSERT_TRUE(testsupport::PumpUntil([&] { return taken && button->IsShownOnScreen(); }, 15s));
            driver.Stop();
            // The history's shortcuts off: its rows lose their numbers.
            auto* shortcuts = Find<FluentToggle>(dialog, "UseShortcutsCH");
            ASSERT_NE(shortcuts, nullptr);
            shortcuts->SetFocus();
            ASSERT_TRUE(testsupport::PumpUntil([&] {
                return dialog.CurrentPage()->GetScreenRect().Contains(shortcuts->GetScreenRect());
            }));
            Click(shortcuts);
            ASSERT_TRUE(testsupport::PumpUntil([&] { return !shortcuts->GetValue(); }));

            ASSERT_NO_FATAL_FAILURE(RefusedOk(dialog));
            // What the refused OK applied is undone at once.
            EXPECT_EQ(frame->TrayIcon(), nullptr) << "the tray icon stays shown";
            EXPECT_TRUE(ProgramHolds('K')) << "the old main hotkey is let go";
            EXPECT_FALSE(ProgramHolds('J')) << "the new main hotkey stays registered";
            EXPECT_TRUE(numbered()) << "the history's rows keep no shortcut numbers";

            CloseAfterRefusal(dialog, close);
        }));
        if (close == wxID_CANCEL) {
            EXPECT_EQ(frame->TrayIcon(), nullptr) << "the tray icon stays shown";
            EXPECT_TRUE(ProgramHolds('K')) << "the main hotkey in the settings does nothing";
            EXPECT_FALSE(ProgramHolds('J')) << "the refused main hotkey stays registered";
            EXPECT_TRUE(numbered()) << "the history's rows keep no shortcut numbers";
            SettingsWritableAgain();
            ASSERT_TRUE(wxConfigBase::Get()->Flush());
            EXPECT_NE(ReadFile(path).find("ShowIconInSystray=0"), std::string::npos) << ReadFile(path);
            EXPECT_NE(ReadFile(path).find("HotKeysList=1,6,75;"), std::string::npos) << ReadFile(path);
        } else {
            EXPECT_NE(frame->TrayIcon(), nullptr);
            EXPECT_TRUE(ProgramHolds('J'));
            EXPECT_FALSE(ProgramHolds('K'));
            EXPECT_FALSE(numbered());
            EXPECT_NE(ReadFile(path).find("ShowIconInSystray=1"), std::string::npos) << ReadFile(path);
            EXPECT_NE(ReadFile(path).find("HotKeysList=1,6,74;"), std::string::npos) << ReadFile(path);
        }
        TearDown();
        frame = nullptr;
        errors.clear();
    }
}

// A save that fails after the Interface page made the interface larger, the
// Advanced page turned the history list round and changed its duplicate
// check, and the Clip preview page let the preview size itself: Cancel
// leaves the main window at its scale and the list and check as they were;
// OK once the file can be written again applies and stores them all.
TEST_F(OptionsInFrame, FailedSaveUndoesTheLookAndTheHistoryOptions)
{
    for (const int close : {wxID_CANCEL, wxID_OK}) {
        SCOPED_TRACE(close == wxID_OK ? "OK again" : "Cancel");
        Start("OptionsPage=Interface");
        auto* history = dynamic_cast<CHFrame*>(frame->CatchTab());
        ASSERT_NE(history, nullptr);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return history->IsDatabaseOpen() && history->GetDuplicateList(); }));
        auto* list = dynamic_cast<CHTreeCtrl*>(history->GetTree());
        ASSERT_NE(list, nullptr);
        const bool newest = list->NewestAtTop();
        const double font = frame->GetFont().GetFractionalPointSize();
        ASSERT_EQ(history->GetDuplicateList()->GetCapacity(), 5u);
        double larger = 0;
        ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
            // 110 %, from the open list of scales.
            auto* scale = Find<FluentComboBox>(dialog, "InterfaceFontScale");
            ASSERT_NE(scale, nullptr);
            ASSERT_TRUE(Hover(scale));
            Xdotool({"click", "1"});
            ASSERT_TRUE(testsupport::PumpUntil([&] { return scale->IsPopupShown(); }));
            Xdotool({"key", "Down"});
            Xdotool({"key", "Down"});
            Xdotool({"key", "Return"});
            ASSERT_TRUE(testsupport::PumpUntil([&] { return !scale->IsPopupShown(); }));
            ASSERT_EQ(scale->GetValue(), "110%");
            ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->GetFont().GetFractionalPointSize() > font; }));
            larger = frame->GetFont().GetFractionalPointSize();

            ClickTreeItem(dialog, "Advanced");
            ASSERT_TRUE(testsupport::PumpUntil([&] { return dialog.Title()->GetLabel() == "Advanced"; }));
            auto* order = Find<FluentToggle>(dialog, "NewestClipsAtTheTop");
            auto* check = Find<wxTextCtrl>(dialog, "NumberOfDuplicateCheck");
            ASSERT_TRUE(order && check);
            ASSERT_TRUE(testsupport::PumpUntil([&] { return order->IsShownOnScreen(); }));
            Click(order);
            ASSERT_TRUE(testsupport::PumpUntil([&] { return order->GetValue() != newest; }));
            // Focus scrolls the page to the field, as Tab would.
            check->SetFocus();
            ASSERT_TRUE(testsupport::PumpUntil([&] {
                return check->HasFocus() && dialog.CurrentPage()->GetScreenRect().Contains(check->GetScreenRect());
            }));
            Click(check);
            Xdotool({"key", "ctrl+a"});
            Xdotool({"type", "9"});
            ASSERT_TRUE(testsupport::PumpUntil([&] { return check->GetValue() == "9"; }));

            // The clip preview's fixed size off.
            ClickTreeItem(dialog, "Clip preview");
            ASSERT_TRUE(testsupport::PumpUntil([&] { return dialog.Title()->GetLabel() == "Clip preview"; }));
            auto* fixed = Find<FluentToggle>(dialog, "FixedSizeTooltip");
            ASSERT_NE(fixed, nullptr);
            ASSERT_TRUE(testsupport::PumpUntil([&] { return fixed->IsShownOnScreen(); }));
            ASSERT_TRUE(fixed->GetValue());
            Click(fixed);
            ASSERT_TRUE(testsupport::PumpUntil([&] { return !fixed->GetValue(); }));

            ASSERT_NO_FATAL_FAILURE(RefusedOk(dialog));
            // The list options the refused OK applied are undone at once;
            // the scale stays a preview while the dialog shows it.
            EXPECT_EQ(list->NewestAtTop(), newest) << "the list stays turned round";
            EXPECT_EQ(history->GetDuplicateList()->GetCapacity(), 5u) << "the new duplicate check stays in force";
            EXPECT_EQ(frame->GetFont().GetFractionalPointSize(), larger);

            CloseAfterRefusal(dialog, close);
        }));
        if (close == wxID_CANCEL) {
            EXPECT_EQ(frame->GetFont().GetFractionalPointSize(), font) << "the main window keeps the refused scale";
            EXPECT_EQ(GetInterfaceFontScale(), 1.0);
            EXPECT_EQ(list->NewestAtTop(), newest);
            EXPECT_EQ(history->GetDuplicateList()->GetCapacity(), 5u);
            SettingsWritableAgain();
            ASSERT_TRUE(wxConfigBase::Get()->Flush());
            EXPECT_EQ(ReadFile(path).find("InterfaceFontScale"), std::string::npos) << ReadFile(path);
            EXPECT_EQ(ReadFile(path).find("NumberOfDuplicateCheck"), std::string::npos) << ReadFile(path);
            EXPECT_EQ(ReadFile(path).find("FixedSizeTooltip"), std::string::npos) << ReadFile(path);
        } else {
            EXPECT_EQ(frame->GetFont().GetFractionalPointSize(), larger);
            EXPECT_EQ(GetInterfaceFontScale(), 1.1);
            EXPECT_NE(list->NewestAtTop(), newest) << "the later OK left the list order as it was";
            EXPECT_EQ(history->GetDuplicateList()->GetCapacity(), 9u) << "the later OK left the duplicate check";
            EXPECT_NE(ReadFile(path).find("InterfaceFontScale=1.1"), std::string::npos) << ReadFile(path);
            EXPECT_NE(ReadFile(path).find("NumberOfDuplicateCheck=9"), std::string::npos) << ReadFile(path);
            EXPECT_NE(ReadFile(path).find(std::string("NewestClipsAtTheTop=") + (newest ? "0" : "1")), std::string::npos)
                << ReadFile(path);
            EXPECT_NE(ReadFile(path).find("FixedSizeTooltip=0"), std::string::npos) << ReadFile(path);
        }
        TearDown();
        frame = nullptr;
        errors.clear();
    }
}

// A save that fails after the Snippets page made its tab read only: the
// tab is writable again at once and after Cancel; OK once the file can be
// written again makes it read only and stores that.
TEST_F(OptionsInFrame, FailedSaveUndoesTheSnippetTabsMode)
{
    for (const int close : {wxID_CANCEL, wxID_OK}) {
        SCOPED_TRACE(close == wxID_OK ? "OK again" : "Cancel");
        Start("OptionsPage=Snippets", "en",
              "type=1\nInMemoryDB=1\n[Tab/2]\ntype=2\nDBPath=" + m_dir.File("snippets.sdb"));
        MyTabFrameBase* snippets = nullptr;
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            for (MyTabFrameBase* tab : frame->AllTabs())
                if (tab->GetKind() == MyTabFrameBase::MFB_SN && tab->IsDatabaseOpen())
                    snippets = tab;
            return snippets != nullptr;
        }));
        ASSERT_FALSE(snippets->IsReadOnly());
        ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
            auto* readOnly = Find<FluentToggle>(dialog, "ReadOnly");
            ASSERT_NE(readOnly, nullptr);
            ASSERT_TRUE(testsupport::PumpUntil([&] { return readOnly->IsShownOnScreen(); }));
            Click(readOnly);
            ASSERT_TRUE(testsupport::PumpUntil([&] { return readOnly->GetValue(); }));

            ASSERT_NO_FATAL_FAILURE(RefusedOk(dialog));
            EXPECT_FALSE(snippets->IsReadOnly()) << "the refused read-only mode stays in force";
            CloseAfterRefusal(dialog, close);
        }));
        if (close == wxID_CANCEL) {
            EXPECT_FALSE(snippets->IsReadOnly()) << "the refused read-only mode stays in force";
            SettingsWritableAgain();
        } else {
            EXPECT_TRUE(snippets->IsReadOnly());
            EXPECT_NE(ReadFile(path).find("ReadOnly=1"), std::string::npos) << ReadFile(path);
        }
        TearDown();
        frame = nullptr;
        errors.clear();
    }
}

// The clips of the history database at `path`, counted with the file closed
// by the program; -1 when it does not open.
int ClipsIn(const std::string& path)
{
    MyDataProvider provider;
    if (!provider.Open(wxString::FromUTF8(path), wxString()))
        return -1;
    return provider.GetCountClipInDatabase(std::make_shared<FilterHelper>());
}

// A save that fails after the history's Database page was given another
// file (one with clips, or a name not yet taken) and the stored-clip limit 0
// (empty at exit): the tab stays on its old file at once and after Cancel,
// a new name is not made into a file, and neither file is emptied when the
// program ends; OK once the settings can be written again switches the tab
// and empties the new file at exit.
TEST_F(OptionsInFrame, FailedSaveUndoesTheHistoryTabsFileAndLimit)
{
    const std::string oldDb = m_dir.File("data/old.db");
    const std::string newDb = m_dir.File("data/new.db");
    struct
    {
        bool newExists;
        int close;
    } cases[] = {{true, wxID_CANCEL}, {true, wxID_OK}, {false, wxID_CANCEL}, {false, wxID_OK}};
    for (const auto& [newExists, close] : cases) {
        SCOPED_TRACE(close == wxID_OK ? "OK again" : "Cancel");
        SCOPED_TRACE(newExists ? "a file with clips" : "a new name");
        {
            std::filesystem::remove(oldDb);
            std::filesystem::remove(newDb);
            MyDataProvider older, newer;
            ASSERT_TRUE(historytest::SeedTextClips(older, wxString::FromUTF8(oldDb), {"old one", "old two"}));
            if (newExists) {
                ASSERT_TRUE(historytest::SeedTextClips(newer, wxString::FromUTF8(newDb), {"new 1", "new 2", "new 3"}));
            }
        }
        // What an earlier test left on the clipboard would become a clip.
        Start("OptionsPage=General\nMonitorClipBoard=0", "en", "type=1\nDBPath=" + oldDb);
        MyTabFrameBase* history = frame->CatchTab();
        ASSERT_NE(history, nullptr);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return history->IsDatabaseOpen(); }));
        const auto showsFile = [&](const std::string& db) {
            return history->GetDatabasePath() == wxString::FromUTF8(db) && history->IsDatabaseOpen();
        };
        ASSERT_TRUE(showsFile(oldDb)) << history->GetDatabasePath();
        ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
            ClickTreeItem(dialog, "Clipboard history");
            auto* limit = Find<wxTextCtrl>(dialog, "CountStoredItems");
            auto* browse = Find<wxButton>(dialog, "DBPathBrowse");
            ASSERT_TRUE(limit && browse);
            ASSERT_TRUE(testsupport::PumpUntil([&] { return browse->IsShownOnScreen(); }));
            Click(limit);
            Xdotool({"key", "ctrl+a"});
            Xdotool({"type", "0"});
            ASSERT_TRUE(testsupport::PumpUntil([&] { return limit->GetValue() == "0"; }));

            // The file chooser, run in its own loop: the new file's path
            // typed; one it does not take is given up after a while.
            const auto dialogId = platform::WindowIdOfNativeHandle(dialog.GetHandle());
            std::optional<std::chrono::steady_clock::time_point> typed;
            wxTimer driver;
            driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                const auto front = platform::ForegroundWindow();
                if (!front || front == dialogId)
                    return;
                if (typed) {
                    if (std::chrono::steady_clock::now() - *typed > 10s) {
                        driver.Stop();
                        Xdotool({"key", "Escape"});
                    }
                    return;
                }
                typed = std::chrono::steady_clock::now();
                EXPECT_TRUE(testsupport::Settle());
                Xdotool({"type", "--delay", "20", newDb});
                EXPECT_TRUE(testsupport::Settle());
                Xdotool({"key", "Return"});
            });
            driver.Start(20);
            Click(browse);
            ASSERT_TRUE(testsupport::PumpUntil([&] { return typed && dialog.IsActive(); }, 15s));
            driver.Stop();
            auto* field = Find<wxTextCtrl>(dialog, "DBPath");
            ASSERT_NE(field, nullptr);
            ASSERT_TRUE(testsupport::PumpUntil([&] { return field->GetValue() == wxString::FromUTF8(newDb); }))
                << field->GetValue();
            ASSERT_TRUE(showsFile(oldDb)) << "the file is switched before OK";

            ASSERT_NO_FATAL_FAILURE(RefusedOk(dialog));
            EXPECT_TRUE(showsFile(oldDb)) << "the refused file stays open: " << history->GetDatabasePath();
            EXPECT_EQ(std::filesystem::exists(newDb), newExists) << "the refused OK made the new file";
            CloseAfterRefusal(dialog, close);
        }));
        if (close == wxID_CANCEL) {
            EXPECT_TRUE(showsFile(oldDb)) << "the refused file stays open: " << history->GetDatabasePath();
            EXPECT_EQ(std::filesystem::exists(newDb), newExists) << "Cancel left the new file made";
            SettingsWritableAgain();
        } else {
            EXPECT_TRUE(showsFile(newDb)) << "the later OK left the file: " << history->GetDatabasePath();
            EXPECT_NE(ReadFile(path).find("CountStoredItems=0"), std::string::npos) << ReadFile(path);
            EXPECT_NE(ReadFile(path).find("DBPath=" + newDb), std::string::npos) << ReadFile(path);
        }
        // The program ends: a limit of 0 in force empties the tab's file.
        TearDown();
        frame = nullptr;
        errors.clear();
        EXPECT_EQ(ClipsIn(oldDb), 2) << "the old file was emptied";
        if (newExists || close == wxID_OK) {
            EXPECT_EQ(ClipsIn(newDb), close == wxID_OK ? 0 : 3) << "the refused limit stayed in force";
        } else {
            EXPECT_FALSE(std::filesystem::exists(newDb)) << "the new file was made after Cancel";
        }
    }
}

// The paste delay's slider dragged with the mouse draws its handle at the
// new place: the picture of the slider changes where the handle was.
TEST_F(OptionsInFrame, MovedSliderRedrawsItsHandle)
{
    Start("OptionsPage=Paste options\nSleep=0");
    ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
        auto* slider = Find<wxSlider>(dialog, "PasteDelay");
        ASSERT_NE(slider, nullptr);
        const wxRect r = slider->GetScreenRect();
        const kittest::Shot before = kittest::Capture({r.x, r.y, r.width, r.height});
        // The handle sits at the left end.
        const int y = r.y + r.height / 2;
        Xdotool({"mousemove", std::to_string(r.x + 10), std::to_string(y)});
        ASSERT_TRUE(testsupport::Settle());
        Xdotool({"mousedown", "1"});
        ASSERT_TRUE(testsupport::Settle());
        for (int x = r.x + 20; x <= r.x + r.width * 3 / 4; x += 10) {
            Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
            ASSERT_TRUE(testsupport::Settle());
        }
        const bool moved = testsupport::PumpUntil([&] { return slider->GetValue() > slider->GetMax() / 2; });
        ASSERT_TRUE(testsupport::WaitPainted(&dialog));
        const kittest::Shot after = kittest::Capture({r.x, r.y, r.width, r.height});
        Xdotool({"mouseup", "1"});
        ASSERT_TRUE(moved) << slider->GetValue();
        before.Save("options-slider-before");
        after.Save("options-slider-after");
        int changed = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width / 5; ++x)
                changed += before.At(x, y) == after.At(x, y) ? 0 : 1;
        EXPECT_GT(changed, 30) << "the handle stays where it was";
        Click(dialog.FindWindow(wxID_CANCEL));
    }));
}

// Whether every part of `fields` in view on the dialog's page is drawn
// without a pixel that stands out from the field more than the disabled text
// colour does (text drawn as enabled), once the dialog has painted; the
// dialog is saved as the screenshot `file`.
bool DrawnDisabled(COptionsDlg& dialog, const std::vector<wxWindow*>& fields, bool dark, const std::string& file)
{
    const auto luminance = [](const ThemeColour& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
    const double disabled = luminance(GetUiTheme().DisabledText);
    const wxRect view = dialog.CurrentPage()->GetScreenRect();
    const auto strong = [&](const kittest::Shot& shot, const wxWindow* field) {
        const wxRect f = field->GetScreenRect().Intersect(view);
        int n = 0;
        for (int y = f.y; y < f.GetBottom(); ++y)
            for (int x = f.x; x < f.GetRight(); ++x) {
                const double l = luminance(shot.At(x, y));
                n += dark ? l > disabled + 30 : l < disabled - 30;
            }
        return n;
    };
    kittest::Shot shot;
    const bool look = testsupport::PumpUntil([&] {
        shot = kittest::Capture(kittest::ScreenRectOf(&dialog));
        return shot.Ok() && std::all_of(fields.begin(), fields.end(), [&](wxWindow* f) { return strong(shot, f) == 0; });
    });
    shot.Save(file);
    for (wxWindow* f : fields)
        if (shot.Ok() && strong(shot, f) != 0)
            ADD_FAILURE() << f->GetName() << " " << f->GetClassInfo()->GetClassName() << " has " << strong(shot, f)
                          << " pixels of text drawn as enabled";
    return look;
}

// Switching the history to memory keeps the Database page where the user
// left it (its toolbar does not move) and greys the fields of the file.
TEST_F(OptionsInFrame, InMemorySwitchKeepsTheToolbarAndGreysTheFileFields)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Start(std::string("OptionsPage=Clipboard history\nTheme=") + (dark ? "2" : "1"), "en",
              "type=1\nDBPath=" + m_dir.File(dark ? "dark.db" : "light.db"));
        ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
            wxWindow* page = dialog.CurrentPage();
            ASSERT_NE(page, nullptr);
            auto* toolbar = Find<wxWindow>(dialog, "toolbar");
            auto* inMemory = Find<FluentToggle>(dialog, "InMemoryDB");
            ASSERT_TRUE(toolbar && inMemory && toolbar->GetParent() == page);
            // The switch's row left reaching past the page's lower edge, most
            // of the switch in view, as a user may leave the page: clicking
            // it must not scroll the page.
            auto* scrolled = dynamic_cast<wxScrolledWindow*>(page);
            ASSERT_NE(scrolled, nullptr);
            const auto seen = [&] {
                const wxRect r = inMemory->GetScreenRect();
                return double(r.Intersect(page->GetScreenRect()).height) / r.height;
            };
            int ux = 0, uy = 0;
            scrolled->GetScrollPixelsPerUnit(&ux, &uy);
            ASSERT_GT(uy, 0);
            const int below = inMemory->GetScreenRect().GetBottom() - page->GetScreenRect().GetBottom();
            const int height = inMemory->GetSize().y;
            for (int units = std::max(0, (below - height / 2) / uy); units * uy <= below; ++units) {
                scrolled->Scroll(0, units);
                if (seen() >= 0.5 && seen() < 1)
                    break;
            }
            ASSERT_TRUE(seen() >= 0.5 && seen() < 1) << "the switch is " << seen() << " in view";
            ASSERT_TRUE(testsupport::WaitPainted(&dialog));
            const int top = toolbar->GetScreenPosition().y - page->GetScreenPosition().y;
            const auto dialogId = platform::WindowIdOfNativeHandle(dialog.GetHandle());
            bool answered = false;
            wxTimer answer;
            answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                const auto front = platform::ForegroundWindow();
                if (front && front != dialogId && !answered) {
                    answered = true;
                    Xdotool({"key", "alt+o"});
                }
            });
            answer.Start(20);
            Click(inMemory);
            ASSERT_TRUE(testsupport::PumpUntil([&] { return answered && inMemory->GetValue(); }, 10s));
            answer.Stop();
            ASSERT_TRUE(testsupport::WaitPainted(&dialog));
            EXPECT_EQ(toolbar->GetScreenPosition().y - page->GetScreenPosition().y, top) << "the page scrolled";
            // The fields a history in memory has no use for look disabled: no
            // pixel of their text in the enabled text colour, seen with the
            // page back at its top.
            scrolled->Scroll(0, 0);
            ASSERT_TRUE(testsupport::WaitPainted(&dialog));
            std::vector<wxWindow*> fields;
            for (const char* name : {"DBPath", "CountStoredItems"}) {
                fields.push_back(Find<wxWindow>(dialog, name));
                ASSERT_NE(fields.back(), nullptr) << name;
                EXPECT_FALSE(fields.back()->IsEnabled()) << name;
                EXPECT_TRUE(page->GetScreenRect().Contains(fields.back()->GetScreenRect())) << name << " is out of view";
            }
            const bool disabledLook =
                DrawnDisabled(dialog, fields, dark, std::string("options-in-memory-switched-") + (dark ? "dark" : "light"));
            EXPECT_TRUE(disabledLook) << "the path or the clip limit looks enabled";
            Click(dialog.FindWindow(wxID_CANCEL));
        }));
        TearDown();
        frame = nullptr;
    }
}

// The page of a deactivated snippet tab greys every field the tab cannot
// use: the name, the file and the snippet and backup settings.
TEST_F(OptionsInFrame, DeactivatedSnippetTabGreysItsFields)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const std::string theme = dark ? "dark" : "light";
        Start(std::string("OptionsPage=Snippets\nTheme=") + (dark ? "2" : "1"), "en",
              "type=1\nInMemoryDB=1\n[Tab/2]\ntype=2\nactive=0\nDBPath=" + m_dir.File(theme + ".sdb"));
        ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
            auto* page = dynamic_cast<wxScrolledWindow*>(dialog.CurrentPage());
            ASSERT_NE(page, nullptr);
            ASSERT_EQ(Find<FluentToggle>(dialog, "Active"), wxWindow::FindWindowByName("Active", page));
            EXPECT_FALSE(Find<FluentToggle>(dialog, "Active")->GetValue());
            // The toggles have a disabled look of their own (a dark knob on
            // a pale track); the rows of the text fields, their titles
            // included, and the buttons are checked for text drawn as enabled.
            for (const char* name : {"ReadOnly", "WatchSnippetsDB", "UpdateNotify"}) {
                wxWindow* toggle = wxWindow::FindWindowByName(name, page);
                ASSERT_NE(toggle, nullptr) << name;
                EXPECT_FALSE(toggle->IsEnabled()) << name;
            }
            std::vector<wxWindow*> top, bottom;
            for (const char* name : {"TabName", "DBPath", "Period", "StoreXBackups", "BackupPath", "RestoreBackup"}) {
                wxWindow* field = wxWindow::FindWindowByName(name, page);
                ASSERT_NE(field, nullptr) << name;
                EXPECT_FALSE(field->IsEnabled()) << name;
                wxWindow* row = field;
                while (row->GetParent() && !dynamic_cast<FluentSettingsCard*>(row->GetParent()))
                    row = row->GetParent();
                (row->GetScreenRect().GetBottom() < page->GetScreenRect().GetBottom() ? top : bottom).push_back(row);
            }
            ASSERT_FALSE(top.empty());
            EXPECT_TRUE(DrawnDisabled(dialog, top, dark, "options-snippet-tab-inactive-" + theme))
                << "a field at the top looks enabled";
            page->Scroll(0, page->GetVirtualSize().y);
            ASSERT_TRUE(testsupport::WaitPainted(&dialog));
            EXPECT_TRUE(DrawnDisabled(dialog, bottom, dark, "options-snippet-tab-inactive-backups-" + theme))
                << "a field further down looks enabled";
            Click(dialog.FindWindow(wxID_CANCEL));
        }));
        TearDown();
        frame = nullptr;
    }
}

// A scale chosen on the Interface page and chosen back brings a freshly
// opened dialog back to its size.
TEST_F(OptionsInFrame, ScaleRoundTripOfAFreshDialogIsExact)
{
    Start("OptionsPage=Interface");
    ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            wxTheApp->ProcessIdle();
            return dialog.AllPagesBuilt();
        }));
        ASSERT_TRUE(testsupport::Settle());
        const wxSize before = dialog.GetSize();
        auto* scale = Find<FluentComboBox>(dialog, "InterfaceFontScale");
        ASSERT_NE(scale, nullptr);
        const auto choose = [&](const char* key, int times) {
            ASSERT_TRUE(Hover(scale));
            Xdotool({"click", "1"});
            ASSERT_TRUE(testsupport::PumpUntil([&] { return scale->IsPopupShown(); }));
            for (int i = 0; i < times; ++i)
                Xdotool({"key", key});
            Xdotool({"key", "Return"});
            ASSERT_TRUE(testsupport::PumpUntil([&] { return !scale->IsPopupShown(); }));
        };
        choose("Down", 2);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return dialog.LaidOutScale() > 1.0; }));
        ASSERT_TRUE(testsupport::WaitPainted(&dialog));
        choose("Up", 2);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return dialog.LaidOutScale() == 1.0; }));
        // The window manager answers the resize in its own time.
        EXPECT_TRUE(testsupport::PumpUntil([&] { return dialog.GetSize() == before; }))
            << before.x << "x" << before.y << " became " << dialog.GetSize().x << "x" << dialog.GetSize().y;
        Click(dialog.FindWindow(wxID_CANCEL));
    }));
}

// The shortcut list has no separators of its own: it is shown whole on one
// line, never broken with a hyphen the value does not hold, also in a dialog
// opened at its narrowest.
TEST_F(OptionsInFrame, ShortcutListIsShownUnbroken)
{
    const std::string value = "1234567890QWERTYUIOPASDFGHJKLZXCVBNM";
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Start("OptionsPage=Hotkeys\nShortcutList=" + value + "\nTheme=" + (dark ? "2" : "1"));
        ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
            auto* list = Find<wxWindow>(dialog, "ShortcutList");
            ASSERT_NE(list, nullptr);
            // Focus scrolls the page to it, as a click or Tab would.
            list->SetFocus();
            std::vector<std::string> lines;
            EXPECT_TRUE(testsupport::PumpUntil([&] {
                lines = platform::ShownTextLines(list->GetHandle());
                return dialog.CurrentPage()->GetScreenRect().Contains(list->GetScreenRect()) &&
                       lines == std::vector<std::string>{value};
            })) << "shown in " << lines.size() << " lines, the first \"" << (lines.empty() ? "" : lines[0]) << "\"";
            ASSERT_TRUE(testsupport::WaitPainted(&dialog));
            const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(&dialog));
            EXPECT_TRUE(shot.Ok());
            shot.Save(std::string("options-hotkeys-shortcut-list-") + (dark ? "dark" : "light"));
            Click(dialog.FindWindow(wxID_CANCEL));
        }));
        TearDown();
        frame = nullptr;
    }
}

// The buttons that set a hotkey show the keyboard icon beside their text,
// as the first-run wizard's do: the drawn ink spans the text and the icon.
TEST_F(OptionsInFrame, HotkeyButtonsShowTheKeyboardIcon)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Start(std::string("Theme=") + (dark ? "2" : "1"));
        ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
            ClickTreeItem(dialog, "Hotkeys");
            ASSERT_TRUE(testsupport::PumpUntil([&] { return dialog.Title()->GetLabel() == "Hotkeys"; }));
            auto* button = Find<wxButton>(dialog, "Hotkey1");
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->GetBitmap().IsOk());
            const int textWidth = button->GetTextExtent(button->GetLabel()).x;
            const int iconWidth = button->FromDIP(16);
            // Columns inside the frame holding a pixel that stands out
            // from the button's face at the row's left edge.
            const auto inkSpan = [&](const kittest::Shot& shot) {
                const platform::ScreenRect r = shot.rect;
                const int inset = button->FromDIP(4);
                int first = -1, last = -1;
                for (int x = r.x + inset; x < r.x + r.width - inset; ++x)
                    for (int y = r.y + inset; y < r.y + r.height - inset; ++y)
                        if (ContrastRatio(shot.At(x, y), shot.At(r.x + inset, y)) >= 2.0) {
                            first = first < 0 ? x : first;
                            last = x;
                            break;
                        }
                return first < 0 ? 0 : last - first + 1;
            };
            kittest::Shot shot;
            const bool shown = testsupport::PumpUntil([&] {
                shot = kittest::Capture(kittest::ScreenRectOf(button));
                return shot.Ok() && inkSpan(shot) >= textWidth + iconWidth;
            });
            ASSERT_TRUE(testsupport::WaitPainted(&dialog));
            kittest::Capture(kittest::ScreenRectOf(&dialog)).Save(std::string("options-hotkeys-icons-") +
                                                                   (dark ? "dark" : "light"));
            EXPECT_TRUE(shown) << "ink spans " << inkSpan(shot) << " px; the text alone is " << textWidth
                               << " px, the icon " << iconWidth << " px";
            Click(dialog.FindWindow(wxID_CANCEL));
        }));
        TearDown();
        frame = nullptr;
    }
}

std::string ThemeName(bool dark)
{
    return dark ? "dark" : "light";
}

// The open language list in the theme's colours, light and dark.
TEST_F(OptionsInFrame, LanguageListOpensInTheThemesColours)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(ThemeName(dark));
        Start(std::string("OptionsPage=Interface\nTheme=") + (dark ? "2" : "1"));
        ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
            auto* language = Find<FluentComboBox>(dialog, "Language");
            ASSERT_NE(language, nullptr);
            ASSERT_TRUE(Hover(language));
            Xdotool({"click", "1"});
            ASSERT_TRUE(testsupport::PumpUntil([&] { return language->IsPopupShown(); }));
            wxWindow* list = language->GetPopupControl()->GetControl();
            ASSERT_TRUE(testsupport::PumpUntil([&] { return list->IsShownOnScreen(); }));
            ASSERT_TRUE(testsupport::WaitPainted(list));
            const wxRect field = language->GetScreenRect(), open = list->GetScreenRect();
            const wxRect both = field.Union(open).Inflate(8);
            const kittest::Shot shot = kittest::Capture({both.x, both.y, both.width, both.height});
            ASSERT_TRUE(shot.Ok());
            shot.Save(wxString("options-language-open-") + ThemeName(dark));
            // Below the last item: the list's own background.
            const ThemeColour below = shot.At(open.x + open.width / 2, open.GetBottom() - 2);
            const double luminance = 0.2126 * below.r + 0.7152 * below.g + 0.0722 * below.b;
            if (dark)
                EXPECT_LT(luminance, 100) << "the open list is light in the dark theme";
            else
                EXPECT_GT(luminance, 180);
            Xdotool({"key", "Escape"});
            ASSERT_TRUE(testsupport::PumpUntil([&] { return !language->IsPopupShown(); }));
            Click(dialog.FindWindow(wxID_CANCEL));
        }));
        TearDown();
        frame = nullptr;
    }
}

// The handle as drawn in a picture of a slider: the columns that hold at
// least two thirds of the tallest column of pixels other than the
// background (the trough is thin, the handle tall).
struct DrawnHandle
{
    int centre = -1; // screen x; -1 when nothing stands out
    int width = 0;
};

DrawnHandle FindHandle(const kittest::Shot& shot, const wxRect& r)
{
    const ThemeColour background = shot.At(r.x, r.y);
    std::vector<int> height(size_t(r.width), 0);
    for (int x = 0; x < r.width; ++x)
        height[size_t(x)] = shot.CountOther({r.x + x, r.y, 1, r.height}, background);
    const int tallest = *std::max_element(height.begin(), height.end());
    int first = -1, last = -1;
    for (int x = 0; x < r.width; ++x)
        if (tallest > 0 && height[size_t(x)] * 3 >= tallest * 2) {
            if (first < 0)
                first = x;
            last = x;
        }
    if (first < 0 || last - first > r.width / 3)
        return {};
    return {r.x + (first + last) / 2, last - first + 1};
}

// Where the value puts the handle: it travels between the two ends, each
// half a handle in from the edge of the control.
int HandleCentreFor(const wxSlider* slider, const wxRect& r, int handleWidth)
{
    const double f = double(slider->GetValue() - slider->GetMin()) / (slider->GetMax() - slider->GetMin());
    return r.x + handleWidth / 2 + int(f * (r.width - handleWidth));
}

// The delay sliders of the Paste and Mouse pages, reached the way a user
// goes: Options opens on General, the page is picked in the tree (the Mouse
// page under its folded parent), the handle is clicked and moved with the
// keys. After each step the handle is drawn where the value puts it.
TEST_F(OptionsInFrame, DelaySlidersDrawTheirHandleWhereTheValueIs)
{
    struct Case
    {
        const char* page;
        const char* slider; // window name
        const char* stored; // a delay away from both ends
        const char* shot;
    };
    const Case cases[] = {
        {"Paste options", "PasteDelay", "Sleep=600", "options-paste-slider"},
        {"Mouse", "MouseDelay", "MouseDelay=500", "options-mouse-slider"},
    };
    for (bool dark : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.page) + " " + ThemeName(dark));
            Start(std::string("OptionsPage=General\n") + c.stored + "\nTheme=" + (dark ? "2" : "1"));
            ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
                ASSERT_EQ(dialog.Title()->GetLabel(), "General");
                if (std::string(c.page) == "Mouse") {
                    // The tree's own keys open the folder and go down into it.
                    ClickTreeItem(dialog, "Hotkeys");
                    ASSERT_TRUE(testsupport::PumpUntil([&] { return dialog.Title()->GetLabel() == "Hotkeys"; }));
                    Xdotool({"key", "Right"});
                    ASSERT_TRUE(testsupport::PumpUntil([&] { return dialog.Tree()->IsVisible(TreeItem(dialog, c.page)); }));
                    Xdotool({"key", "Down"});
                } else {
                    ClickTreeItem(dialog, c.page);
                }
                ASSERT_TRUE(testsupport::PumpUntil([&] { return dialog.Title()->GetLabel() == c.page; }));
                auto* slider = Find<wxSlider>(dialog, c.slider);
                ASSERT_NE(slider, nullptr);
                ASSERT_TRUE(testsupport::PumpUntil([&] { return slider->IsShownOnScreen(); }));
                ASSERT_GT(slider->GetValue(), slider->GetMin());
                ASSERT_LT(slider->GetValue(), slider->GetMax());
                ASSERT_TRUE(testsupport::WaitPainted(&dialog));
                const wxRect r = slider->GetScreenRect();

                DrawnHandle drawn;
                int wanted = 0;
                // Drawn by the next frames: waited for up to a deadline.
                const auto expectHandleAtValue = [&](const std::string& step) {
                    const bool there = testsupport::PumpUntil(
                        [&] {
                            drawn = FindHandle(kittest::Capture({r.x, r.y, r.width, r.height}), r);
                            wanted = HandleCentreFor(slider, r, drawn.width);
                            return drawn.centre >= 0 && std::abs(drawn.centre - wanted) <= std::max(4, r.width / 12);
                        },
                        3s);
                    EXPECT_TRUE(there) << step << ": the handle is drawn at x " << drawn.centre - r.x
                                       << ", the value " << slider->GetValue() << " puts it at x " << wanted - r.x
                                       << " of " << r.width;
                };
                expectHandleAtValue("page shown");

                // A click on the handle gives the slider the keyboard.
                const int atHandle = HandleCentreFor(slider, r, drawn.width);
                Xdotool({"mousemove", std::to_string(atHandle), std::to_string(r.y + r.height / 2)});
                ASSERT_TRUE(testsupport::Settle());
                Xdotool({"click", "1"});
                ASSERT_TRUE(testsupport::PumpUntil([&] { return slider->HasFocus(); }));
                expectHandleAtValue("clicked");

                const std::pair<const char*, std::function<bool()>> keys[] = {
                    {"End", [&] { return slider->GetValue() == slider->GetMax(); }},
                    {"Home", [&] { return slider->GetValue() == slider->GetMin(); }},
                    {"Right", [&] { return slider->GetValue() > slider->GetMin(); }},
                    {"End", [&] { return slider->GetValue() == slider->GetMax(); }},
                };
                for (const auto& [key, reached] : keys) {
                    Xdotool({"key", key});
                    ASSERT_TRUE(testsupport::PumpUntil(reached)) << key << ": " << slider->GetValue();
                    expectHandleAtValue(key);
                }
                ASSERT_TRUE(testsupport::WaitPainted(&dialog));
                kittest::Capture(kittest::ScreenRectOf(&dialog)).Save(std::string(c.shot) + "-" + ThemeName(dark));
                Click(dialog.FindWindow(wxID_CANCEL));
            }));
            TearDown();
            frame = nullptr;
        }
}

// "Old colored icons - large" chosen on the Interface page gives the
// history tab a toolbar of coloured 32-pixel pictures, in either theme.
TEST_F(OptionsInFrame, OldColoredIconsColourTheToolbar)
{
    // The pictures come from resource.bin beside the program, as at a start.
    if (!wxFileSystem::HasHandlerForPath("file:///x.zip#zip:a"))
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
    const wxString savedArchive = g_resourceArchiveUrl;
    struct Restore
    {
        const wxString& saved;
        ~Restore() { g_resourceArchiveUrl = saved; }
    } restore{savedArchive};
    g_resourceArchiveUrl = wxFileSystem::FileNameToURL(
        wxFileName(wxFileName(KESTRIVON_BINARY).GetPath() + "/resource.bin"));
    for (bool dark : {false, true}) {
        SCOPED_TRACE(ThemeName(dark));
        Start(std::string("OptionsPage=Interface\nTheme=") + (dark ? "2" : "1"));
        auto* history = dynamic_cast<CHFrame*>(frame->CatchTab());
        ASSERT_NE(history, nullptr);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return history->GetToolBar() && history->GetToolBar()->IsShownOnScreen(); }));
        ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
            auto* toolbar = Find<FluentComboBox>(dialog, "ToolbarSettings2");
            ASSERT_NE(toolbar, nullptr);
            ASSERT_EQ(toolbar->GetValue(), "Fluent icons (16)");
            ASSERT_TRUE(Hover(toolbar));
            Xdotool({"click", "1"});
            ASSERT_TRUE(testsupport::PumpUntil([&] { return toolbar->IsPopupShown(); }));
            for (int i = 0; i < 4; ++i)
                Xdotool({"key", "Down"});
            Xdotool({"key", "Return"});
            ASSERT_TRUE(testsupport::PumpUntil([&] { return !toolbar->IsPopupShown(); }));
            ASSERT_EQ(toolbar->GetValue(), "Old colored icons - large (32)");
            Click(dialog.FindWindow(wxID_OK));
        }));
        // The rebuilt toolbar, once drawn with its pictures: a picture takes
        // a few of the twelve hue sectors (the single-colour glyphs none).
        kittest::Shot shot;
        int hues = 0;
        const bool coloured = testsupport::PumpUntil([&] {
            wxToolBar* bar = history->GetToolBar();
            if (!bar || !bar->IsShownOnScreen() || bar->GetToolsCount() == 0 ||
                bar->GetToolByPos(0)->GetNormalBitmapBundle().GetDefaultSize() != wxSize(32, 32))
                return false;
            const wxRect r = bar->GetScreenRect();
            shot = kittest::Capture({r.x, r.y, r.width, r.height});
            wxImage img(r.width, r.height);
            std::copy(shot.rgb.begin(), shot.rgb.end(), img.GetData());
            hues = testsupport::HueCount(img, 20);
            return hues >= 3;
        });
        ASSERT_TRUE(shot.Ok()) << "no toolbar of 32-pixel pictures came";
        shot.Save(wxString("toolbar-old-colored-icons-large-") + ThemeName(dark));
        EXPECT_TRUE(coloured) << hues << " hue sectors on the toolbar";
        TearDown();
        frame = nullptr;
    }
}

// Opens the drop-down of `combo` with the mouse and moves `steps` entries
// down (up when negative) with the keys, then takes that entry.
void ChooseFromList(FluentComboBox* combo, int steps)
{
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(Hover(combo));
    Xdotool({"click", "1"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return combo->IsPopupShown(); }));
    for (int i = 0; i < std::abs(steps); ++i)
        Xdotool({"key", steps > 0 ? "Down" : "Up"});
    Xdotool({"key", "Return"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !combo->IsPopupShown(); }));
}

// The normal items of `menu` and its submenus whose shown picture is not
// the item's own (a stale picture, or none where the item has one), with
// the sizes.
void WrongPictures(wxMenu* menu, std::string& wrong)
{
    if (!menu)
        return;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        WrongPictures(item->GetSubMenu(), wrong);
        if (item->GetKind() != wxITEM_NORMAL || item->IsSeparator())
            continue;
        const wxBitmapBundle own = item->GetBitmapBundle();
        const wxSize want = own.IsOk() ? own.GetDefaultSize() : wxSize(0, 0);
        const platform::gtk::PictureSize shown = platform::gtk::MenuItemPictureSize(item->GetMenuItem());
        if (shown.width != want.x || shown.height != want.y)
            wrong += "  \"" + item->GetItemLabelText().utf8_string() + "\": shows " + std::to_string(shown.width) +
                     "x" + std::to_string(shown.height) + ", has " + std::to_string(want.x) + "x" +
                     std::to_string(want.y) + "\n";
    }
}

// The items of `menu` and its submenus whose picture is not `size`: left
// over from the style before.
void PicturesNotOfSize(wxMenu* menu, const wxSize& size, std::string& wrong)
{
    if (!menu)
        return;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        PicturesNotOfSize(item->GetSubMenu(), size, wrong);
        const wxBitmapBundle own = item->GetBitmapBundle();
        if (own.IsOk() && own.GetDefaultSize() != size)
            wrong += "  \"" + item->GetItemLabelText().utf8_string() + "\": " +
                     std::to_string(own.GetDefaultSize().x) + " px\n";
    }
}

std::string PicturesOfMenuNotOfSize(wxMenu* menu, int size)
{
    std::string wrong;
    PicturesNotOfSize(menu, wxSize(size, size), wrong);
    return wrong;
}

// The menus of a bar as they are prepared when one opens.
std::string WrongPicturesOfBar(wxMenuBar* bar)
{
    std::string wrong;
    for (size_t i = 0; bar && i < bar->GetMenuCount(); ++i) {
        ApplyThemeToMenu(bar->GetMenu(i));
        WrongPictures(bar->GetMenu(i), wrong);
    }
    return wrong;
}

// A popup menu opened over `owner`, its pictures read while it shows.
std::string WrongPicturesWhenOpen(wxWindow* owner, wxMenu* menu)
{
    std::string wrong = "never opened";
    wxTimer watch;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const bool open = platform::gtk::IsMenuShown(menu->m_menu);
        if (open) {
            testsupport::Settle();
            wrong.clear();
            WrongPictures(menu, wrong);
        }
        if (open || std::chrono::steady_clock::now() > deadline) {
            watch.Stop();
            platform::gtk::PopdownMenu(menu->m_menu);
        }
    });
    watch.Start(20);
    owner->PopupMenu(menu, wxPoint(20, 20));
    watch.Stop();
    return wrong;
}

// A toolbar style chosen in Options > Interface reaches every picture of
// the style: the menus of the history tab and of the snippet tab (shown
// by the toolkit as they are now, none left over and none missing), the
// toolbars of the Database pages while the dialog is open, and the toolkit
// complains of nothing on the way (the test main fails on that).
TEST_F(OptionsInFrame, ToolbarStyleReachesEveryPictureOfIt)
{
    if (!wxFileSystem::HasHandlerForPath("file:///x.zip#zip:a"))
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
    const wxString savedArchive = g_resourceArchiveUrl;
    struct Restore
    {
        const wxString& saved;
        ~Restore() { g_resourceArchiveUrl = saved; }
    } restore{savedArchive};
    g_resourceArchiveUrl = wxFileSystem::FileNameToURL(
        wxFileName(wxFileName(KESTRIVON_BINARY).GetPath() + "/resource.bin"));
    struct Case
    {
        int stored;       // ToolbarSettings2 at the start
        int steps;        // entries down the list to the new style
        const char* chosen;
        int pictureSize;  // of the new style's menu and toolbar pictures
    };
    const Case cases[] = {
        {5, 4, "Old colored icons - large (32)", 32},
        {2, -4, "Fluent icons (16)", 16},
        {5, 3, "Old colored icons - small (16)", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        Start("OptionsPage=Interface\nToolbarSettings2=" + std::to_string(c.stored), "en",
              "type=1\nInMemoryDB=1\n[Tab/2]\ntype=2\nDBPath=" + m_dir.File("snippets.sdb"));
        auto* history = dynamic_cast<CHFrame*>(frame->CatchTab());
        ASSERT_NE(history, nullptr);
        SNFrame* snippets = nullptr;
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            for (MyTabFrameBase* tab : frame->AllTabs())
                if (tab->GetKind() == MyTabFrameBase::MFB_SN && tab->IsDatabaseOpen())
                    snippets = dynamic_cast<SNFrame*>(tab);
            return snippets != nullptr && history->IsDatabaseOpen();
        }));
        ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
            ChooseFromList(Find<FluentComboBox>(dialog, "ToolbarSettings2"), c.steps);
            ASSERT_EQ(Find<FluentComboBox>(dialog, "ToolbarSettings2")->GetValue(), c.chosen);
            // The Database pages of this dialog show the chosen style.
            for (const char* page : {"Clipboard history", "Snippets"}) {
                SCOPED_TRACE(page);
                ClickTreeItem(dialog, page);
                ASSERT_TRUE(testsupport::PumpUntil([&] { return dialog.Title()->GetLabel() == page; }));
                auto* db = dynamic_cast<COPDatabaseBase*>(dialog.CurrentPage());
                ASSERT_NE(db, nullptr);
                ASSERT_NE(db->ToolBar(), nullptr);
                const int first = db->ToolBar()->GetToolByPos(0)->GetId();
                EXPECT_EQ(db->ToolBar()->GetToolByPos(0)->GetNormalBitmapBundle().GetDefaultSize(),
                          wxSize(c.pictureSize, c.pictureSize))
                    << "tool " << first;
            }
            Click(dialog.FindWindow(wxID_OK));
        }));
        const int style = int(frame->Options().Live.ToolbarSettings2);
        ASSERT_EQ(options::ToolbarIndexOfStyle(style), options::ToolbarIndexOfStyle(c.stored) + c.steps);
        // The items carry the new style's pictures...
        const wxMenuItem* paste = history->Menus().Bar()->FindItem(historycmd::Paste);
        ASSERT_NE(paste, nullptr);
        EXPECT_EQ(paste->GetBitmapBundle().GetDefaultSize(), wxSize(c.pictureSize, c.pictureSize));
        // ...every one of the File menu (Set password too)...
        EXPECT_EQ(PicturesOfMenuNotOfSize(history->Menus().Bar()->GetMenu(0), c.pictureSize), "")
            << "history tab's File menu";
        // ...and the toolkit shows them.
        EXPECT_EQ(WrongPicturesOfBar(history->Menus().Bar()), "") << "history tab's menu bar";
        EXPECT_EQ(WrongPicturesWhenOpen(frame, history->Menus().ContextMenu()), "") << "history tab's clip menu";
        // The snippet tab brought forward, as the user opens its menus.
        frame->Notebook()->SetSelection(1);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->GetMenuBar() == snippets->GetMenuBar(); }));
        EXPECT_EQ(WrongPicturesOfBar(snippets->GetMenuBar()), "") << "snippet tab's menu bar";
        EXPECT_EQ(PicturesOfMenuNotOfSize(snippets->GetMenuBar()->GetMenu(0), c.pictureSize), "")
            << "snippet tab's File menu";
        EXPECT_EQ(WrongPicturesWhenOpen(frame, snippets->GetContextMenu()), "") << "snippet tab's menu";
        TearDown();
        frame = nullptr;
    }
}

// The height of `menu` when it pops up over the main window.
int ShownHeightOf(wxWindow* owner, wxMenu* menu)
{
    int height = 0;
    wxTimer watch;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (platform::gtk::IsMenuShown(menu->m_menu)) {
            testsupport::Settle();
            height = platform::gtk::ShownMenuGeometry(menu->m_menu).height;
        }
        if (height > 0 || std::chrono::steady_clock::now() > deadline) {
            watch.Stop();
            platform::gtk::PopdownMenu(menu->m_menu);
        }
    });
    watch.Start(20);
    owner->PopupMenu(menu, wxPoint(20, 20));
    watch.Stop();
    return height;
}

// The height of the menu bar's first menu (File) when Alt+F opens it, as
// the user opens it; 0 when it never opens.
int ShownHeightOfFileMenu(wxMenuBar* bar)
{
    wxMenu* menu = bar->GetMenu(0);
    Xdotool({"key", "alt+f"});
    if (!testsupport::PumpUntil([&] { return platform::gtk::IsMenuShown(menu->m_menu); }))
        return 0;
    // Drawn once, the size it keeps.
    testsupport::Settle();
    int height = 0;
    testsupport::PumpUntil([&] {
        const int before = height;
        testsupport::Settle();
        height = platform::gtk::ShownMenuGeometry(menu->m_menu).height;
        return height > 0 && height == before;
    });
    Xdotool({"key", "Escape"});
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !platform::gtk::IsMenuShown(menu->m_menu); }));
    return height;
}

// The height of the clip preview shown from the keyboard (Ctrl+Right in the
// list); 0 when it never shows.
int ShownPreviewHeight(MainFrame& frame, CHFrame& history)
{
    const auto shown = [&] { return frame.Preview().Popup() && frame.Preview().Popup()->IsShownOnScreen(); };
    history.GetList()->SetFocus();
    testsupport::PumpUntil([&] {
        if (!shown())
            Xdotool({"key", "ctrl+Right"});
        return testsupport::PumpUntil(shown, 500ms);
    });
    if (!shown())
        return 0;
    testsupport::Settle();
    const int height = frame.Preview().Popup()->GetSize().y;
    frame.HidePreview();
    return height;
}

// A scale chosen in Options > Interface reaches at OK, larger and smaller:
// the menu bar, a popup menu and a menu of the bar opened before the change
// take the new size (the menu bar's menus, the tray menu and the tab list
// share one style sheet), and so does the clip preview shown before.
TEST_F(OptionsInFrame, ScaleReachesTheMenusAtOk)
{
    const std::pair<int, int> cases[] = {{100, 150}, {150, 100}};
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
        const std::string db = m_dir.File("scaled-" + std::to_string(from) + ".db");
        {
            MyDataProvider seed;
            ASSERT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(db), {"first clip", "second clip"}));
        }
        Start("OptionsPage=Interface\nInterfaceFontScale=" + std::to_string(from / 100.0), "en",
              "type=1\nDBPath=" + db);
        auto* history = dynamic_cast<CHFrame*>(frame->CatchTab());
        ASSERT_NE(history, nullptr);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return history->IsDatabaseOpen() && frame->GetMenuBar(); }));
        wxMenuBar* bar = frame->GetMenuBar();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return bar->GetSize().y > 0; }));
        const int barBefore = bar->GetSize().y;
        const int menuBefore = ShownHeightOf(frame, history->Menus().ContextMenu());
        ASSERT_GT(menuBefore, 0);
        const int fileBefore = ShownHeightOfFileMenu(bar);
        ASSERT_GT(fileBefore, 0);
        const int previewBefore = ShownPreviewHeight(*frame, *history);
        ASSERT_GT(previewBefore, 0);
        ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
            ChooseFromList(Find<FluentComboBox>(dialog, "InterfaceFontScale"),
                           options::ScaleIndexOfPercent(to) - options::ScaleIndexOfPercent(from));
            ASSERT_EQ(Find<FluentComboBox>(dialog, "InterfaceFontScale")->GetValue(), std::to_string(to) + "%");
            // The dialog takes the new scale's size: OK is clicked where it
            // is once it stays there.
            wxWindow* ok = dialog.FindWindow(wxID_OK);
            wxRect last;
            int same = 0;
            ASSERT_TRUE(testsupport::PumpUntil([&] {
                testsupport::Settle();
                const wxRect now = ok->GetScreenRect();
                same = now == last ? same + 1 : 0;
                last = now;
                return same >= 3;
            }));
            Click(ok);
        }));
        ASSERT_EQ(GetInterfaceFontScale(), to / 100.0);
        const double ratio = double(to) / from;
        const auto scaled = [&](int before, int after) {
            return ratio > 1 ? after > before * 1.25 : after * 1.25 < before;
        };
        int barAfter = 0;
        testsupport::PumpUntil([&] {
            barAfter = frame->GetMenuBar()->GetSize().y;
            return scaled(barBefore, barAfter);
        });
        EXPECT_TRUE(scaled(barBefore, barAfter)) << "menu bar " << barBefore << " -> " << barAfter << " px";
        const int menuAfter = ShownHeightOf(frame, history->Menus().ContextMenu());
        EXPECT_TRUE(scaled(menuBefore, menuAfter)) << "popup menu " << menuBefore << " -> " << menuAfter << " px";
        // At its first opening after the change, then again.
        for (const char* opening : {"first", "second"}) {
            const int fileAfter = ShownHeightOfFileMenu(frame->GetMenuBar());
            EXPECT_TRUE(scaled(fileBefore, fileAfter))
                << "File menu at its " << opening << " opening " << fileBefore << " -> " << fileAfter << " px";
        }
        const int previewAfter = ShownPreviewHeight(*frame, *history);
        EXPECT_TRUE(ratio > 1 ? previewAfter > previewBefore * 1.2 : previewAfter * 1.2 < previewBefore)
            << "clip preview " << previewBefore << " -> " << previewAfter << " px";
        TearDown();
        frame = nullptr;
    }
}

// In German the Interface page's lists write a percentage as its hints do
// ("150 %", with a space that does not break), the scales and the row
// heights alike.
TEST_F(OptionsInFrame, GermanPercentagesAreWrittenAsInTheHints)
{
    Start("OptionsPage=Oberfl\u00e4che");
    std::unique_ptr<wxLocale> german;
    AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
    ASSERT_TRUE(InstallLanguage(german, wxLANGUAGE_GERMAN));
    ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
        const struct
        {
            const char* name;
            const char* first;
        } lists[] = {{"InterfaceFontScale", "75\u00a0%"}, {"ListRowHeight", "100\u00a0%"}};
        for (const auto& l : lists) {
            auto* list = Find<FluentComboBox>(dialog, l.name);
            ASSERT_NE(list, nullptr) << l.name;
            EXPECT_EQ(list->GetString(0), l.first) << l.name;
        }
        Click(dialog.FindWindow(wxID_CANCEL));
    }));
}

// The German Hotkeys page: the monitoring row joins its two states with
// " / " as the rest of the German window does, and Smart Capture has its
// German name.
TEST_F(OptionsInFrame, GermanHotkeysPageReadsGerman)
{
    Start("OptionsPage=Tastenk\u00fcrzel\nInterfaceFontScale=1.5");
    std::unique_ptr<wxLocale> german;
    AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
    ASSERT_TRUE(InstallLanguage(german, wxLANGUAGE_GERMAN));
    ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
        std::vector<std::string> labels;
        std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
            if (auto* text = dynamic_cast<wxStaticText*>(w)) {
                wxString label = text->GetLabel();
                label.Replace("\n", " "); // wrapped to the page
                labels.push_back(label.utf8_string());
            }
            for (wxWindow* child : w->GetChildren())
                walk(child);
        };
        walk(&dialog);
        const auto has = [&](const std::string& label) {
            return std::find(labels.begin(), labels.end(), label) != labels.end();
        };
        EXPECT_TRUE(has("Zwischenablage \u00fcberwachen (Eingeschaltet / Ausgeschaltet)"));
        EXPECT_TRUE(has("Gezielte \u00dcbernahme"));
        for (const std::string& label : labels)
            EXPECT_EQ(label.find("Smart Capture"), std::string::npos) << label;
        ASSERT_TRUE(testsupport::WaitPainted(&dialog));
        kittest::Capture(kittest::ScreenRectOf(&dialog)).Save("german-options-hotkeys-150-light");
        Click(dialog.FindWindow(wxID_CANCEL));
    }));
}

// A label cut for a width its button does not have yet, or drawn in a
// button squeezed below its text, shows as a blank button.
::testing::AssertionResult ShowsWhole(wxButton* button, const wxString& text)
{
    const wxString want = datefilter::WithMenuMark(text);
    if (!button->IsShownOnScreen())
        return ::testing::AssertionFailure() << want << ": the button is not on the screen";
    if (button->GetLabel() != want)
        return ::testing::AssertionFailure() << "\"" << button->GetLabel() << "\" instead of \"" << want << "\"";
    wxClientDC dc(button);
    dc.SetFont(button->GetFont());
    if (button->GetSize().x < dc.GetTextExtent(want).x)
        return ::testing::AssertionFailure() << want << " in a button " << button->GetSize().x << " wide";
    // And drawn: the middle of the button holds pixels that stand out from
    // its face (the text), not the face alone.
    const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(button));
    if (!shot.Ok())
        return ::testing::AssertionFailure() << want << ": no picture of the button";
    const auto luma = [](const ThemeColour& c) { return (299 * c.r + 587 * c.g + 114 * c.b) / 1000; };
    const platform::ScreenRect& r = shot.rect;
    const int face = luma(shot.At(r.x + 5, r.y + r.height / 2));
    int ink = 0;
    for (int y = r.y + r.height / 3; y < r.y + 2 * r.height / 3; ++y)
        for (int x = r.x + r.width / 8; x < r.x + 7 * r.width / 8; ++x)
            ink += std::abs(luma(shot.At(x, y)) - face) > 80 ? 1 : 0;
    if (ink < 20)
        return ::testing::AssertionFailure() << want << ": the button is drawn without its text";
    return ::testing::AssertionSuccess();
}

// The history tab not shown since the start (a snippet tab was current at
// the last quit): OK in the options leaves its format and date buttons
// with their whole text, also after a format is picked and after F9, and
// File > Set password then shows the lock pane. In English and German, at
// both interface scales.
TEST_F(OptionsInFrame, HistoryTabNotShownYetKeepsItsFilterButtonsWholeAfterOk)
{
    AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
    struct Case
    {
        const char* language;
        const char* scale;
        const char* percent;
        bool dark;
    };
    // Both languages at both scales, each theme twice.
    for (const Case& c : {Case{"en", "1", "100", false}, Case{"en", "1.5", "150", true},
                          Case{"de", "1", "100", true}, Case{"de", "1.5", "150", false}}) {
        const char* language = c.language;
        const char* scale = c.scale;
        SCOPED_TRACE(std::string(language) + " at " + scale + (c.dark ? ", dark" : ", light"));
        std::unique_ptr<wxLocale> german;
        if (std::string(language) == "de") {
            ASSERT_TRUE(InstallLanguage(german, wxLANGUAGE_GERMAN));
        }
        const wxString anyFormat = _("Any format"), anyDate = _("Any date"), plainText = _("Plain text");
        const std::string db = m_dir.File(std::string("history-") + language + scale + ".db");
        {
            MyDataProvider seed;
            ASSERT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(db), {"first clip", "second clip"}));
        }
        Start(std::string("HotKeysList=1,6,75;6,6,72;\nAdvancedSearch=1\nCurrentTabNumber=1\nTheme=") +
                  (c.dark ? "2" : "1") + "\nInterfaceFontScale=" + scale,
              language,
              "type=1\nDBPath=" + db + "\n[Tab/2]\ntype=2");
        ASSERT_EQ(frame->CurrentTab()->GetKind(), MyTabFrameBase::MFB_SN);
        // Wide enough for the whole texts at every scale (the format
        // button gives way to the date button in a narrow window).
        frame->SetSize(wxSize(700, 600));
        ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->GetSize().x == 700; }));
        auto* history = dynamic_cast<CHFrame*>(frame->CatchTab());
        ASSERT_TRUE(history);
        HistorySearchRow* row = history->GetSearchRow();
        const auto bothWhole = [&](const wxString& format) {
            return ShowsWhole(row->FormatButton(), format) && ShowsWhole(row->DateButton(), anyDate);
        };
        const auto tellBoth = [&](const wxString& format) {
            return ::testing::Message() << ShowsWhole(row->FormatButton(), format).message() << "\n"
                                        << ShowsWhole(row->DateButton(), anyDate).message();
        };

        ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) { Click(dialog.FindWindow(wxID_OK)); }));

        // Hidden with Escape, then called up on the history tab with its
        // hotkey (Ctrl+Shift+H): the tab is chosen before the window shows.
        Xdotool({"key", "Escape"});
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame->IsShown(); }));
        Xdotool({"key", "ctrl+shift+h"});
        ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->CurrentTab() == history; }));
        EXPECT_TRUE(testsupport::PumpUntil([&] { return bothWhole(anyFormat); })) << tellBoth(anyFormat);
        ASSERT_TRUE(testsupport::WaitPainted(row));
        kittest::Capture(kittest::ScreenRectOf(row))
            .Save(std::string("history-filter-buttons-") + language + "-" + c.percent + (c.dark ? "-dark" : "-light"));

        // A format picked from the button's menu (the list answers for the menu).
        history->SetChooseFromPopup([](wxMenu&, const wxPoint&) { return historymenus::kPopupFirstId + 2; });
        Click(row->FormatButton());
        EXPECT_TRUE(testsupport::PumpUntil([&] { return bothWhole(plainText); })) << tellBoth(plainText);
        history->GetList()->SetFocus();
        Xdotool({"key", "F9"});
        EXPECT_TRUE(testsupport::PumpUntil([&] { return bothWhole(anyFormat); })) << tellBoth(anyFormat);

        // File > Set password from the keyboard; the dialog is answered by keys.
        bool typed = false;
        wxTimer answer;
        answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<SetPasswordDlg*>(w); d && d->IsModal() && !typed &&
                                                                 testsupport::WaitPainted(d)) {
                    typed = true;
                    Xdotool({"type", "pw"});
                    Xdotool({"key", "Tab"});
                    Xdotool({"type", "pw"});
                    Xdotool({"key", "Return"});
                }
        });
        answer.Start(20);
        Xdotool({"key", std::string(language) == "de" ? "alt+d" : "alt+f"});
        Xdotool({"key", "p"});
        PasswordFrame* pane = history->GetLockPane();
        EXPECT_TRUE(testsupport::PumpUntil([&] {
            return typed && !history->IsDatabaseOpen() && pane->IsShownOnScreen() && pane->GetSize().y > 100 &&
                   pane->GetPasswordField()->IsShownOnScreen() && !history->GetList()->IsShown();
        }, 15s)) << "typed " << typed << ", open " << history->IsDatabaseOpen() << ", pane "
                 << pane->GetSize().x << "x" << pane->GetSize().y;
        answer.Stop();
        EXPECT_TRUE(testsupport::WaitPainted(pane));
        TearDown();
        frame = nullptr;
    }
}

// How the page title of a tab with a long name is looked at: language,
// scale, theme and screen (0: the session's).
struct TitleLook
{
    const char* language;
    const char* scale;
    bool dark;
    int screenWidth = 0, screenHeight = 0;
};

std::string NameOf(const TitleLook& look)
{
    std::string name = std::string(look.language) + (std::string(look.scale) == "1" ? "-100" : "-150");
    if (look.screenWidth > 0)
        name += "-" + std::to_string(look.screenWidth) + "x" + std::to_string(look.screenHeight);
    return name + (look.dark ? "-dark" : "-light");
}

void PrintTo(const TitleLook& look, std::ostream* out)
{
    *out << NameOf(look);
}

class OptionsTitleLooks : public OptionsInFrame, public ::testing::WithParamInterface<TitleLook>
{
};

// The dialog opened again on the page of a tab with a long name (the page
// the user left it on) is as wide as one opened on the page of a tab with a
// short name, and its frame keeps the margin inside the work area: the
// page's title is cut with "…" on one line, not the dialog widened to it nor
// the title wrapped.
TEST_P(OptionsTitleLooks, LongPageTitleIsCutOnOneLineAndKeepsTheDialogsWidth)
{
    const TitleLook& c = GetParam();
    if (c.screenWidth > 0 && wxGetDisplaySize() != wxSize(c.screenWidth, c.screenHeight)) {
        testsupport::RunThisTestOnOwnScreen(c.screenWidth, c.screenHeight);
        return;
    }
    const wxString longName = "Clipboard history of the whole office on the second floor, shared by everyone";
    const wxString shortName = "Office";
    Start(std::string("InterfaceFontScale=") + c.scale + "\nTheme=" + (c.dark ? "2" : "1"), "en",
          "type=1\nInMemoryDB=1\nTabName=" + shortName.utf8_string() + "\n[Tab/2]\ntype=1\nInMemoryDB=1\nTabName=" +
              longName.utf8_string());
    std::unique_ptr<wxLocale> german;
    if (std::string(c.language) == "de") {
        AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
        ASSERT_TRUE(InstallLanguage(german, wxLANGUAGE_GERMAN));
    }
    const wxString shortTitle = ScopedTitle(1, shortName), longTitle = ScopedTitle(1, longName);
    // Opens the dialog, checks its title and frame, leaves it on the page
    // titled `next` and tells the width it opened at and the page it opened on.
    const auto openThenLeaveOn = [&](const wxString& next, wxString& openedOn, bool shoot) {
        int width = 0;
        EXPECT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
            EXPECT_TRUE(testsupport::Settle());
            width = dialog.GetSize().x;
            openedOn = dialog.Tree()->GetItemText(dialog.Tree()->GetSelection());
            SCOPED_TRACE("opened on " + openedOn.utf8_string());
            wxStaticText* title = dialog.Title();
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->GetLabel(), openedOn);
            const std::vector<platform::DrawnText> drawn = platform::DrawnTextsIn(title->GetHandle(), {});
            ASSERT_EQ(drawn.size(), 1u);
            EXPECT_EQ(drawn[0].ellipsized, openedOn == longTitle) << drawn[0].text;
            EXPECT_LT(drawn[0].height, title->GetCharHeight() * 3 / 2) << "the title takes more than one line";
            EXPECT_LE(title->GetScreenRect().GetRight(), dialog.GetScreenRect().GetRight());
            LayoutRect frame;
            ASSERT_TRUE(platform::FrameRect(dialog.GetHandle(), frame.x, frame.y, frame.width, frame.height));
            const auto monitor = platform::MonitorNearest({frame.x + frame.width / 2, frame.y + frame.height / 2});
            ASSERT_TRUE(monitor);
            const platform::ScreenRect& a = monitor->workArea;
            EXPECT_TRUE(FrameFitsArea(frame, {a.x, a.y, a.width, a.height}))
                << "frame " << frame.width << "x" << frame.height << " at " << frame.x << "," << frame.y
                << " in the work area " << a.width << "x" << a.height;
            if (shoot)
                kittest::Capture(kittest::ScreenRectOf(&dialog)).Save("options-long-page-title-" + NameOf(c));
            const wxTreeItemId item = TreeItem(dialog, next);
            ASSERT_TRUE(item.IsOk()) << next;
            dialog.Tree()->EnsureVisible(item);
            ASSERT_TRUE(testsupport::Settle());
            ClickTreeItem(dialog, next);
            ASSERT_TRUE(testsupport::PumpUntil([&] { return dialog.Tree()->GetSelection() == item; }));
            Click(dialog.FindWindow(wxID_CANCEL));
        }));
        return width;
    };
    wxString page;
    openThenLeaveOn(shortTitle, page, false);
    const int usual = openThenLeaveOn(longTitle, page, false);
    ASSERT_EQ(page, shortTitle);
    const int opened = openThenLeaveOn(shortTitle, page, true);
    ASSERT_EQ(page, longTitle);
    EXPECT_LE(std::abs(opened - usual), 4) << "opened " << opened << " wide on the long title's page, " << usual
                                           << " on the short one's";
}

INSTANTIATE_TEST_SUITE_P(Looks, OptionsTitleLooks,
                         ::testing::Values(TitleLook{"en", "1", false}, TitleLook{"en", "1", true},
                                           TitleLook{"en", "1.5", false, 1366, 768},
                                           TitleLook{"en", "1.5", true, 1366, 768}, TitleLook{"de", "1", false},
                                           TitleLook{"de", "1", true}, TitleLook{"de", "1.5", false, 1366, 768},
                                           TitleLook{"de", "1.5", true, 1366, 768}),
                         [](const ::testing::TestParamInfo<TitleLook>& info) {
                             std::string name = NameOf(info.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

class HotkeyLooks : public OptionsInFrame, public ::testing::WithParamInterface<TitleLook>
{
};

// The Hotkeys page opened with F4 and a hotkey's editor opened from its
// button, in each look: the buttons' keyboard 16 at the scale, and each
// check box's mark following the text beside it; a picture of both.
TEST_P(HotkeyLooks, KeyboardPictureAndCheckBoxesFollowTheScale)
{
    const TitleLook& c = GetParam();
    if (c.screenWidth > 0 && wxGetDisplaySize() != wxSize(c.screenWidth, c.screenHeight)) {
        testsupport::RunThisTestOnOwnScreen(c.screenWidth, c.screenHeight);
        return;
    }
    const bool german = std::string(c.language) == "de";
    Start(std::string("OptionsPage=") + (german ? "Tastenk\u00fcrzel" : "Hotkeys") +
              "\nInterfaceFontScale=" + c.scale + "\nTheme=" + (c.dark ? "2" : "1"),
          c.language);
    std::unique_ptr<wxLocale> locale;
    if (german) {
        AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
        ASSERT_TRUE(InstallLanguage(locale, wxLANGUAGE_GERMAN));
    }
    const int side = int(std::lround(16 * GetInterfaceFontScale()));
    ASSERT_TRUE(WithDialogFromF4([&](COptionsDlg& dialog) {
        auto* button = Find<wxButton>(dialog, "Hotkey1");
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return button->IsShownOnScreen(); }));
        EXPECT_EQ(button->GetBitmap().GetSize(), wxSize(side, side));
        ASSERT_TRUE(testsupport::WaitPainted(&dialog));
        kittest::Capture(kittest::ScreenRectOf(&dialog)).Save("options-hotkeys-keyboard-" + NameOf(c));
        bool seen = false;
        wxTimer driver;
        driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            EditHotkeyDialog* editor = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<EditHotkeyDialog*>(w); d && d->IsModal() && d->IsShownOnScreen())
                    editor = d;
            if (!editor)
                return;
            driver.Stop();
            testsupport::WaitPainted(editor);
            std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
                for (wxWindow* child : w->GetChildren()) {
                    if (auto* box = wxDynamicCast(child, wxCheckBox)) {
                        seen = true;
                        const int mark = platform::CheckMarkSide(box->GetHandle());
                        EXPECT_GE(mark * 10, box->GetCharHeight() * 7)
                            << box->GetLabel() << ": a mark of " << mark << " px beside text " << box->GetCharHeight()
                            << " px high";
                    }
                    walk(child);
                }
            };
            walk(editor);
            kittest::Capture(kittest::ScreenRectOf(editor)).Save("hotkey-editor-check-boxes-" + NameOf(c));
            editor->EndModal(wxID_CANCEL);
        });
        driver.Start(20);
        Click(button);
        EXPECT_TRUE(testsupport::PumpUntil([&] { return seen && button->IsShownOnScreen(); }, 15s));
        driver.Stop();
        Click(dialog.FindWindow(wxID_CANCEL));
    }));
}

INSTANTIATE_TEST_SUITE_P(Looks, HotkeyLooks,
                         ::testing::Values(TitleLook{"en", "1", false}, TitleLook{"en", "1", true},
                                           TitleLook{"en", "1.5", false, 1366, 768},
                                           TitleLook{"en", "1.5", true, 1366, 768}, TitleLook{"de", "1", false},
                                           TitleLook{"de", "1", true}, TitleLook{"de", "1.5", false, 1366, 768},
                                           TitleLook{"de", "1.5", true, 1366, 768}),
                         [](const ::testing::TestParamInfo<TitleLook>& info) {
                             std::string name = NameOf(info.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A tab whose name the strip shows cut names itself in full in a tooltip
// over the tab, never over its page: not after a click on the tab and a
// command from the menu that changes the page (the lock pane's sentence
// would lie under it), not over the page of either tab kind.
TEST_F(OptionsInFrame, ATabsFullNameShowsOverTheTabStripOnly)
{
    const wxString historyName = "Clipboard history of the whole office", snippetName = "Snippets of the whole office";
    // How the user gets to each case: the menu command (keys typed with the
    // File menu open) and the tab the pointer then rests over.
    struct Case
    {
        const char* what;
        std::vector<std::string> keys; // after Alt+F
        bool answerPassword;
        bool snippetTab;
    };
    const Case cases[] = {
        {"the history tab, no command", {}, false, false},
        {"File > Set password", {"p"}, true, false},
        {"the snippet tab, no command", {}, false, true},
    };
    const auto shownTip = [] {
        FluentToolTip* tip = ToolTipManager::Get().Tip();
        return tip && tip->IsShown() ? tip : nullptr;
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A history of its own each time: Set password locks the one it had.
        const std::string db = m_dir.File("named-" + std::to_string(++round) + ".db");
        {
            MyDataProvider seed;
            ASSERT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(db), {"first clip", "second clip"}));
        }
        Start("HotKeysList=1,6,75;\nCurrentTabNumber=0", "en",
              "type=1\nDBPath=" + db + "\nTabName=" + historyName.utf8_string() +
                  "\n[Tab/2]\ntype=2\nDBPath=" + m_dir.File("snippets-" + std::to_string(round) + ".sdb") +
                  "\nTabName=" + snippetName.utf8_string());
        // Narrow: neither name fits its tab.
        frame->SetSize(wxSize(400, 500));
        ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->GetSize().x == 400; }));
        auto* book = dynamic_cast<FluentNotebook*>(frame->Notebook());
        ASSERT_NE(book, nullptr);
        auto* history = dynamic_cast<CHFrame*>(frame->CatchTab());
        ASSERT_NE(history, nullptr);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return history->IsDatabaseOpen(); }));
        MyTabFrameBase* tab = c.snippetTab ? frame->AllTabs().back() : history;
        wxAuiTabCtrl* strip = nullptr;
        int index = -1;
        ASSERT_TRUE(book->FindTab(tab, &strip, &index));
        const auto tabCentre = [&] {
            const wxRect r = strip->GetPage(size_t(index)).rect;
            return strip->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
        };
        ASSERT_TRUE(testsupport::PumpUntil([&] { return strip->GetPage(size_t(index)).rect.width > 0; }));

        // A click on the tab.
        const wxPoint onTab = tabCentre();
        Xdotool({"mousemove", std::to_string(onTab.x), std::to_string(onTab.y)});
        Xdotool({"click", "1"});
        ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->CurrentTab() == tab; }));

        // The command, answered where it asks.
        bool typed = false;
        wxTimer answer;
        answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<SetPasswordDlg*>(w);
                    d && d->IsModal() && !typed && testsupport::WaitPainted(d)) {
                    typed = true;
                    Xdotool({"type", "pw"});
                    Xdotool({"key", "Tab"});
                    Xdotool({"type", "pw"});
                    Xdotool({"key", "Return"});
                }
        });
        if (!c.keys.empty()) {
            answer.Start(20);
            Xdotool({"key", "alt+f"});
            ASSERT_TRUE(testsupport::PumpUntil([&] {
                return platform::gtk::IsMenuShown(history->Menus().Bar()->GetMenu(0)->m_menu);
            }));
            for (const std::string& key : c.keys)
                Xdotool({"key", key});
            ASSERT_TRUE(testsupport::PumpUntil([&] {
                return (!c.answerPassword || typed) && !history->IsDatabaseOpen() &&
                       history->GetLockPane()->IsShownOnScreen();
            }, 15s));
            answer.Stop();
        }

        // The pointer rests over the page: nothing comes, however long.
        wxWindow* page = c.snippetTab ? static_cast<wxWindow*>(tab) : history->GetLockPane()->IsShown()
                                                                          ? static_cast<wxWindow*>(history->GetLockPane())
                                                                          : history->GetList();
        MoveTo(page);
        testsupport::Settle();
        int hit = -2;
        EXPECT_EQ(book->GetTabToolTip(book->ScreenToClient(wxGetMousePosition()), &hit), wxString());
        EXPECT_EQ(hit, wxNOT_FOUND);
        EXPECT_FALSE(ToolTipManager::Get().Tracker().IsDue(ToolTipTracker::Clock::now() + std::chrono::hours(1), false))
            << "a tooltip is due over the page";
        EXPECT_EQ(shownTip(), nullptr);

        // Over its tab the full name shows.
        const wxPoint back = tabCentre();
        Xdotool({"mousemove", std::to_string(back.x), std::to_string(back.y - 3)});
        Xdotool({"mousemove", std::to_string(back.x), std::to_string(back.y)});
        ASSERT_TRUE(testsupport::PumpUntil([&] { return shownTip() != nullptr; }, 5s)) << "no tooltip over the tab";
        wxString joined;
        for (const wxString& line : shownTip()->Lines())
            joined += (joined.empty() ? "" : " ") + line;
        EXPECT_EQ(joined, c.snippetTab ? snippetName : historyName);
        TearDown();
        frame = nullptr;
    }
}

// The bottom `rows` rows of a picture of `window`, once two pictures in a
// row agree (what is drawn has settled); an empty image when it never does.
wxImage SettledBottom(const std::string& window, int rows, const std::filesystem::path& png)
{
    wxImage last, now;
    const bool settled = WaitFor([&] {
        const auto shot = testsupport::Run({"/usr/bin/import", "-window", window, png.string()}, {}, 15s);
        if (!shot.finished || shot.exitCode != 0 || !now.LoadFile(png.string(), wxBITMAP_TYPE_PNG) ||
            now.GetHeight() <= rows)
            return false;
        now = now.GetSubImage(wxRect(0, now.GetHeight() - rows, now.GetWidth(), rows));
        const bool same = last.IsOk() && last.GetSize() == now.GetSize() &&
                          std::equal(now.GetData(), now.GetData() + now.GetWidth() * rows * 3, last.GetData());
        last = now.Copy();
        return same;
    }, 15s);
    return settled ? now : wxImage();
}

// The running program at 150 %, its history tab not shown since the start
// (a snippet tab was current at the last quit): after OK in the options,
// the history tab shows its format and date buttons as a fresh layout does
// (the window made a pixel wider and back): not cut for a width they had
// before the tab was shown.
TEST(OptionsApp, HistoryTabFirstShownAfterOkShowsItsFilterButtonsAsLaidOutAgain)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    testsupport::AppTestEnv env;
    // Ctrl+Shift+K shows the window, Ctrl+Shift+H the history tab.
    std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=1,6,75;6,6,72;\nShowIconInSystray=0\n"
                                       "AdvancedSearch=1\nCurrentTabNumber=1\nInterfaceFontScale=1.5\n"
                                       "[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\n"
                                       "DBPath="
                                    << env.DataFolder() << "/history/clips.db\n[Tab/2]\ntype=2\n";
    testsupport::Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    Xdotool({"key", "ctrl+shift+k"});
    const std::string main = testsupport::WaitForWindow(app.Pid(), "Kestrivon: ");
    ASSERT_FALSE(main.empty()) << app.StderrSoFar();
    ASSERT_TRUE(testsupport::WaitForKeyboardFocus("Kestrivon: "));

    Xdotool({"key", "F4"});
    const std::string options = testsupport::WaitForWindow(app.Pid(), "Options");
    ASSERT_FALSE(options.empty()) << app.StderrSoFar();
    ASSERT_TRUE(testsupport::WaitForKeyboardFocus("Options"));
    Xdotool({"key", "alt+o"});
    ASSERT_TRUE(WaitFor([&] { return testsupport::WindowTitled(app.Pid(), "Options").empty(); }, 15s));

    Xdotool({"key", "ctrl+shift+h"});
    ASSERT_FALSE(testsupport::WaitForWindow(app.Pid(), "Kestrivon: All clips").empty());
    // The filter buttons' row and the search row above it.
    constexpr int kRows = 100;
    const std::filesystem::path png = testsupport::ScreenshotFolder() / "history-filter-buttons-after-ok-running-150.png";
    const wxImage shown = SettledBottom(main, kRows, png);
    ASSERT_TRUE(shown.IsOk()) << "the window never settled";

    const auto geometry = testsupport::Run({"xdotool", "getwindowgeometry", "--shell", main}).out;
    const auto value = [&](const std::string& key) {
        const size_t at = geometry.find(key + "=");
        return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + key.size() + 1));
    };
    const int width = value("WIDTH"), height = value("HEIGHT");
    ASSERT_GT(width, 0) << geometry;
    for (const int w : {width + 1, width}) {
        Xdotool({"windowsize", "--sync", main, std::to_string(w), std::to_string(height)});
    }
    const wxImage again =
        SettledBottom(main, kRows, testsupport::ScreenshotFolder() / "history-filter-buttons-relaid-running-150.png");
    ASSERT_TRUE(again.IsOk()) << "the window never settled";
    ASSERT_EQ(again.GetSize(), shown.GetSize());
    EXPECT_TRUE(std::equal(shown.GetData(), shown.GetData() + shown.GetWidth() * kRows * 3, again.GetData()))
        << "the buttons changed when the window was laid out again: compare " << png;

    app.Signal(SIGTERM);
    EXPECT_TRUE(app.Wait(10s).has_value());
}

TEST(OptionsApp, PagesAsTheUserSeesThem)
{
    const std::pair<const char*, const char*> pages[] = {{"Interface", "options-running-interface"},
                                                         {"Paste options", "options-running-paste"},
                                                         {"Mouse", "options-running-mouse"},
                                                         {"Hotkeys", "options-running-hotkeys"},
                                                         {"Clipboard history", "options-running-history-tab"}};
    for (bool dark : {false, true})
        for (const auto& [page, file] : pages) {
            SCOPED_TRACE(std::string(page) + " " + ThemeName(dark));
            RunningOptions run(page, dark);
            ASSERT_FALSE(run.OpenDialog().empty());
            const wxImage shot = testsupport::Screenshot(
                run.dialog, testsupport::ScreenshotFolder() / (std::string(file) + "-" + ThemeName(dark) + ".png"),
                dark);
            EXPECT_TRUE(shot.IsOk());
        }
}

} // namespace
