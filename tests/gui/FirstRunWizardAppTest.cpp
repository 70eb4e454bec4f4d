// The real program greets a new user with the first-run wizard until the
// user has closed it: a start that ends with the wizard still open shows it
// again the next time.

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

TEST(FirstRunWizardApp, ShownAgainUntilClosed)
{
    testsupport::AppTestEnv env;
    // A language is stored (no question), the wizard has never run.
    std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n";

    testsupport::Child first(env.Command());
    ASSERT_TRUE(first.WaitForStderr("started", 15s)) << first.StderrSoFar();
    EXPECT_FALSE(testsupport::WaitForWindow(first.Pid(), "Configuration Wizard for Kestrivon").empty())
        << testsupport::VisibleWindows(first.Pid());
    // Not seen yet: it is still open.
    EXPECT_EQ(ReadText(env.ConfigFile()).find("Wizard=1"), std::string::npos) << ReadText(env.ConfigFile());
    // The open wizard does not keep the program from ending.
    first.Signal(SIGTERM);
    auto ended = first.Wait(10s);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->exitCode, 0) << ended->err;

    testsupport::Child again(env.Command());
    ASSERT_TRUE(again.WaitForStderr("started", 15s)) << again.StderrSoFar();
    EXPECT_FALSE(testsupport::WaitForWindow(again.Pid(), "Configuration Wizard for Kestrivon").empty())
        << "the wizard did not come again: " << testsupport::VisibleWindows(again.Pid());
    again.Signal(SIGTERM);
    auto result = again.Wait(10s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0) << result->err;
}

} // namespace
