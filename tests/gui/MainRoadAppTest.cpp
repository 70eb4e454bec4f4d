// The whole road on the real program: copy in one window, call the history
// up by its hotkey, type a few letters of the clip, press Enter, and the clip
// arrives in the window that was in front before.

#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "db/SQLite.h"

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

// The window of the receiving program once it is ready; empty if it never is.
std::string PeerWindow(testsupport::Child& peer)
{
    if (!peer.WaitForStderr("READY ", 10s))
        return {};
    const std::string ready = peer.StderrSoFar().substr(peer.StderrSoFar().find("READY ") + 6);
    return ready.substr(0, ready.find('\n'));
}

// Copies each text with a clipboard owner of its own, apart as a user
// copies (closer together than 150 ms is one burst), until the history
// `db` has stored it.
::testing::AssertionResult CopyUntilStored(testsupport::ProgramClock& clock, testsupport::Child& app,
                                           const std::string& db, const std::vector<std::string>& texts,
                                           std::vector<std::unique_ptr<testsupport::Child>>& owners,
                                           const testsupport::TempDir& dir)
{
    for (const std::string& text : texts) {
        clock.Advance(200);
        const std::string file = dir.File("clip");
        std::ofstream(file) << text;
        owners.push_back(std::make_unique<testsupport::Child>(
            std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file}));
        if (!WaitFor([&] { return Stored(db, text); }, 10s))
            return ::testing::AssertionFailure() << text << " never became a row\n" << app.StderrSoFar();
    }
    return ::testing::AssertionSuccess();
}

