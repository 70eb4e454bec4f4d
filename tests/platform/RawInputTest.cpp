// Raw keyboard and mouse input from another client's (xdotool's) events.

#include "platform/Hotkeys.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "platform/RawInput.h"
#include "platform/WindowControl.h"

#include "support/EventWait.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>

#include <algorithm>
#include <vector>

using namespace std::chrono_literals;
using platform::RawButtonEvent;
using platform::RawInput;
using platform::RawKeyEvent;
namespace vk = platform::keys::vk;
namespace input = platform::input;

namespace {

void Xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    auto r = testsupport::Run(args);
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;
}

// (key, pressed) pairs for compact comparisons.
std::vector<std::pair<int, bool>> Keys(const std::vector<RawKeyEvent>& events)
{
    std::vector<std::pair<int, bool>> out;
    for (const RawKeyEvent& e : events)
        out.emplace_back(e.key, e.pressed);
    return out;
}

// Printed with a failed expectation, so that a rare failure says what came.
std::string Describe(const std::vector<RawButtonEvent>& events)
{
    std::string out;
    for (const RawButtonEvent& e : events)
        out += "[button " + std::to_string(int(e.button)) + (e.pressed ? " down" : " up") + " at " +
               std::to_string(e.x) + "," + std::to_string(e.y) + "] ";
    return out;
}

RawInput::Handlers KeyHandler(std::vector<RawKeyEvent>& events)
{
    RawInput::Handlers handlers;
    handlers.key = [&events](const RawKeyEvent& e) { events.push_back(e); };
    return handlers;
}

TEST(RawInput, DoubleTapOfLeftCtrlArrivesAsPairsInOrder)
{
    std::vector<RawKeyEvent> events;
    RawInput raw;
    ASSERT_TRUE(raw.Start(KeyHandler(events)));
    EXPECT_TRUE(raw.IsRunning());

    Xdotool({"key", "--delay", "60", "Control_L", "Control_L"});
    // A later key: doubled releases would come before it.
    ASSERT_TRUE(input::SendKeyPress(vk::RShift));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return events.size() >= 6; }));

    const std::vector<std::pair<int, bool>> expected = {{vk::LControl, true}, {vk::LControl, false},
                                                        {vk::LControl, true}, {vk::LControl, false},
                                                        {vk::RShift, true},   {vk::RShift, false}};
    EXPECT_EQ(Keys(events), expected);
    for (std::size_t i = 1; i < events.size(); ++i)
        EXPECT_GE(events[i].timeMs - events[0].timeMs, events[i - 1].timeMs - events[0].timeMs);
    // The sides are told apart (sent directly: xdotool adds the left key to
    // a right one).
    events.clear();
    for (int key : {vk::RShift, vk::LMenu, vk::RControl})
        ASSERT_TRUE(input::SendKeyPress(key));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return events.size() >= 6; }));
    const std::vector<std::pair<int, bool>> sided = {{vk::RShift, true}, {vk::RShift, false},
                                                     {vk::LMenu, true},  {vk::LMenu, false},
                                                     {vk::RControl, true}, {vk::RControl, false}};
    EXPECT_EQ(Keys(events), sided);

    raw.Stop();
    EXPECT_FALSE(raw.IsRunning());
    events.clear();
    // A second listener sees the key: by then the stopped one would have.
    std::vector<RawKeyEvent> witness;
    RawInput other;
    ASSERT_TRUE(other.Start(KeyHandler(witness)));
    Xdotool({"key", "Control_L"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return witness.size() >= 2; }));
    EXPECT_TRUE(events.empty());
}

TEST(RawInput, KeysArriveWhileAHotkeyHoldsTheKeyboard)
{
    int hotkeyFired = 0;
    platform::GlobalHotkeys hotkeys([&](int) { ++hotkeyFired; });
    ASSERT_EQ(hotkeys.Register(1, platform::keys::ModCtrl | platform::keys::ModAlt, 'J'),
              platform::HotkeyResult::Ok);
    std::vector<RawKeyEvent> events;
    RawInput raw;
    ASSERT_TRUE(raw.Start(KeyHandler(events)));

    // Holding the hotkey's key keeps the keyboard grabbed for this program.
    Xdotool({"keydown", "ctrl+alt+j"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return hotkeyFired == 1; }));
    events.clear();
    Xdotool({"key", "Shift_L"});
    Xdotool({"keyup", "j", "alt", "ctrl"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return events.size() >= 5; }));
    const std::vector<std::pair<int, bool>> expected = {{vk::LShift, true}, {vk::LShift, false},
                                                        {'J', false},       {vk::LMenu, false},
                                                        {vk::LControl, false}};
    EXPECT_EQ(Keys(events), expected);
    EXPECT_EQ(input::ModifiersDown(), 0u);
}

