// What a fired hotkey, tap, held button or screen corner does before the
// main frame runs it: guards, exclusion, deferral, and the mouse timers on
// an injected tick.

#include "core/hotkeys/HotkeyDispatch.h"

#include <gtest/gtest.h>

#include <functional>

#include <vector>

using Outcome = HotkeyActionDispatcher::Outcome;
using platform::input::MouseButton;

namespace {

// Stands in for the main window. The dispatcher only asks it questions and gives it orders, so a
// test sets the answers in the fields and reads back what was run or shown, in call order.
struct FakeTarget : HotkeyActionTarget
{
    bool accepts = true;
    bool offer = false;
    // Differs from the desktop's default foreground of 100, so a test has to set the foreground to
    // this value to look as if our own window were in front.
    std::uint64_t ownWindow = 7;
    std::vector<int> ran;
    std::vector<bool> shownAtMouse; // the suppress flag of each showing
    bool AcceptsHotkeyActions() override { return accepts; }
    bool OpenOfferedUpdate() override
    {
        // The offer is used up by being opened: the first call with an offer returns true and
        // clears it, so the next show action goes through to RunHotkeyAction.
        bool had = offer;
        offer = false;
        return had;
    }
    void RunHotkeyAction(int action) override { ran.push_back(action); }
    bool IsOwnWindow(std::uint64_t topLevel) override { return topLevel == ownWindow; }
    void ShowMainWindowAtMouse(bool suppress) override { shownAtMouse.push_back(suppress); }
};

// Stands in for the desktop. Tests change its fields between calls to play a window switch, a key
// release or another program in front.
struct FakeDesktop : HotkeyDesktop
{
    std::uint64_t foreground = 100;
    wxString program = "gedit";
    bool modifiersDown = false;
    std::vector<MouseButton> released;
    // What waits for the receiver's moment after each release.
    std::vector<std::function<void()>> afterRelease;
    std::uint64_t ForegroundWindow() override { return foreground; }
    // Every window counts as its own top level, so the foreground number can be compared directly
    // with the target's ownWindow.
    std::uint64_t TopLevelWindow(std::uint64_t window) override { return window; }
    wxString ProgramName(std::uint64_t) override { return program; }
    bool AnyModifierKeyDown() override { return modifiersDown; }
    // Keeps the continuation instead of calling it, so a test can check the state between the
    // release and the moment the other program has taken it.
    void ReleaseMouseButton(MouseButton button, std::function<void()> then) override
    {
        released.push_back(button);
        afterRelease.push_back(std::move(then));
    }
};

// The dispatcher is declared last because members are built in declaration order and it is given
// the other three. Tests change those after construction and expect the next call to see it.
struct Fixture
{
    FakeTarget target;
    FakeDesktop desktop;
    HotkeyAppFilter filter;
    HotkeyActionDispatcher dispatcher{target, desktop, filter};
};

} // namespace

TEST(HotkeyAppFilter, PatternAndMatch)
{
    HotkeyAppFilter f;
    EXPECT_EQ(f.Pattern(), "*");
    EXPECT_FALSE(f.IsExcluded("gedit"));
    // Paths are separated by "*". Each is cut to its file name and lower-cased, ".exe" is dropped
    // but another extension such as ".bin" stays, and the empty entry in "**" disappears.
    f.Configure("/usr/bin/GEdit*C:\\Tools\\KeePass.exe**/opt/x/term.bin*");
    EXPECT_EQ(f.Pattern(), "*gedit*keepass*term.bin*");
    struct Case
    {
        const char* name;
        bool excluded;
    };
    // Whole names must match, in any case: "edit" is not found inside "gedit", and "term" does not
    // stand for "term.bin".
    const Case cases[] = {{"gedit", true},  {"GEDIT", true},  {"keepass", true}, {"term", false},
                          {"edit", false},  {"", false},      {"xterm", false}};
    for (const Case& c : cases)
        EXPECT_EQ(f.IsExcluded(c.name), c.excluded) << c.name;
}

TEST(HotkeyDispatch, GuardsAndExclusion)
{
    Fixture f;
    EXPECT_EQ(f.dispatcher.Dispatch(0, 0), Outcome::Ignored);
    EXPECT_EQ(f.dispatcher.Dispatch(17, 0), Outcome::Ignored); // reserved
    f.target.accepts = false;
    EXPECT_EQ(f.dispatcher.Dispatch(1, 0), Outcome::Ignored);
    f.target.accepts = true;
    EXPECT_EQ(f.dispatcher.Dispatch(1, 0), Outcome::Ran);

    f.filter.Configure("/usr/bin/gedit");
    for (int action = 1; action <= 13; ++action) {
        // A tap key of 0 means a grabbed combination. Exclusion must treat both kinds alike.
        for (int tapKey : {0, 162}) {
            bool spared = action == 10 || action == 13;
            EXPECT_EQ(f.dispatcher.Dispatch(action, tapKey), spared ? Outcome::Ran : Outcome::Excluded)
                << action << " tap " << tapKey;
        }
    }
    // The 1 ran before the filter was set. Actions 10 and 13 then ran once for each tap key, and
    // the excluded ones never reached the target.
    EXPECT_EQ(f.target.ran, (std::vector<int>{1, 10, 10, 13, 13}));

    // A program that cannot be told is never excluded.
    f.desktop.program = "";
    EXPECT_EQ(f.dispatcher.Dispatch(6, 0), Outcome::Ran);
}