// The peer's window in front, then the main window called up by `hotkey`
// until it has the keyboard.
::testing::AssertionResult CallUpFrom(const std::string& peerWindow, const std::string& hotkey,
                                      testsupport::Child& app)
{
    auto r = testsupport::Run({"xdotool", "windowactivate", "--sync", peerWindow});
    if (!r.finished || r.exitCode != 0)
        return ::testing::AssertionFailure() << r.err;
    r = testsupport::Run({"xdotool", "key", hotkey});
    if (!r.finished || r.exitCode != 0)
        return ::testing::AssertionFailure() << r.err;
    if (testsupport::WaitForWindow(app.Pid(), "Kestrivon").empty())
        return ::testing::AssertionFailure() << "no main window\n" << app.StderrSoFar();
    if (!testsupport::WaitForKeyboardFocus("Kestrivon"))
        return ::testing::AssertionFailure() << "the main window never got the keyboard";
    return ::testing::AssertionSuccess();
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
    const std::string peerWindow = PeerWindow(peer);
    ASSERT_FALSE(peerWindow.empty()) << peer.StderrSoFar();

    const std::vector<std::string> texts = {"the wanted clip xyzzy", "a later clip"};
    testsupport::TempDir dir;
    std::vector<std::unique_ptr<testsupport::Child>> owners;
    ASSERT_TRUE(CopyUntilStored(clock, app, db, texts, owners, dir));
    ASSERT_TRUE(CallUpFrom(peerWindow, "ctrl+shift+k", app));

    auto r = testsupport::Run({"xdotool", "type", "--delay", "40", "xyzzy"});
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

// SIGTERM, as the end of the desktop session sends it, at any moment of a
// paste into another program's window ends the program normally, with no
// crash report: before the keystroke, after it while the pasted clip is
// still on the clipboard, and once the clipboard was put back; a snippet's
// paste as well. The paste delay is held long, so each moment lasts long
// enough to be hit.
TEST(MainRoadApp, SigtermAtAnyMomentOfAPasteEndsTheProgramNormally)
{
    enum class Moment { BeforeKeystroke, BeforePutBack, AfterPaste };
    struct Case
    {
        const char* what;
        Moment moment;
        bool snippet;
    };
    const Case cases[] = {
        {"a clip, before the keystroke", Moment::BeforeKeystroke, false},
        {"a clip, before the clipboard is put back", Moment::BeforePutBack, false},
        {"a clip, after the paste", Moment::AfterPaste, false},
        {"a snippet, before the keystroke", Moment::BeforeKeystroke, true},
    };
    const std::string clip = "the clip to paste";
    const std::string snippet = "the snippet to paste";
    const std::string before = "the clipboard before the paste";
    const auto clipboard = [] {
        const auto r = testsupport::Run({"xclip", "-o", "-selection", "clipboard"}, {}, 5s);
        return r.finished && r.exitCode == 0 ? r.out : std::string();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::AppTestEnv env;
        const std::string db = env.DataFolder() + "/history/clips.db";
        const std::string snippets = env.DataFolder() + "/snippets.db";
        {
            wxSQLite3::Database store;
            store.Open(wxString::FromUTF8(snippets), wxString());
            store.ExecuteUpdate("CREATE TABLE common(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null "
                                "default 0,pos INTEGER not null default 1000,type INTEGER not null default 2,name "
                                "TEXT not null default '',data TEXT not null default '',description TEXT not null "
                                "default '');");
            store.ExecuteUpdate("INSERT INTO common(pid, pos, type, name, data) VALUES(0, 1, 2, 'greeting', '" +
                                wxString::FromUTF8(snippet) + "');");
        }
        // Ctrl+Shift+K shows the history, Ctrl+Shift+L the snippets.
        std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=6,6,75;7,6,76;\nShowIconInSystray=0\n"
                                           "Sleep=1500\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n"
                                           "[Tab/1]\ntype=1\nDBPath=" << db << "\n[Tab/2]\ntype=2\nDBPath="
                                        << snippets << "\n";
        testsupport::ProgramClock clock;
        testsupport::Child app(env.Command({clock.Env()}));
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
        testsupport::Child peer({TEXT_PEER, "paste peer"});
        const std::string peerWindow = PeerWindow(peer);
        ASSERT_FALSE(peerWindow.empty()) << peer.StderrSoFar();

        testsupport::TempDir dir;
        std::vector<std::unique_ptr<testsupport::Child>> owners;
        ASSERT_TRUE(CopyUntilStored(clock, app, db, {clip, before}, owners, dir));
        ASSERT_TRUE(CallUpFrom(peerWindow, c.snippet ? "ctrl+shift+l" : "ctrl+shift+k", app));
        // The newest clip is selected at the bottom: the one before it is
        // pasted. The snippet is the first row.
        const auto r = testsupport::Run({"xdotool", "key", c.snippet ? "Home" : "Up", "Return"});
        ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;

        const std::string pasted = c.snippet ? snippet : clip;
        const std::string arrived = Hex(pasted);
        switch (c.moment) {
        case Moment::BeforeKeystroke:
            ASSERT_TRUE(WaitFor([&] { return testsupport::VisibleWindows(app.Pid()).empty(); }, 10s))
                << "the paste never hid the window";
            ASSERT_FALSE(peer.WaitForStderr(arrived, 0ms)) << "the keystroke went out already";
            break;
        case Moment::BeforePutBack:
            ASSERT_TRUE(peer.WaitForStderr(arrived, 10s)) << peer.StderrSoFar();
            ASSERT_EQ(clipboard(), pasted) << "the clipboard was put back already";
            break;
        case Moment::AfterPaste:
            ASSERT_TRUE(peer.WaitForStderr(arrived, 10s)) << peer.StderrSoFar();
            ASSERT_TRUE(WaitFor([&] { return clipboard() == before; }, 10s)) << "the clipboard was never put back";
            break;
        }
        app.Signal(SIGTERM);
        const auto result = app.Wait(15s);
        ASSERT_TRUE(result.has_value()) << "still running";
        EXPECT_EQ(result->signal, 0) << result->err;
        EXPECT_EQ(result->exitCode, 0) << result->err;
        const fs::path reports = env.DataFolder() + "/CrashReport";
        EXPECT_TRUE(!fs::exists(reports) || fs::is_empty(reports)) << "a crash report was written";
        peer.Signal(SIGTERM);
        owners.clear();
    }
}

// The end of the session (SIGTERM, SIGHUP) while Type in is still typing a
// long text into another program's window ends the program at once: the
// typing stops where it is instead of going on to the end of the text. A
// clip's text and a snippet's, typed slowly (the option's delay between
// keys) so that the signal comes early in the text.
TEST(MainRoadApp, EndOfTheSessionStopsTypeInAndEndsTheProgram)
{
    struct Case
    {
        const char* what;
        int signal;
        bool snippet;
    };
    const Case cases[] = {
        {"a clip, SIGTERM", SIGTERM, false},
        {"a clip, SIGHUP", SIGHUP, false},
        {"a snippet, SIGTERM", SIGTERM, true},
    };
    // 307 characters, most of them not on the keyboard: typed through
    // keycodes bound a batch at a time.
    const std::u32string letters = U"αβγδεζηθικλμνξοπρστυφχψωабвгдежзийклмнопрстуфхцчшщыэюя";
    std::u32string wide;
    for (size_t i = 0; wide.size() < 307; ++i)
        wide += i % 5 == 4 ? U' ' : letters[(i * 7) % letters.size()];
    wide.resize(307);
    std::string text;
    for (const char32_t c : wide)
        text += wxString(wxUniChar(c)).utf8_string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::AppTestEnv env;
        const std::string db = env.DataFolder() + "/history/clips.db";
        const std::string snippets = env.DataFolder() + "/snippets.db";
        fs::create_directories(env.DataFolder() + "/history");
        {
            MyDataProvider seed;
            ASSERT_TRUE(seed.Open(wxString::FromUTF8(db), wxString()));
            MCContentData clip;
            clip.AddTextFormat(wxString::FromUTF8(text));
            clip.DetermineType();
            clip.MakeDescription();
            DuplicateList none(0, &seed);
            ASSERT_GT(seed.AddNewLogEntry(clip, &none, false), 0);
        }
        {
            wxSQLite3::Database store;
            store.Open(wxString::FromUTF8(snippets), wxString());
            store.ExecuteUpdate("CREATE TABLE common(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null "
                                "default 0,pos INTEGER not null default 1000,type INTEGER not null default 2,name "
                                "TEXT not null default '',data TEXT not null default '',description TEXT not null "
                                "default '');");
            store.ExecuteUpdate("INSERT INTO common(pid, pos, type, name, data) VALUES(0, 1, 2, 'long one', '" +
                                wxString::FromUTF8(text) + "');");
        }
        // 20 ms between keys, the most there is: the text takes seconds.
        std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=6,6,75;7,6,76;\nShowIconInSystray=0\n"
                                           "MonitorClipBoard=0\nTypeInDelay=20\n[Options/Localization]\n"
                                           "LanguageStr=en\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\nDBPath="
                                        << db << "\n[Tab/2]\ntype=2\nDBPath=" << snippets << "\n";
        testsupport::Child app(env.Command());
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
        testsupport::Child peer({TEXT_PEER, "type-in peer"});
        const std::string peerWindow = PeerWindow(peer);
        ASSERT_FALSE(peerWindow.empty()) << peer.StderrSoFar();
        ASSERT_TRUE(CallUpFrom(peerWindow, c.snippet ? "ctrl+shift+l" : "ctrl+shift+k", app));
        // The clip is the only row and selected; the snippet is the first row.
        if (c.snippet) {
            const auto r = testsupport::Run({"xdotool", "key", "Home"});
            ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;
        }
        const auto r = testsupport::Run({"xdotool", "key", "ctrl+z"});
        ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;
        ASSERT_TRUE(peer.WaitForStderr("TEXT " + Hex(wxString(wxUniChar(wide[0])).utf8_string()), 15s))
            << "the typing never began\npeer: " << peer.StderrSoFar() << "\napp: " << app.StderrSoFar();

        app.Signal(c.signal);
        const auto result = app.Wait(3s);
        ASSERT_TRUE(result.has_value()) << "still running 3 s after the signal, typing on";
        EXPECT_EQ(result->signal, 0) << result->err;
        EXPECT_EQ(result->exitCode, 0) << result->err;
        EXPECT_EQ(peer.StderrSoFar().find("TEXT " + Hex(text) + "\n"), std::string::npos)
            << "the whole text was typed before the program ended";
        const fs::path reports = env.DataFolder() + "/CrashReport";
        EXPECT_TRUE(!fs::exists(reports) || fs::is_empty(reports)) << "a crash report was written";
        peer.Signal(SIGTERM);
        peer.Wait(5s);
    }
}

} // namespace
