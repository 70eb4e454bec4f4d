// The running program on a laptop's 1366 x 768 screen, in each look: the
// main window without a place of its own, the Save clip file chooser
// (Shift+Ctrl+S on one clip) and the export wizard's folder chooser (Browse
// on the wizard that Shift+Ctrl+S opens for two clips) each keep their
// frame the window margin inside the work area; in the folder chooser
// Ctrl+L and Escape leave the keyboard with it, the next Escape closes it
// and gives the keyboard back to the wizard, and the toolkit says nothing
// critical on the way. The screen is kept as laptop-<window>-<look>.png.

#include "core/history/MyDataProvider.h"
#include "core/layout/WindowFit.h"
#include "gui/AppTestEnv.h"
#include "gui/HistoryTestClips.h"
#include "support/OwnDisplay.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using testsupport::WaitFor;

struct Look
{
    const char* name;
    const char* language;
    const char* scale;
    bool dark;
};

// A window's frame, decorations included, as the X server has it.
bool FrameOf(const std::string& window, LayoutRect& frame)
{
    const auto info = testsupport::Run({"xwininfo", "-id", window}, {}, 10s);
    const auto extents = testsupport::Run({"xprop", "-id", window, "_NET_FRAME_EXTENTS"}, {}, 10s);
    const auto value = [&](const std::string& key) {
        const size_t at = info.out.find(key);
        return at == std::string::npos ? -1 : std::atoi(info.out.c_str() + at + key.size());
    };
    int left = 0, right = 0, top = 0, bottom = 0;
    const size_t eq = extents.out.find('=');
    if (eq == std::string::npos ||
        std::sscanf(extents.out.c_str() + eq + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom) != 4)
        return false;
    const int x = value("Absolute upper-left X:"), y = value("Absolute upper-left Y:");
    const int width = value("Width:"), height = value("Height:");
    if (width <= 0 || height <= 0)
        return false;
    frame = {x - left, y - top, width + left + right, height + top + bottom};
    return true;
}

LayoutRect WorkArea()
{
    const auto area = testsupport::Run({"xprop", "-root", "_NET_WORKAREA"}, {}, 10s);
    LayoutRect r;
    const size_t eq = area.out.find('=');
    if (eq != std::string::npos)
        std::sscanf(area.out.c_str() + eq + 1, " %d, %d, %d, %d", &r.x, &r.y, &r.width, &r.height);
    return r;
}

// Waits until the frame of `window` lies the window margin inside the work
// area; the frame and the room it was last seen in go to `seen`.
bool KeepsTheMargin(const std::string& window, std::string& seen)
{
    LayoutRect frame, room;
    const bool inside = WaitFor([&] {
        room = RoomIn(WorkArea());
        return FrameOf(window, frame) && FrameFitsArea(frame, WorkArea());
    }, 10s);
    std::ostringstream out;
    out << "frame " << frame.width << "x" << frame.height << " at " << frame.x << "," << frame.y << ", room "
        << room.width << "x" << room.height << " at " << room.x << "," << room.y;
    seen = out.str();
    return inside;
}

void KeepScreen(const std::string& name)
{
    const auto shot = testsupport::Run(
        {"/usr/bin/import", "-window", "root", (testsupport::ScreenshotFolder() / (name + ".png")).string()}, {}, 15s);
    EXPECT_TRUE(shot.finished && shot.exitCode == 0) << shot.err;
}

bool KeyboardIn(const std::string& window)
{
    return WaitFor([&] { return testsupport::Run({"xdotool", "getwindowfocus"}, {}, 5s).out == window + "\n"; }, 10s);
}

bool Keys(const std::vector<std::string>& keys)
{
    std::vector<std::string> command = {"xdotool", "key", "--delay", "150"};
    command.insert(command.end(), keys.begin(), keys.end());
    const auto pressed = testsupport::Run(command, {}, 10s);
    return pressed.finished && pressed.exitCode == 0;
}

class LaptopChoosers : public ::testing::TestWithParam<Look>
{
};

