// The real program's start and end: hidden main frame at the event loop,
// the options and the untouched tab groups in the settings after SIGTERM,
// the main frame on screen, Ctrl+wheel zoom, and a crash report offered at the next start
// whose restart question starts one new copy with the same portable flag.

#include "gui/AppTestEnv.h"
#include "gui/KitShots.h"
#include "gui/LookedConfigTest.h"
#include "core/program/ShellPaths.h"
#include "shell/CrashReportOffer.h"
#include "support/EventWait.h"
#include "support/ProgramClock.h"
#include "support/Process.h"
#include "support/ProgramSettings.h"

#include <gtest/gtest.h>

#include <wx/checklst.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/image.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace fs = std::filesystem;

namespace {

using testsupport::WaitFor;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::unique_ptr<wxConfigBase> ReadConfig(const fs::path& path)
{
    return testsupport::SettingsOf(path.string());
}

// Core files of the deliberate crash would litter the build folder.
std::vector<std::string> WithoutCoreFiles(std::vector<std::string> argv)
{
    argv.insert(argv.begin(), {"sh", "-c", "ulimit -c 0; exec \"$@\"", "sh"});
    return argv;
}

bool ProcessGone(pid_t pid)
{
    return !fs::exists("/proc/" + std::to_string(pid));
}

// The arguments of a running process.
std::vector<std::string> CommandLineOf(pid_t pid)
{
    std::vector<std::string> args;
    std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/cmdline"));
    for (std::string arg; std::getline(in, arg, '\0');)
        args.push_back(arg);
    return args;
}

// After "[Tab/1]", whose database goes into the test's own data folder.
constexpr char kOtherTabs[] =
    "[Tab/2]\ntype=2\nactive=0\n"
    "[Tab/3]\ntype=7\nFuture=kept\n";

TEST(MainFrameStart, HiddenAtTheEventLoopAndOptionsWrittenOnSigterm)
{
    testsupport::AppTestEnv env;
    std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n"
                                       "[Stat]\nWizard=1\nCountCopy=7\n"
                                    << "[Tab/1]\ntype=1\nTabName=Work\nDBPath=" << env.DataFolder() << "/work.db\n"
                                    << kOtherTabs;

    testsupport::Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    EXPECT_EQ(testsupport::VisibleWindows(app.Pid()), "");

    app.Signal(SIGTERM);
    auto result = app.Wait(5s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->signal, 0);
    EXPECT_EQ(result->exitCode, 0) << result->err;

    auto config = ReadConfig(env.ConfigFile());
    // Written at start.
    EXPECT_DOUBLE_EQ(config->ReadDouble("/updates/version", 0), 5.75);
    EXPECT_EQ(config->ReadLong("/Stat/Runs", 0), 1);
    EXPECT_EQ(config->ReadLong("/Stat/Days", 0), 1);
    // Written at exit.
    EXPECT_EQ(config->ReadLong("/Stat/CountCopy", -1), 7);
    EXPECT_TRUE(config->HasEntry("/Stat/CountPaste"));
    EXPECT_TRUE(config->HasEntry("/Options/CurrentTabNumber"));
    EXPECT_TRUE(config->HasEntry("/Options/AlwaysOnTop"));
    EXPECT_TRUE(config->HasEntry("/Options/UseShortcutsCH"));
    EXPECT_TRUE(config->HasGroup("/Layout/SelDlg"));
    // Groups of kinds without a page in this build are kept as they were,
    // and no default tabs were added on top of them.
    EXPECT_EQ(config->Read("/Tab/1/TabName"), "Work");
    EXPECT_EQ(config->Read("/Tab/1/DBPath"), wxString(env.DataFolder() + "/work.db"));
    EXPECT_FALSE(config->ReadBool("/Tab/2/active", true));
    EXPECT_EQ(config->ReadLong("/Tab/3/type", 0), 7);
    EXPECT_EQ(config->Read("/Tab/3/Future"), "kept");
    EXPECT_FALSE(config->HasGroup("/Tab/4"));
}

// A fresh settings file gets the default tabs; SIGHUP (end of the desktop
// session) saves like SIGTERM.
TEST(MainFrameStart, FreshSettingsGetTheDefaultTabs)
{
    testsupport::AppTestEnv env;
    testsupport::Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    // The program draws no OpenGL: the toolkit never loads the GL driver.
    const std::string maps = ReadFile("/proc/" + std::to_string(app.Pid()) + "/maps");
    EXPECT_EQ(maps.find("_dri.so"), std::string::npos);
    EXPECT_EQ(maps.find("libGLX_mesa"), std::string::npos);
    // Nor the update client's libraries: they are opened at their first use.
    EXPECT_EQ(maps.find("libcurl"), std::string::npos);
    EXPECT_EQ(maps.find("libcrypto"), std::string::npos);
    app.Signal(SIGHUP);
    auto result = app.Wait(5s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0) << result->err;

    auto config = ReadConfig(env.ConfigFile());
    EXPECT_EQ(config->ReadLong("/Tab/1/type", 0), 1);
    EXPECT_TRUE(config->ReadBool("/Tab/1/active", false));
    EXPECT_EQ(config->ReadLong("/Tab/2/type", 0), 2);
    EXPECT_TRUE(config->ReadBool("/Tab/2/active", false));
    EXPECT_FALSE(config->HasGroup("/Tab/3"));
    EXPECT_TRUE(config->HasEntry("/Options/CurrentTabNumber"));
}

TEST(MainFrameStart, MainFrameScreenshots)
{
    const fs::path shots = testsupport::ScreenshotFolder();
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        const bool dark = std::string(theme) == "dark";
        testsupport::AppTestEnv env;
        // Shown at start, without the first-run wizard in front of it.
        std::ofstream(env.ConfigFile())
            << "[Options]\nMinimizeOnRun=0\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n";
        testsupport::Child app(env.Command({dark ? "GTK_THEME=Adwaita:dark" : "GTK_THEME=Adwaita"}));
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
        const std::string window = testsupport::WaitForWindow(app.Pid(), "Kestrivon");
        ASSERT_FALSE(window.empty()) << app.StderrSoFar();
        ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", window}, {}, 10s).finished);
        const wxImage image =
            testsupport::Screenshot(window, shots / ("main-frame-" + std::string(theme) + ".png"), dark);
        ASSERT_TRUE(image.IsOk());
        // 450 x 730 asked; the minimum is 400 x 450.
        // The window manager takes its border off the 450 asked.
        EXPECT_GE(image.GetWidth(), 440);
        EXPECT_LE(image.GetWidth(), 450);
        EXPECT_GE(image.GetHeight(), 450);

        app.Signal(SIGTERM);
        auto result = app.Wait(5s);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->exitCode, 0) << result->err;
        auto config = ReadConfig(env.ConfigFile());
        EXPECT_EQ(config->ReadLong("/Layout/SelDlg/SizeW", 0), 450);
        EXPECT_EQ(config->ReadLong("/Stat/Wizard", 0), 1);
    }
}

