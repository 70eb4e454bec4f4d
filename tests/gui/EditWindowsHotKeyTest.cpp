// The hotkey editing dialog with keys from another client (xdotool): the
// field shows combinations, their modifier preview and captured taps; OK
// registers or refuses; screenshots in the light and dark desktop themes.

#include "kit/EditWindowsHotKey.h"

#include "core/theme/UiTheme.h"
#include "kit/UiThemeSetup.h"
#include "platform/Hotkeys.h"
#include "platform/KeyCodes.h"
#include "platform/WindowControl.h"
#include "platform/WindowInfo.h"
#include "kit/CMyHotKeyCtrl.h"
#include "shell/HotkeyInput.h"

#include "support/EventWait.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/ProgramSettings.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
namespace keys = platform::keys;

namespace {

// ASSERT_TRUE leaves just this helper, so a test goes on after a failed key press. A finished
// xdotool has sent its keys, but the dialog sees them once the event loop runs; that is why
// callers poll the field afterwards.
void Xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    auto r = testsupport::Run(args);
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;
}

// Keeps the action numbers in `ran`, in the order they fire. A test can then prove both that a
// hotkey ran and that it did not.
struct MainFrameStandIn : HotkeyActionTarget
{
    std::vector<int> ran;
    bool AcceptsHotkeyActions() override { return true; }
    bool OpenOfferedUpdate() override { return false; }
    void RunHotkeyAction(int action) override { ran.push_back(action); }
    bool IsOwnWindow(std::uint64_t) override { return false; }
    void ShowMainWindowAtMouse(bool) override {}
};

// The tests' multiplication sign is not ASCII. Decoding it explicitly as UTF-8 keeps the
// comparison independent of the locale.
wxString U(const char* s) { return wxString::FromUTF8(s); }

class EditHotkeyTest : public ::testing::Test
{
protected:
    // The dialogs edit `list`, so it starts equal to the stored hotkeys that were just registered.
    void SetUp() override
    {
        CHotkeList stored = LoadHotkeyList(config);
        ASSERT_TRUE(input.Hotkeys().Configure(stored, true, stored));
        list = stored;
    }

    // Keys from xdotool go to whichever window has the focus, so no key may be sent before this
    // returns true. Activation is asynchronous, hence the request is repeated at each poll until
    // the window system and wxWidgets agree; `id` is zero while there is no native window yet.
    bool WaitInFront(wxDialog& dialog, CMyHotKeyCtrl* field)
    {
        return testsupport::PumpUntil([&] {
            platform::WindowId id = platform::WindowIdOfNativeHandle(dialog.GetHandle());
            if (id && platform::ForegroundWindow() != id)
                platform::ActivateWindow(id);
            if (!field->HasFocus())
                field->SetFocus();
            return id && platform::ForegroundWindow() == id && field->HasFocus() && dialog.IsActive();
        });
    }

    // Returns false if the text has not appeared when the wait runs out, so it serves as an
    // expectation and as a plain condition.
    bool FieldShows(CMyHotKeyCtrl* field, const wxString& text)
    {
        return testsupport::PumpUntil([&] { return field->GetValue() == text; });
    }

    ConfigStore config;
    MainFrameStandIn frame;
    // Holds a reference to `frame`, which must therefore be declared before it and be destroyed
    // after it.
    HotkeyInput input{frame};
    CHotkeList list;
    testsupport::LogCapture log;
};

} // namespace

