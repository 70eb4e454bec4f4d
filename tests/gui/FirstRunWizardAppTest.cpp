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
using testsupport::WindowTitled;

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
        if (c.signal == SIGTERM) {
            EXPECT_EQ(ended->exitCode, 0) << ended->err; // the open wizard does not keep it from ending
        }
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

// Closed with the window manager (Alt+F4), the wizard asks first; No keeps
// it open and unseen, Yes closes it and counts it as seen.
TEST(FirstRunWizardApp, ClosedByTheWindowManagerAsksAndYesCountsAsSeen)
{
    testsupport::AppTestEnv env;
    std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n";
    testsupport::Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    const std::string wizard = testsupport::WaitForWindow(app.Pid(), kWizardTitle);
    ASSERT_FALSE(wizard.empty()) << testsupport::VisibleWindows(app.Pid());

    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        ASSERT_TRUE(testsupport::PressKeysIn(wizard, {"alt+F4"}));
        // The question box carries the program's name as its title.
        std::string box;
        ASSERT_TRUE(testsupport::WaitFor([&] { return !(box = WindowTitled(app.Pid(), "Kestrivon")).empty(); }, 15s))
            << "no question: " << testsupport::VisibleWindows(app.Pid());
        ASSERT_TRUE(testsupport::PressKeysIn(box, {yes ? "alt+y" : "Escape"}));
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return testsupport::VisibleWindows(app.Pid()).find(box) == std::string::npos; }, 10s))
            << "the question stayed";
        if (yes) {
            EXPECT_TRUE(testsupport::WaitFor([&] { return WindowTitled(app.Pid(), kWizardTitle).empty(); }, 10s))
                << "the wizard stayed open";
            EXPECT_TRUE(testsupport::WaitFor(
                [&] { return ReadText(env.ConfigFile()).find("Wizard=1") != std::string::npos; }, 10s))
                << ReadText(env.ConfigFile());
        } else {
            EXPECT_FALSE(WindowTitled(app.Pid(), kWizardTitle).empty()) << "No closed the wizard";
            EXPECT_EQ(ReadText(env.ConfigFile()).find("Wizard=1"), std::string::npos) << ReadText(env.ConfigFile());
        }
    }
    app.Signal(SIGTERM);
    auto ended = app.Wait(10s);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->exitCode, 0) << ended->err;
}

} // namespace