// Ctrl+wheel over the main frame zooms the interface one 0.05 step per
// gesture and writes the scale at once; Ctrl+Shift+wheel does not zoom.
TEST(MainFrameStart, CtrlWheelZoomsTheInterface)
{
    testsupport::AppTestEnv env;
    // Shown at start, without the first-run wizard in front of it.
    std::ofstream(env.ConfigFile())
        << "[Options]\nMinimizeOnRun=0\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n";
    // The pause between gestures runs on a clock of the test's.
    testsupport::ProgramClock clock;
    testsupport::Child app(env.Command({clock.Env()}));
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    const std::string window = testsupport::WaitForWindow(app.Pid(), "Kestrivon");
    ASSERT_FALSE(window.empty()) << app.StderrSoFar();
    ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", window}, {}, 10s).finished);
    ASSERT_TRUE(testsupport::Run({"xdotool", "mousemove", "--window", window, "200", "300"}, {}, 10s).finished);

    auto scale = [&] { return ReadConfig(env.ConfigFile())->ReadDouble("/Options/InterfaceFontScale", 0); };
    auto wheel = [&](const std::vector<std::string>& mods, const char* button) {
        std::vector<std::string> argv = {"xdotool"};
        for (const auto& m : mods) argv.insert(argv.end(), {"keydown", m});
        argv.insert(argv.end(), {"click", button});
        for (const auto& m : mods) argv.insert(argv.end(), {"keyup", m});
        ASSERT_TRUE(testsupport::Run(argv, {}, 10s).finished);
    };

    // Wheel up with Ctrl: one step up; more of the same gesture adds none
    // (it would make 1.10, and the step down below would end at 1.05).
    wheel({"ctrl"}, "4");
    EXPECT_TRUE(WaitFor([&] { return std::abs(scale() - 1.05) < 1e-9; }, 5s)) << scale();
    wheel({"ctrl"}, "4");
    // With Shift as well it is no zoom gesture, also after a pause (it would
    // make 1.10 as well).
    clock.Advance(250);
    wheel({"ctrl", "shift"}, "4");
    wheel({"ctrl"}, "5");
    EXPECT_TRUE(WaitFor([&] { return std::abs(scale() - 1.0) < 1e-9; }, 5s)) << scale();
    // A new gesture in the same direction needs a pause over 200 ms.
    clock.Advance(250);
    wheel({"ctrl"}, "5");
    EXPECT_TRUE(WaitFor([&] { return std::abs(scale() - 0.95) < 1e-9; }, 5s)) << scale();

    app.Signal(SIGTERM);
    auto result = app.Wait(5s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0) << result->err;
}

