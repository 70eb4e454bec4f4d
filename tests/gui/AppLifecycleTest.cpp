#include "core/history/MyDataProvider.h"
#include "db/SQLite.h"
#include "core/program/ConfigFile.h"
#include "gui/AppTestEnv.h"
#include "HistoryTestClips.h"
#include "support/NearlyFullDisk.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <wx/image.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The program starts on the headless display, shows nothing modal, and ends
// cleanly on a termination request.
TEST(AppLifecycle, StartsHiddenAndEndsOnSignal)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        testsupport::AppTestEnv env;
        testsupport::Child app(env.Command());
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();

        // No window of ours is mapped: the main frame starts hidden and no
        // dialog pops up.
        EXPECT_EQ(testsupport::VisibleWindows(app.Pid()), "");

        app.Signal(sig);
        auto result = app.Wait(2s);
        ASSERT_TRUE(result.has_value()) << "still running 2 s after the signal";
        EXPECT_EQ(result->signal, 0);
        EXPECT_EQ(result->exitCode, 0) << result->err;
        EXPECT_NE(result->err.find("exiting"), std::string::npos) << result->err;
    }
}

// Asking for the usage needs no display: it is printed before the toolkit
// starts. Any other command line still needs one, and says so.
TEST(AppLifecycle, UsageNeedsNoDisplay)
{
    struct Case
    {
        std::vector<std::string> args;
        bool usage;  // else: fails, telling why on stderr
    };
    const Case cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--portable", "--help"}, true},
        {{"--bogus"}, false},
        {{"--portable"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() == 1 ? c.args[0] : c.args[0] + " " + c.args[1]);
        testsupport::AppTestEnv env;
        std::vector<std::string> argv = env.Command();
        argv.insert(argv.begin() + 1, {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"});
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const testsupport::ProcessResult result = testsupport::Run(argv, {}, 10s);
        ASSERT_TRUE(result.finished) << "still running after 10 s";
        EXPECT_EQ(result.signal, 0);
        if (c.usage) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(result.out.rfind("Usage: kestrivon", 0), 0u) << result.out;
            EXPECT_NE(result.out.find("--portable"), std::string::npos) << result.out;
        } else {
            EXPECT_NE(result.exitCode, 0);
            EXPECT_EQ(result.out, "");
            EXPECT_NE(result.err.find("DISPLAY"), std::string::npos) << result.err;
        }
    }
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Shows the main window (a second start asks the first copy to) and presses
// `keys` in it until a window titled `title` is there.
bool OpenFromMainWindow(testsupport::Child& app, const testsupport::AppTestEnv& env, const std::string& keys,
                        const std::string& title)
{
    const std::string frame = testsupport::CallUpMainWindow(env, app.Pid());
    if (frame.empty())
        return false;
    // The clip to save may still be on its way into the list.
    return testsupport::WaitFor([&] {
        testsupport::PressKeysIn(frame, {keys});
        return testsupport::WaitFor([&] { return !testsupport::WindowTitled(app.Pid(), title).empty(); }, 2s);
    }, 20s);
}

// A quit request (the end of the desktop session) while a modal dialog is
// open: the start's language question, the toolkit's own file dialog, the
// options dialog. The dialog is ended, the settings are saved and the
// program ends through its normal exit.
TEST(AppLifecycle, QuitSignalEndsAnOpenModalDialog)
{
    struct Case
    {
        const char* name;
        int signal;
        bool firstStart;
        std::function<bool(testsupport::Child&, const testsupport::AppTestEnv&)> open;
    } cases[] = {
        {"language question", SIGTERM, true,
         [](testsupport::Child& app, const testsupport::AppTestEnv&) {
             return !testsupport::WaitForWindow(app.Pid(), "Kestrivon:  Language").empty();
         }},
        {"file dialog", SIGTERM, false,
         [](testsupport::Child& app, const testsupport::AppTestEnv& env) {
             return OpenFromMainWindow(app, env, "ctrl+shift+s", "Save clip");
         }},
        {"options dialog", SIGHUP, false,
         [](testsupport::Child& app, const testsupport::AppTestEnv& env) {
             return OpenFromMainWindow(app, env, "F4", "Options");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::AppTestEnv env;
        if (c.firstStart)
            std::filesystem::remove(env.ConfigFile());
        testsupport::Child app(env.Command());
        std::unique_ptr<testsupport::Child> owner;
        if (!c.firstStart) {
            ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
            ASSERT_EQ(ReadText(env.ConfigFile()).find("CurrentTabNumber"), std::string::npos);
            // A clip for the file dialog to save. xclip itself is the child,
            // so that it ends with the test instead of holding its output open.
            const std::string clip = env.DataHome() + "/clip.txt";
            std::ofstream(clip) << "a clip to save";
            owner = std::make_unique<testsupport::Child>(std::vector<std::string>{
                "xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", clip});
        }
        ASSERT_TRUE(c.open(app, env)) << app.StderrSoFar();

        app.Signal(c.signal);
        auto result = app.Wait(5s);
        ASSERT_TRUE(result.has_value()) << "still running 5 s after the signal";
        EXPECT_EQ(result->signal, 0);
        EXPECT_EQ(result->exitCode, 0) << result->err;
        const std::string saved = ReadText(env.ConfigFile());
        EXPECT_TRUE(IsConfigFileHealthy(env.ConfigFile())) << saved;
        if (c.firstStart)
            // Not answered: asked again at the next start.
            EXPECT_EQ(saved.find("LanguageStr"), std::string::npos) << saved;
        else
            EXPECT_NE(saved.find("CurrentTabNumber"), std::string::npos) << saved;
    }
}

// The end of the session, as a real SIGTERM or SIGHUP to the running
// program, while a snippet change waits for its save (made with the keys a
// user presses: the first snippet moved down) and the snippet file's disk
// has no room: the change goes whole to a file of its own in the data
// folder. With room, the change reaches the snippet file itself and no
// other file is written.
TEST(AppLifecycle, EndOfTheSessionKeepsSnippetChangesTheFileRefuses)
{
    struct Case
    {
        const char* what;
        int signal;
        bool fullDisk;
    };
    const Case cases[] = {
        {"full disk, SIGTERM", SIGTERM, true},
        {"full disk, SIGHUP", SIGHUP, true},
        {"room on the disk, SIGTERM", SIGTERM, false},
    };
    const auto names = [](const std::string& path) {
        std::vector<std::string> found;
        wxSQLite3::Database db;
        db.Open(wxString::FromUTF8(path), wxString(), SQLITE_OPEN_READONLY);
        auto rows = db.ExecuteQuery("SELECT name FROM common ORDER BY pos, id;");
        while (rows.NextRow())
            found.push_back(rows.GetString(0).utf8_string());
        return found;
    };
    const auto rescues = [](const std::string& folder) {
        std::vector<std::string> found;
        if (fs::is_directory(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().string().rfind("store unsaved ", 0) == 0)
                    found.push_back(entry.path().string());
        return found;
    };
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::AppTestEnv env;
        testsupport::TempDir seedDir;
        const std::string seed = seedDir.File("store.sdb");
        {
            wxSQLite3::Database store;
            store.Open(wxString::FromUTF8(seed), wxString());
            store.ExecuteUpdate("CREATE TABLE common(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null "
                                "default 0,pos INTEGER not null default 1000,type INTEGER not null default 2,name "
                                "TEXT not null default '',data TEXT not null default '',description TEXT not null "
                                "default '');");
            store.ExecuteUpdate("INSERT INTO common(pid, pos, type, name, data) VALUES(0, 1, 2, 'first', 'one'), "
                                "(0, 2, 2, 'second', 'two');");
        }
        std::ifstream in(seed, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        std::unique_ptr<testsupport::NearlyFullDisk> disk;
        std::string store;
        if (c.fullDisk) {
            disk = std::make_unique<testsupport::NearlyFullDisk>(
                0, std::vector<std::pair<std::string, std::string>>{{"store.sdb", bytes.str()}});
            if (!disk->Real())
                GTEST_SKIP() << "a full disk of its own needs the superuser; a file-size limit would hold "
                                "the program's every file";
            store = disk->File("store.sdb");
        } else {
            store = seedDir.File("store.sdb");
        }
        std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nShowIconInSystray=0\nMonitorClipBoard=0\n"
                                           "ExitConfirmation=0\n[Options/Localization]\nLanguageStr=en\n[Stat]\n"
                                           "Wizard=1\n[Tab/1]\ntype=2\nDBPath="
                                        << store << "\n";
        testsupport::Child app(env.Command());
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
        const std::string frame = testsupport::CallUpMainWindow(env, app.Pid());
        ASSERT_FALSE(frame.empty()) << app.StderrSoFar();
        const fs::path dir = testsupport::ScreenshotFolder();
        const wxImage before = testsupport::SettledPicture(frame, dir / "snippets-before-move.png");
        ASSERT_TRUE(before.IsOk());
        ASSERT_TRUE(testsupport::PressKeysIn(frame, {"Home", "ctrl+Down"}));
        // The rows swapped places on the screen: the change is in the program.
        ASSERT_TRUE(testsupport::WaitFor([&] {
            const wxImage now = testsupport::Picture(frame, dir / "snippets-after-move.png");
            return now.IsOk() && !testsupport::Difference(before, now).IsEmpty();
        }, 10s)) << "the snippet did not move";
        EXPECT_EQ(names(store), (std::vector<std::string>{"first", "second"})) << "saved before the session ended";

        app.Signal(c.signal);
        const auto result = app.Wait(15s);
        ASSERT_TRUE(result.has_value()) << "still running after the signal";
        EXPECT_EQ(result->signal, 0) << result->err;
        EXPECT_EQ(result->exitCode, 0) << result->err;

        const std::vector<std::string> moved = {"second", "first"};
        const std::vector<std::string> kept = rescues(env.DataFolder());
        if (c.fullDisk) {
            EXPECT_EQ(names(store), (std::vector<std::string>{"first", "second"}));
            ASSERT_EQ(kept.size(), 1u) << "no file of their own in the data folder\n" << result->err;
            EXPECT_EQ(names(kept[0]), moved) << "the rescued copy lacks the change or a snippet";
            struct stat st{};
            ASSERT_EQ(stat(kept[0].c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        } else {
            EXPECT_EQ(kept, std::vector<std::string>{});
            EXPECT_EQ(names(store), moved) << "the change did not reach the snippet file";
        }
    }
}

} // namespace

namespace {

// Where the list's focused row shows: the box of its accent-coloured marker
// down the row's left edge (the only accent in the window's first columns);
// empty when none shows. The marker spans what is visible of the row.
wxRect FocusedRowMarker(const wxImage& picture)
{
    wxRect box;
    if (!picture.IsOk())
        return box;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < std::min(12, picture.GetWidth()); ++x) {
            const int r = picture.GetRed(x, y), b = picture.GetBlue(x, y);
            if (b > 150 && r < 120 && b - r > 80)
                box = box.IsEmpty() ? wxRect(x, y, 1, 1) : box.Union(wxRect(x, y, 1, 1));
        }
    return box;
}

std::string Describe(const wxRect& r)
{
    return std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) + "," +
           std::to_string(r.y);
}

} // namespace

// A restart (after a change of the options) shows the main window at once,
// with the newest clip, the one Enter pastes, wholly inside the list above
// the search box: its row shows as tall as the row above it, and where End,
// which brings it wholly into view, leaves it. Read from the focused row's
// marker, away from the scroll bar that fades beside the rows. At 150 % with
// the old coloured icons, large, and the toolbars and scales beside it.
TEST(AppLifecycle, RestartShowsTheNewestClipWhole)
{
    struct Case
    {
        const char* name;
        const char* scale;
        int toolbarStyle;
    };
    for (const Case& c : {Case{"old-icons-large-150", "1.5", 2}, Case{"old-icons-large-100", "1", 2},
                          Case{"default-toolbar-150", "1.5", 0}}) {
        SCOPED_TRACE(c.name);
        testsupport::AppTestEnv env;
        const std::string db = env.DataFolder() + "/history/clips.db";
        std::vector<wxString> texts;
        for (int i = 1; i <= 30; ++i)
            texts.push_back(wxString::Format("Clip number %d", i));
        {
            MyDataProvider seed;
            ASSERT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(db), texts));
        }
        std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nShowIconInSystray=0\nMonitorClipBoard=0\n"
                                           "ShowTooltipOnHover=0\nInterfaceFontScale="
                                        << c.scale << "\nToolbarSettings2=" << c.toolbarStyle
                                        << "\n[Options/Localization]\nLanguageStr=de\n[Stat]\nWizard=1\n[Tab/1]\n"
                                           "type=1\nDBPath="
                                        << db << "\n";
        std::vector<std::string> command = env.Command();
        command.push_back("--restart");
        testsupport::Child app(command);
        const std::string frame = testsupport::WaitForWindow(app.Pid(), "Kestrivon: ");
        ASSERT_FALSE(frame.empty()) << app.StderrSoFar();
        // Nothing under the pointer, and the keys go to the list.
        testsupport::Run({"xdotool", "mousemove", "2000", "2000"});
        testsupport::Run({"xdotool", "windowactivate", "--sync", frame}, {}, 10s);
        ASSERT_TRUE(testsupport::WaitForKeyboardFocus("Kestrivon: "));
        const std::filesystem::path dir = testsupport::ScreenshotFolder();
        const std::filesystem::path startPng = dir / (std::string("restart-newest-clip-") + c.name + ".png");
        ASSERT_TRUE(testsupport::Screenshot(frame, startPng, false).IsOk());
        const wxRect newest = FocusedRowMarker(testsupport::SettledPicture(frame, startPng));
        ASSERT_FALSE(newest.IsEmpty()) << "no focused row in " << startPng;

        // The row above, whole (Up scrolls nothing to show it), then the
        // newest again.
        wxRect above, now;
        const std::filesystem::path abovePng = dir / (std::string("restart-row-above-") + c.name + ".png");
        ASSERT_TRUE(testsupport::PressKeysIn(frame, {"Up"}));
        ASSERT_TRUE(testsupport::WaitFor([&] {
            above = FocusedRowMarker(testsupport::Picture(frame, abovePng));
            return !above.IsEmpty() && above.y < newest.y;
        }, 10s)) << "Up did not move the focus: " << Describe(above);
        EXPECT_EQ(newest.height, above.height)
            << "the newest row shows " << Describe(newest) << ", the row above " << Describe(above);
        ASSERT_TRUE(testsupport::PressKeysIn(frame, {"End"}));
        const std::filesystem::path endPng = dir / (std::string("restart-after-end-") + c.name + ".png");
        EXPECT_TRUE(testsupport::WaitFor([&] {
            now = FocusedRowMarker(testsupport::Picture(frame, endPng));
            return now == newest;
        }, 10s)) << "End showed the newest row at " << Describe(now) << ", the restart at " << Describe(newest);
        app.Signal(SIGTERM);
        EXPECT_TRUE(app.Wait(10s).has_value());
    }
}
