// The real program started more than once under the headless session: a
// second start hands a request to the first copy and ends; a lock and socket
// left by a killed copy do not stop the next one; start-up problems with the
// data folder or the settings file are reported, never crashed on.

#include "gui/AppTestEnv.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <wx/utils.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

using namespace std::chrono_literals;
using testsupport::AppTestEnv;
using testsupport::Child;

using testsupport::VisibleWindows;
using testsupport::WaitFor;

namespace fs = std::filesystem;

namespace {

size_t Count(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
        ++n;
    return n;
}

std::string ActiveWindow()
{
    auto r = testsupport::Run({"xdotool", "getactivewindow"}, {}, 5s);
    return r.out;
}

// The second start ends with 0 at once; the first copy shows its window for
// that one request, and a further start (with the window shown and active)
// hides it again.
TEST(SingleInstance, SecondStartTogglesTheFirstAndEnds)
{
    AppTestEnv env;
    Child first(env.Command());
    ASSERT_TRUE(first.WaitForStderr("started", 15s)) << first.StderrSoFar();
    EXPECT_EQ(VisibleWindows(first.Pid()), "");

    struct stat st{};
    ASSERT_EQ(stat(env.InstanceFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string socket = env.InstanceFolder() + "/Kestrivon_" + wxGetUserId().ToStdString() + "_server";
    ASSERT_EQ(lstat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    auto second = testsupport::Run(env.Command(), {}, 15s);
    ASSERT_TRUE(second.finished) << "second copy still running";
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.err.find("started"), std::string::npos) << "second copy started fully";

    ASSERT_TRUE(first.WaitForStderr("Main window shown", 10s)) << first.StderrSoFar();
    std::string shown;
    ASSERT_TRUE(WaitFor([&] { return !(shown = VisibleWindows(first.Pid())).empty(); }, 5s));
    ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == shown; }, 5s))
        << "active " << ActiveWindow() << ", ours " << shown;

    auto third = testsupport::Run(env.Command(), {}, 15s);
    ASSERT_TRUE(third.finished);
    EXPECT_EQ(third.exitCode, 0) << third.err;
    ASSERT_TRUE(first.WaitForStderr("Main window hidden", 10s)) << first.StderrSoFar();
    EXPECT_TRUE(WaitFor([&] { return VisibleWindows(first.Pid()).empty(); }, 5s));
    EXPECT_EQ(Count(first.StderrSoFar(), "Main window"), 2u) << first.StderrSoFar();

    first.Signal(SIGTERM);
    auto end = first.Wait(5s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exitCode, 0);
}

// kill -9 leaves the lock file and the socket behind; the next start takes
// over as the first copy and answers later starts.
TEST(SingleInstance, StaleSocketOfAKilledCopyDoesNotBlock)
{
    AppTestEnv env;
    const std::string socket = env.InstanceFolder() + "/Kestrivon_" + wxGetUserId().ToStdString() + "_server";
    {
        Child killed(env.Command());
        ASSERT_TRUE(killed.WaitForStderr("started", 15s)) << killed.StderrSoFar();
        killed.Signal(SIGKILL);
        ASSERT_TRUE(killed.Wait(5s).has_value());
    }
    ASSERT_TRUE(fs::exists(fs::symlink_status(socket))) << "no stale socket to test with";

    Child next(env.Command());
    ASSERT_TRUE(next.WaitForStderr("started", 15s)) << next.StderrSoFar();
    auto second = testsupport::Run(env.Command(), {}, 15s);
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(next.WaitForStderr("Main window shown", 10s)) << next.StderrSoFar();
}

// A data folder that cannot be made gives one clear error message and a
// non-zero exit once it is closed; nothing is left half-made.
TEST(SingleInstance, UnusableDataFolderIsReportedAndEnds)
{
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        const bool dark = std::string(theme) == "dark";
        AppTestEnv env;
        const std::string blocker = env.DataHome() + "/blocker";
        std::ofstream(blocker) << "a file where the data folder's parent should be";
        Child app(env.Command({"XDG_DATA_HOME=" + blocker, dark ? "GTK_THEME=Adwaita:dark" : "GTK_THEME=Adwaita"}));
        ASSERT_TRUE(app.WaitForStderr("cannot start", 15s)) << app.StderrSoFar();

        const std::string dialog = testsupport::WaitForWindow(app.Pid(), "Kestrivon");
        ASSERT_FALSE(dialog.empty()) << app.StderrSoFar();
        ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", dialog}, {}, 10s).finished);
        EXPECT_TRUE(testsupport::Screenshot(dialog, testsupport::ScreenshotFolder() /
                                                        ("startup-error-" + std::string(theme) + ".png"),
                                            dark)
                        .IsOk());

        auto key = testsupport::Run({"xdotool", "windowactivate", "--sync", dialog, "key", "Return"}, {}, 10s);
        ASSERT_TRUE(key.finished && key.exitCode == 0) << key.err;
        auto result = app.Wait(10s);
        ASSERT_TRUE(result.has_value()) << "still running after the error was closed";
        EXPECT_EQ(result->signal, 0);
        EXPECT_EQ(result->exitCode, 1);
        EXPECT_NE(app.StderrSoFar().find("Cannot create the folder"), std::string::npos) << app.StderrSoFar();
        EXPECT_TRUE(fs::is_regular_file(blocker));
    }
}

// A damaged settings file at start: restored from the backup, the damaged
// one kept aside, a message says so, and the program runs.
TEST(SingleInstance, DamagedSettingsAreRestoredAtStart)
{
    AppTestEnv env;
    const std::string good = std::string(testsupport::kSettledConfig) + "[Options]\nMarker=42\n";
    std::ofstream(env.ConfigFile() + ".bak") << good;
    std::ofstream(env.ConfigFile(), std::ios::binary) << std::string("\0\xff\x01garbage", 10);

    Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    EXPECT_NE(app.StderrSoFar().find("restored from its backup copy"), std::string::npos)
        << app.StderrSoFar();
    EXPECT_EQ(VisibleWindows(app.Pid()), "") << "a dialog was shown";
    std::ifstream in(env.ConfigFile());
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Marker=42"), std::string::npos) << text.str();
    size_t kept = 0;
    for (const auto& e : fs::directory_iterator(env.DataFolder()))
        kept += e.path().filename().string().find(".broken-") != std::string::npos;
    EXPECT_EQ(kept, 1u);

    app.Signal(SIGTERM);
    ASSERT_TRUE(app.Wait(5s).has_value());
}

} // namespace
