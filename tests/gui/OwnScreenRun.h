#pragma once

// A test that needs a screen of a size the session's does not have (a
// 1366 x 768 laptop) runs once more, as a program of its own, on an X
// server of that size (testsupport::RunThisTestOnOwnScreen).

#include "support/OwnDisplay.h"

#include <gtest/gtest.h>

#include <wx/gdicmn.h>

namespace testsupport {

// Whether the running test wants a screen of `width` x `height` (0: the
// session's) that it is not on; it then calls RunThisTestOnOwnScreen and
// ends.
inline bool WantsOwnScreen(int width, int height)
{
    if (width <= 0 || wxGetDisplaySize() == wxSize(width, height))
        return false;
    EXPECT_FALSE(IsOwnScreenRun()) << "the own screen is " << wxGetDisplaySize().x << "x" << wxGetDisplaySize().y;
    return true;
}

} // namespace testsupport
