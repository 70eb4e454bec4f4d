// "Show shortcut labels only while holding Ctrl" on the real program: the
// rows of the history list and of the snippet tree show their labels in
// place of the icons while Ctrl is held in the main window, and their icons
// again once it is let go; pictures in the light and dark theme.

#include "core/history/MyDataProvider.h"
#include "gui/AppTestEnv.h"
#include "HistoryTestClips.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using testsupport::Difference;
using testsupport::Picture;
using testsupport::Run;
using testsupport::SettledPicture;
using testsupport::WaitFor;

} // namespace

TEST(ShortcutLabelsApp, LabelsShowWhileCtrlIsHeldInBothKindsOfList)
{
    struct Case
    {
        const char* name;
        int type; // the tab kind
    };
    for (const Case& tab : {Case{"history", 1}, Case{"snippets", 2}}) {
        for (const bool dark : {false, true}) {
            const std::string name = std::string(tab.name) + (dark ? "-dark" : "-light");
            SCOPED_TRACE(name);
            testsupport::AppTestEnv env;
            const std::string db = env.DataFolder() + (tab.type == 1 ? "/history/clips.db" : "/snippets.sdb");
            if (tab.type == 1) {
                MyDataProvider seed;
                ASSERT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(db),
                                                       {"first clip", "second clip", "third clip"}));
            }
            std::ofstream(env.ConfigFile())
                << "[Options]\nConfigOK=1\nShowIconInSystray=0\nMonitorClipBoard=0\nShowTooltipOnHover=0\n"
                   "ShowShortcutLabelsOnlyWithCtrl=1\nTheme="
                << (dark ? 2 : 1) << "\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n[Tab/1]\ntype="
                << tab.type << "\nDBPath=" << db << "\n";
            testsupport::Child app(env.Command());
            ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
            const std::string frame = testsupport::CallUpMainWindow(env, app.Pid());
            ASSERT_FALSE(frame.empty()) << app.StderrSoFar();
            // Down selects a row, around which the snippet tree numbers its items.
            ASSERT_TRUE(testsupport::PressKeysIn(frame, {"Down"}));
            ASSERT_TRUE(testsupport::WaitForKeyboardFocus("Kestrivon"));

            const fs::path dir = testsupport::ScreenshotFolder();
            const fs::path releasedPng = dir / ("shortcut-labels-released-" + name + ".png");
            ASSERT_TRUE(testsupport::Screenshot(frame, releasedPng, dark).IsOk());
            const wxImage released = SettledPicture(frame, releasedPng);
            ASSERT_TRUE(released.IsOk());

            ASSERT_TRUE(testsupport::Run({"xdotool", "keydown", "ctrl"}).finished);
            wxImage held;
            wxRect changed;
            const bool shown = WaitFor([&] {
                held = Picture(frame, dir / ("shortcut-labels-held-" + name + ".png"));
                changed = held.IsOk() ? Difference(released, held) : wxRect();
                return !changed.IsEmpty();
            }, 10s);
            ASSERT_TRUE(testsupport::Run({"xdotool", "keyup", "ctrl"}).finished);
            EXPECT_TRUE(shown) << "nothing changed while Ctrl was held";
            // Only the icon column of the rows changes: the labels take the icons' place.
            EXPECT_LT(changed.GetRight(), 60) << "changed: " << changed.x << "," << changed.y << " "
                                              << changed.width << "x" << changed.height;
            EXPECT_GT(changed.height, changed.width) << "several rows are labelled";

            wxImage again;
            EXPECT_TRUE(WaitFor([&] {
                again = Picture(frame, dir / ("shortcut-labels-again-" + name + ".png"));
                return again.IsOk() && Difference(released, again).IsEmpty();
            }, 10s)) << "the icons did not come back";

            app.Signal(SIGTERM);
            EXPECT_TRUE(app.Wait(10s).has_value());
        }
    }
}
