// Hotkeys, taps and mouse activation end to end on the headless display:
// keys and buttons come from other clients (xdotool, XTest) as a user's
// would, and the actions reach a stand-in for the main frame.

#include "shell/HotkeyInput.h"

#include "platform/Hotkeys.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "platform/WindowControl.h"
#include "platform/WindowInfo.h"

#include "support/EventWait.h"
#include "support/LogCapture.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <vector>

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

void SetNumLock(bool on)
{
    if (bool(input::LockKeysOn() & input::NumLockOn) != on)
        Xdotool({"key", "Num_Lock"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return bool(input::LockKeysOn() & input::NumLockOn) == on; }));
}

// Moves the pointer and waits until the server has it there.
void MoveTo(int x, int y)
{
    Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return platform::PointerPosition() == platform::ScreenPoint{x, y}; }))
        << x << "," << y;
}

struct MainFrameStandIn : HotkeyActionTarget
{
    int dispatches = 0; // every dispatch that got as far as the guards
    std::vector<int> ran;
    std::vector<bool> shownAtMouse;
    bool AcceptsHotkeyActions() override
    {
        ++dispatches;
        return true;
    }
    bool OpenOfferedUpdate() override { return false; }
    void RunHotkeyAction(int action) override { ran.push_back(action); }
    bool IsOwnWindow(std::uint64_t) override { return false; }
    void ShowMainWindowAtMouse(bool suppress) override { shownAtMouse.push_back(suppress); }
};

class HotkeyInputTest : public ::testing::Test
{
protected:

    bool Configure(const char* text, bool force = true)
    {
        CHotkeList list = ParseHotkeyList(text);
        return input.Hotkeys().Configure(list, force, force ? list : ParseHotkeyList(kDefaultHotkeyList));
    }

    MainFrameStandIn frame;
    HotkeyInput input{frame};
    testsupport::LogCapture log;
};

// A window of this program in front, for the mouse to press on.
struct FrontWindow
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "front", wxPoint(200, 150), wxSize(500, 400));
    FrontWindow() { frame->Show(); }
    ~FrontWindow() { frame->Destroy(); }
    platform::WindowId Id() const { return platform::WindowIdOfNativeHandle(frame->GetHandle()); }
    bool WaitInFront()
    {
        return testsupport::PumpUntil([&] { return Id() && platform::ForegroundWindow() == Id(); });
    }
};

} // namespace

TEST_F(HotkeyInputTest, GrabRunsItsActionOnceAlsoWithNumLockOn)
{
    ASSERT_TRUE(Configure("1,6,75;2,6,76;"));           // Ctrl+Shift+K, Ctrl+Shift+L
    // Ctrl+Shift+L pressed after the others marks the end of their events.
    const auto marker = [&] {
        Xdotool({"key", "ctrl+shift+l"});
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame.ran.empty() && frame.ran.back() == 2; }));
        frame.ran.pop_back();
    };
    Xdotool({"key", "ctrl+shift+k"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame.ran.empty(); }));
    marker();
    EXPECT_EQ(frame.ran, std::vector<int>{1});

    SetNumLock(true);
    Xdotool({"key", "ctrl+shift+k"});
    bool seen = testsupport::PumpUntil([&] { return frame.ran.size() == 2; });
    SetNumLock(false);
    EXPECT_TRUE(seen);
    marker();
    EXPECT_EQ(frame.ran, (std::vector<int>{1, 1}));
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(HotkeyInputTest, DoubleTapOfLeftCtrlRunsItsAction)
{
    ASSERT_TRUE(Configure("6,0,0,162,2,0;"));
    const unsigned before = input.RawSeen().keys;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(input::SendKeyPress(keys::vk::LControl));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame.ran.empty(); }));
    EXPECT_EQ(frame.ran, std::vector<int>{6});
    // Every press and release of those taps has been handled: a new list
    // starts the count afresh, however soon the next taps come.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return input.RawSeen().keys == before + 4; }));
    EXPECT_FALSE(input.IsDecisionPending());

    // With a triple tap registered too, the double tap waits for a third.
    ASSERT_TRUE(Configure("6,0,0,162,2,0;7,0,0,162,3,0;"));
    EXPECT_EQ(input.Hotkeys().Detector().TapCount(), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(input::SendKeyPress(keys::vk::LControl));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame.ran.size() == 2; }));
    // Nothing is left to decide: the double tap does not come after all.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !input.IsDecisionPending(); }));
    testsupport::PumpPending();
    EXPECT_EQ(frame.ran, (std::vector<int>{6, 7}));
}