// A crash writes its report; the next start offers it once and asks
// "Restart program?"; Yes starts one new copy with --restart and the same
// portable flag, and this copy ends with 0.
TEST(MainFrameStart, CrashReportOfferedAndRestart)
{
    const fs::path shots = testsupport::ScreenshotFolder();
    for (bool portable : {false, true}) {
        SCOPED_TRACE(portable ? "portable" : "installed");
        const bool dark = portable;
        const std::string theme = dark ? "dark" : "light";
        testsupport::AppTestEnv env;
        testsupport::TempDir programDir;
        std::string binary = KESTRIVON_BINARY;
        std::string dataFolder = env.DataFolder();
        if (portable) {
            // The program's own folder holds its data in portable mode.
            binary = programDir.File("kestrivon");
            fs::copy_file(KESTRIVON_BINARY, binary);
            dataFolder = programDir.File(".");
            std::ofstream(programDir.File("kestrivon.cfg")) << testsupport::kSettledConfig;
        }
        std::vector<std::string> command = env.Command({dark ? "GTK_THEME=Adwaita:dark" : "GTK_THEME=Adwaita"});
        command.back() = binary;
        if (portable)
            command.push_back("-p");

        {
            testsupport::Child app(WithoutCoreFiles(command));
            ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
            app.Signal(SIGSEGV);
            auto result = app.Wait(10s);
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->signal, SIGSEGV);
        }
        const fs::path reports = fs::path(dataFolder) / "CrashReport";
        ASSERT_TRUE(fs::exists(reports));
        size_t written = 0;
        for (const auto& e : fs::directory_iterator(reports))
            written += e.path().extension() == ".txt";
        ASSERT_EQ(written, 1u);

        testsupport::Child app(command);
        // The report's preview; cancelled, so no archive is written.
        std::string preview;
        ASSERT_TRUE(WaitFor([&] {
            std::istringstream ids(testsupport::VisibleWindows(app.Pid()));
            return bool(std::getline(ids, preview));
        }, 15s)) << app.StderrSoFar();
        EXPECT_EQ(app.StderrSoFar().find("started"), std::string::npos);
        ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", preview}, {}, 10s).finished);
        testsupport::Screenshot(preview, shots / ("crash-report-" + theme + ".png"), dark);
        ASSERT_TRUE(testsupport::PressKeysIn(preview, {"Escape"}));

        // The question comes once the preview has gone.
        std::string question;
        ASSERT_TRUE(WaitFor([&] {
            std::istringstream ids(testsupport::VisibleWindows(app.Pid()));
            for (std::string id; std::getline(ids, id);)
                if (id != preview)
                    question = id;
            return !question.empty();
        }, 15s)) << app.StderrSoFar();
        ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", question}, {}, 10s).finished);
        testsupport::Screenshot(question, shots / ("restart-question-" + theme + ".png"), dark);
        ASSERT_TRUE(testsupport::PressKeysIn(question, {"Return"}));

        // The new copy shares this copy's stderr.
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
        pid_t next = 0;
        const std::string lockFile = (fs::path(dataFolder) / "kestrivon.lock").string();
        ASSERT_TRUE(WaitFor([&] {
            next = testsupport::LockHolder(lockFile);
            return next != 0 && next != app.Pid();
        }, 10s));
        std::vector<std::string> expected = {binary, "--restart"};
        if (portable)
            expected.push_back("--portable");
        EXPECT_EQ(CommandLineOf(next), expected);
        // A restarted copy shows its window at once.
        EXPECT_FALSE(testsupport::WaitForWindow(next, "Kestrivon").empty());

        // Offered once: retired, no archive (the preview was cancelled).
        size_t pending = 0, retired = 0, other = 0;
        for (const auto& e : fs::directory_iterator(reports)) {
            const std::string name = e.path().filename().string();
            if (name.ends_with(".txt"))
                ++pending;
            else if (name.ends_with(".offered"))
                ++retired;
            else
                ++other;
        }
        EXPECT_EQ(pending, 0u);
        EXPECT_EQ(retired, 1u);
        EXPECT_EQ(other, 0u);

        kill(next, SIGTERM);
        EXPECT_TRUE(WaitFor([&] { return ProcessGone(next); }, 10s));
        auto result = app.Wait(10s);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->exitCode, 0) << result->err;
        // Only one new copy ran: one start after the crashed one and the
        // one that offered the report.
        auto config = ReadConfig(fs::path(dataFolder) / "kestrivon.cfg");
        EXPECT_EQ(config->ReadLong("/Stat/Runs", 0), 2);
    }
}

} // namespace

