// The real program in German: the main window, the options and the quit
// question read German throughout, the toolkit's buttons included. The
// pictures are for reading the words.

#include "gui/AppTestEnv.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using testsupport::WaitFor;
using testsupport::WaitForWindow;

std::string WindowName(const std::string& id) { return testsupport::Run({"xdotool", "getwindowname", id}, {}, 5s).out; }

// A visible window of `pid` other than `other`, by the deadline.
std::string WaitForOtherWindow(pid_t pid, const std::string& other)
{
    std::string found;
    WaitFor([&] {
        std::istringstream ids(testsupport::VisibleWindows(pid));
        for (std::string id; std::getline(ids, id);)
            if (id != other) {
                found = id;
                return true;
            }
        return false;
    }, 15s);
    return found;
}

TEST(GermanScreens, MainWindowOptionsAndQuitQuestion)
{
    const fs::path shots = testsupport::ScreenshotFolder();
    testsupport::AppTestEnv env;
    // Ctrl+Shift+K shows the main window; no tray icon (no tray host here).
    std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\n"
                                       "[Options/Localization]\nLanguageStr=de\n[Stat]\nWizard=1\n";
    testsupport::Child app(env.Command({"GTK_THEME=Adwaita"}));
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();

    ASSERT_TRUE(testsupport::Run({"xdotool", "key", "ctrl+shift+k"}).finished);
    const std::string main = WaitForWindow(app.Pid(), "Kestrivon");
    ASSERT_FALSE(main.empty()) << app.StderrSoFar();
    ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", main}, {}, 10s).finished);
    // The history view in the title is German.
    EXPECT_NE(WindowName(main).find("Kestrivon: Alle Clips"), std::string::npos) << WindowName(main);
    EXPECT_TRUE(testsupport::Screenshot(main, shots / "german-main-light.png", false).IsOk());

    ASSERT_TRUE(testsupport::PressKeysIn(main, {"F4"}));
    const std::string options = WaitForWindow(app.Pid(), "Einstellungen");
    ASSERT_FALSE(options.empty()) << "no German options window";
    ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", options}, {}, 10s).finished);
    EXPECT_TRUE(testsupport::Screenshot(options, shots / "german-options-light.png", false).IsOk());
    ASSERT_TRUE(testsupport::PressKeysIn(options, {"Escape"}));
    ASSERT_TRUE(WaitFor([&] { return testsupport::OnlyMainFrameVisible(app.Pid()); }, 10s));

    // The quit question: German text, the toolkit's German buttons.
    ASSERT_TRUE(testsupport::PressKeysIn(main, {"alt+x"}));
    const std::string box = WaitForOtherWindow(app.Pid(), main);
    ASSERT_FALSE(box.empty());
    ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", box}, {}, 10s).finished);
    EXPECT_TRUE(testsupport::Screenshot(box, shots / "german-quit-light.png", false).IsOk());
    ASSERT_TRUE(testsupport::PressKeysIn(box, {"Escape"}));
    EXPECT_TRUE(WaitFor([&] { return testsupport::OnlyMainFrameVisible(app.Pid()); }, 10s));

    app.Signal(SIGTERM);
    ASSERT_TRUE(app.Wait(10s).has_value());
}

} // namespace
