// The first-start language question of the real program: shown when
// catalogs are installed and no language is stored, in the light and the
// dark desktop theme; the answer (English on Cancel) is stored, the program
// goes on and does not ask again.

#include "gui/AppTestEnv.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/utils.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace std::chrono_literals;

namespace fs = std::filesystem;

namespace {

using testsupport::Screenshot;
using testsupport::WaitFor;
using testsupport::WaitForWindow;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LanguageQuestion, FirstStartAsksOnceAndStoresTheAnswer)
{
    const fs::path shots = testsupport::ScreenshotFolder();

    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        const bool dark = std::string(theme) == "dark";
        testsupport::AppTestEnv env;
        fs::remove(env.ConfigFile()); // first start
        testsupport::Child app(env.Command({dark ? "GTK_THEME=Adwaita:dark" : "GTK_THEME=Adwaita"}));

        const std::string dialog = WaitForWindow(app.Pid(), "Kestrivon:  Language");
        ASSERT_FALSE(dialog.empty()) << app.StderrSoFar();
        EXPECT_EQ(app.StderrSoFar().find("started"), std::string::npos) << "started before the answer";

        ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", dialog}, {}, 10s).finished);
        const wxImage image = Screenshot(dialog, shots / ("language-question-" + std::string(theme) + ".png"), dark);
        ASSERT_TRUE(image.IsOk());
        EXPECT_GE(image.GetWidth(), 200);
        EXPECT_GE(image.GetHeight(), 150);

        {
            // While the question is open the first copy takes no requests: a
            // second start says so and ends without success.
            testsupport::Child second(env.Command({dark ? "GTK_THEME=Adwaita:dark" : "GTK_THEME=Adwaita"}));
            // A message box; GTK leaves the default caption "Message" off
            // the title bar, so any window of the second copy is it.
            std::string box;
            ASSERT_TRUE(WaitFor([&] { return !(box = testsupport::VisibleWindows(second.Pid())).empty(); }, 15s));
            box = box.substr(0, box.find('\n'));
            ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", box}, {}, 10s).finished);
            const wxImage picture = Screenshot(box, shots / ("instance-busy-" + std::string(theme) + ".png"), dark);
            EXPECT_TRUE(picture.IsOk());
            ASSERT_TRUE(testsupport::PressKeysIn(box, {"Return"}));
            auto result = second.Wait(10s);
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->exitCode, 1);
            EXPECT_NE(testsupport::VisibleWindows(app.Pid()).find(dialog), std::string::npos);
        }

        // Cancel in the light pass; in the dark one German, the entry below
        // English (preselected: the session's language has no catalog).
        ASSERT_TRUE(dark ? testsupport::PressKeysIn(dialog, {"Down", "Return"})
                         : testsupport::PressKeysIn(dialog, {"Escape"}));
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
        EXPECT_NE(ReadFile(env.ConfigFile()).find(dark ? "LanguageStr=de" : "LanguageStr=en"), std::string::npos)
            << ReadFile(env.ConfigFile());
        // Then the first-run wizard greets the new user.
        EXPECT_FALSE(testsupport::WaitForWindow(app.Pid(), dark ? "Einrichtungsassistent für Kestrivon"
                                                              : "Configuration Wizard for Kestrivon")
                         .empty());

        app.Signal(SIGTERM);
        ASSERT_TRUE(app.Wait(5s).has_value());
        // No toolkit complaint from the question, the wizard or the window.
        EXPECT_EQ(app.StderrSoFar().find("CRITICAL"), std::string::npos) << app.StderrSoFar();

        // The answer is kept: the next start asks nothing (it starts at
        // once). The wizard was left open, so it comes again, beside the
        // main window.
        testsupport::Child again(env.Command());
        ASSERT_TRUE(again.WaitForStderr("started", 15s)) << again.StderrSoFar();
        EXPECT_FALSE(testsupport::WaitForWindow(again.Pid(), dark ? "Einrichtungsassistent für Kestrivon"
                                                                : "Configuration Wizard for Kestrivon")
                         .empty());
        EXPECT_FALSE(testsupport::WaitForWindow(again.Pid(), "Kestrivon: ").empty());
        again.Signal(SIGTERM);
        ASSERT_TRUE(again.Wait(5s).has_value());
        EXPECT_EQ(again.StderrSoFar().find("CRITICAL"), std::string::npos) << again.StderrSoFar();
    }
}

// The second start's "busy" box comes before the program reads its
// settings; it still takes the dark theme chosen in them, on a light desktop.
TEST(LanguageQuestion, TheBusyBoxFollowsTheProgramsOwnTheme)
{
    testsupport::AppTestEnv env;
    std::ofstream(env.ConfigFile()) << "[Options]\nTheme=2\n"; // no language yet: the question holds the copy
    testsupport::Child app(env.Command({"GTK_THEME=Adwaita"}));
    const std::string dialog = WaitForWindow(app.Pid(), "Kestrivon:  Language");
    ASSERT_FALSE(dialog.empty()) << app.StderrSoFar();

    testsupport::Child second(env.Command({"GTK_THEME=Adwaita"}));
    std::string box;
    ASSERT_TRUE(WaitFor([&] { return !(box = testsupport::VisibleWindows(second.Pid())).empty(); }, 15s));
    box = box.substr(0, box.find('\n'));
    ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", box}, {}, 10s).finished);
    const fs::path shot = testsupport::ScreenshotFolder() / "instance-busy-program-dark.png";
    EXPECT_TRUE(Screenshot(box, shot, true).IsOk());
    ASSERT_TRUE(testsupport::PressKeysIn(box, {"Return"}));
    EXPECT_TRUE(second.Wait(10s).has_value());

    ASSERT_TRUE(testsupport::PressKeysIn(dialog, {"Escape"}));
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    app.Signal(SIGTERM);
    EXPECT_TRUE(app.Wait(5s).has_value());
}

} // namespace
