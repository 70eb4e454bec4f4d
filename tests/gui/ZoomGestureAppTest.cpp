// The real program's Ctrl+wheel zoom over the main window, and what is open
// while it changes the interface scale: the clip preview shows at the new
// scale, and the clean-up wizard comes back to its size and looks after a
// round trip. The zoom gesture's pause runs on a clock of the test's.

#include "gui/AppTestEnv.h"
#include "gui/HistoryTestClips.h"
#include "support/OwnDisplay.h"
#include "support/ProgramClock.h"
#include "support/Process.h"
#include "support/ProgramSettings.h"

#include <gtest/gtest.h>

#include <wx/utils.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using testsupport::GeometryOf;
using testsupport::SettledGeometryOf;
using testsupport::WaitFor;

// The scale the program last wrote to its settings.
double WrittenScale(const testsupport::AppTestEnv& env)
{
    return testsupport::SettingsOf(env.ConfigFile())->ReadDouble("/Options/InterfaceFontScale", 1.0);
}

std::string Describe(const wxRect& r)
{
    return std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) + "," +
           std::to_string(r.y);
}

// A history of three text clips, made once and copied to each program's
// folder, so that every preview shows the same clip with the same time.
class SeededHistory
{
public:
    SeededHistory()
    {
        MyDataProvider seed;
        EXPECT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(m_dir.File("history.db")),
                                               {"first clip", "second clip", "the clip the preview shows"}));
    }
    // The copy in the program's data folder, for its settings.
    std::string CopyInto(const testsupport::AppTestEnv& env) const
    {
        const std::string path = env.DataFolder() + "/history.db";
        fs::copy_file(m_dir.File("history.db"), path, fs::copy_options::overwrite_existing);
        return path;
    }

private:
    testsupport::TempDir m_dir;
};

// The program, shown at start, at `scale` in `language`, on a copy of the
// seeded history; its main window active.
class ZoomedProgram
{
public:
    ZoomedProgram(const SeededHistory& history, double scale, const char* language)
    {
        std::ofstream(m_env.ConfigFile()) << "[Options]\nConfigOK=1\nMinimizeOnRun=0\nShowIconInSystray=0\n"
                                          << "InterfaceFontScale=" << scale << "\n[Options/Localization]\nLanguageStr="
                                          << language << "\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\nDBPath="
                                          << history.CopyInto(m_env) << "\n";
        m_app = std::make_unique<testsupport::Child>(m_env.Command({m_clock.Env()}));
        if (!m_app->WaitForStderr("started", 15s)) {
            ADD_FAILURE() << "the program did not start: " << m_app->StderrSoFar();
            return;
        }
        main = testsupport::WaitForWindow(m_app->Pid(), "Kestrivon: ");
        EXPECT_FALSE(main.empty()) << m_app->StderrSoFar();
    }
    ~ZoomedProgram()
    {
        if (!m_app)
            return;
        m_app->Signal(SIGTERM);
        const auto result = m_app->Wait(10s);
        EXPECT_TRUE(result.has_value());
        if (result)
            EXPECT_EQ(result->exitCode, 0) << result->err;
    }

    bool Started() const { return !main.empty(); }
    pid_t Pid() const { return m_app->Pid(); }
    const testsupport::AppTestEnv& Env() const { return m_env; }

    // Zoom gestures over the main window at `x`, 300 (its list): one a step,
    // each after the pause that makes it a gesture of its own; true once
    // the program has written the scale they make.
    bool Zoom(int steps, int x, double expected)
    {
        for (int i = 0; i < std::abs(steps); ++i) {
            m_clock.Advance(250);
            testsupport::Run({"xdotool", "mousemove", "--window", main, std::to_string(x), "300"}, {}, 10s);
            testsupport::Run({"xdotool", "keydown", "ctrl", "click", steps > 0 ? "4" : "5", "keyup", "ctrl"}, {}, 10s);
        }
        return WaitFor([&] { return std::abs(WrittenScale(m_env) - expected) < 1e-9; }, 10s);
    }

    std::string main;

private:
    testsupport::AppTestEnv m_env;
    testsupport::ProgramClock m_clock;
    std::unique_ptr<testsupport::Child> m_app;
};