TEST_P(LaptopChoosers, KeepTheMarginAndTheKeyboard)
{
    const Look& look = GetParam();
    testsupport::OwnDisplay laptop(1366, 768);
    ASSERT_FALSE(laptop.Name().empty()) << laptop.Problem();
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", laptop.Name().c_str(), 1);
    struct DisplayBack
    {
        const std::string& display;
        ~DisplayBack() { setenv("DISPLAY", display.c_str(), 1); }
    } displayBack{display};

    testsupport::AppTestEnv env;
    const std::string db = env.DataFolder() + "/history/clips.db";
    {
        MyDataProvider seed;
        ASSERT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(db), {"first clip", "second clip"}));
    }
    // No place stored for the main window, no folder for the export.
    std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nShowIconInSystray=0\nMonitorClipBoard=0\n"
                                    << "InterfaceFontScale=" << look.scale << "\nTheme=" << (look.dark ? 2 : 1)
                                    << "\n[Options/Localization]\nLanguageStr=" << look.language
                                    << "\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\nDBPath=" << db << "\n";
    testsupport::Child app(env.Command({"GTK_THEME=Adwaita"}));
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    const std::string frame = testsupport::CallUpMainWindow(env, app.Pid(), {"GTK_THEME=Adwaita"});
    ASSERT_FALSE(frame.empty()) << app.StderrSoFar();
    std::string seen;
    EXPECT_TRUE(KeepsTheMargin(frame, seen)) << "main window: " << seen;
    KeepScreen(std::string("laptop-main-window-") + look.name);

    // One clip: the file chooser.
    ASSERT_TRUE(testsupport::PressKeysIn(frame, {"End", "ctrl+shift+s"}));
    const std::string saveTitle = std::string(look.language) == "de" ? "Clip speichern" : "Save clip";
    const std::string save = testsupport::WaitForWindow(app.Pid(), saveTitle);
    ASSERT_FALSE(save.empty()) << app.StderrSoFar();
    EXPECT_TRUE(KeepsTheMargin(save, seen)) << "Save clip chooser: " << seen;
    KeepScreen(std::string("laptop-save-clip-chooser-") + look.name);
    ASSERT_TRUE(KeyboardIn(save));
    ASSERT_TRUE(Keys({"Escape"}));
    ASSERT_TRUE(WaitFor([&] { return testsupport::OnlyMainFrameVisible(app.Pid()); }, 10s));

    // Two clips: the export wizard, its second page, Browse.
    ASSERT_TRUE(testsupport::PressKeysIn(frame, {"ctrl+a", "ctrl+shift+s"}));
    const std::string wizardTitle =
        std::string(look.language) == "de" ? "Clips in Dateien speichern" : "Save clips to files";
    const std::string wizard = testsupport::WaitForWindow(app.Pid(), wizardTitle);
    ASSERT_FALSE(wizard.empty()) << app.StderrSoFar();
    ASSERT_TRUE(KeyboardIn(wizard));
    // Return presses Next the way GTK presses a button from the keyboard:
    // the click, and the second page with it, comes up to a quarter second
    // later, and keys typed before it still act on the first page. The next
    // keys wait for the page's heading to change, as the user's eyes do.
    const std::string pages =
        (testsupport::ScreenshotFolder() / (std::string("laptop-export-wizard-pages-") + look.name + ".png")).string();
    const wxImage first = testsupport::SettledPicture(wizard, pages);
    ASSERT_TRUE(first.IsOk());
    const wxRect heading(0, 0, first.GetWidth(), first.GetHeight() / 6);
    ASSERT_TRUE(Keys({"Return"}));
    EXPECT_TRUE(WaitFor([&] {
        const wxImage now = testsupport::Picture(wizard, pages);
        return now.IsOk() && now.GetSize() == first.GetSize() &&
               !testsupport::Difference(first.GetSubImage(heading), now.GetSubImage(heading)).IsEmpty();
    }, 10s)) << "the wizard stayed on its first page";
    KeepScreen(std::string("laptop-export-wizard-destination-") + look.name);
    // From Next back to Browse.
    ASSERT_TRUE(Keys({"shift+Tab", "shift+Tab", "space"}));
    const std::string chooserTitle = std::string(look.language) == "de" ? "Ordner wählen" : "Choose a directory";
    const std::string chooser = testsupport::WaitForWindow(app.Pid(), chooserTitle);
    ASSERT_FALSE(chooser.empty()) << app.StderrSoFar();
    EXPECT_TRUE(KeepsTheMargin(chooser, seen)) << "folder chooser: " << seen;
    ASSERT_TRUE(KeyboardIn(chooser));
    ASSERT_TRUE(Keys({"ctrl+l"}));
    KeepScreen(std::string("laptop-export-folder-chooser-") + look.name);
    // Escape ends the typed place, the chooser keeps the keyboard ...
    ASSERT_TRUE(Keys({"Escape"}));
    EXPECT_TRUE(KeyboardIn(chooser)) << "the keyboard left the open chooser";
    EXPECT_FALSE(testsupport::WindowTitled(app.Pid(), chooserTitle).empty());
    // ... and the next one closes it, back to the wizard.
    ASSERT_TRUE(Keys({"Escape"}));
    EXPECT_TRUE(WaitFor([&] { return testsupport::WindowTitled(app.Pid(), chooserTitle).empty(); }, 10s))
        << "the chooser stayed open";
    EXPECT_TRUE(KeyboardIn(wizard)) << "the keyboard did not come back to the wizard";
    ASSERT_TRUE(Keys({"Escape"}));
    ASSERT_TRUE(WaitFor([&] { return testsupport::OnlyMainFrameVisible(app.Pid()); }, 10s));

    app.Signal(SIGTERM);
    ASSERT_TRUE(app.Wait(15s).has_value());
    EXPECT_EQ(app.StderrSoFar().find("CRITICAL"), std::string::npos) << app.StderrSoFar();
}

INSTANTIATE_TEST_SUITE_P(Looks, LaptopChoosers,
                         ::testing::Values(Look{"en-100-light", "en", "1", false}, Look{"de-150-dark", "de", "1.5", true},
                                           Look{"en-150-dark", "en", "1.5", true},
                                           Look{"de-100-light", "de", "1", false}),
                         [](const ::testing::TestParamInfo<Look>& info) {
                             std::string name = info.param.name;
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
