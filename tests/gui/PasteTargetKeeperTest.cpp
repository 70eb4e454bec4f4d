// The window to paste into is the one that was active before the main
// window came up, and it gets the focus back when the main window hides.

#include "shell/PasteTargetKeeper.h"

#include "platform/InputTestWindow.h"
#include "platform/WindowControl.h"
#include "support/EventWait.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

#include <csignal>

using namespace std::chrono_literals;
using testsupport::PumpUntil;

namespace {

struct MainWindow
{
    MainWindow() : frame(new wxFrame(nullptr, wxID_ANY, "main window", wxPoint(500, 300), wxSize(300, 400))) {}
    ~MainWindow() { frame->Destroy(); }
    platform::WindowId Id() const { return platform::WindowIdOfNativeHandle(frame->GetHandle()); }
    wxFrame* frame;
};

// A window of another program.
struct OtherProgram
{
    OtherProgram() : xev({"sh", "-c", "exec xev -geometry 300x200+700+300 >/dev/null"})
    {
        PumpUntil([&] {
            for (const auto& e : platform::TopLevelWindows())
                if (e.pid == xev.Pid())
                    window = e.window;
            return window != 0;
        });
    }
    bool Focus()
    {
        return window && PumpUntil([&] {
            if (platform::ForegroundWindow() == window)
                return true;
            platform::ActivateWindow(window);
            return PumpUntil([&] { return platform::ForegroundWindow() == window; }, 300ms);
        });
    }
    testsupport::Child xev;
    platform::WindowId window = 0;
};

// Shows the main window as the main frame will: remember, show, activate.
bool ShowMain(MainWindow& main, PasteTargetKeeper& keeper)
{
    keeper.RememberTarget();
    main.frame->Show();
    main.frame->Raise();
    return PumpUntil([&] {
        return main.Id() != 0 && keeper.ActivateFrame() &&
               PumpUntil([&] { return platform::ForegroundWindow() == main.Id(); }, 500ms);
    });
}

} // namespace

TEST(PasteTargetKeeper, FocusGoesBackToTheWindowActiveBeforeShowing)
{
    testpeer::TextWindow editor("editor", wxPoint(60, 60));
    OtherProgram other;
    ASSERT_NE(other.window, 0u);
    // The window manager focuses a new window as it maps it, which on a busy
    // machine came after the editor had taken the focus: take that step first.
    ASSERT_TRUE(other.Focus());
    MainWindow main;
    PasteTargetKeeper keeper(main.frame);
    EXPECT_EQ(keeper.PasteTarget(), 0u);
    EXPECT_FALSE(keeper.RestoreFocus());

    for (int round = 0; round < 2; ++round) {
        // Our own text box first, then a window of another program.
        const platform::WindowId target = round == 0 ? editor.Id() : other.window;
        ASSERT_TRUE(round == 0 ? editor.Focus() : other.Focus());
        ASSERT_TRUE(ShowMain(main, keeper));
        EXPECT_EQ(keeper.PasteTarget(), target);

        // Called up again while it is in front: the target stays.
        keeper.RememberTarget();
        EXPECT_EQ(keeper.PasteTarget(), target);

        main.frame->Hide();
        ASSERT_TRUE(keeper.RestoreFocus());
        EXPECT_TRUE(PumpUntil([&] { return platform::ForegroundWindow() == target; })) << round;
        if (round == 0) {
            EXPECT_TRUE(PumpUntil([&] { return editor.HasKeyboardFocus(); }));
        }
    }
}

TEST(PasteTargetKeeper, TargetThatClosedMeanwhileIsNotActivated)
{
    MainWindow main;
    PasteTargetKeeper keeper(main.frame);
    OtherProgram other;
    ASSERT_TRUE(other.Focus());
    ASSERT_TRUE(ShowMain(main, keeper));
    EXPECT_EQ(keeper.PasteTarget(), other.window);
    other.xev.Signal(SIGTERM);
    ASSERT_TRUE(PumpUntil([&] { return !platform::IsWindow(other.window); }));
    main.frame->Hide();
    EXPECT_FALSE(keeper.RestoreFocus());
}