TEST_F(EditHotkeyTest, FieldShowsCombinationsPreviewAndTaps)
{
    auto* dialog = new EditHotkeyDialog(nullptr, list, 6, "Show the history tab", false, input.Hotkeys(), config);
    CMyHotKeyCtrl* field = dialog->Field();
    dialog->Show();
    ASSERT_TRUE(WaitInFront(*dialog, field));
    EXPECT_EQ(field->GetValue(), "");
    EXPECT_TRUE(dialog->Instruction()->IsShown());

    Xdotool({"key", "ctrl+shift+k"});
    EXPECT_TRUE(FieldShows(field, "Ctrl + Shift + K"));

    // A double tap through the wrapper's raw keys; the Win box goes off.
    // (The K above ended any tap: these two are the first.)
    dialog->WinBox()->SetValue(true);
    Xdotool({"key", "Control_L", "Control_L"});
    EXPECT_TRUE(FieldShows(field, U("Left Ctrl \u00d7 2")));
    // 162 is the tapped key, shown as Left Ctrl, and 2 the number of taps; the modifiers in second
    // place stay 0, as they belong to ordinary combinations.
    EXPECT_EQ(field->GetHotkey(), (WindowsHotKey{162, 0, 2, 0}));
    EXPECT_FALSE(dialog->WinBox()->GetValue());
    EXPECT_FALSE(dialog->WinBox()->IsEnabled());

    // A letter replaces the tap; the Win box comes back.
    Xdotool({"key", "a"});
    EXPECT_TRUE(FieldShows(field, "A"));
    EXPECT_TRUE(dialog->WinBox()->IsEnabled());

    // Modifiers alone are a preview; letting go brings the value back.
    Xdotool({"keydown", "ctrl"});
    EXPECT_TRUE(FieldShows(field, "Ctrl + "));
    // The key stays down between the two xdotool runs, so it must be released here, or the keys
    // that follow would arrive with Ctrl held.
    Xdotool({"keyup", "ctrl"});
    EXPECT_TRUE(FieldShows(field, "A"));

    // Delete alone clears; with Ctrl it is a hotkey. Win only from the box.
    Xdotool({"key", "Delete"});
    EXPECT_TRUE(FieldShows(field, ""));
    EXPECT_FALSE(field->GetHotkey().IsSet());
    Xdotool({"key", "ctrl+Delete"});
    EXPECT_TRUE(FieldShows(field, "Ctrl + Delete"));
    Xdotool({"key", "super+b"});
    EXPECT_TRUE(FieldShows(field, "B"));
    dialog->WinBox()->SetValue(true);
    // SetValue changes the box without sending an event. The click's event is therefore made by
    // hand, with the box's id and 1 for checked, so that the dialog's handler runs.
    wxCommandEvent tick(wxEVT_CHECKBOX, dialog->WinBox()->GetId());
    tick.SetInt(1);
    dialog->WinBox()->ProcessWindowEvent(tick);
    EXPECT_TRUE(FieldShows(field, "Super + B"));
    // The Linux name of the key, in the box and in the value shown.
    EXPECT_EQ(dialog->WinBox()->GetLabel(), "Super+");
    EXPECT_EQ(field->GetHotkey(), (WindowsHotKey{'B', keys::ModWin, 0, 0}));

    // The program's own hotkey (Ctrl+D, show the window) does nothing now.
    Xdotool({"key", "ctrl+d"});
    // That nothing happens cannot be polled for, so the key gets time to arrive before `ran` is
    // checked.
    testsupport::Settle();
    EXPECT_TRUE(frame.ran.empty());

    // Destroy only queues a top-level window for deletion; the idle pass carries it out. Both must
    // come before the check that no capture control is left. The same Ctrl+D that was silent above
    // then runs action 1.
    dialog->Destroy();
    wxTheApp->ProcessIdle(); // deletes it
    EXPECT_EQ(input.Hotkeys().CaptureControl(), nullptr);
    Xdotool({"key", "ctrl+d"});
    EXPECT_TRUE(testsupport::PumpUntil([&] { return frame.ran == std::vector<int>{1}; }));
}

