// The real program's options pages with number boxes (the history tab's
// Database page, the clip preview page): opened with F4 at the page the
// settings remember, they make the toolkit print no CRITICAL.

#include "gui/AppTestEnv.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

using namespace std::chrono_literals;

namespace {

using testsupport::WaitFor;

void Xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = testsupport::Run(argv, {}, 10s);
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;
}

TEST(ToolkitWarningsApp, OptionsPagesWithNumberBoxesShowWithoutCriticals)
{
    const std::pair<const char*, const char*> pages[] = {{"Clipboard history", "options-running-history-database"},
                                                         {"Clip preview", "options-running-clip-preview"}};
    for (const auto& [page, file] : pages) {
        SCOPED_TRACE(page);
        testsupport::AppTestEnv env;
        // Ctrl+Shift+K shows the main window; no tray host here.
        std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\n"
                                        << "OptionsPage=" << page << "\n"
                                        << "[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n"
                                        << "[Tab/1]\ntype=1\nDBPath=" << env.DataFolder() << "/history/clips.db\n";
        testsupport::Child app(env.Command());
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();

        Xdotool({"key", "ctrl+shift+k"});
        ASSERT_TRUE(testsupport::WaitForKeyboardFocus("Kestrivon")) << app.StderrSoFar();
        Xdotool({"key", "F4"});
        const std::string dialog = testsupport::WaitForWindow(app.Pid(), "Options");
        ASSERT_FALSE(dialog.empty()) << app.StderrSoFar();
        // Shown and drawn: the page has been laid out and allocated.
        Xdotool({"windowactivate", "--sync", dialog});
        const wxImage shot = testsupport::Screenshot(
            dialog, testsupport::ScreenshotFolder() / (std::string(file) + "-light.png"), false);
        EXPECT_TRUE(shot.IsOk());
        Xdotool({"key", "Escape"});
        EXPECT_TRUE(WaitFor([&] { return testsupport::OnlyMainFrameVisible(app.Pid()); }, 10s));

        app.Signal(SIGTERM);
        ASSERT_TRUE(app.Wait(10s).has_value());
        EXPECT_EQ(app.StderrSoFar().find("CRITICAL"), std::string::npos) << app.StderrSoFar();
    }
}

} // namespace
