// The real program greets a new user with the first-run wizard once: the
// first start shows it and records so at once, a later start does not,
// even when the wizard was never finished.

#include "gui/AppTestEnv.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

using namespace std::chrono_literals;

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FirstRunWizardApp, ShownAtTheFirstStartOnly)
{
    testsupport::AppTestEnv env;
    // A language is stored (no question), the wizard has never run.
    std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n";

    testsupport::Child first(env.Command());
    ASSERT_TRUE(first.WaitForStderr("started", 15s)) << first.StderrSoFar();
    EXPECT_FALSE(testsupport::WaitForWindow(first.Pid(), "Configuration Wizard for Kestrivon").empty())
        << testsupport::VisibleWindows(first.Pid());
    // Recorded at once, before the wizard is finished.
    EXPECT_NE(ReadText(env.ConfigFile()).find("Wizard=1"), std::string::npos) << ReadText(env.ConfigFile());
    // The open wizard does not keep the program from ending.
    first.Signal(SIGTERM);
    auto ended = first.Wait(10s);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->exitCode, 0) << ended->err;

    testsupport::Child again(env.Command());
    ASSERT_TRUE(again.WaitForStderr("started", 15s)) << again.StderrSoFar();
    EXPECT_TRUE(testsupport::OnlyMainFrameVisible(again.Pid())) << "the wizard came again";
    again.Signal(SIGTERM);
    auto result = again.Wait(10s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0) << result->err;
}

} // namespace
