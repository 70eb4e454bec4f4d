/*
 * Covers the step between asking a window to come to the front and sending it the paste keystroke.
 * The tests run on a fake desktop with its own clock: RequestActivation returns without moving the
 * time, and WaitForFocus then moves it to the event it waits for or to its bound, so end times can
 * be compared exactly. The order is request, wait, send, and a failed wait tells the caller that
 * the target does not have the keyboard. The last test leaves windows aside and checks what the
 * input service receives.
 */
#include "core/shell/PasteTargetFocus.h"
#include "core/shell/SyntheticInput.h"
#include "support/FakeDesktop.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using testsupport::FakeInput;
using testsupport::FakeWindows;

// The fixture knows windows 3, 7 and 9. Number 9 plays a bystander, and 42 further down is a
// window that does not exist.
constexpr platform::WindowId kTarget = 7;
constexpr platform::WindowId kOurs = 3;

struct PasteTargetFocusTest : ::testing::Test
{
    // Each test starts with our own window active and focused.
    PasteTargetFocusTest()
    {
        windows.windows = {kOurs, kTarget, 9};
        windows.active = windows.focus = kOurs;
        // Stamps what is sent with the fake time, so "ctrl+v@40" shows both the keys and the
        // moment they went out.
        input.onSend = [this](const std::string& what) { sentAt.push_back(what + "@" + std::to_string(windows.now)); };
    }
    FakeWindows windows;
    FakeInput input;
    // Built from windows, which must therefore be declared above it.
    shell::PasteTargetFocus focus{windows};
    std::vector<std::string> sentAt;
};

// The bound of 1200 ms is a limit and not a pause: the target takes 40 ms to come up, and the
// keystroke goes out at 40.
TEST_F(PasteTargetFocusTest, TheKeystrokeGoesOutWhenTheTargetHasTheKeyboardNotAtTheBound)
{
    windows.activationDelayMs = 40;
    ASSERT_TRUE(focus.RequestActivation(kTarget));
    EXPECT_EQ(windows.now, 0) << "the request does not wait";
    EXPECT_TRUE(focus.WaitForFocus(kTarget, 1200));
    ASSERT_TRUE(shell::SendPasteKeystroke(true, input));
    EXPECT_EQ(sentAt, std::vector<std::string>{"ctrl+v@40"});
    EXPECT_EQ(windows.log, "activate(7) wait<=1200 ");

    // A target in front with the keyboard is not waited for at all.
    windows.log.clear();
    // The target is already in front with the keyboard, so the call reports success without
    // sending a request. The log stays empty and the clock stays at 40.
    EXPECT_TRUE(focus.RequestActivation(kTarget));
    EXPECT_TRUE(focus.WaitForFocus(kTarget, 1200));
    EXPECT_EQ(windows.log, "");
    EXPECT_EQ(windows.now, 40);
}