TEST(RawInput, HeldRightButtonArrivesWithThePointerPosition)
{
    // A plain window under the pointer: no context menu, no root menu.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "mouse target", wxPoint(40, 40), wxSize(400, 300));
    auto* panel = new wxPanel(frame);
    int rightUps = 0, leftUps = 0;
    panel->Bind(wxEVT_RIGHT_UP, [&](wxMouseEvent& e) { ++rightUps; e.Skip(); });
    panel->Bind(wxEVT_LEFT_UP, [&](wxMouseEvent& e) { ++leftUps; e.Skip(); });
    frame->Show();
    const platform::WindowId id = platform::WindowIdOfNativeHandle(frame->GetHandle());
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        return platform::ForegroundWindow() == id && panel->GetSize().x > 300;
    }));
    auto rect = platform::WindowRect(id);
    ASSERT_TRUE(rect);
    wxPoint inside(rect->x + 150, rect->y + 120);

    // Hold the button only once the panel takes clicks there: a press that
    // lands before the window is ready would never send it the release.
    Xdotool({"mousemove", "--sync", std::to_string(inside.x), std::to_string(inside.y)});
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        if (leftUps == 0)
            Xdotool({"click", "1"});
        return testsupport::PumpUntil([&] { return leftUps > 0; }, 200ms);
    })) << "the panel took no click";

    std::vector<RawButtonEvent> buttons;
    RawInput raw;
    RawInput::Handlers handlers;
    handlers.button = [&](const RawButtonEvent& e) { buttons.push_back(e); };
    ASSERT_TRUE(raw.Start(handlers));

    Xdotool({"mousedown", "3"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !buttons.empty(); }));
    SCOPED_TRACE(testing::Message() << "raw events: " << Describe(buttons) << " window rect "
                                    << rect->x << "," << rect->y << " " << rect->width << "x"
                                    << rect->height);
    EXPECT_EQ(buttons[0].button, input::MouseButton::Right);
    EXPECT_TRUE(buttons[0].pressed);
    EXPECT_EQ(buttons[0].x, inside.x);
    EXPECT_EQ(buttons[0].y, inside.y);
    EXPECT_EQ(input::MouseButtonsDown(), 1u << int(input::MouseButton::Right));

    // The program lets go of the held button itself.
    ASSERT_TRUE(input::SendMouseButton(input::MouseButton::Right, false));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return buttons.size() >= 2; })) << Describe(buttons);
    EXPECT_EQ(buttons[1].button, input::MouseButton::Right);
    EXPECT_FALSE(buttons[1].pressed);
    EXPECT_EQ(input::MouseButtonsDown(), 0u);
    // The window under the pointer sees the release.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return rightUps == 1; })) << "right-button releases seen by the window: " << rightUps;

    // The user's own release that follows is not reported a second time.
    Xdotool({"mouseup", "3"});
    Xdotool({"click", "2"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return buttons.size() >= 4; })) << Describe(buttons);
    // A later click: a second release would come before it.
    Xdotool({"click", "2"});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return buttons.size() >= 6; })) << Describe(buttons);
    ASSERT_EQ(buttons.size(), 6u) << Describe(buttons);
    // The server drops a release of a button that is not down on the
    // sending device: the window does not see a second one.
    EXPECT_EQ(rightUps, 1);
    EXPECT_EQ(buttons[2].button, input::MouseButton::Middle);
    EXPECT_TRUE(buttons[2].pressed);
    EXPECT_FALSE(buttons[3].pressed);
    frame->Destroy();
}

TEST(RawInput, MotionReportsThePointerPosition)
{
    std::vector<platform::ScreenPoint> moves;
    RawInput raw;
    RawInput::Handlers handlers;
    handlers.motion = [&](int x, int y) { moves.push_back({x, y}); };
    ASSERT_TRUE(raw.Start(handlers));
    Xdotool({"mousemove", "3", "2"});
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return !moves.empty() && moves.back() == platform::ScreenPoint{3, 2}; }));
}

} // namespace

TEST(RawInput, RemovedDevicesAreReported)
{
    int removed = 0;
    RawInput raw;
    RawInput::Handlers handlers;
    handlers.devicesRemoved = [&] { ++removed; };
    std::vector<platform::ScreenPoint> moves;
    handlers.motion = [&](int x, int y) { moves.push_back({x, y}); };
    ASSERT_TRUE(raw.Start(handlers));

    auto xinput = [](std::vector<std::string> args) {
        args.insert(args.begin(), "xinput");
        auto r = testsupport::Run(args);
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err;
    };
    // A second master keyboard and pointer, as a new seat would bring.
    xinput({"create-master", "kestrivon-test"});
    // A device coming is not reported: a later motion marks the end.
    Xdotool({"mousemove", "5", "4"});
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return !moves.empty() && moves.back() == platform::ScreenPoint{5, 4}; }));
    EXPECT_EQ(removed, 0);
    xinput({"remove-master", "kestrivon-test pointer"});
    EXPECT_TRUE(testsupport::PumpUntil([&] { return removed > 0; }));
}
