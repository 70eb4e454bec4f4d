// The whole road on the real program: copy in one window, call the history
// up by its hotkey, type a few letters of the clip, press Enter, and the clip
// arrives in the window that was in front before.

#include "core/MyDataProvider.h"

#include <sqlite3.h>
#include "gui/AppTestEnv.h"
#include "support/ProgramClock.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using testsupport::WaitFor;

bool Stored(const std::string& path, const std::string& title)
{
    if (!fs::exists(path))
        return false;
    try {
        HistoryDatabaseConnection db;
        db.Open(path, wxString(), SQLITE_OPEN_READONLY);
        db.SetBusyTimeout(1000);
        if (!db.TableExists("log"))
            return false;
        auto rows = db.ExecuteQuery("SELECT title FROM log");
        while (rows.NextRow())
            if (rows.GetString(0).utf8_string() == title)
                return true;
    } catch (const wxSQLite3::Exception&) {
    }
    return false;
}

// How the peer reports its text: hex-encoded UTF-8.
std::string Hex(const std::string& text)
{
    std::string out;
    char buf[3];
    for (unsigned char c : text) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

TEST(MainRoadApp, CopyCallUpSearchAndEnterPastesIntoThePreviousWindow)
{
    testsupport::AppTestEnv env;
    const std::string db = env.DataFolder() + "/history/clips.db";
    // Ctrl+Shift+K shows the main window; no tray icon (no tray host here).
    std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\n"
                                       "[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n"
                                       "[Tab/1]\ntype=1\nDBPath=" << db << "\n";
    // The burst window runs on a clock of the test's.
    testsupport::ProgramClock clock;
    testsupport::Child app(env.Command({clock.Env()}));
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();

    testsupport::Child peer({TEXT_PEER, "main road peer"});
    ASSERT_TRUE(peer.WaitForStderr("READY ", 10s)) << peer.StderrSoFar();
    const std::string ready = peer.StderrSoFar().substr(peer.StderrSoFar().find("READY ") + 6);
    const std::string peerWindow = ready.substr(0, ready.find('\n'));

    const std::vector<std::string> texts = {"the wanted clip xyzzy", "a later clip"};
    testsupport::TempDir dir;
    std::vector<std::unique_ptr<testsupport::Child>> owners;
    for (const std::string& text : texts) {
        // Copies closer together than 150 ms count as one burst.
        clock.Advance(200);
        const std::string file = dir.File("clip");
        std::ofstream(file) << text;
        owners.push_back(std::make_unique<testsupport::Child>(
            std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file}));
        ASSERT_TRUE(WaitFor([&] { return Stored(db, text); }, 10s)) << text << "\n" << app.StderrSoFar();
    }

    auto r = testsupport::Run({"xdotool", "windowactivate", "--sync", peerWindow});
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;
    r = testsupport::Run({"xdotool", "key", "ctrl+shift+k"});
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;
    ASSERT_FALSE(testsupport::WaitForWindow(app.Pid(), "Kestrivon").empty()) << app.StderrSoFar();
    ASSERT_TRUE(testsupport::WaitForKeyboardFocus("Kestrivon"));

    r = testsupport::Run({"xdotool", "type", "--delay", "40", "xyzzy"});
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;
    // Enter while the search still waits for its typing delay only runs it;
    // the next one pastes the row it found.
    const std::string wanted = Hex(texts[0]);
    bool arrived = false;
    for (int i = 0; i < 5 && !arrived; ++i) {
        testsupport::Run({"xdotool", "key", "Return"});
        arrived = peer.WaitForStderr(wanted, 3s);
    }
    EXPECT_TRUE(arrived) << "peer: " << peer.StderrSoFar() << "\napp: " << app.StderrSoFar();
    EXPECT_EQ(peer.StderrSoFar().find(Hex(texts[1])), std::string::npos) << "the later clip was pasted";

    app.Signal(SIGTERM);
    EXPECT_TRUE(app.Wait(10s));
    peer.Signal(SIGTERM);
    owners.clear();
}

} // namespace
