// Keeping a window above the others through the session's window manager.

#include "platform/KeepAbove.h"

#include "platform/InputTestWindow.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

namespace {

// SetKeepAbove's result only says that the request was accepted. The state itself changes later,
// so each change is waited for by polling IsKeptAbove.
TEST(KeepAbove, TogglesTheWindowManagerStateAndReadsItBack)
{
    testpeer::TextWindow w("keep above window");
    ASSERT_TRUE(w.WaitManaged());
    EXPECT_FALSE(platform::IsKeptAbove(w.Id()));
    // Every step flips the state left by the one before, starting from the false just checked, so
    // a wait cannot succeed on an old value.
    for (bool above : {true, false, true, false}) {
        ASSERT_TRUE(platform::SetKeepAbove(w.Id(), above));
        EXPECT_TRUE(testsupport::PumpUntil([&] { return platform::IsKeptAbove(w.Id()) == above; }))
            << "above=" << above;
    }
    // A child window's id names its top-level window.
    ASSERT_TRUE(platform::SetKeepAbove(platform::WindowIdOfNativeHandle(w.text->GetHandle()), true));
    // The loop ended with false, so true here can only come from the request made through the
    // child.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return platform::IsKeptAbove(w.Id()); }));
}

TEST(KeepAbove, UnknownWindowsAreRefused)
{
    EXPECT_FALSE(platform::SetKeepAbove(0, true));
    EXPECT_FALSE(platform::IsKeptAbove(0));
    EXPECT_FALSE(platform::SetKeepAbove(0x7ffffff0, true));
    EXPECT_FALSE(platform::IsKeptAbove(0x7ffffff0));
}

} // namespace
