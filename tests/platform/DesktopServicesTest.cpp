// The X11 side of the input and window services: the focus watch hears the
// window manager switch windows, and a key sent as soon as the focus wait
// ends reaches the window that was waited for.

#include "core/shell/PasteTargetFocus.h"
#include "platform/DesktopServices.h"
#include "platform/KeyCodes.h"

#include "platform/InputTestWindow.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <wx/app.h>

namespace {

TEST(DesktopServices, TheFocusWatchHearsActivationAndTheKeyFollowsTheWait)
{
    platform::WindowService& windows = platform::DesktopWindows();
    testpeer::TextWindow first("first window", wxPoint(40, 40));
    testpeer::TextWindow second("second window", wxPoint(500, 300));
    ASSERT_TRUE(second.Focus());
    ASSERT_TRUE(first.Focus());
    EXPECT_TRUE(windows.HasKeyboardFocus(first.Id()));
    EXPECT_TRUE(windows.HasKeyboardFocus(0));
    EXPECT_FALSE(windows.HasKeyboardFocus(second.Id()));

    int changes = 0;
    auto watch = windows.WatchFocus(second.Id(), [&] { ++changes; });
    ASSERT_NE(watch, nullptr);
    ASSERT_TRUE(windows.ActivateWindow(second.Id()));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return changes > 0 && windows.HasKeyboardFocus(second.Id()); }));
    watch.reset();

    // Back to the first window through the wait the paste uses, and a key
    // at once: it must land in the first window, not in the second.
    shell::PasteTargetFocus focus(windows);
    ASSERT_TRUE(focus.RequestActivation(first.Id()));
    ASSERT_TRUE(focus.WaitForFocus(first.Id(), 5000));
    ASSERT_TRUE(platform::DesktopInput().SendKeyPress('Q'));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return first.Utf8() == "q"; })) << first.Utf8();
    EXPECT_EQ(second.Utf8(), "");
}

TEST(DesktopServices, RunningEventsEndsAtTheEventOrAtTheBound)
{
    platform::WindowService& windows = platform::DesktopWindows();
    bool posted = false;
    wxTheApp->CallAfter([&] { posted = true; });
    EXPECT_TRUE(windows.RunEventsUntil([&] { return posted; }, 10000));

    int asked = 0;
    EXPECT_FALSE(windows.RunEventsUntil(
        [&] {
            ++asked;
            return false;
        },
        20));
    EXPECT_GE(asked, 1);
}

} // namespace