namespace {

// The preview of a crash report, as the start after a crash offers it, in
// each look a user may have.
class CrashReportPreview : public LookedConfigTest
{
};

} // namespace

// The report and the settings file, each named for what it is (the
// settings were "programm settings"); nothing is sent from a preview
// that is cancelled.
TEST_P(CrashReportPreview, NamesItsFilesForWhatTheyAre)
{
    if (elsewhere) {
        RunElsewhere();
        return;
    }
    const wxString dataFolder = g_dataFolder;
    g_dataFolder = wxString::FromUTF8(m_dir.Path()) + "/";
    std::ofstream(ConfigFilePath().utf8_string()) << "[Options]\nConfigOK=1\n";
    const std::string report = m_dir.File("crash-00000000000000000001-1.txt");
    std::ofstream(report) << "Kestrivon crash report\nsignal: 11\n";
    wxString files; // as the list shows them, one a line
    bool seen = false;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = wxDynamicCast(w, wxDialog);
            if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen() || seen)
                continue;
            wxCheckListBox* list = nullptr;
            std::function<void(wxWindow*)> find = [&](wxWindow* in) {
                for (wxWindow* child : in->GetChildren()) {
                    if (auto* l = wxDynamicCast(child, wxCheckListBox))
                        list = l;
                    find(child);
                }
            };
            find(dialog);
            if (!list || !testsupport::WaitPainted(dialog))
                continue;
            seen = true;
            watch.Stop();
            for (unsigned i = 0; i < list->GetCount(); ++i)
                files << list->GetString(i) << "\n";
            kittest::Capture(kittest::ScreenRectOf(dialog)).Save("crash-report-preview-" + Look());
            dialog->EndModal(wxID_CANCEL);
        }
    });
    watch.Start(30);
    OfferCrashReport(report, g_dataFolder + "CrashReport");
    watch.Stop();
    g_dataFolder = dataFolder;
    ASSERT_TRUE(seen) << "no preview";
    EXPECT_EQ(files, "crash-00000000000000000001-1.txt (crash report with backtrace)\n"
                     "kestrivon.cfg (program settings)\n");
    EXPECT_FALSE(fs::exists(m_dir.File("CrashReport"))) << "an archive of a cancelled preview";
}

INSTANTIATE_TEST_SUITE_P(Looks, CrashReportPreview,
                         ::testing::Values(ScreenLook{"en", 1.0, false}, ScreenLook{"en", 1.0, true},
                                           ScreenLook{"de", 1.0, false}, ScreenLook{"en", 1.5, false, 1366, 768},
                                           ScreenLook{"de", 1.5, false, 1366, 768},
                                           ScreenLook{"de", 1.5, true, 1366, 768}),
                         ScreenLookTestName);
