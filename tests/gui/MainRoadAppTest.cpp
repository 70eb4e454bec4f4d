// The whole road on the real program: copy in one window, call the history
// up by its hotkey, type a few letters of the clip, press Enter, and the clip
// arrives in the window that was in front before.

#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "db/SQLite.h"

#include <sqlite3.h>
#include "gui/AppTestEnv.h"
#include "gui/HistoryTestClips.h"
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

// A snippet file holding one text snippet, first at the top level.
void SeedSnippet(const std::string& path, const std::string& name, const std::string& text)
{
    wxSQLite3::Database store;
    store.Open(wxString::FromUTF8(path), wxString());
    store.ExecuteUpdate("CREATE TABLE common(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null "
                        "default 0,pos INTEGER not null default 1000,type INTEGER not null default 2,name "
                        "TEXT not null default '',data TEXT not null default '',description TEXT not null "
                        "default '');");
    store.ExecuteUpdate("INSERT INTO common(pid, pos, type, name, data) VALUES(0, 1, 2, '" + wxString::FromUTF8(name) +
                        "', '" + wxString::FromUTF8(text) + "');");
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

// How late the receiving window takes the keyboard, and the paste delay the
// user set on the Paste page (Options > Paste) for it.
struct LateTarget
{
    const char* name;
    int userDelayMs;
    std::vector<int> lateMs;
};

void PrintTo(const LateTarget& target, std::ostream* out)
{
    *out << target.name;
}

class EveryWayOut : public ::testing::TestWithParam<LateTarget>
{
};

// Every way a text leaves the program reaches a window that takes the
// keyboard late, as a busy program does: it gets the keyboard only a while
// after the window in front went away, so keys sent at once are lost. A
// fast typist's keys (pressed and let go at once, as xdotool sends them):
// the history's paste, plain paste, Type in and multiple pasting and the
// snippets' paste and Type in from the list, the main window hiding as they
// begin; a clip and a snippet from the clip menu, the plain-text paste and
// the previous clip by hotkey, pressed right after the main window was
// closed. The text arrives whole, within the one bound that follows the
// user's delay.
TEST_P(EveryWayOut, TheTextArrivesWholeInAWindowThatTakesTheKeyboardLate)
{
    const LateTarget& target = GetParam();
    enum class From { History, Snippets, Hotkey };
    struct Way
    {
        const char* what;
        From from;
        std::vector<std::string> keys; // after calling the tab up, or after closing the window
        std::string arrives;
        const char* dialog = nullptr; // a window to wait for before the last key
    };
    const std::string newest = "T1 plain CLIPX end";
    const std::string older = "Hallo 17.12.2026 x";
    const std::string snippet = "Hallo 17.12.2026 snippet";
    const std::string onClipboard = "held on the clipboard";
    const Way ways[] = {
        {"history: paste (Enter)", From::History, {"End", "Return"}, newest},
        {"history: plain paste (Shift+Enter)", From::History, {"End", "shift+Return"}, newest},
        {"history: Type in (Ctrl+Z)", From::History, {"End", "ctrl+z"}, newest},
        {"history: multiple pasting (F6)", From::History, {"End", "shift+Up", "F6", "Return"}, older + "|" + newest,
         "Multiple Pasting"},
        {"snippets: paste (Enter)", From::Snippets, {"Home", "Return"}, snippet},
        {"snippets: Type in (Ctrl+Z)", From::Snippets, {"Home", "ctrl+z"}, snippet},
        {"clip menu: a clip", From::Hotkey, {"ctrl+shift+m", "1"}, newest},
        {"clip menu: a snippet", From::Hotkey, {"ctrl+shift+m", "c", "1"}, snippet},
        {"hotkey: the clipboard as plain text", From::Hotkey, {"ctrl+shift+p"}, onClipboard},
        {"hotkey: the previous clip", From::Hotkey, {"ctrl+shift+Up"}, older},
    };

    testsupport::AppTestEnv env;
    const std::string db = env.DataFolder() + "/history/clips.db";
    const std::string snippets = env.DataFolder() + "/snippets.db";
    {
        MyDataProvider seed;
        ASSERT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(db),
                                               {wxString::FromUTF8(older), wxString::FromUTF8(newest)}));
    }
    SeedSnippet(snippets, "greeting", snippet);
    // Ctrl+Shift+K the history, L the snippets, M the clip menu, P the
    // clipboard as plain text, Up the previous clip. Nothing copied is
    // captured: the history stays as seeded. Multiple pasting joins the
    // texts with a bar.
    std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=6,6,75;7,6,76;10,6,77;4,6,80;2,6,38;\n"
                                       "ShowIconInSystray=0\nMonitorClipBoard=0\nSleep=" << target.userDelayMs
                                    << "\n[Options/MultiplePastingDLG]\nSeparatorType=3\nSeparator=|\n"
                                       "[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\n"
                                       "DBPath=" << db << "\n[Tab/2]\ntype=2\nDBPath=" << snippets << "\n";
    testsupport::Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    testsupport::TempDir dir;
    const std::string file = dir.File("clipboard");
    std::ofstream(file) << onClipboard;

    auto lateFocuses = [](testsupport::Child& peer) {
        peer.WaitForStderr("\x01", 1ms); // takes in what the peer wrote
        size_t n = 0;
        for (size_t at = peer.StderrSoFar().find("LATE FOCUS"); at != std::string::npos;
             at = peer.StderrSoFar().find("LATE FOCUS", at + 1))
            ++n;
        return n;
    };
    auto press = [](const std::string& key) {
        const auto r = testsupport::Run({"xdotool", "key", key});
        return r.finished && r.exitCode == 0;
    };
    for (const int lateMs : target.lateMs) {
        // The quick paste leaves its clip on the clipboard: the clipboard's
        // text is copied again for each lateness.
        testsupport::Child owner({"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file});
        ASSERT_TRUE(WaitFor([] {
            const auto r = testsupport::Run({"xclip", "-o", "-selection", "clipboard"}, {}, 5s);
            return r.finished && r.out == "held on the clipboard";
        }, 10s));
        const std::string late = "--late-focus=" + std::to_string(lateMs);
        for (const Way& w : ways) {
            SCOPED_TRACE(std::string(w.what) + ", the keyboard taken " + std::to_string(lateMs) + " ms late");
            testsupport::Child peer({TEXT_PEER, late, "late peer"});
            const std::string peerWindow = PeerWindow(peer);
            ASSERT_FALSE(peerWindow.empty()) << peer.StderrSoFar();
            // In front once it took the keyboard, late.
            ASSERT_TRUE(peer.WaitForStderr("LATE FOCUS", 10s)) << peer.StderrSoFar();
            ASSERT_TRUE(testsupport::WaitForKeyboardFocus("late peer"));
            const size_t taken = lateFocuses(peer);
            ASSERT_TRUE(CallUpFrom(peerWindow, w.from == From::Snippets ? "ctrl+shift+l" : "ctrl+shift+k", app));
            if (w.from == From::Hotkey) {
                // Closed, the window hides; the hotkey comes before the peer
                // has taken the keyboard back.
                ASSERT_TRUE(press("alt+F4"));
                ASSERT_TRUE(WaitFor([&] { return testsupport::VisibleWindows(app.Pid()).empty(); }, 10s));
            }
            for (size_t i = 0; i < w.keys.size(); ++i) {
                if (w.dialog && i + 1 == w.keys.size()) {
                    ASSERT_FALSE(testsupport::WaitForWindow(app.Pid(), w.dialog).empty()) << app.StderrSoFar();
                    ASSERT_TRUE(testsupport::WaitForKeyboardFocus(w.dialog));
                }
                ASSERT_TRUE(press(w.keys[i]));
            }
            EXPECT_TRUE(peer.WaitForStderr("TEXT " + Hex(w.arrives) + "\n", 10s))
                << "peer: " << peer.StderrSoFar() << "\napp: " << app.StderrSoFar();
            // Keys reach the window in the order sent: once a key of the
            // test's own has arrived, everything the program sent is in, and
            // nothing more.
            ASSERT_TRUE(press("Tab"));
            EXPECT_TRUE(peer.WaitForStderr("TEXT " + Hex(w.arrives) + "09\n", 10s)) << peer.StderrSoFar();
            EXPECT_GT(lateFocuses(peer), taken) << "the main window went, the peer took the keyboard late";
            peer.Signal(SIGTERM);
            peer.Wait(5s);
        }
    }
    app.Signal(SIGTERM);
    EXPECT_TRUE(app.Wait(10s));
}

// The default delay; none; and the longest the Paste page sets, for a
// window later than the default delay's bound.
INSTANTIATE_TEST_SUITE_P(UserDelays, EveryWayOut,
                         ::testing::Values(LateTarget{"DefaultDelay", 200, {100, 400, 600}},
                                           LateTarget{"NoDelay", 0, {400, 600}},
                                           LateTarget{"LongestDelay", 1000, {1500}}),
                         [](const ::testing::TestParamInfo<LateTarget>& info) { return std::string(info.param.name); });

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
        SeedSnippet(snippets, "greeting", snippet);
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
// clip's text and a snippet's; characters off the keyboard (bound to spare
// keycodes a batch at a time) and on it; typed at the slowest delay between
// keys, at the default one and, off the keyboard, at none (keys on the
// keyboard with no delay all go out at once, before any signal could come).
// What reached the window is read after the program has ended, behind a key
// of the test's own.
TEST(MainRoadApp, EndOfTheSessionStopsTypeInAndEndsTheProgram)
{
    // 307 characters, most of them not on the keyboard: typed through
    // keycodes bound a batch at a time.
    const std::u32string letters = U"αβγδεζηθικλμνξοπρστυφχψωабвгдежзийклмнопрстуфхцчшщыэюя";
    std::u32string wide;
    for (size_t i = 0; wide.size() < 307; ++i)
        wide += i % 5 == 4 ? U' ' : letters[(i * 7) % letters.size()];
    wide.resize(307);
    std::string wideText;
    for (const char32_t ch : wide)
        wideText += wxString(wxUniChar(ch)).utf8_string();
    // 2000 characters on the keyboard: at 3 ms a key, seconds.
    std::string plainText;
    for (int i = 0; plainText.size() < 2000; ++i)
        plainText += "word" + std::to_string(i % 10) + ' ';
    plainText.resize(2000);
    struct Case
    {
        const char* what;
        int signal;
        bool snippet;
        int delayMs;
        const std::string* text;
    };
    const Case cases[] = {
        {"a clip, SIGTERM, 20 ms", SIGTERM, false, 20, &wideText},
        {"a clip, SIGHUP, 20 ms", SIGHUP, false, 20, &wideText},
        {"a snippet, SIGTERM, 20 ms", SIGTERM, true, 20, &wideText},
        {"a clip, SIGTERM, 3 ms", SIGTERM, false, 3, &wideText},
        {"a clip, SIGTERM, no delay", SIGTERM, false, 0, &wideText},
        {"a clip on the keyboard, SIGTERM, 3 ms", SIGTERM, false, 3, &plainText},
        {"a snippet on the keyboard, SIGHUP, 3 ms", SIGHUP, true, 3, &plainText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& text = *c.text;
        testsupport::AppTestEnv env;
        const std::string db = env.DataFolder() + "/history/clips.db";
        const std::string snippets = env.DataFolder() + "/snippets.db";
        {
            MyDataProvider seed;
            ASSERT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(db), {wxString::FromUTF8(text)}));
        }
        SeedSnippet(snippets, "long one", text);
        std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=6,6,75;7,6,76;\nShowIconInSystray=0\n"
                                           "MonitorClipBoard=0\nTypeInDelay=" << c.delayMs
                                        << "\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n[Tab/1]\n"
                                           "type=1\nDBPath=" << db << "\n[Tab/2]\ntype=2\nDBPath=" << snippets << "\n";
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
        // A few words in: the signal comes while most of the text is still to come.
        const std::string begun = "TEXT " + Hex(text.substr(0, c.text == &plainText ? 24 : 2));
        ASSERT_TRUE(peer.WaitForStderr(begun, 15s))
            << "the typing never began\npeer: " << peer.StderrSoFar() << "\napp: " << app.StderrSoFar();

        app.Signal(c.signal);
        const auto result = app.Wait(3s);
        ASSERT_TRUE(result.has_value()) << "still running 3 s after the signal, typing on";
        EXPECT_EQ(result->signal, 0) << result->err;
        EXPECT_EQ(result->exitCode, 0) << result->err;
        // Keys reach the window in the order sent: once a key of the test's
        // own has arrived, every key the program sent is in.
        const auto mark = testsupport::Run({"xdotool", "key", "Tab"});
        ASSERT_TRUE(mark.finished && mark.exitCode == 0) << mark.err;
        ASSERT_TRUE(peer.WaitForStderr("09\nAT ", 10s)) << "the window never got the test's key";
        const std::string& seen = peer.StderrSoFar();
        const size_t last = seen.rfind("TEXT ");
        const std::string typed = seen.substr(last + 5, seen.find('\n', last) - last - 5 - 2);
        EXPECT_LT(typed.size(), Hex(text).size()) << "the whole text was typed before the program ended";
        const fs::path reports = env.DataFolder() + "/CrashReport";
        EXPECT_TRUE(!fs::exists(reports) || fs::is_empty(reports)) << "a crash report was written";
        peer.Signal(SIGTERM);
        peer.Wait(5s);
    }
}

} // namespace