// The clip preview popup of the program: its visible window other than the
// main window, empty when none shows.
std::string PreviewWindow(const ZoomedProgram& program)
{
    std::istringstream ids(testsupport::VisibleWindows(program.Pid()));
    for (std::string id; std::getline(ids, id);)
        if (id != program.main)
            return id;
    return {};
}

// The preview's size, once it has settled; Ctrl+Right in the list shows it
// first where it is not shown, as the user calls it up. Empty when it
// never shows.
wxSize ShownPreviewSize(const ZoomedProgram& program)
{
    if (!WaitFor([&] {
            if (PreviewWindow(program).empty())
                testsupport::PressKeysIn(program.main, {"ctrl+Right"});
            return WaitFor([&] { return !PreviewWindow(program).empty(); }, 1s);
        }, 15s))
        return {};
    return SettledGeometryOf(PreviewWindow(program)).GetSize();
}

} // namespace

// After a zoom the clip preview shows at the new scale, as after Options >
// OK: as large as in a program started at that scale. Shown while the user
// zooms, or first after it; zoomed in and out; with the main window hidden
// and called up again in between.
TEST(ZoomGestureApp, ThePreviewShowsAtTheNewScale)
{
    const SeededHistory history;
    wxSize wanted;
    {
        ZoomedProgram fresh(history, 1.25, "en");
        ASSERT_TRUE(fresh.Started());
        wanted = ShownPreviewSize(fresh);
        ASSERT_GT(wanted.x, 0) << "no preview at 125 %";
    }
    struct Case
    {
        const char* what;
        double from;
        int steps;
        bool shownBefore;
        bool hiddenBetween;
    };
    const Case cases[] = {
        {"shown at 100 %, zoomed in to 125 %", 1.0, 5, true, false},
        {"shown at 150 %, zoomed out to 125 %", 1.5, -5, true, false},
        {"first shown after a zoom in to 125 %", 1.0, 5, false, false},
        {"shown at 100 %, zoomed in, the window hidden and called up again", 1.0, 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZoomedProgram program(history, c.from, "en");
        ASSERT_TRUE(program.Started());
        wxSize before;
        if (c.shownBefore) {
            before = ShownPreviewSize(program);
            ASSERT_GT(before.x, 0) << "no preview before the zoom";
            // The scale shows in the preview's size.
            EXPECT_GT(std::abs(before.y - wanted.y), 5) << before.y << " before, " << wanted.y << " at 125 %";
        }
        ASSERT_TRUE(program.Zoom(c.steps, 100, 1.25)) << "the zoom wrote " << WrittenScale(program.Env());
        if (c.hiddenBetween) {
            ASSERT_TRUE(testsupport::PressKeysIn(program.main, {"Escape"}));
            ASSERT_TRUE(WaitFor([&] { return testsupport::VisibleWindows(program.Pid()).empty(); }, 10s));
            program.main = testsupport::CallUpMainWindow(program.Env(), program.Pid());
            ASSERT_FALSE(program.main.empty()) << "the window did not come back";
        }
        const wxSize after = ShownPreviewSize(program);
        std::cout << c.what << ": " << before.x << "x" << before.y << " -> " << after.x << "x" << after.y << ", "
                  << wanted.x << "x" << wanted.y << " at 125 %\n";
        EXPECT_TRUE(std::abs(after.x - wanted.x) <= 2 && std::abs(after.y - wanted.y) <= 2)
            << "the preview " << after.x << "x" << after.y << " after the zoom (" << before.x << "x" << before.y
            << " before), " << wanted.x << "x" << wanted.y << " in a program started at 125 %";
    }
}

namespace {

struct WizardZoom
{
    const char* language;
    double scale;
    std::vector<int> steps; // zoom gestures, one step each, in and out
    int screenWidth = 0, screenHeight = 0; // 0: the session's screen
};

std::string NameOf(const WizardZoom& z)
{
    std::string name = std::string(z.language) + "_" + std::to_string(int(std::lround(z.scale * 100)));
    for (int s : z.steps)
        name += s > 0 ? "_in" : "_out";
    if (z.screenWidth > 0)
        name += "_" + std::to_string(z.screenWidth) + "x" + std::to_string(z.screenHeight);
    return name;
}

void PrintTo(const WizardZoom& z, std::ostream* out)
{
    *out << NameOf(z);
}

class ZoomWithWizard : public ::testing::TestWithParam<WizardZoom>
{
};

} // namespace

// The clean-up wizard left open while the user zooms in and out over the
// main window comes back to the size it had, and looks as it did (its
// header's two lines, its page): opened from the File menu, moved aside so
// that the main window shows beside it.
TEST_P(ZoomWithWizard, TheCleanUpWizardComesBackAfterARoundTrip)
{
    const WizardZoom& z = GetParam();
    if (z.screenWidth > 0 && wxGetDisplaySize() != wxSize(z.screenWidth, z.screenHeight)) {
        testsupport::RunThisTestOnOwnScreen(z.screenWidth, z.screenHeight);
        return;
    }
    const SeededHistory history;
    ZoomedProgram program(history, z.scale, z.language);
    ASSERT_TRUE(program.Started());
    const bool german = std::string(z.language) == "de";
    // File > Clean up database; in German its letter is also Exit's.
    ASSERT_TRUE(testsupport::PressKeysIn(program.main, german ? std::vector<std::string>{"alt+d", "b", "Return"}
                                                               : std::vector<std::string>{"alt+f", "c"}));
    const std::string wizard =
        testsupport::WaitForWindow(program.Pid(), german ? "Datenbank bereinigen" : "Clean up database");
    ASSERT_FALSE(wizard.empty()) << "no wizard came";
    // Dragged aside, to the screen's right.
    const wxRect opened = SettledGeometryOf(wizard);
    const wxSize screen = wxGetDisplaySize();
    const int left = screen.x - opened.width - 20;
    ASSERT_GT(left, 150) << "no room beside the wizard";
    testsupport::Run({"xdotool", "windowmove", wizard, std::to_string(left), "12"}, {}, 10s);
    ASSERT_TRUE(WaitFor([&] { return GeometryOf(wizard).x > left - 10; }, 10s));
    const wxRect first = SettledGeometryOf(wizard);
    // The pointer rests where the zoom will be, over the main window.
    testsupport::Run({"xdotool", "mousemove", "--window", program.main, "60", "300"}, {}, 10s);
    const fs::path shots = testsupport::ScreenshotFolder();
    const std::string name = "cleanup-wizard-zoomed-" + NameOf(z);
    const wxImage before = testsupport::SettledPicture(wizard, shots / (name + "-before.png"));
    ASSERT_TRUE(before.IsOk());

    double scale = z.scale;
    for (int step : z.steps) {
        scale = std::lround((scale + 0.05 * step) * 20) / 20.0;
        ASSERT_TRUE(program.Zoom(step, 60, scale)) << "the zoom wrote " << WrittenScale(program.Env());
        // The wizard has taken the step's size before the next.
        if (std::abs(scale - z.scale) > 1e-9)
            EXPECT_TRUE(WaitFor([&] { return GeometryOf(wizard).GetSize() != first.GetSize(); }, 5s))
                << "at " << scale << " it stayed " << Describe(GeometryOf(wizard));
    }
    const auto back = [&] {
        const wxRect now = GeometryOf(wizard);
        return std::abs(now.width - first.width) <= 2 && std::abs(now.height - first.height) <= 2;
    };
    EXPECT_TRUE(WaitFor(back, 5s)) << "opened " << Describe(first) << ", back " << Describe(GeometryOf(wizard));
    // Drawn again as it was (it is redrawn after its last resize).
    wxImage after;
    wxRect differs;
    const bool same = WaitFor([&] {
        after = testsupport::Picture(wizard, shots / (name + "-after.png"));
        differs = after.IsOk() ? testsupport::Difference(before, after) : wxRect(0, 0, 1, 1);
        return differs.IsEmpty();
    }, 10s);
    EXPECT_TRUE(same) << "the pictures differ in " << Describe(differs) << " (" << before.GetWidth() << "x"
                      << before.GetHeight() << " before, " << after.GetWidth() << "x" << after.GetHeight() << " after)";
}

INSTANTIATE_TEST_SUITE_P(Cases, ZoomWithWizard,
                         ::testing::Values(WizardZoom{"en", 1.0, {1, -1}}, WizardZoom{"en", 1.0, {1, 1, -1, -1}},
                                           WizardZoom{"de", 1.0, {1, -1}},
                                           WizardZoom{"de", 1.5, {-1, 1}, 1366, 768}),
                         [](const ::testing::TestParamInfo<WizardZoom>& info) { return NameOf(info.param); });
