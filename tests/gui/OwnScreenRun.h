#pragma once

// A test that needs a screen of a size the session's does not have (a
// 1366 x 768 laptop) runs once more, as a program of its own, on an X
// server of that size: the toolkit keeps the display it started on.

#include "support/OwnDisplay.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <wx/gdicmn.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace testsupport {

// Set in the run that a test started on a screen of its own.
constexpr const char* kOwnScreenVariable = "KESTRIVON_LAYOUT_OWN_SCREEN";

// Whether the running test wants a screen of `width` x `height` (0: the
// session's) that it is not on; it then calls RunOnOwnScreen and ends.
inline bool WantsOwnScreen(int width, int height)
{
    if (width <= 0 || wxGetDisplaySize() == wxSize(width, height))
        return false;
    EXPECT_EQ(std::getenv(kOwnScreenVariable), nullptr)
        << "the own screen is " << wxGetDisplaySize().x << "x" << wxGetDisplaySize().y;
    return true;
}

// The running test, again, on a screen of `width` x `height`.
inline void RunOnOwnScreen(int width, int height)
{
    OwnDisplay display(width, height);
    ASSERT_FALSE(display.Name().empty()) << display.Problem();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const ProcessResult r = Run({"env", "DISPLAY=" + display.Name(), std::string(kOwnScreenVariable) + "=1",
                                 std::string(self, size_t(n)),
                                 std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
                                {}, std::chrono::seconds(280));
    EXPECT_TRUE(r.finished) << "still running at its deadline:\n" << r.out;
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

} // namespace testsupport
