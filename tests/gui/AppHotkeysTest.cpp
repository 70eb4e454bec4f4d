// The real program registers its hotkeys at start: a combination that
// another client holds is logged and shown in a desktop notification, the
// others call the main window up.

#include "gui/AppTestEnv.h"
#include "platform/Hotkeys.h"
#include "platform/KeyCodes.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

using namespace std::chrono_literals;
namespace keys = platform::keys;

TEST(AppHotkeys, TakenCombinationIsReportedAndTheOthersShowTheWindow)
{
    testsupport::AppTestEnv env;
    std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=1,6,75;6,6,76;\nShowIconInSystray=0\n"
                                       "[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n";
    platform::GlobalHotkeys other([](int) {});
    ASSERT_EQ(other.Register(1, keys::ModCtrl | keys::ModShift, 'L'), platform::HotkeyResult::Ok);

    testsupport::Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    EXPECT_NE(app.StderrSoFar().find("Unable to register the hotkey combination: Ctrl + Shift + L\n"
                                     "Another program is probably using it."),
              std::string::npos)
        << app.StderrSoFar();
    // dunst is not running here: the notice fails quietly, with no dialog.
    EXPECT_TRUE(testsupport::VisibleWindows(app.Pid()).empty()) << "the window starts hidden";

    auto r = testsupport::Run({"xdotool", "key", "ctrl+shift+k"});
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;
    EXPECT_FALSE(testsupport::WaitForWindow(app.Pid(), "Kestrivon").empty()) << app.StderrSoFar();

    app.Signal(SIGTERM);
    EXPECT_TRUE(app.Wait(10s));
}
