// The real program greets a new user with the first-run wizard until the
// user has closed it: a start that ends with the wizard still open, quit or
// killed, shows it again the next time, and the main window forms without a
// toolkit complaint each time.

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

constexpr char kWizardTitle[] = "Configuration Wizard for Kestrivon";

TEST(FirstRunWizardApp, ShownAgainUntilClosed)
{
    struct Case
    {
        const char* name;
        int signal;
    };
    // SIGTERM quits in order (settings saved); SIGKILL leaves nothing to save.
    for (const Case c : {Case{"quit", SIGTERM}, Case{"killed", SIGKILL}}) {
        SCOPED_TRACE(c.name);
        testsupport::AppTestEnv env;
        // A language is stored (no question), the wizard has never run.
        std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n";

        testsupport::Child first(env.Command());
        ASSERT_TRUE(first.WaitForStderr("started", 15s)) << first.StderrSoFar();
        EXPECT_FALSE(testsupport::WaitForWindow(first.Pid(), kWizardTitle).empty())
            << testsupport::VisibleWindows(first.Pid());
        EXPECT_FALSE(testsupport::WaitForWindow(first.Pid(), "Kestrivon: ").empty())
            << testsupport::VisibleWindows(first.Pid());
        // Not seen yet: it is still open.
        EXPECT_EQ(ReadText(env.ConfigFile()).find("Wizard=1"), std::string::npos) << ReadText(env.ConfigFile());
        first.Signal(c.signal);
        auto ended = first.Wait(10s);
        ASSERT_TRUE(ended.has_value());
        if (c.signal == SIGTERM)
            EXPECT_EQ(ended->exitCode, 0) << ended->err; // the open wizard does not keep it from ending
        EXPECT_EQ(first.StderrSoFar().find("CRITICAL"), std::string::npos) << first.StderrSoFar();
        EXPECT_EQ(ReadText(env.ConfigFile()).find("Wizard=1"), std::string::npos) << ReadText(env.ConfigFile());

        testsupport::Child again(env.Command());
        ASSERT_TRUE(again.WaitForStderr("started", 15s)) << again.StderrSoFar();
        EXPECT_FALSE(testsupport::WaitForWindow(again.Pid(), kWizardTitle).empty())
            << "the wizard did not come again: " << testsupport::VisibleWindows(again.Pid());
        // The main window is up beside it.
        EXPECT_FALSE(testsupport::WaitForWindow(again.Pid(), "Kestrivon: ").empty())
            << testsupport::VisibleWindows(again.Pid());
        again.Signal(SIGTERM);
        auto result = again.Wait(10s);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->exitCode, 0) << result->err;
        // The main window formed at its own size, not below what its menu
        // bar and toolbars need.
        EXPECT_EQ(again.StderrSoFar().find("CRITICAL"), std::string::npos) << again.StderrSoFar();
        EXPECT_EQ(again.StderrSoFar().find("Negative content"), std::string::npos) << again.StderrSoFar();
    }
}

} // namespace