TEST(HotkeyDispatch, UpdateOfferTakesThePlaceOfTheWindow)
{
    Fixture f;
    f.target.offer = true;
    EXPECT_EQ(f.dispatcher.Dispatch(2, 0), Outcome::Ran); // not a show action
    // Action 2 left the offer alone. The first show action opens it instead of the window, and the
    // second one runs as usual.
    EXPECT_EQ(f.dispatcher.Dispatch(6, 0), Outcome::UpdateOffered);
    EXPECT_EQ(f.dispatcher.Dispatch(6, 0), Outcome::Ran);
    EXPECT_EQ(f.target.ran, (std::vector<int>{2, 6}));
}

TEST(HotkeyDispatch, TappedPasteWaitsForTheModifiers)
{
    Fixture f;
    f.desktop.modifiersDown = true;
    // While a modifier is down, the tapped paste is held in the dispatcher, and each
    // OnDeferredTick tries it again until it runs or is dropped.
    EXPECT_EQ(f.dispatcher.Dispatch(4, 162), Outcome::Deferred);
    EXPECT_EQ(f.dispatcher.OnDeferredTick(), Outcome::Deferred);
    EXPECT_TRUE(f.target.ran.empty());
    f.desktop.modifiersDown = false;
    EXPECT_EQ(f.dispatcher.OnDeferredTick(), Outcome::Ran);
    EXPECT_FALSE(f.dispatcher.HasDeferred());
    EXPECT_EQ(f.dispatcher.OnDeferredTick(), Outcome::Ignored);
    EXPECT_EQ(f.target.ran, std::vector<int>{4});

    // Another window came to the front: dropped.
    f.desktop.modifiersDown = true;
    // Deferred with window 100 in front. The tick finds 200 there and drops the paste although the
    // modifiers are still down, so it can't land in the wrong window.
    EXPECT_EQ(f.dispatcher.Dispatch(5, 164), Outcome::Deferred);
    f.desktop.foreground = 200;
    EXPECT_EQ(f.dispatcher.OnDeferredTick(), Outcome::Ignored);
    EXPECT_FALSE(f.dispatcher.HasDeferred());
    EXPECT_EQ(f.target.ran, std::vector<int>{4});

    // A newer deferral replaces the older one; other actions never wait.
    EXPECT_EQ(f.dispatcher.Dispatch(4, 162), Outcome::Deferred);
    EXPECT_EQ(f.dispatcher.Dispatch(5, 162), Outcome::Deferred);
    // Action 1 overtakes the waiting 5 without cancelling it, which gives the order 4, 1, 5. The
    // replaced 4 does not run a second time.
    EXPECT_EQ(f.dispatcher.Dispatch(1, 162), Outcome::Ran);
    f.desktop.modifiersDown = false;
    EXPECT_EQ(f.dispatcher.OnDeferredTick(), Outcome::Ran);
    EXPECT_EQ(f.target.ran, (std::vector<int>{4, 1, 5}));

    // A grab runs at once: its handler waits for the keys itself.
    f.desktop.modifiersDown = true;
    EXPECT_EQ(f.dispatcher.Dispatch(4, 0), Outcome::Ran);
}