TEST_F(HotkeyInputTest, RemovedKeyboardForgetsATapInProgress)
{
    ASSERT_TRUE(Configure("6,0,0,162,2,0;"));
    ASSERT_TRUE(input::SendKeyPress(keys::vk::LControl));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return input.Hotkeys().Detector().TapCount() == 1; }));

    auto xinput = [](std::vector<std::string> args) {
        args.insert(args.begin(), "xinput");
        auto r = testsupport::Run(args);
        ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;
    };
    xinput({"create-master", "kestrivon-gone"});
    xinput({"remove-master", "kestrivon-gone pointer"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return input.Hotkeys().Detector().TapCount() == 0; }));

    // The next tap is a first one.
    ASSERT_TRUE(input::SendKeyPress(keys::vk::LControl));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return input.Hotkeys().Detector().TapCount() == 1; }));
    EXPECT_TRUE(frame.ran.empty());
}

TEST_F(HotkeyInputTest, CombinationHeldByAnotherClientIsReportedTaken)
{
    platform::GlobalHotkeys other([](int) {});
    ASSERT_EQ(other.Register(1, keys::ModCtrl | keys::ModAlt, keys::vk::F1 + 6), platform::HotkeyResult::Ok);

    // Edited: refused, nothing changes.
    ASSERT_TRUE(Configure(kDefaultHotkeyList));
    EXPECT_FALSE(Configure("1,2,68;2,6,38;3,6,40;4,3,118;", false));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Unable to register the hotkey combination: Ctrl + Alt + F7\n"
                             "Another program is probably using it.");
    EXPECT_EQ(input.Hotkeys().Registrations().size(), 3u);

    // At start-up: reported, the rest registered and working.
    log.Clear();
    EXPECT_TRUE(Configure("1,2,68;4,3,118;5,6,67;"));
    EXPECT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(input.Hotkeys().FindAction({'C', 6, 0, 0}), 5);
    Xdotool({"key", "ctrl+shift+c"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame.ran.empty(); }));
    EXPECT_EQ(frame.ran, std::vector<int>{5});
}

TEST_F(HotkeyInputTest, ExcludedApplicationsHotkeyDoesNothing)
{
    FrontWindow front;
    ASSERT_TRUE(front.WaitInFront());
    ASSERT_TRUE(Configure("1,6,75;13,6,77;"));
    input.SetExcludedApps(wxStandardPaths::Get().GetExecutablePath());
    ASSERT_TRUE(input.IsForegroundAppExcluded());

    Xdotool({"key", "ctrl+shift+k"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame.dispatches == 1; }));
    Xdotool({"key", "ctrl+shift+m"}); // toggling monitoring is never excluded
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame.ran.empty(); }));
    EXPECT_EQ(frame.ran, std::vector<int>{13});

    input.SetExcludedApps("/usr/bin/some-other-program");
    Xdotool({"key", "ctrl+shift+k"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame.ran.size() == 2; }));
    EXPECT_EQ(frame.ran, (std::vector<int>{13, 1}));
}

TEST_F(HotkeyInputTest, CornerHitTriggersOnce)
{
    MoveTo(640, 400);
    MouseActivationOptions options;
    options.MouseCorner[1] = true; // top right
    options.MouseCornerDelay = 300;
    input.SetMouseOptions(options);
    platform::ScreenSize screen = platform::VirtualScreenSize();

    MoveTo(0, 0); // a corner that is off
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        return input.RawSeen().lastX == 0 && input.RawSeen().lastY == 0 && !input.IsDecisionPending();
    }));
    EXPECT_TRUE(frame.shownAtMouse.empty());

    MoveTo(screen.width - 1, 0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame.shownAtMouse.empty(); }));
    // The pointer rests in the corner: nothing more is to come.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !input.IsDecisionPending(); }));
    testsupport::PumpPending();
    EXPECT_EQ(frame.shownAtMouse, std::vector<bool>{false});
    MoveTo(640, 400);
}

TEST_F(HotkeyInputTest, HeldRightButtonShowsTheWindowAtThePointer)
{
    FrontWindow front;
    ASSERT_TRUE(front.WaitInFront());
    auto rect = platform::WindowRect(front.Id());
    ASSERT_TRUE(rect);
    MoveTo(rect->x + 200, rect->y + 150);

    MouseActivationOptions options;
    options.MouseMode = 2;
    options.MouseDelay = 400;
    input.SetMouseOptions(options);

    Xdotool({"mousedown", "3"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame.shownAtMouse.empty(); }));
    // Shown with the list's context menu suppressed, the button let go.
    EXPECT_EQ(frame.shownAtMouse, std::vector<bool>{true});
    EXPECT_TRUE(testsupport::PumpUntil([] { return input::MouseButtonsDown() == 0; }));

    // A click shorter than the delay does nothing.
    const unsigned buttons = input.RawSeen().buttons;
    Xdotool({"click", "3"});
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return input.RawSeen().buttons >= buttons + 2 && !input.IsDecisionPending(); }));
    testsupport::PumpPending();
    EXPECT_EQ(frame.shownAtMouse.size(), 1u);
}
