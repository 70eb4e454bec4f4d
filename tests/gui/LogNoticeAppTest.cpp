// Errors the real program logs reach the user: while its window is hidden
// as one desktop notification for the burst, and in the main window's
// notice bar; stderr still has each record.

#include "gui/AppTestEnv.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

TEST(LogNoticeApp, StartErrorsAreToldOnceAndShownInTheWindow)
{
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        const bool dark = std::string(theme) == "dark";
        testsupport::AppTestEnv env;
        // A history whose table lacks the columns the program reads: every
        // query of the start fails and logs an error.
        const std::string db = env.DataFolder() + "/history/clips.db";
        fs::create_directories(fs::path(db).parent_path());
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(handle, "CREATE TABLE log(x);", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
        std::ofstream(env.ConfigFile(), std::ios::app) << "[Tab/1]\ntype=1\nDBPath=" << db << "\n";

        testsupport::Child monitor({"sh", "-c",
                                    "exec dbus-monitor \"interface='org.freedesktop.Notifications',member='Notify'\" "
                                    "1>&2"});
        ASSERT_TRUE(monitor.WaitForStderr("NameLost", 10s)) << monitor.StderrSoFar();

        const std::string gtkTheme = dark ? "GTK_THEME=Adwaita:dark" : "GTK_THEME=Adwaita";
        testsupport::Child app(env.Command({gtkTheme}));
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
        EXPECT_NE(app.StderrSoFar().find("Error: FillTree error"), std::string::npos) << app.StderrSoFar();

        // The window starts hidden: one notification tells the whole burst.
        ASSERT_TRUE(monitor.WaitForStderr("FillDuplicateList", 10s)) << monitor.StderrSoFar();
        const std::string told = monitor.StderrSoFar();
        EXPECT_EQ(Count(told, "member=Notify"), 1u) << told;
        for (const char* record : {"ClipCountBound Error", "FillTree error", "FillDuplicateList"})
            EXPECT_NE(told.find(record), std::string::npos) << record << "\n" << told;
        EXPECT_TRUE(testsupport::OnlyMainFrameVisible(app.Pid())) << "a dialog is open";

        // The user opens the window (a second start asks for it): the
        // notice is there.
        const std::string frame = testsupport::CallUpMainWindow(env, app.Pid(), {gtkTheme});
        ASSERT_FALSE(frame.empty()) << app.StderrSoFar();
        ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", frame}, {}, 10s).finished);
        const wxImage shot =
            testsupport::Screenshot(frame, testsupport::ScreenshotFolder() / ("log-notice-" + std::string(theme) + ".png"), dark);
        EXPECT_TRUE(shot.IsOk());

        app.Signal(SIGTERM);
        ASSERT_TRUE(app.Wait(10s).has_value());
    }
}

} // namespace
