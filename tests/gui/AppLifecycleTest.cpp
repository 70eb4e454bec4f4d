#include "gui/AppTestEnv.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace {

// The program starts on the headless display, shows nothing modal, and ends
// cleanly on a termination request.
TEST(AppLifecycle, StartsHiddenAndEndsOnSignal)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        testsupport::AppTestEnv env;
        testsupport::Child app(env.Command());
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();

        // No window of ours is mapped: the main frame starts hidden and no
        // dialog pops up.
        EXPECT_EQ(testsupport::VisibleWindows(app.Pid()), "");

        app.Signal(sig);
        auto result = app.Wait(2s);
        ASSERT_TRUE(result.has_value()) << "still running 2 s after the signal";
        EXPECT_EQ(result->signal, 0);
        EXPECT_EQ(result->exitCode, 0) << result->err;
        EXPECT_NE(result->err.find("exiting"), std::string::npos) << result->err;
    }
}

} // namespace