// Being active is not enough: the wait ends in success only when the target also has the focus.
// While another window holds the keyboard the wait goes on to the bound, as the target may still
// get it. It stops early when the target no longer exists.
TEST_F(PasteTargetFocusTest, WaitsEndAtTheEventTheyWaitForOrAtTheirBound)
{
    struct Case
    {
        const char* what;
        std::function<void(FakeWindows&)> script;
        platform::WindowId target;
        bool focused;
        // Fake time at which the wait must return: the time of the deciding event, or 350 for a
        // wait that runs out.
        int endsAt;
    };
    const Case cases[] = {
        {"the focus moves into the active target", [](FakeWindows& w) { w.At(25, [&w] { w.active = w.focus = kTarget; }); },
         kTarget, true, 25},
        {"active first, the focus follows later",
         [](FakeWindows& w) {
             w.At(10, [&w] { w.active = kTarget; });
             w.At(30, [&w] { w.focus = kTarget; });
         },
         kTarget, true, 30},
        {"another window takes the keyboard", [](FakeWindows& w) { w.At(10, [&w] { w.active = w.focus = 9; }); },
         kTarget, false, 350},
        {"nothing ever happens", [](FakeWindows&) {}, kTarget, false, 350},
        {"the target goes away meanwhile", [](FakeWindows& w) { w.At(60, [&w] { w.windows.erase(kTarget); }); },
         kTarget, false, 60},
        {"no target: any active window with the keyboard",
         [](FakeWindows& w) {
             // Target 0 means that no particular window is wanted. Nothing may be active at the
             // start, or our own window would satisfy the wait at once.
             w.active = w.focus = 0;
             w.At(15, [&w] { w.active = w.focus = 9; });
         },
         0, true, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A desktop for each case, so the clock starts at 0 and no scheduled event carries over.
        FakeWindows w;
        w.windows = {kOurs, kTarget, 9};
        w.active = w.focus = kOurs;
        c.script(w);
        EXPECT_EQ(shell::PasteTargetFocus(w).WaitForFocus(c.target, 350), c.focused);
        EXPECT_EQ(w.now, c.endsAt);
        EXPECT_TRUE(w.watchers.empty()) << "the watch outlived the wait";
    }
}

// An unknown window fails at once, with no request and no time spent. A window that exists but is
// never brought forward costs the full bound.
TEST_F(PasteTargetFocusTest, ATargetThatIsGoneOrRefusedIsNotWaitedForLongerThanTheBound)
{
    EXPECT_FALSE(focus.RequestActivation(42));
    EXPECT_FALSE(focus.WaitForFocus(42, 1200));
    EXPECT_EQ(windows.log, "");
    EXPECT_EQ(windows.now, 0);

    windows.activationDelayMs = -1; // the window manager ignores the request
    windows.log.clear();
    // True means that the request was made, not that it was honoured. Only the wait after it tells
    // whether the target got the keyboard.
    EXPECT_TRUE(focus.RequestActivation(kTarget));
    EXPECT_FALSE(focus.WaitForFocus(kTarget, 1200));
    EXPECT_EQ(windows.log, "activate(7) wait<=1200 ");
    EXPECT_EQ(windows.now, 1200);
}

// Switching to the target and its keyboard are one wait with one bound: a
// target made active that never reports the focus costs that bound alone.
TEST_F(PasteTargetFocusTest, AnActiveTargetThatNeverReportsTheFocusCostsOnlyThePasteBound)
{
    // The target becomes active at 30 ms but gets no focus. The wait ends at 1200 and not at 1230,
    // so becoming active does not start the bound afresh.
    windows.activationDelayMs = 30;
    windows.activationGivesFocus = false;
    EXPECT_TRUE(focus.RequestActivation(kTarget));
    EXPECT_EQ(windows.now, 0);
    EXPECT_FALSE(focus.WaitForFocus(kTarget, 1200));
    EXPECT_EQ(windows.active, kTarget);
    EXPECT_EQ(windows.now, 1200);
}

// The delay is 64 bits wide on the way in and an int on the way out, so it is limited to 0 through
// INT_MAX. Plain truncation would turn 1 << 40 into 0, the fastest typing instead of the slowest.
TEST(SyntheticInputFlow, TypeInOptionsReachTheInputService)
{
    struct Case
    {
        std::int64_t delay;
        bool shiftReturn;
        int delayMs;
    };
    for (const Case& c : {Case{3, true, 3}, Case{-5, false, 0}, Case{int64_t(1) << 40, true, INT_MAX}}) {
        FakeInput input;
        bool doneWith = false;
        // The fake reports completion before SendText returns, which is why doneWith can be
        // checked on the next line.
        ASSERT_TRUE(shell::SendText("a\nb", c.delay, c.shiftReturn, [&](bool ok) { doneWith = ok; }, input));
        EXPECT_TRUE(doneWith);
        EXPECT_EQ(input.typed, "a\nb");
        EXPECT_EQ(input.typeOptions.delayMs, c.delayMs);
        EXPECT_EQ(input.typeOptions.shiftReturn, c.shiftReturn);
    }
    // When the service fails, the caller gets false after one attempt. The other key combination
    // is not tried in its place.
    FakeInput input;
    input.works = false;
    EXPECT_FALSE(shell::SendPasteKeystroke(false, input));
    EXPECT_EQ(input.sent, std::vector<std::string>{"shift+insert"});
}

} // namespace
