#include "core/shell/ConfigFile.h"
#include "gui/AppTestEnv.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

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

// Asking for the usage needs no display: it is printed before the toolkit
// starts. Any other command line still needs one, and says so.
TEST(AppLifecycle, UsageNeedsNoDisplay)
{
    struct Case
    {
        std::vector<std::string> args;
        bool usage;  // else: fails, telling why on stderr
    };
    const Case cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--portable", "--help"}, true},
        {{"--bogus"}, false},
        {{"--portable"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() == 1 ? c.args[0] : c.args[0] + " " + c.args[1]);
        testsupport::AppTestEnv env;
        std::vector<std::string> argv = env.Command();
        argv.insert(argv.begin() + 1, {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"});
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const testsupport::ProcessResult result = testsupport::Run(argv, {}, 10s);
        ASSERT_TRUE(result.finished) << "still running after 10 s";
        EXPECT_EQ(result.signal, 0);
        if (c.usage) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(result.out.rfind("Usage: kestrivon", 0), 0u) << result.out;
            EXPECT_NE(result.out.find("--portable"), std::string::npos) << result.out;
        } else {
            EXPECT_NE(result.exitCode, 0);
            EXPECT_EQ(result.out, "");
            EXPECT_NE(result.err.find("DISPLAY"), std::string::npos) << result.err;
        }
    }
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Shows the main window (a second start asks the first copy to) and presses
// `keys` in it until a window titled `title` is there.
bool OpenFromMainWindow(testsupport::Child& app, const testsupport::AppTestEnv& env, const std::string& keys,
                        const std::string& title)
{
    const std::string frame = testsupport::CallUpMainWindow(env, app.Pid());
    if (frame.empty())
        return false;
    // The clip to save may still be on its way into the list.
    return testsupport::WaitFor([&] {
        testsupport::PressKeysIn(frame, {keys});
        return testsupport::WaitFor([&] { return !testsupport::WindowTitled(app.Pid(), title).empty(); }, 2s);
    }, 20s);
}

// A quit request (the end of the desktop session) while a modal dialog is
// open: the start's language question, the toolkit's own file dialog, the
// options dialog. The dialog is ended, the settings are saved and the
// program ends through its normal exit.
TEST(AppLifecycle, QuitSignalEndsAnOpenModalDialog)
{
    struct Case
    {
        const char* name;
        int signal;
        bool firstStart;
        std::function<bool(testsupport::Child&, const testsupport::AppTestEnv&)> open;
    } cases[] = {
        {"language question", SIGTERM, true,
         [](testsupport::Child& app, const testsupport::AppTestEnv&) {
             return !testsupport::WaitForWindow(app.Pid(), "Kestrivon:  Language").empty();
         }},
        {"file dialog", SIGTERM, false,
         [](testsupport::Child& app, const testsupport::AppTestEnv& env) {
             return OpenFromMainWindow(app, env, "ctrl+shift+s", "Save clip");
         }},
        {"options dialog", SIGHUP, false,
         [](testsupport::Child& app, const testsupport::AppTestEnv& env) {
             return OpenFromMainWindow(app, env, "F4", "Options");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::AppTestEnv env;
        if (c.firstStart)
            std::filesystem::remove(env.ConfigFile());
        testsupport::Child app(env.Command());
        std::unique_ptr<testsupport::Child> owner;
        if (!c.firstStart) {
            ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
            ASSERT_EQ(ReadText(env.ConfigFile()).find("CurrentTabNumber"), std::string::npos);
            // A clip for the file dialog to save. xclip itself is the child,
            // so that it ends with the test instead of holding its output open.
            const std::string clip = env.DataHome() + "/clip.txt";
            std::ofstream(clip) << "a clip to save";
            owner = std::make_unique<testsupport::Child>(std::vector<std::string>{
                "xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", clip});
        }
        ASSERT_TRUE(c.open(app, env)) << app.StderrSoFar();

        app.Signal(c.signal);
        auto result = app.Wait(5s);
        ASSERT_TRUE(result.has_value()) << "still running 5 s after the signal";
        EXPECT_EQ(result->signal, 0);
        EXPECT_EQ(result->exitCode, 0) << result->err;
        const std::string saved = ReadText(env.ConfigFile());
        EXPECT_TRUE(IsConfigFileHealthy(env.ConfigFile())) << saved;
        if (c.firstStart)
            // Not answered: asked again at the next start.
            EXPECT_EQ(saved.find("LanguageStr"), std::string::npos) << saved;
        else
            EXPECT_NE(saved.find("CurrentTabNumber"), std::string::npos) << saved;
    }
}

} // namespace