TEST_F(EditHotkeyTest, OkRegistersOrStaysOpenWhenTaken)
{
    bool stayedOpen = false, sawError = false;
    platform::GlobalHotkeys other([](int) {});
    EditHotkeyDialog dialog(nullptr, list, 4, "Paste as plain text", true, input.Hotkeys(), config);
    // ShowModal blocks, so the steps are queued beforehand and run inside its event loop. They
    // record their findings in flags: an ASSERT would leave the lambda before EndModal, and the
    // dialog would stay open for good.
    dialog.CallAfter([&] {
        CMyHotKeyCtrl* field = dialog.Field();
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        if (WaitInFront(dialog, field)) {
            // (Ctrl+Alt+F keys switch consoles and never reach a window.)
            Xdotool({"key", "ctrl+alt+y"});
            if (FieldShows(field, "Ctrl + Alt + Y")) {
                // Another program takes it before OK.
                other.Register(1, keys::ModCtrl | keys::ModAlt, 'Y');
                dialog.ProcessWindowEvent(ok);
                stayedOpen = dialog.IsModal();
                // The size is tested first, so an empty log is never indexed.
                sawError = log.Errors().size() == 1 &&
                           log.Errors()[0].StartsWith("Unable to register the hotkey combination: Ctrl + Alt + Y");
                Xdotool({"key", "ctrl+alt+u"});
                FieldShows(field, "Ctrl + Alt + U");
            }
        }
        // Reached after a failed wait too. If OK is refused here, the dialog is cancelled, and the
        // test fails on ShowModal's result instead of hanging.
        dialog.ProcessWindowEvent(ok);
        if (dialog.IsModal())
            dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(sawError);
    WindowsHotKey ctrlAltU{'U', keys::ModCtrl | keys::ModAlt, 0, 0};
    // The new hotkey has to arrive in three places: the list passed in, the saved settings and the
    // live registration.
    EXPECT_EQ(GetHotkey(list, 4), ctrlAltU);
    EXPECT_EQ(GetHotkey(LoadHotkeyList(config), 4), ctrlAltU);
    EXPECT_EQ(input.Hotkeys().FindAction(ctrlAltU), 4);
}

TEST_F(EditHotkeyTest, OkWithoutAChangeIsCancel)
{
    CHotkeList before = list;
    EditHotkeyDialog dialog(nullptr, list, 1, "Show the main window", true, input.Hotkeys(), config);
    dialog.CallAfter([&] {
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog.ProcessWindowEvent(ok);
        // wxID_ABORT differs from the expected wxID_CANCEL, so a dialog that OK left open cannot
        // pass for one that closed itself.
        if (dialog.IsModal())
            dialog.EndModal(wxID_ABORT);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(list, before);
    EXPECT_FALSE(config.HasEntry("/Options/HotKeysList"));
}

// Screenshots: this program draws the dialog in the desktop's light theme
// and runs itself again with the dark one.
namespace {

// Weighted brightness from 0 to 1: the weights add up to 1, so white gives 1.0 and pure green
// 0.7152.
double Luminance(const wxColour& c)
{
    return (0.2126 * c.Red() + 0.7152 * c.Green() + 0.0722 * c.Blue()) / 255.0;
}

void Shoot(const char* theme)
{
    // The field takes its colours from the program's theme.
    const bool dark = std::string(theme) == "dark";
    SetCurrentUiTheme(UiTheme(dark));
    // A failed ASSERT returns from the middle of this function; the destructor puts the light
    // theme back on that path as well.
    struct Restore { ~Restore() { SetCurrentUiTheme(UiTheme(false)); } } restore;
    const auto settings = testsupport::SettingsFromText("");
    wxConfigBase& config = *settings;
    MainFrameStandIn frame;
    HotkeyInput input(frame);
    // Entries are action, modifiers, key, then optionally tapped key, taps and held key. "1,2,68"
    // is Ctrl+D for action 1; "6,0,0,163,2,160" has no ordinary key, but Right Ctrl (163) tapped 2
    // times with Left Shift (160) held.
    CHotkeList list = ParseHotkeyList("1,2,68;6,0,0,163,2,160;");
    ASSERT_TRUE(input.Hotkeys().Configure(list, true, list));
    auto* dialog = new EditHotkeyDialog(nullptr, list, 6, "Show the history tab", false, input.Hotkeys(), config);
    dialog->Show();
    platform::WindowId id = 0;
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        id = platform::WindowIdOfNativeHandle(dialog->GetHandle());
        return id && platform::ForegroundWindow() == id;
    }));
    EXPECT_EQ(dialog->Field()->GetValue(), U("Left Shift + Right Ctrl \u00d7 2"));
    EXPECT_FALSE(dialog->WinBox()->IsEnabled());
    dialog->Refresh();
    dialog->Update();
    testsupport::Settle();

    auto rect = platform::WindowRect(id);
    ASSERT_TRUE(rect);
    const wxString path = testsupport::ScreenshotPath("hotkey-dialog", std::string(theme) == "dark");
    // An old picture must not stand in for a capture that wrote nothing.
    if (wxFileExists(path))
        wxRemoveFile(path);
    // Cuts the dialog's rectangle out of the whole screen. "+repage" drops the crop's offset, so
    // pixel 0,0 is the dialog's corner.
    const auto shot = testsupport::Run({"import", "-window", "root", "-crop",
                                        wxString::Format("%dx%d+%d+%d", rect->width, rect->height, rect->x, rect->y)
                                            .ToStdString(),
                                        "+repage", path.ToStdString()},
                                       {}, std::chrono::seconds(20));
    ASSERT_TRUE(shot.finished && shot.exitCode == 0) << shot.err;
    wxImage image;
    ASSERT_TRUE(image.LoadFile(path, wxBITMAP_TYPE_PNG));

    // The dialog's background in the theme's brightness, near its corner.
    const wxColour bg(image.GetRed(4, rect->height - 4), image.GetGreen(4, rect->height - 4),
                      image.GetBlue(4, rect->height - 4));
    if (std::string(theme) == "dark")
        EXPECT_LT(Luminance(bg), 0.35) << theme;
    else
        EXPECT_GT(Luminance(bg), 0.65) << theme;

    // The field's text is drawn in full: ink reaches past the text's
    // middle and stops before the field's right edge.
    const wxRect fr = dialog->Field()->GetScreenRect();
    // From screen to picture coordinates. The background is sampled 6 pixels inside the field's
    // right edge, at half height, where text that fits does not reach.
    const int fx = fr.x - rect->x, fy = fr.y - rect->y;
    const wxColour fieldBg(image.GetRed(fx + fr.width - 6, fy + fr.height / 2),
                           image.GetGreen(fx + fr.width - 6, fy + fr.height / 2),
                           image.GetBlue(fx + fr.width - 6, fy + fr.height / 2));
    const wxColour themed = ToWx(GetUiTheme().ControlBackground);
    EXPECT_NEAR(fieldBg.Red(), themed.Red(), 6) << theme << ": the field has the theme's control background";
    EXPECT_NEAR(fieldBg.Green(), themed.Green(), 6) << theme;
    EXPECT_NEAR(fieldBg.Blue(), themed.Blue(), 6) << theme;
    EXPECT_EQ(dialog->Field()->GetForegroundColour(), ToWx(GetUiTheme().Text)) << theme;
    // Ends as the rightmost column with a pixel clearly unlike the background; 4 pixels at the
    // top, bottom and right are left out to avoid the border. With no ink it stays -1 and fails
    // the first check. The scan can reach width - 5, so ink from width - 8 on fails the second.
    int lastInk = -1;
    for (int x = fx; x < fx + fr.width - 4; ++x) {
        for (int y = fy + 4; y < fy + fr.height - 4; ++y) {
            wxColour c(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
            if (std::abs(Luminance(c) - Luminance(fieldBg)) > 0.4)
                lastInk = x - fx;
        }
    }
    const int textWidth = dialog->Field()->GetTextExtent(dialog->Field()->GetValue()).x;
    EXPECT_GT(lastInk, textWidth / 2) << theme << ": the hotkey text is drawn";
    EXPECT_LT(lastInk, fr.width - 8) << theme << ": the hotkey text fits the field";

    // The program's own Ctrl+D reaches the field, which names its action.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return input.Hotkeys().GrabsSuspended(); }));
    // Sent only once the grabs are suspended; before that, the registered hotkey would take the
    // key away from the field.
    Xdotool({"key", "ctrl+d"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return dialog->Field()->GetValue() == "Ctrl + D"; }));
    EXPECT_TRUE(dialog->Conflict()->IsShown());
    EXPECT_EQ(dialog->Conflict()->GetLabel(), "Already used by another hotkey: Kestrivon");
    ASSERT_TRUE(testsupport::WaitPainted(dialog));
    // Read again, since the dialog may have changed its size to make room for the conflict line.
    rect = platform::WindowRect(id);
    ASSERT_TRUE(rect);
    const wxString conflictPath = testsupport::ScreenshotPath("hotkey-dialog-conflict", dark);
    const auto conflictShot = testsupport::Run(
        {"import", "-window", "root", "-crop",
         wxString::Format("%dx%d+%d+%d", rect->width, rect->height, rect->x, rect->y).ToStdString(), "+repage",
         conflictPath.ToStdString()},
        {}, std::chrono::seconds(20));
    ASSERT_TRUE(conflictShot.finished && conflictShot.exitCode == 0) << conflictShot.err;
    // The whole name is inside the dialog.
    const wxRect cr = dialog->Conflict()->GetScreenRect();
    EXPECT_LE(cr.GetRight(), rect->x + rect->width) << theme;
    EXPECT_LE(cr.GetBottom(), rect->y + rect->height) << theme;
    // A label narrower than its own text would be cut off even though it lies inside the dialog.
    EXPECT_GE(cr.width, dialog->Conflict()->GetTextExtent(dialog->Conflict()->GetLabel()).x) << theme;

    dialog->Destroy();
    wxTheApp->ProcessIdle(); // before the wrapper it points to goes
}

} // namespace

TEST(EditHotkeyScreenshot, LightAndDark)
{
    wxInitAllImageHandlers();
    // Set only for the second run, which draws its one picture and returns before it could start a
    // further run.
    const char* child = std::getenv("KESTRIVON_HOTKEY_SCREENSHOT_THEME");
    if (child) {
        Shoot(child);
        return;
    }
    Shoot("light");
    // GTK takes its theme at start-up: the dark picture comes from a second run.
    char self[4096] = {};
    // readlink adds no terminating zero; the zeroed buffer and the spared last byte provide it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    setenv("GTK_THEME", "Adwaita:dark", 1);
    setenv("KESTRIVON_HOTKEY_SCREENSHOT_THEME", "dark", 1);
    const auto run = testsupport::Run({self, "--gtest_filter=EditHotkeyScreenshot.LightAndDark"}, {},
                                      std::chrono::seconds(60));
    // The child has already inherited both variables; they are removed so that later tests in this
    // process do not see them.
    unsetenv("GTK_THEME");
    unsetenv("KESTRIVON_HOTKEY_SCREENSHOT_THEME");
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.out << run.err;
}