TEST(MouseActivation, Corners)
{
    std::array<bool, 4> all{true, true, true, true};
    struct Case
    {
        int x, y;
        std::array<bool, 4> enabled;
        int corner;
    };
    // Corners count 1 top left, 2 top right, 3 bottom left, 4 bottom right, and enabled is indexed
    // by corner minus one. A corner reaches 4 pixels in from the edge: on a width of 1280, x =
    // 1276 is inside and 1275 is not. Positions beyond the edge still count.
    const Case cases[] = {
        {0, 0, all, 1},          {4, 4, all, 1},          {5, 0, all, 0},           {-3, -2, all, 1},
        {1279, 0, all, 2},       {1276, 4, all, 2},       {1275, 0, all, 0},        {0, 799, all, 3},
        {1279, 799, all, 4},     {640, 0, all, 0},        {0, 0, {false, true, true, true}, 0},
        {1279, 799, {true, false, false, false}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CornerAt(c.x, c.y, 1280, 800, c.enabled), c.corner) << c.x << "," << c.y;
}

TEST(MouseActivation, HeldButtonAndCornerTimers)
{
    MouseActivationOptions options;
    options.MouseMode = 2;
    options.MouseDelay = 1000;
    options.MouseCorner[0] = true;
    MouseActivation m;
    m.SetOptions(options);
    using F = MouseActivation::Fired;

    // Other buttons do nothing; a release in time stops the timer.
    m.OnButton(MouseButton::Left, true, 10, 10, 0);
    EXPECT_FALSE(m.NextWait(0));
    m.OnButton(MouseButton::Right, true, 300, 200, 1000);
    // Pressed at 1000 with a delay of 1000, so it is due at 2000 and 600 ms remain at 1400. The
    // release at 1999 comes one millisecond before that.
    EXPECT_EQ(m.NextWait(1400), 600u);
    m.OnButton(MouseButton::Right, false, 300, 200, 1999);
    EXPECT_EQ(m.Poll(2500), F::None);

    m.OnButton(MouseButton::Right, true, 300, 200, 3000);
    EXPECT_EQ(m.Poll(3999), F::None);
    EXPECT_EQ(m.Poll(4000), F::Hold);
    EXPECT_EQ(m.Poll(5000), F::None); // one-shot
    EXPECT_EQ(m.HoldStartX(), 300);
    EXPECT_EQ(m.HoldStartY(), 200);

    // The corner timer restarts with each move in the corner and stops
    // with a move out of it.
    m.OnMotion(2, 2, 1280, 800, 10000);
    // At 10300 the first move is 300 ms old but this one only 100. It fires by 10500, well short
    // of MouseDelay, so the corner does not use the hold delay.
    m.OnMotion(0, 1, 1280, 800, 10200);
    EXPECT_EQ(m.Poll(10300), F::None);
    EXPECT_EQ(m.Poll(10500), F::Corner);
    EXPECT_EQ(m.Poll(11000), F::None);
    m.OnMotion(0, 0, 1280, 800, 12000);
    m.OnMotion(50, 50, 1280, 800, 12100);
    EXPECT_EQ(m.Poll(13000), F::None);
    EXPECT_FALSE(m.NextWait(13000));

    // The tick wraps.
    m.OnButton(MouseButton::Right, true, 0, 0, 0xFFFFFF00u);
    // The press came 256 ms before the wrap. 0x100 is 512 ms after it, and 0x2E8 (744) is exactly
    // 1000 ms after it, so elapsed time has to be taken by unsigned subtraction.
    EXPECT_EQ(m.Poll(0x100), F::None);
    EXPECT_EQ(m.Poll(0x2E8), F::Hold);
}

TEST(MouseActivation, HoldChecksBeforeShowing)
{
    Fixture f;
    MouseActivationOptions options;
    options.MouseMode = 2;
    options.MouseMoveDelta = 15;
    // 16 pixels sideways, and in the next call 16 upwards, exceed the allowed 15.
    EXPECT_EQ(f.dispatcher.OnMouseHold(options, 100, 100, 116, 100), Outcome::Ignored); // moved
    EXPECT_EQ(f.dispatcher.OnMouseHold(options, 100, 100, 100, 84), Outcome::Ignored);
    f.desktop.foreground = f.target.ownWindow;
    EXPECT_EQ(f.dispatcher.OnMouseHold(options, 100, 100, 100, 100), Outcome::Ignored); // own window
    f.desktop.foreground = 100;
    f.filter.Configure("gedit");
    EXPECT_EQ(f.dispatcher.OnMouseHold(options, 100, 100, 100, 100), Outcome::Excluded);
    // The program filter holds for the screen corner too, not just for the held button.
    EXPECT_EQ(f.dispatcher.OnScreenCorner(), Outcome::Excluded);
    f.filter.Configure("");
    // Each axis is measured by itself: 15 right and 15 up pass, though the straight distance is
    // about 21.
    EXPECT_EQ(f.dispatcher.OnMouseHold(options, 100, 100, 115, 85), Outcome::Ran);
    EXPECT_EQ(f.desktop.released, std::vector<MouseButton>{MouseButton::Right});
    // The window waits for the other program to take the release, without
    // the dispatcher waiting.
    EXPECT_TRUE(f.target.shownAtMouse.empty()) << "shown before the release was taken";
    ASSERT_EQ(f.desktop.afterRelease.size(), 1u);
    f.desktop.afterRelease[0]();
    // With no button release to wait for, the window is shown within the call and no continuation
    // is stored.
    options.MouseMode = 1;
    options.MouseSendKeyUp = false;
    EXPECT_EQ(f.dispatcher.OnMouseHold(options, 100, 100, 100, 100), Outcome::Ran);
    EXPECT_EQ(f.desktop.released.size(), 1u);
    EXPECT_EQ(f.dispatcher.OnScreenCorner(), Outcome::Ran);
    // The suppress flag is true only for the showing that followed a synthetic release. The hold
    // without one and the corner pass false.
    EXPECT_EQ(f.target.shownAtMouse, (std::vector<bool>{true, false, false}));
}
