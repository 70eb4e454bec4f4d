// The real program's first job: every clipboard change on the desktop
// becomes a committed row of its history (a burst of changes one row), and
// a SIGTERM loses none of them; a clip left on the clipboard over a restart
// is not stored twice.

#include "core/history/MyDataProvider.h"

#include <sqlite3.h>
#include "gui/AppTestEnv.h"
#include "support/NotificationDaemon.h"
#include "support/PngData.h"
#include "support/OwnDisplay.h"
#include "support/ProgramClock.h"
#include "support/Process.h"
#include "support/ReadOnlyFolder.h"
#include "support/XClients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <sstream>

#include <sys/stat.h>

#include <zlib.h>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using testsupport::WaitFor;

// The titles of the stored clips, oldest first; read on a connection of
// our own while the program may hold the file open.
std::vector<std::string> StoredTitles(const std::string& path)
{
    std::vector<std::string> titles;
    if (!fs::exists(path))
        return titles;
    try {
        HistoryDatabaseConnection db;
        db.Open(path, wxString(), SQLITE_OPEN_READONLY);
        db.SetBusyTimeout(1000);
        if (!db.TableExists("log"))
            return titles;
        auto rows = db.ExecuteQuery("SELECT title FROM log ORDER BY id");
        while (rows.NextRow())
            titles.push_back(rows.GetString(0).utf8_string());
    } catch (const wxSQLite3::Exception&) {
        titles.clear();
    }
    return titles;
}

bool Contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

// A clipboard owner of the test's serving each target with its bytes, once
// it owns the clipboard.
std::unique_ptr<testsupport::Child> Owner(const testsupport::TempDir& dir,
                                          const std::vector<std::pair<std::string, std::string>>& targets)
{
    static int files = 0;
    std::vector<std::string> argv{CLIP_PEER, "serve"};
    for (const auto& [target, data] : targets) {
        const std::string file = dir.File("owned-" + std::to_string(++files));
        std::ofstream(file, std::ios::binary) << data;
        argv.push_back(target + "=" + file);
    }
    auto owner = std::make_unique<testsupport::Child>(argv);
    EXPECT_TRUE(owner->WaitForStderr("ready", 10s)) << owner->StderrSoFar();
    return owner;
}

// Bytes that do not compress, so that their stored blob is about as large.
std::string Noise(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    return bytes;
}

std::string Png(std::uint32_t width)
{
    const std::vector<std::uint8_t> png =
        testsupport::EncodePng(width, 30, std::vector<std::uint8_t>(width * 30 * 4, 0x80));
    return std::string(png.begin(), png.end());
}

TEST(HistoryCaptureApp, ClipboardChangesBecomeCommittedRows)
{
    testsupport::AppTestEnv env;
    const std::string db = env.DataFolder() + "/history/clips.db";
    // No size gate for texts: a large one is copied below.
    std::ofstream(env.ConfigFile()) << testsupport::kSettledConfig << "[Options]\nFilterOutBigTextClips=0\n"
                                    << "[Tab/1]\ntype=1\nDBPath=" << db << "\n";

    // The burst window runs on a clock of the test's.
    testsupport::ProgramClock clock;
    testsupport::Child app(env.Command({clock.Env()}));
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();

    // The history tab made its database, readable by its owner only.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(db); }, 5s));
    struct stat st{};
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::vector<std::string> texts = {"first copied text", "second copied text", "third copied text"};
    testsupport::TempDir dir;
    // Each xclip ends by itself when the next one takes the clipboard;
    // killing it earlier would be one more clipboard change.
    std::vector<std::unique_ptr<testsupport::Child>> owners;
    auto copy = [&](const std::string& text) {
        const std::string file = dir.File("clip");
        std::ofstream(file) << text;
        owners.push_back(std::make_unique<testsupport::Child>(
            std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file}));
    };
    for (const std::string& text : texts) {
        // A change within 150 ms of the capture before it belongs to the
        // same burst; a user copies more slowly.
        clock.Advance(200);
        copy(text);
        EXPECT_TRUE(WaitFor([&] { return Contains(StoredTitles(db), text); }, 10s))
            << text << " never became a row\n" << app.StderrSoFar();
    }

    // Two changes inside the window are one burst: the state it ends in
    // takes the place of the row its first change made.
    clock.Advance(200);
    copy("burst begins");
    EXPECT_TRUE(WaitFor([&] { return Contains(StoredTitles(db), "burst begins"); }, 10s)) << app.StderrSoFar();
    copy("burst ends");
    EXPECT_TRUE(WaitFor([&] {
        const auto titles = StoredTitles(db);
        return Contains(titles, "burst ends") && !Contains(titles, "burst begins");
    }, 10s)) << app.StderrSoFar();

    // A text of megabytes is described, compressed and written away from
    // the window's thread; the row has all of it, and the next copy follows.
    const std::string large = "large copied text " + std::string(3u << 20, 'x');
    const auto isLarge = [](const std::string& title) { return title.rfind("large copied text xxx", 0) == 0; };
    clock.Advance(200);
    copy(large);
    EXPECT_TRUE(WaitFor([&] {
        const auto titles = StoredTitles(db);
        return std::any_of(titles.begin(), titles.end(), isLarge);
    }, 30s)) << app.StderrSoFar();
    clock.Advance(200);
    copy("copied after the large text");
    EXPECT_TRUE(WaitFor([&] { return Contains(StoredTitles(db), "copied after the large text"); }, 10s))
        << app.StderrSoFar();
    // So is a picture of megabytes: its row still names its size.
    const std::string pictureFile = dir.File("picture");
    std::ofstream(pictureFile, std::ios::binary) << Png(64) + Noise(3u << 20, 11);
    clock.Advance(200);
    owners.push_back(std::make_unique<testsupport::Child>(
        std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", pictureFile}));
    EXPECT_TRUE(WaitFor([&] { return Contains(StoredTitles(db), "Image 64x30 copied from xclip"); }, 30s))
        << app.StderrSoFar();

    app.Signal(SIGTERM);
    auto result = app.Wait(10s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0) << result->err;
    owners.clear();

    // After the program has gone, the rows are there, in copy order and
    // once each, the burst as one row.
    std::vector<std::string> expected = texts;
    expected.push_back("burst ends");
    const std::vector<std::string> titles = StoredTitles(db);
    ASSERT_GE(titles.size(), expected.size() + 3);
    EXPECT_EQ(std::vector<std::string>(titles.end() - expected.size() - 3, titles.end() - 3), expected);
    for (const std::string& text : expected)
        EXPECT_EQ(std::count(titles.begin(), titles.end(), text), 1) << text;
    EXPECT_FALSE(Contains(titles, "burst begins"));
    EXPECT_TRUE(isLarge(titles[titles.size() - 3])) << titles[titles.size() - 3].substr(0, 40);
    EXPECT_EQ(titles[titles.size() - 2], "copied after the large text");
    EXPECT_EQ(titles.back(), "Image 64x30 copied from xclip");
    HistoryDatabaseConnection check;
    check.Open(db, wxString(), SQLITE_OPEN_READONLY);
    EXPECT_EQ(check.ExecuteScalar("SELECT length(description) FROM log WHERE title LIKE 'large copied text%'"),
              int(large.size()));
}

// A clip still on the clipboard when the program starts again is the clip
// it stored in the run before: not stored a second time, whatever formats
// the run before met first. A new clip of the same kind still is.
TEST(HistoryCaptureApp, AClipLeftOnTheClipboardAcrossARestartIsStoredOnce)
{
    using Targets = std::vector<std::pair<std::string, std::string>>;
    struct Case
    {
        const char* name;
        Targets kept;
        Targets next;
        std::string nextTitle;
    } cases[] = {
        {"HTML", {{"UTF8_STRING", "kept"}, {"text/html", "<b>kept</b>"}},
         {{"UTF8_STRING", "html after"}, {"text/html", "<i>html</i> after"}}, "html after"},
        {"PNG", {{"image/png", Png(40)}}, {{"image/png", Png(41)}}, "Image 41x30 copied from clip_peer"},
        {"RTF", {{"UTF8_STRING", "kept"}, {"text/rtf", "{\\rtf1 kept}"}},
         {{"UTF8_STRING", "rtf after"}, {"text/rtf", "{\\rtf1 rtf after}"}}, "rtf after"},
        {"plain text", {{"UTF8_STRING", "kept"}}, {{"UTF8_STRING", "text after"}}, "text after"},
        // Compared with its stored row: the list of recent clips keeps only
        // the length of a blob this large.
        {"large clip", {{"UTF8_STRING", "kept"}, {"application/x-kestrivon-data", Noise(600 * 1024, 1)}},
         {{"UTF8_STRING", "large after"}, {"application/x-kestrivon-data", Noise(600 * 1024, 2)}}, "large after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::AppTestEnv env;
        testsupport::TempDir dir;
        const std::string db = env.DataFolder() + "/history/clips.db";
        std::ofstream(env.ConfigFile()) << testsupport::kSettledConfig << "[Tab/1]\ntype=1\nDBPath=" << db << "\n";
        // No two copies of the test make one burst.
        testsupport::ProgramClock clock;
        std::unique_ptr<testsupport::Child> owner;
        auto copy = [&](const Targets& targets) {
            clock.Advance(200);
            owner = Owner(dir, targets);
        };
        auto run = [&](const std::function<void()>& copies) {
            testsupport::Child app(env.Command({clock.Env()}));
            ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
            copies();
            app.Signal(SIGTERM);
            const auto result = app.Wait(10s);
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->exitCode, 0) << result->err;
        };
        run([&] {
            // Formats of another program come first in this run only.
            copy({{"application/x-kestrivon-one", "1"},
                  {"application/x-kestrivon-two", "2"},
                  {"application/x-kestrivon-three", "3"},
                  {"UTF8_STRING", "copied first"}});
            ASSERT_TRUE(WaitFor([&] { return Contains(StoredTitles(db), "copied first"); }, 10s));
            copy(c.kept);
            ASSERT_TRUE(WaitFor([&] { return StoredTitles(db).size() == 2; }, 10s));
        });
        // The owner stays: the next start reads its clip first. Clips are
        // stored in the order they were read.
        run([&] {
            copy(c.next);
            ASSERT_TRUE(WaitFor([&] { return Contains(StoredTitles(db), c.nextTitle); }, 10s));
        });
        const std::vector<std::string> titles = StoredTitles(db);
        std::string shown;
        for (const std::string& title : titles)
            shown += "\n  " + title;
        EXPECT_EQ(titles.size(), 3u) << "the clip left on the clipboard was stored again:" << shown;
    }
}

// An ownership stamp saved by an older version, while monitoring was off,
// held the copied text in hex: it leaves the settings at the next start,
// and their backup, made from them at that start, keeps none of it either.
TEST(HistoryCaptureApp, AnOlderOwnershipStampLeavesTheSettingsAndTheirBackup)
{
    testsupport::AppTestEnv env;
    const std::string db = env.DataFolder() + "/history/clips.db";
    const std::string copiedHex = "48756e746572322d50407373"; // Hunter2-P@ss
    const std::string settings = std::string(testsupport::kSettledConfig) + "[Tab/1]\ntype=1\nDBPath=" + db +
                                 "\nUnmonitoredClipboard=6291457:" + copiedHex + "\n";
    std::ofstream(env.ConfigFile(), std::ios::trunc) << settings;
    std::ofstream(env.ConfigFile() + ".bak") << settings;
    testsupport::Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(db); }, 5s)) << app.StderrSoFar();
    app.Signal(SIGTERM);
    auto result = app.Wait(10s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0) << result->err;
    for (const std::string& path : {env.ConfigFile(), env.ConfigFile() + ".bak"}) {
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("DBPath="), std::string::npos) << path << ":\n" << text;
        EXPECT_EQ(text.find(copiedHex), std::string::npos) << path << ":\n" << text;
    }
}

// Clips copied while the history waits for the password it was just given
// are held in memory only. File > Exit names them and goes back to the lock
// on Enter, Cancel being its default, even with the quit question turned
// off; a SIGTERM (the desktop session ending) cannot ask, and the next start
// tells how many were lost.
TEST(HistoryCaptureApp, ClipsHeldForANewPasswordAreNamedAtExitAndToldAfterSigterm)
{
    testsupport::AppTestEnv env;
    const std::string db = env.DataFolder() + "/history/clips.db";
    const std::string settings = "[Options]\nConfigOK=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\nExitConfirmation=0\n"
                                 "[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\nDBPath=" +
                                 db + "\n";
    std::ofstream(env.ConfigFile(), std::ios::trunc) << settings;
    const fs::path shots = testsupport::ScreenshotFolder();

    auto app = std::make_unique<testsupport::Child>(env.Command());
    ASSERT_TRUE(app->WaitForStderr("started", 15s)) << app->StderrSoFar();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(db); }, 5s));
    ASSERT_TRUE(testsupport::Run({"xdotool", "key", "ctrl+shift+k"}).finished);
    const std::string main = testsupport::WaitForWindow(app->Pid(), "Kestrivon: ");
    ASSERT_FALSE(main.empty()) << app->StderrSoFar();

    // File > Set password..., the new password typed twice.
    const auto windows = [&] {
        const std::string ids = testsupport::VisibleWindows(app->Pid());
        return std::count(ids.begin(), ids.end(), '\n');
    };
    const auto before = windows();
    ASSERT_TRUE(testsupport::PressKeysIn(main, {"alt+f"}));
    ASSERT_TRUE(WaitFor([&] { return windows() > before; }, 10s)) << "the File menu did not open";
    ASSERT_TRUE(testsupport::Run({"xdotool", "key", "p"}).finished);
    ASSERT_TRUE(WaitFor([&] { return !testsupport::WindowTitled(app->Pid(), "Set password").empty(); }, 10s))
        << "File > Set password... showed no dialog";
    ASSERT_TRUE(testsupport::WaitForKeyboardFocus("Set password"));
    for (const char* key : {"type", "Tab", "type", "Return"}) {
        const bool typing = std::string(key) == "type";
        ASSERT_TRUE(testsupport::Run({"xdotool", typing ? "type" : "key", typing ? "new one" : key}).finished);
    }
    ASSERT_TRUE(WaitFor([&] { return testsupport::WindowTitled(app->Pid(), "Set password").empty(); }, 30s))
        << "the dialog did not end";
    const auto plain = [&] {
        std::ifstream in(db, std::ios::binary);
        std::string head(15, '\0');
        in.read(head.data(), std::streamsize(head.size()));
        return head == "SQLite format 3";
    };
    ASSERT_TRUE(WaitFor([&] { return !plain(); }, 10s)) << "the history has no password";

    // Three copies, each read by the program (the owner has served the
    // text and waits for its next request).
    testsupport::TempDir dir;
    std::vector<std::unique_ptr<testsupport::Child>> owners;
    for (int i = 1; i <= 3; ++i) {
        const std::string file = dir.File("clip" + std::to_string(i));
        std::ofstream(file) << "held while locked " << i;
        owners.push_back(std::make_unique<testsupport::Child>(std::vector<std::string>{
            "xclip", "-verbose", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file}));
        EXPECT_TRUE(owners.back()->WaitForStderr("request number 2", 10s)) << "copy " << i << " was not read";
    }

    // File > Exit asks, and Enter (Cancel) keeps the program and its clips.
    ASSERT_TRUE(testsupport::PressKeysIn(main, {"alt+x"}));
    std::string box;
    ASSERT_TRUE(WaitFor([&] { return !(box = testsupport::WindowTitled(app->Pid(), "Kestrivon")).empty(); }, 10s))
        << "File > Exit quit without a word about the held clips";
    testsupport::Screenshot(box, shots / "quit-held-clips-app.png", false);
    ASSERT_TRUE(testsupport::PressKeysIn(box, {"Return"}));
    EXPECT_TRUE(WaitFor([&] { return testsupport::OnlyMainFrameVisible(app->Pid()); }, 10s));
    EXPECT_FALSE(app->Wait(0s).has_value()) << "Enter quit the program";

    // The session ends.
    app->Signal(SIGTERM);
    auto ended = app->Wait(10s);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->exitCode, 0) << ended->err;
    owners.clear();

    // The next start says what was lost, once.
    app = std::make_unique<testsupport::Child>(env.Command());
    EXPECT_TRUE(app->WaitForStderr("3 copied clips were lost when the program ended last time", 15s))
        << app->StderrSoFar();
    ASSERT_TRUE(testsupport::Run({"xdotool", "key", "ctrl+shift+k"}).finished);
    const std::string again = testsupport::WaitForWindow(app->Pid(), "Kestrivon");
    if (!again.empty())
        testsupport::Screenshot(again, shots / "history-clips-lost-at-last-end.png", false);
    app->Signal(SIGTERM);
    ASSERT_TRUE(app->Wait(10s).has_value());
    app = std::make_unique<testsupport::Child>(env.Command());
    ASSERT_TRUE(app->WaitForStderr("started", 15s)) << app->StderrSoFar();
    app->Signal(SIGTERM);
    ended = app->Wait(10s);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->err.find("were lost when the program ended"), std::string::npos) << "told twice\n" << ended->err;
}

// The running program meets a copy over its limits: it keeps none of it,
// says so, and the program that copied keeps the clipboard. A plain Xlib
// owner (xclip, xsel) whose transfer was cut off by a vanishing window died
// of the X error, and the clipboard was empty from then on.
TEST(HistoryCaptureApp, ACopyOverTheLimitsLeavesTheClipboardToItsOwner)
{
    testsupport::AppTestEnv env;
    const std::string db = env.DataFolder() + "/history/clips.db";
    // The text limit as it comes (100 KiB); pictures over 1 MiB.
    std::ofstream(env.ConfigFile()) << testsupport::kSettledConfig << "[Options]\noptFilterOutBigClips=1\n"
                                    << "[Tab/1]\ntype=1\nDBPath=" << db << "\n";
    testsupport::Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(db); }, 5s));

    std::string text;
    while (text.size() < 2360000)
        text += "a line of a long log copied in a terminal " + std::to_string(text.size()) + "\n";
    text.resize(2360000);
    const std::string picture = Png(64) + Noise(3 << 20, 5);
    testsupport::TempDir dir;
    struct Case
    {
        const char* name;
        bool xsel;
        const char* target;
        std::string data;
        const char* row;  // null: not kept, and told
    };
    const Case cases[] = {
        {"a text over the text limit", false, "UTF8_STRING", text, nullptr},
        {"a text under the text limit", false, "UTF8_STRING", "a short text", "a short text"},
        {"a picture over the format limit", false, "image/png", picture, nullptr},
        {"a picture under the format limit", false, "image/png", Png(64), "Image 64x30 copied from xclip"},
        {"a text over the text limit from xsel", true, "UTF8_STRING", text, nullptr},
        {"a text under the text limit from xsel", true, "UTF8_STRING", "a short text from xsel",
         "a short text from xsel"},
    };
    std::size_t toldBefore = 0;
    auto told = [&] {
        app.WaitForStderr("\x01", 1ms);  // takes in what the program wrote
        const std::string& err = app.StderrSoFar();
        std::size_t n = 0;
        for (std::size_t at = err.find("was not saved"); at != std::string::npos; at = err.find("was not saved", at + 1))
            ++n;
        return n;
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File("copy" + std::to_string(++n));
        std::ofstream(file, std::ios::binary) << c.data;
        std::vector<std::string> argv{"xclip", "-quiet", "-selection", "clipboard", "-t", c.target, file};
        if (c.xsel)
            argv = {"sh", "-c", "exec xsel --nodetach -i -b < '" + file + "'"};
        testsupport::Child owner(argv);
        if (c.row) {
            EXPECT_TRUE(WaitFor([&] { return Contains(StoredTitles(db), c.row); }, 15s)) << app.StderrSoFar();
        } else {
            EXPECT_TRUE(WaitFor([&] { return told() > toldBefore; }, 15s)) << "nothing told\n" << app.StderrSoFar();
            toldBefore = told();
        }
        // What the owner serves after the program read it, as a user pastes.
        const auto pasted = testsupport::Run({"xclip", "-o", "-selection", "clipboard", "-t", c.target}, {}, 20s);
        EXPECT_TRUE(pasted.finished);
        EXPECT_EQ(pasted.out.size(), c.data.size()) << pasted.err;
        EXPECT_TRUE(pasted.out == c.data);
        EXPECT_FALSE(owner.Wait(0ms).has_value()) << "the owner died: " << owner.StderrSoFar();
    }
    app.Signal(SIGTERM);
    ASSERT_TRUE(app.Wait(10s).has_value());
}

// How many times `text` stands in what `program` wrote on stderr so far.
std::size_t Occurrences(testsupport::Child& program, const std::string& text)
{
    program.WaitForStderr("\x01", 1ms);  // takes in what it wrote
    const std::string& err = program.StderrSoFar();
    std::size_t n = 0;
    for (std::size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1))
        ++n;
    return n;
}

// A copy over a size limit is told with the size the user copied, as the
// program that copied it announced it, beside the limit: for a text, in the
// characters it may have (it is kept in two bytes a character), and where
// it is set, in the words of the settings window. Of an owner that announced
// no size (xclip among them) the bytes are counted as its transfer is taken
// to its end; one that also ends before its last chunk is said to have told
// no size, with no number in its place. A picture, a custom format beside a
// text, and a text over the text limit, from owners that announce their
// size and owners that do not; in English and German.
TEST(HistoryCaptureApp, ACopyOverALimitIsToldWithTheSizeCopied)
{
    std::string text;
    while (text.size() < 60000)
        text += "a line of a long text copied from an editor " + std::to_string(text.size()) + "\n";
    text.resize(60000);
    const std::string longText(200 * 1024, 't');
    const std::string picture = Png(64) + Noise(3 << 20, 9);
    const std::string custom = Noise(2 << 20, 11);
    // A line never ends between a number and its unit.
    const std::string nb = "\u00a0";
    struct Told
    {
        std::string notice;   // the notice's whole text, as a pattern
        std::string missing;  // what it must not say
    };
    struct Case
    {
        const char* name;
        const char* owner;  // clip_peer's mode, or "xclip"
        std::vector<std::pair<std::string, std::string>> targets;
        Told en, de;
        // Not 0: the owner serves its chunks at a pace (4 KiB every 20 ms)
        // and is ended once it has sent this many.
        int endsAfterChunks = 0;
    };
    // Told alike whether the owner announced the size or the program counted
    // it to the transfer's end.
    const Told pictureEn{"The copied clip was not saved: Picture \\(image/png\\) \\(3[.,]0" + nb +
                             "MB as copied\\) is more than the history keeps of one format \\(1[.,]0" + nb +
                             "MB\\)\\.",
                         "did not say"};
    const Told pictureDe{"Der kopierte Clip wurde nicht gespeichert: Bild \\(image/png\\) \\(3[.,]0" + nb +
                             "MB wie kopiert\\) ist mehr, als der Verlauf von einem Format aufnimmt \\(1[.,]0" + nb +
                             "MB\\)\\.",
                         "nicht angegeben"};
    const Told customEn{"Part of the copied clip was left out: .*application/x-kv-blob.* \\(2[.,]0" + nb +
                            "MB as copied\\) is more than the history keeps of one format \\(1[.,]0" + nb +
                            "MB\\)\\.",
                        "did not say"};
    const Told customDe{"Ein Teil des kopierten Clips wurde weggelassen: .*application/x-kv-blob.* \\(2[.,]0" + nb +
                            "MB wie kopiert\\) ist mehr, als der Verlauf von einem Format aufnimmt \\(1[.,]0" + nb +
                            "MB\\)\\.",
                        "nicht angegeben"};
    const Case cases[] = {
        {"a picture over the format limit, its size announced",
         "serve",
         {{"image/png", picture}},
         pictureEn,
         pictureDe},
        {"a picture over the format limit, its size not announced",
         "serve-incr",
         {{"image/png", picture}},
         pictureEn,
         pictureDe},
        {"a picture over the format limit, from xclip",
         "xclip",
         {{"image/png", picture}},
         pictureEn,
         pictureDe},
        {"a custom format beside a text, its size announced",
         "serve",
         {{"UTF8_STRING", "a text beside a custom format"}, {"application/x-kv-blob", custom}},
         customEn,
         customDe},
        {"a custom format beside a text, its size not announced",
         "serve-incr",
         {{"UTF8_STRING", "a text beside a custom format again"}, {"application/x-kv-blob", custom}},
         customEn,
         customDe},
        {"a text of 60,000 characters over the text limit, from xclip",
         "xclip",
         {{"UTF8_STRING", text}},
         {"The copied text was not saved: it is 58[.,]6" + nb +
              "KB as copied, up to twice that as stored, and the history keeps a text of at most 51[.,]?199 "
              "characters \\(100[.,]0" +
              nb + "KB as stored, set under Options > Advanced > Ignore large text clips\\)\\.",
          "more than 100"},
         {"Der kopierte Text wurde nicht gespeichert: Er ist wie kopiert 58[.,]6" + nb +
              "KB groß, gespeichert bis zum Doppelten, und der Verlauf nimmt einen Text von höchstens 51[.,]?199 "
              "Zeichen auf \\(100[.,]0" +
              nb + "KB gespeichert, einstellbar unter Einstellungen › Erweitert › Große Text-Clips übergehen\\)\\.",
          "Optionen"}},
        {"a text over the text limit, its size not announced",
         "serve-incr",
         {{"UTF8_STRING", longText}},
         {"The copied text was not saved: it is 200[.,]0" + nb +
              "KB as copied, up to twice that as stored, and the history keeps a text of at most 51[.,]?199 "
              "characters \\(100[.,]0" +
              nb + "KB as stored, set under Options > Advanced > Ignore large text clips\\)\\.",
          "did not say"},
         {"Der kopierte Text wurde nicht gespeichert: Er ist wie kopiert 200[.,]0" + nb +
              "KB groß, gespeichert bis zum Doppelten, und der Verlauf nimmt einen Text von höchstens 51[.,]?199 "
              "Zeichen auf \\(100[.,]0" +
              nb + "KB gespeichert, einstellbar unter Einstellungen › Erweitert › Große Text-Clips übergehen\\)\\.",
          "nicht angegeben"}},
        {"a text over the text limit, its size not announced, whose owner ends before its last chunk",
         "pace",
         {{"UTF8_STRING", longText}},
         {"The copied text was not saved: the history keeps a text of at most 51[.,]?199 characters \\(100[.,]0" + nb +
              "KB as stored, set under Options > Advanced > Ignore large text clips\\), and the program that "
              "copied it did not say how large it is\\.",
          "as copied"},
         {"Der kopierte Text wurde nicht gespeichert: Der Verlauf nimmt einen Text von höchstens 51[.,]?199 "
          "Zeichen auf \\(100[.,]0" +
              nb +
              "KB gespeichert, einstellbar unter Einstellungen › Erweitert › Große Text-Clips übergehen\\), und das "
              "kopierende Programm hat seine Größe nicht angegeben\\.",
          "Optionen"},
         20},
    };
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        testsupport::AppTestEnv env;
        const std::string db = env.DataFolder() + "/history/clips.db";
        // The text limit as it comes (100 KiB); one format up to 1 MiB.
        std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\noptFilterOutBigClips=1\n"
                                        << "[Options/Localization]\nLanguageStr=" << language
                                        << "\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\nDBPath=" << db << "\n";
        testsupport::Child app(env.Command());
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
        ASSERT_TRUE(WaitFor([&] { return fs::exists(db); }, 5s));
        testsupport::TempDir dir;
        // The notices the program wrote (each also stands above the list),
        // one a line after the time.
        auto notices = [&] {
            app.WaitForStderr("\x01", 1ms);  // takes in what the program wrote
            std::vector<std::string> found;
            std::istringstream err(app.StderrSoFar());
            for (std::string line; std::getline(err, line);)
                for (const char* start : {"The copied", "Part of the copied", "Der kopierte", "Ein Teil des kopierten"})
                    if (const size_t at = line.find(start); at != std::string::npos && at < 12)
                        found.push_back(line.substr(at));
            return found;
        };
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const size_t before = notices().size();
            std::unique_ptr<testsupport::Child> owner;
            if (std::string(c.owner) == "xclip") {
                const std::string file = dir.File("copied" + std::to_string(++n));
                std::ofstream(file, std::ios::binary) << c.targets.front().second;
                owner = std::make_unique<testsupport::Child>(std::vector<std::string>{
                    "xclip", "-quiet", "-selection", "clipboard", "-t", c.targets.front().first, file});
            } else {
                std::vector<std::string> argv{CLIP_PEER, c.owner};
                if (c.endsAfterChunks)
                    argv.insert(argv.end(), {"4096", "20"});
                for (const auto& [target, data] : c.targets) {
                    const std::string file = dir.File("copied" + std::to_string(++n));
                    std::ofstream(file, std::ios::binary) << data;
                    argv.push_back(target + "=" + file);
                }
                owner = std::make_unique<testsupport::Child>(argv);
            }
            if (c.endsAfterChunks) {
                // Past the text limit (20 of 4 KiB), before the last of 50.
                ASSERT_TRUE(WaitFor([&] { return Occurrences(*owner, "chunk") >= std::size_t(c.endsAfterChunks); },
                                    30s))
                    << owner->StderrSoFar();
                owner->Signal(SIGKILL);
                ASSERT_TRUE(owner->Wait(5s).has_value());
            }
            ASSERT_TRUE(WaitFor([&] { return notices().size() > before; }, 30s)) << "nothing told\n"
                                                                                 << app.StderrSoFar();
            const std::string told = notices().back();
            const Told& want = std::string(language) == "de" ? c.de : c.en;
            EXPECT_TRUE(std::regex_match(told, std::regex(want.notice))) << told << "\nwanted: " << want.notice;
            EXPECT_EQ(told.find(want.missing), std::string::npos) << told;
        }
        app.Signal(SIGTERM);
        ASSERT_TRUE(app.Wait(10s).has_value());
    }
}

// A copy over the limits is told as too large also when another program
// reads it at the same time (a second clipboard program, or a second copy of
// this one): xclip serves one reader at a time and drops what another asks
// meanwhile, and the program took the silence for an owner that stopped
// answering, most often at the first copy after a start. It asks again once
// the owner is done with the other reader. Copies under the limit are stored.
TEST(HistoryCaptureApp, ACopyOverTheLimitAlsoReadByAnotherProgramIsToldTooLarge)
{
    testsupport::AppTestEnv env, secondEnv;
    const std::string db = env.DataFolder() + "/history/clips.db";
    const std::string secondDb = secondEnv.DataFolder() + "/history/clips.db";
    // Pictures over 1 MiB.
    for (const auto* e : {&env, &secondEnv})
        std::ofstream(e->ConfigFile()) << testsupport::kSettledConfig << "[Options]\noptFilterOutBigClips=1\n"
                                       << "[Tab/1]\ntype=1\nDBPath=" << e->DataFolder() << "/history/clips.db\n";
    testsupport::Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(db); }, 5s));
    std::unique_ptr<testsupport::Child> second;

    testsupport::TempDir dir;
    // In chunks of a megabyte from xclip: the other reader keeps it busy.
    const std::string over = Png(64) + Noise(24 << 20, 21);
    enum class Reader { None, AnotherProgram, SecondCopy };
    struct Case
    {
        const char* name;
        Reader reader;
        std::string picture;
        const char* row;  // null: not kept, and told as too large
    };
    const Case cases[] = {
        {"the first copy after the start, read by another program meanwhile", Reader::AnotherProgram, over, nullptr},
        {"the next copy, read by another program meanwhile", Reader::AnotherProgram, Png(56) + Noise(24 << 20, 22),
         nullptr},
        {"a copy no other program reads", Reader::None, Png(48) + Noise(24 << 20, 23), nullptr},
        {"a picture under the limit, read by another program meanwhile", Reader::AnotherProgram, Png(40),
         "Image 40x30 copied from xclip"},
        {"a copy while a second copy of the program runs", Reader::SecondCopy, Png(32) + Noise(24 << 20, 24),
         nullptr},
        {"a picture under the limit while a second copy of the program runs", Reader::SecondCopy, Png(24),
         "Image 24x30 copied from xclip"},
    };
    auto count = [](testsupport::Child& program, const std::string& text) {
        program.WaitForStderr("\x01", 1ms);  // takes in what the program wrote
        const std::string& err = program.StderrSoFar();
        std::size_t n = 0;
        for (std::size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1))
            ++n;
        return n;
    };
    std::vector<std::unique_ptr<testsupport::Child>> owners;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reader == Reader::SecondCopy && !second) {
            second = std::make_unique<testsupport::Child>(secondEnv.Command());
            ASSERT_TRUE(second->WaitForStderr("started", 15s)) << second->StderrSoFar();
            ASSERT_TRUE(WaitFor([&] { return fs::exists(secondDb); }, 5s));
        }
        std::vector<std::pair<testsupport::Child*, std::string>> programs{{&app, db}};
        if (c.reader == Reader::SecondCopy)
            programs.emplace_back(second.get(), secondDb);
        std::vector<std::size_t> toldBefore, wrongBefore, rowsBefore;
        for (const auto& [program, history] : programs) {
            toldBefore.push_back(count(*program, "more than the history keeps"));
            wrongBefore.push_back(count(*program, "stopped answering"));
            rowsBefore.push_back(StoredTitles(history).size());
        }
        std::unique_ptr<testsupport::Child> reader;
        if (c.reader == Reader::AnotherProgram) {
            // A chunk every 100 ms: a program on a busy machine.
            reader = std::make_unique<testsupport::Child>(std::vector<std::string>{CLIP_PEER, "read", "image/png", "100"});
            ASSERT_TRUE(reader->WaitForStderr("watching", 10s)) << reader->StderrSoFar();
        }
        const std::string file = dir.File("copy" + std::to_string(++n) + ".png");
        std::ofstream(file, std::ios::binary) << c.picture;
        owners.push_back(std::make_unique<testsupport::Child>(
            std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", file}));
        if (reader) {
            EXPECT_TRUE(reader->WaitForStderr("read ", 30s)) << reader->StderrSoFar();
        }
        for (std::size_t i = 0; i < programs.size(); ++i) {
            auto& [program, history] = programs[i];
            if (c.row) {
                EXPECT_TRUE(WaitFor([&] { return StoredTitles(history).size() > rowsBefore[i]; }, 30s))
                    << program->StderrSoFar();
                EXPECT_EQ(StoredTitles(history).back(), c.row);
            } else {
                EXPECT_TRUE(WaitFor(
                    [&] { return count(*program, "more than the history keeps") > toldBefore[i]; }, 30s))
                    << "not told as too large\n"
                    << program->StderrSoFar();
            }
            EXPECT_EQ(count(*program, "stopped answering"), wrongBefore[i]) << program->StderrSoFar();
        }
    }
    for (testsupport::Child* program : {&app, second.get()}) {
        program->Signal(SIGTERM);
        EXPECT_TRUE(program->Wait(10s).has_value());
    }
}

// The peak of a process's resident memory since `ResetPeak`, in KiB.
long ResidentPeakKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

bool ResetPeak(pid_t pid)
{
    std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
    clear << "5";
    clear.close();
    return bool(clear);
}

// A copy over the format limit (40 MiB) whose owner does not say its size
// is read up to the limit and no further: the program holds no more than
// that (the buffer grew to 64 MiB before the read gave up, 69 MiB more at
// the peak). A text is refused once its UTF-16 would pass the limit, not
// only once its bytes do.
TEST(HistoryCaptureApp, ACopyOverTheFormatLimitHoldsNoMoreThanTheLimit)
{
    testsupport::TempDir dir;
    std::string text = Noise(84 << 20, 31);
    for (char& c : text)
        c = char('a' + static_cast<unsigned char>(c) % 26);
    const struct
    {
        const char* name;
        const char* target;
        std::string data;
    } cases[] = {
        {"an 84 MB picture", "image/png", Png(64) + Noise(84 << 20, 32)},
        {"an 84 MB text, the text limit off", "UTF8_STRING", text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::AppTestEnv env;
        const std::string db = env.DataFolder() + "/history/clips.db";
        std::ofstream(env.ConfigFile()) << testsupport::kSettledConfig << "[Options]\nFilterOutBigTextClips=0\n"
                                        << "[Tab/1]\ntype=1\nDBPath=" << db << "\n";
        testsupport::Child app(env.Command());
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
        ASSERT_TRUE(WaitFor([&] { return fs::exists(db); }, 5s));
        // A first clip: the start's own work is done once it is stored.
        const std::string first = dir.File("first.txt"), file = dir.File("copied");
        std::ofstream(first) << "a first clip";
        testsupport::Child firstOwner({"xclip", "-quiet", "-selection", "clipboard", first});
        ASSERT_TRUE(WaitFor([&] { return Contains(StoredTitles(db), "a first clip"); }, 15s)) << app.StderrSoFar();
        std::ofstream(file, std::ios::binary) << c.data;
        ASSERT_TRUE(ResetPeak(app.Pid()));
        const long before = ResidentPeakKiB(app.Pid());
        testsupport::Child owner({"xclip", "-quiet", "-selection", "clipboard", "-t", c.target, file});
        EXPECT_TRUE(WaitFor([&] { return app.WaitForStderr("more than the history keeps", 1ms); }, 60s))
            << app.StderrSoFar();
        const long grown = ResidentPeakKiB(app.Pid()) - before;
        EXPECT_LT(grown, (40 + 8) << 10) << "KiB more at the peak";
        app.Signal(SIGTERM);
        EXPECT_TRUE(app.Wait(10s).has_value());
    }
}

// A picture of `width` x `height` pixels of noise: a real PNG of about three
// bytes a pixel.
std::string NoisePng(std::uint32_t width, std::uint32_t height, unsigned seed)
{
    const std::string noise = Noise(std::size_t(width) * height * 3, seed);
    const std::vector<std::uint8_t> png =
        testsupport::EncodePng(width, height, std::vector<std::uint8_t>(noise.begin(), noise.end()), PNG_FORMAT_RGB);
    return std::string(png.begin(), png.end());
}

// An owner busy on a loaded machine answers late, and the program waits for
// it as long as it works: a large picture whose owner takes seconds for its
// first answer is stored. An owner that sits idle without answering, or
// goes away before it answers, costs the clip: that is told (in the window
// and on stderr), within a bound. The clip after each is stored.
TEST(HistoryCaptureApp, AnOwnerSlowToAnswerIsWaitedForAndAClipLostToItsOwnerIsTold)
{
    testsupport::AppTestEnv env;
    const std::string db = env.DataFolder() + "/history/clips.db";
    std::ofstream(env.ConfigFile()) << testsupport::kSettledConfig << "[Tab/1]\ntype=1\nDBPath=" << db << "\n";
    testsupport::Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(db); }, 5s));

    testsupport::TempDir dir;
    // Each stored picture differs from the others: a repeat is no new row.
    std::vector<std::string> large;
    for (unsigned seed : {11u, 12u, 13u}) {
        large.push_back(dir.File("large" + std::to_string(seed) + ".png"));
        std::ofstream(large.back(), std::ios::binary) << NoisePng(2000, 4000, seed);
        ASSERT_GT(fs::file_size(large.back()), 24000000u);
    }
    const std::string small = dir.File("small.png"), smaller = dir.File("smaller.png");
    std::ofstream(small, std::ios::binary) << Png(48);
    std::ofstream(smaller, std::ios::binary) << Png(40);
    enum class Owner { Xclip, Peer, PeerKilledWhenAsked };
    struct Case
    {
        const char* name;
        Owner owner;
        std::vector<std::string> peerArgs;  // after CLIP_PEER
        const std::string* file;  // xclip's image/png
        const char* row;  // null: not kept, and told
    };
    const Case cases[] = {
        {"a large picture whose owner works 2.5 s before its first answer", Owner::Peer,
         {"slow-targets", "2500", "image/png=" + large[0]}, nullptr, "Image 2000x4000 copied from clip_peer"},
        {"a small picture from a slow owner", Owner::Peer, {"slow-targets", "2500", "image/png=" + small}, nullptr,
         "Image 48x30 copied from clip_peer"},
        {"a large picture from xclip", Owner::Xclip, {}, &large[1], "Image 2000x4000 copied from xclip"},
        {"an owner that never answers", Owner::Peer, {"hang"}, nullptr, nullptr},
        {"a small picture from xclip after it", Owner::Xclip, {}, &smaller, "Image 40x30 copied from xclip"},
        {"an owner that ends while its first answer is awaited", Owner::PeerKilledWhenAsked,
         {"slow-targets", "30000", "image/png=" + large[0]}, nullptr, nullptr},
        {"a large picture from a slow owner after it", Owner::Peer, {"slow-targets", "2500", "image/png=" + large[2]},
         nullptr, "Image 2000x4000 copied from clip_peer"},
    };
    auto err = [&] {
        app.WaitForStderr("\x01", 1ms);  // takes in what the program wrote
        return app.StderrSoFar();
    };
    auto told = [&] {
        const std::string text = err();
        std::size_t n = 0;
        for (std::size_t at = text.find("stopped answering"); at != std::string::npos;
             at = text.find("stopped answering", at + 1))
            ++n;
        return n;
    };
    std::vector<std::unique_ptr<testsupport::Child>> owners;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t toldBefore = told();
        const std::size_t rowsBefore = StoredTitles(db).size();
        if (c.owner == Owner::Xclip) {
            owners.push_back(std::make_unique<testsupport::Child>(
                std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", *c.file}));
        } else {
            std::vector<std::string> argv{CLIP_PEER};
            argv.insert(argv.end(), c.peerArgs.begin(), c.peerArgs.end());
            owners.push_back(std::make_unique<testsupport::Child>(argv));
            ASSERT_TRUE(owners.back()->WaitForStderr("ready", 10s)) << owners.back()->StderrSoFar();
        }
        if (c.owner == Owner::PeerKilledWhenAsked) {
            ASSERT_TRUE(owners.back()->WaitForStderr("asked", 15s)) << err();
            owners.back()->Signal(SIGKILL);
            ASSERT_TRUE(owners.back()->Wait(5s).has_value());
        }
        if (c.row) {
            const bool stored = WaitFor([&] { return StoredTitles(db).size() > rowsBefore; }, 60s);
            EXPECT_TRUE(stored) << err();
            if (stored) {
                EXPECT_EQ(StoredTitles(db).back(), c.row);
            }
            EXPECT_EQ(told(), toldBefore) << err();
        } else {
            EXPECT_TRUE(WaitFor([&] { return told() > toldBefore; }, 15s)) << "nothing told\n" << err();
            EXPECT_EQ(StoredTitles(db).size(), rowsBefore);
        }
    }
    app.Signal(SIGTERM);
    ASSERT_TRUE(app.Wait(10s).has_value());
}

// A termination request (the end of the desktop session) at each moment of
// a capture: a change waiting out its delay, a read waiting for its owner's
// first answer, a read in the middle of a transfer, a transfer given up that
// is still taken to its end, a clip held in memory for a file that cannot
// be written. Each with the history's folder writable and turned read-only
// (a remount) under the running program, alone and beside a second copy of
// the program (another data folder) that reads the same clipboard. The
// program ends through its normal exit every time: the read it is in gives
// up instead of returning into a window that has gone (it died of SIGSEGV
// as soon as the owner answered), and a clip it held is named as it goes.
TEST(HistoryCaptureApp, ATerminationRequestAtEachMomentOfACaptureEndsTheProgramNormally)
{
    // The read-only mounts are this process's own; the program is started
    // inside them.
    testsupport::EnterPrivateMounts();
    testsupport::TempDir dir;
    const std::string text = dir.File("text");
    std::ofstream(text) << "copied as the session ends";
    enum class Moment { Delay, AwaitingAnswer, MidTransfer, Draining, Held };
    const struct
    {
        const char* name;
        Moment moment;
    } moments[] = {
        {"a change waiting out its capture delay", Moment::Delay},
        {"a read waiting for its owner's first answer", Moment::AwaitingAnswer},
        {"a read in the middle of a transfer", Moment::MidTransfer},
        {"a transfer given up, still taken to its end", Moment::Draining},
        {"a clip held in memory for the history", Moment::Held},
    };
    std::unique_ptr<testsupport::AppTestEnv> secondEnv;
    std::unique_ptr<testsupport::Child> second;
    for (const bool beside : {false, true}) {
        if (beside) {
            secondEnv = std::make_unique<testsupport::AppTestEnv>();
            second = std::make_unique<testsupport::Child>(secondEnv->Command());
            ASSERT_TRUE(second->WaitForStderr("started", 15s)) << second->StderrSoFar();
        }
        for (const bool readOnly : {false, true}) {
            for (const auto& c : moments) {
                SCOPED_TRACE(std::string(c.name) + (readOnly ? ", the folder read-only" : ", the folder writable") +
                             (beside ? ", beside a second copy" : ""));
                testsupport::AppTestEnv env;
                const std::string db = env.DataFolder() + "/history/clips.db";
                std::ofstream(env.ConfigFile())
                    << testsupport::kSettledConfig << "[Options]\nCatchSleep="
                    << (c.moment == Moment::Delay ? 60000 : 20) << "\n[Tab/1]\ntype=1\nDBPath=" << db << "\n";
                testsupport::Child app(env.Command());
                ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
                ASSERT_TRUE(WaitFor([&] { return fs::exists(db); }, 5s));
                std::optional<testsupport::ReadOnlyFolder> folder;
                if (readOnly)
                    folder.emplace(env.DataFolder());
                std::unique_ptr<testsupport::Child> lock;
                if (c.moment == Moment::Held && !readOnly) {
                    lock = std::make_unique<testsupport::Child>(std::vector<std::string>{LOCK_PEER, db, "", "signal"});
                    ASSERT_TRUE(lock->WaitForStderr("held", 10s)) << lock->StderrSoFar();
                }
                std::vector<std::string> owner{CLIP_PEER, "serve", "UTF8_STRING=" + text};
                if (c.moment == Moment::AwaitingAnswer)
                    owner = {CLIP_PEER, "slow-targets", "8000", "UTF8_STRING=" + text};
                else if (c.moment == Moment::MidTransfer)
                    owner = {CLIP_PEER, "trickle", "1000", "10", "90000"};
                else if (c.moment == Moment::Draining)
                    owner = {CLIP_PEER, "trickle", "4096", "20", "2000000"};
                testsupport::Child copy(owner);
                ASSERT_TRUE(copy.WaitForStderr("ready", 10s)) << copy.StderrSoFar();
                switch (c.moment) {
                case Moment::Delay: break;
                case Moment::AwaitingAnswer:
                    ASSERT_TRUE(copy.WaitForStderr("asked", 10s)) << app.StderrSoFar();
                    break;
                case Moment::MidTransfer:
                    ASSERT_TRUE(copy.WaitForStderr("trickling", 10s)) << app.StderrSoFar();
                    break;
                case Moment::Draining:
                    // The text notice says what was copied and what is kept.
                    ASSERT_TRUE(app.WaitForStderr("as copied", 15s)) << app.StderrSoFar();
                    break;
                case Moment::Held:
                    ASSERT_TRUE(app.WaitForStderr("New clips are kept", 15s)) << app.StderrSoFar();
                    break;
                }

                app.Signal(SIGTERM);
                const auto ended = app.Wait(30s);
                ASSERT_TRUE(ended.has_value()) << "still running";
                EXPECT_EQ(ended->signal, 0) << ended->err;
                EXPECT_EQ(ended->exitCode, 0) << ended->err;
                EXPECT_NE(ended->err.find("exiting"), std::string::npos) << ended->err;
                if (c.moment == Moment::AwaitingAnswer) {
                    // Gone before the owner had its answer ready.
                    copy.WaitForStderr("\x01", 1ms);
                    EXPECT_EQ(copy.StderrSoFar().find("answered"), std::string::npos) << copy.StderrSoFar();
                }
                if (c.moment == Moment::Held) {
                    EXPECT_NE(ended->err.find(readOnly ? "1 copied clip could not be saved: the folder of the "
                                                         "history database was read-only"
                                                       : "1 copied clip could not be saved: another program was "
                                                         "using the history database"),
                              std::string::npos)
                        << ended->err;
                }
                if (lock) {
                    lock->Signal(SIGTERM);
                    EXPECT_TRUE(lock->Wait(10s).has_value());
                }
            }
        }
    }
    second->Signal(SIGTERM);
    const auto secondEnded = second->Wait(30s);
    ASSERT_TRUE(secondEnded.has_value());
    EXPECT_EQ(secondEnded->signal, 0) << secondEnded->err;
    EXPECT_EQ(secondEnded->exitCode, 0) << secondEnded->err;
}

// An owner that takes the clipboard again every 250 ms while it trickles
// its data makes the program give up a read each time, and the rest of each
// transfer is still taken from it. The program's connections to the X server
// stay few meanwhile (it opened one for each transfer given up, hundreds in
// a minute, until the server refused every new client on the desktop), and
// come back to what they were once nothing is under way, also after the
// owner went away in the middle of its transfers. Clips copied before and
// after it are stored.
TEST(HistoryCaptureApp, AnOwnerTakingTheClipboardAgainAndAgainLeavesTheProgramFewConnections)
{
    testsupport::AppTestEnv env;
    const std::string db = env.DataFolder() + "/history/clips.db";
    // No tray: its watch for a host ends by itself.
    std::ofstream(env.ConfigFile()) << testsupport::kSettledConfig << "[Options]\nShowIconInSystray=0\n"
                                    << "[Tab/1]\ntype=1\nDBPath=" << db << "\n";
    testsupport::Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(db); }, 5s));
    // The connections at rest, known once the first copy's are gone.
    std::optional<std::size_t> base;

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::Child> retaking, xclip;
    std::size_t retookBefore = 0;
    auto retook = [&] {
        retaking->WaitForStderr("\x01", 1ms);  // takes in what it wrote
        const std::string& err = retaking->StderrSoFar();
        std::size_t n = 0;
        for (std::size_t at = err.find("retook"); at != std::string::npos; at = err.find("retook", at + 1))
            ++n;
        return n;
    };
    enum class Step { CopyText, Retake, KeepRetaking, EndOwner };
    struct Case
    {
        const char* name;
        Step step;
        const char* row;  // a text copied, stored as this
        bool rests;  // nothing is under way afterwards
    };
    const Case cases[] = {
        {"a text from xclip", Step::CopyText, "the text before", true},
        {"an owner taking the clipboard every 250 ms while it trickles", Step::Retake, nullptr, false},
        {"the same owner, for ten more seconds", Step::KeepRetaking, nullptr, false},
        {"the owner ended in the middle of its transfers", Step::EndOwner, nullptr, true},
        {"a text from xclip after it", Step::CopyText, "the text after", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t most = 0;
        auto sample = [&] {
            most = std::max(most, testsupport::XConnectionsOf(app.Pid()));
            return true;
        };
        switch (c.step) {
        case Step::CopyText: {
            const std::string file = dir.File(std::string(c.row) + ".txt");
            std::ofstream(file) << c.row;
            xclip = std::make_unique<testsupport::Child>(
                std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file});
            EXPECT_TRUE(WaitFor([&] { return sample() && Contains(StoredTitles(db), c.row); }, 15s))
                << app.StderrSoFar();
            sample();  // its connection is still there
            break;
        }
        case Step::Retake:
            // 1 KB every 20 ms: each read is given up for the next taking
            // long before the transfer could end.
            retaking = std::make_unique<testsupport::Child>(std::vector<std::string>{
                CLIP_PEER, "retake", "250", "1024", "20", std::to_string(64 << 20)});
            ASSERT_TRUE(retaking->WaitForStderr("ready", 10s)) << retaking->StderrSoFar();
            [[fallthrough]];
        case Step::KeepRetaking:
            retookBefore = retook();
            EXPECT_TRUE(WaitFor([&] { return sample() && retook() >= retookBefore + 40; }, 60s));
            EXPECT_TRUE(retaking->WaitForStderr("trickling", 1ms)) << "the program read none of its copies";
            break;
        case Step::EndOwner:
            retaking->Signal(SIGKILL);
            ASSERT_TRUE(retaking->Wait(5s).has_value());
            sample();
            break;
        }
        // The connection that takes every transfer, and no more.
        if (base) {
            EXPECT_LE(most, *base + 1) << "connections to the X server; " << *base << " at rest";
        }
        if (!c.rests)
            continue;
        std::size_t now = 0;
        EXPECT_TRUE(WaitFor(
            [&] {
                now = testsupport::XConnectionsOf(app.Pid());
                return base ? now == *base : now < most;
            },
            60s))
            << now << " connections to the X server; " << most << " at most in this step";
        if (!base)
            base = now;
    }
    app.Signal(SIGTERM);
    ASSERT_TRUE(app.Wait(10s).has_value());
}

// The main window of `pid` while it is shown (the largest of its windows:
// a clip's preview carries the same title); empty when it is hidden.
std::string ShownMainWindow(pid_t pid)
{
    std::istringstream ids(testsupport::VisibleWindows(pid));
    std::string best;
    long bestArea = 0;
    for (std::string id; std::getline(ids, id);) {
        if (testsupport::Run({"xdotool", "getwindowname", id}, {}, 5s).out.rfind("Kestrivon", 0) != 0)
            continue;
        const std::string geometry = testsupport::Run({"xdotool", "getwindowgeometry", id}, {}, 5s).out;
        long w = 0, h = 0;
        const size_t at = geometry.find("Geometry: ");
        if (at == std::string::npos || std::sscanf(geometry.c_str() + at, "Geometry: %ldx%ld", &w, &h) != 2)
            continue;
        if (w * h > bestArea) {
            bestArea = w * h;
            best = id;
        }
    }
    return best;
}

// Pixels of the warning sign a notice strip shows beside its text (orange:
// nothing else in the window is).
int WarningSignPixels(const wxImage& image)
{
    int n = 0;
    const unsigned char* p = image.GetData();
    for (int i = 0; p && i < image.GetWidth() * image.GetHeight(); ++i, p += 3)
        if (p[0] > 200 && p[1] > 80 && p[1] < 200 && p[2] < 100)
            ++n;
    return n;
}

// A PNG picture of `width` x `height` RGB pixels whose rows go into it as
// they are (stored deflate blocks): random bytes, which nothing shrinks (as
// a photo's PNG), or random bytes of 16 values, which the history must
// compress (a picture saved without compression). Either takes no time to
// make, however large.
std::string StoredPng(std::uint32_t width, std::uint32_t height, unsigned seed, bool compressible)
{
    std::mt19937 random(seed);
    std::string raw;
    raw.reserve((std::size_t(width) * 3 + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw += '\0';
        for (std::uint32_t x = 0; x < width * 3; x += 4) {
            std::uint32_t bits = random();
            for (int i = 0; i < 4; ++i, bits >>= 8)
                raw += char(compressible ? bits & 0x0F : bits & 0xFF);
        }
    }
    uLongf size = compressBound(uLong(raw.size()));
    std::string idat(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                        uLong(raw.size()), 0),
              Z_OK);
    idat.resize(size);
    const auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string typed = type + data;
        return be32(std::uint32_t(data.size())) + typed +
               be32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
    };
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\0\0\0", 5)) +
           chunk("IDAT", idat) + chunk("IEND", "");
}

// Each picture of a case has a height of its own, which its row names.
std::uint32_t PictureHeight(int caseNumber, int i)
{
    return 5800 + std::uint32_t(caseNumber * 20 + i);
}

// How many copied clips the program said it did not save because they were
// dropped from memory or never read (its stderr).
std::size_t ToldLost(const std::string& err)
{
    static const std::regex lost("([0-9]+) (copied clips? (was|were) not saved: (the history could not be written|"
                                 "another copy|other copies)|kopierter? Clips? (wurde|wurden) nicht gespeichert: "
                                 "(Der Verlauf konnte|Eine andere Kopie|Andere Kopien))");
    std::size_t n = 0;
    for (auto it = std::sregex_iterator(err.begin(), err.end(), lost); it != std::sregex_iterator(); ++it)
        n += std::stoul((*it)[1].str());
    return n;
}

enum class Hold { None, OtherProgram, ReadOnly };

struct PictureCase
{
    const char* id;
    const char* name;
    int number;  // pictures of their own, each of a height of its own
    Hold hold;
    bool compressible;
    bool textsBetween;
    int pictures;
    const char* language;
    bool laptop;  // at 150 % on a screen of 1366 x 768, else at 100 %
    bool dark;
};

const PictureCase kPictureCases[] = {
    {"Noise", "pictures of noise, as a photo's PNG", 1, Hold::None, false, false, 6, "en", false, false},
    {"Compressible", "pictures the history compresses", 2, Hold::None, true, false, 5, "en", false, false},
    {"TextsBetween", "small texts between the pictures", 3, Hold::None, true, true, 4, "en", false, false},
    {"Held", "another program holds the history", 4, Hold::OtherProgram, false, false, 4, "en", false, false},
    {"ReadOnly", "the history's folder is read-only", 5, Hold::ReadOnly, false, false, 4, "en", false, true},
    {"HeldGermanLaptop", "another program holds the history, in German on a laptop", 6, Hold::OtherProgram, false,
     false, 4, "de", true, false},
    {"ReadOnlyGermanLaptop", "the history's folder is read-only, in German on a laptop", 7, Hold::ReadOnly, false,
     false, 4, "de", true, true},
};

void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case a test of its own, with a deadline of its own.
class HistoryCaptureAppPictures : public ::testing::TestWithParam<PictureCase>
{
};

// Large pictures copied faster than the history stores them, each read to
// its end by the program (its owner has served the whole picture) before
// the next is copied. While the history can be written every one becomes a
// row, in the order copied, and nothing is lost or told, also with small
// texts between them. While another program holds the file, or its folder
// is read-only, clips are kept in memory up to what they may take: a
// picture dropped past it is told on stderr and above the list (there when
// the window is next shown), and the others are stored, in order, once the
// file can be written again. The notice is pictured in each theme, in
// English at 100 % and in German at 150 % on a laptop's 1366 x 768 screen.
TEST_P(HistoryCaptureAppPictures, CopiedFasterThanStoredAreAllStoredInOrderOrToldWhenDropped)
{
    // Before the program starts: it shares the folder made read-only below.
    testsupport::EnterPrivateMounts();
    const PictureCase& c = GetParam();
    SCOPED_TRACE(c.name);
    const int caseNumber = c.number;
    testsupport::TempDir dir;
    // The program, its owners and its pictures on the case's screen.
    std::unique_ptr<testsupport::OwnDisplay> laptop;
    const std::string display = std::getenv("DISPLAY");
    if (c.laptop) {
        laptop = std::make_unique<testsupport::OwnDisplay>(1366, 768);
        ASSERT_FALSE(laptop->Name().empty()) << laptop->Problem();
        setenv("DISPLAY", laptop->Name().c_str(), 1);
    }
    struct DisplayBack
    {
        const std::string& display;
        ~DisplayBack() { setenv("DISPLAY", display.c_str(), 1); }
    } displayBack{display};
    testsupport::AppTestEnv env;
    const std::string folder = env.DataFolder() + "/history";
    const std::string db = folder + "/clips.db";
    std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\n"
                                    << "InterfaceFontScale=" << (c.laptop ? "1.5" : "1") << "\nTheme="
                                    << (c.dark ? 2 : 1) << "\n[Options/Localization]\nLanguageStr=" << c.language
                                    << "\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\nDBPath=" << db << "\n";
    // The burst window runs on a clock of the test's.
    testsupport::ProgramClock clock;
    testsupport::Child app(env.Command({clock.Env(), "GTK_THEME=Adwaita"}));
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(db); }, 5s));

    // Made before the first copy: the copies come as fast as the
    // program reads them.
    std::vector<std::string> pictures;
    for (int i = 0; i < c.pictures; ++i) {
        pictures.push_back(dir.File("picture" + std::to_string(caseNumber) + "-" + std::to_string(i)));
        // 34.8 to 35.7 MB each: two are more than the 64 MiB kept clips may take.
        std::ofstream(pictures.back(), std::ios::binary)
            << StoredPng(2000, PictureHeight(caseNumber, i), 100 * caseNumber + i, c.compressible);
    }
    std::vector<std::unique_ptr<testsupport::Child>> owners;
    // Copied with xclip, which says when a request was served to its end.
    const auto copyFileAndWaitForItsRead = [&](const char* target, const std::string& file) {
        // Not the end of a burst that began with the copy before.
        clock.Advance(200);
        owners.push_back(std::make_unique<testsupport::Child>(std::vector<std::string>{
            "xclip", "-verbose", "-quiet", "-selection", "clipboard", "-t", target, file}));
        return owners.back()->WaitForStderr("request number 2", 120s);
    };
    const auto copyAndWaitForItsRead = [&](const std::string& text) {
        const std::string file = dir.File("copy" + std::to_string(owners.size()));
        std::ofstream(file, std::ios::binary) << text;
        return copyFileAndWaitForItsRead("UTF8_STRING", file);
    };
    std::vector<std::string> copied;
    ASSERT_TRUE(copyAndWaitForItsRead("before the pictures"));
    ASSERT_TRUE(WaitFor([&] { return Contains(StoredTitles(db), "before the pictures"); }, 15s));

    std::unique_ptr<testsupport::Child> holder;
    std::unique_ptr<testsupport::ReadOnlyFolder> readOnly;
    if (c.hold == Hold::OtherProgram) {
        holder = std::make_unique<testsupport::Child>(std::vector<std::string>{LOCK_PEER, db, "", "signal"});
        ASSERT_TRUE(holder->WaitForStderr("held", 10s)) << holder->StderrSoFar();
    } else if (c.hold == Hold::ReadOnly) {
        readOnly = std::make_unique<testsupport::ReadOnlyFolder>(folder);
    }
    for (int i = 0; i < c.pictures; ++i) {
        if (c.textsBetween && i > 0) {
            copied.push_back("copied between pictures " + std::to_string(i));
            ASSERT_TRUE(copyAndWaitForItsRead(copied.back())) << copied.back() << " was not read";
        }
        // The row's title, in the program's language.
        const std::string size = "2000x" + std::to_string(PictureHeight(caseNumber, i));
        copied.push_back(std::string(c.language) == "de" ? "Bild " + size + " kopiert aus xclip"
                                                         : "Image " + size + " copied from xclip");
        ASSERT_TRUE(copyFileAndWaitForItsRead("image/png", pictures[std::size_t(i)]))
            << copied.back() << " was not read\n" << app.StderrSoFar();
    }
    const std::string look = std::string(c.language) + (c.laptop ? "-150-laptop-" : "-100-") +
                             (c.dark ? "dark" : "light");
    const std::string held = std::string("history-pictures-not-saved-") +
                             (c.hold == Hold::ReadOnly ? "read-only-" : "held-");
    // A notice of a loss carries the warning sign, pictured as the user sees it.
    const auto toldInTheWindow = [&](const std::string& name) {
        // A second start calls the window up (and would hide it again).
        if (ShownMainWindow(app.Pid()).empty() &&
            testsupport::CallUpMainWindow(env, app.Pid(), {"GTK_THEME=Adwaita"}).empty())
            return false;
        wxImage shot;
        const bool told = WaitFor([&] {
            const std::string frame = ShownMainWindow(app.Pid());
            shot = frame.empty() ? wxImage()
                                 : testsupport::SettledPicture(frame,
                                                               testsupport::ScreenshotFolder() / (name + ".png"));
            return shot.IsOk() && WarningSignPixels(shot) > 20;
        }, 15s);
        if (shot.IsOk()) {
            // The window's themed background, just inside its bottom-left corner.
            const double background = testsupport::Luminance(shot, 3, shot.GetHeight() - 4);
            EXPECT_TRUE(c.dark ? background < 100 : background > 180) << background;
        }
        return told;
    };
    if (c.hold != Hold::None) {
        // While the file cannot be written: above the list, with the held notice.
        EXPECT_TRUE(toldInTheWindow(held + "while-" + look)) << "no notice in the window\n" << app.StderrSoFar();
    }
    if (holder) {
        holder->Signal(SIGTERM);
        EXPECT_TRUE(holder->WaitForStderr("released", 10s)) << holder->StderrSoFar();
    }
    if (readOnly)
        readOnly->MakeWritable();

    // Every copy is a row, or told as not saved.
    const auto err = [&] {
        app.WaitForStderr("\x01", 1ms);  // takes in what the program wrote
        return app.StderrSoFar();
    };
    std::vector<std::string> rows;
    const bool settled = WaitFor([&] {
        rows = StoredTitles(db);
        std::erase(rows, "before the pictures");
        return !rows.empty() && rows.back() == copied.back() && rows.size() + ToldLost(err()) == copied.size();
    }, 120s);
    EXPECT_TRUE(settled) << rows.size() << " rows, " << ToldLost(err()) << " told\n" << err();
    if (c.hold == Hold::None) {
        EXPECT_EQ(rows, copied) << err();
        EXPECT_EQ(ToldLost(err()), 0u) << err();
    } else {
        EXPECT_GE(ToldLost(err()), 1u) << "the kept pictures never outgrew their memory\n" << err();
        // The rows are copies, in the order copied.
        auto next = copied.begin();
        for (const std::string& row : rows) {
            next = std::find(next, copied.end(), row);
            ASSERT_NE(next, copied.end()) << row << " is not a copy, or out of order";
            ++next;
        }
        // Still told once the file could be written again.
        EXPECT_TRUE(toldInTheWindow(held + "after-" + look)) << "no notice in the window\n" << app.StderrSoFar();
    }
    app.Signal(SIGTERM);
    ASSERT_TRUE(app.Wait(20s).has_value());
}

INSTANTIATE_TEST_SUITE_P(Copies, HistoryCaptureAppPictures, ::testing::ValuesIn(kPictureCases),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.id); });

namespace {

// The copies the program may still be taking in when the session ends.
enum class Last { Reading, PictureReading, Pictures, Held };
// The history's file at the end: free (another program that held it lets go
// with the same signal), or held on by that program.
enum class FileAtEnd { Free, HeldOn };
// SIGTERM alone, or SIGTERM and a kill as soon as the program has written
// down what it would lose (a session that waits a moment only), or the X
// server going away under the program.
enum class EndBy { Term, TermThenKill, DisplayLost };

struct EndCase
{
    const char* id;
    Last last;
    FileAtEnd file;
    EndBy end;
};

const EndCase kEndCases[] = {
    {"ReadingFree", Last::Reading, FileAtEnd::Free, EndBy::Term},
    {"ReadingHeldOn", Last::Reading, FileAtEnd::HeldOn, EndBy::Term},
    {"PictureReadingFree", Last::PictureReading, FileAtEnd::Free, EndBy::Term},
    {"PictureReadingHeldOn", Last::PictureReading, FileAtEnd::HeldOn, EndBy::Term},
    {"PicturesFree", Last::Pictures, FileAtEnd::Free, EndBy::Term},
    {"PicturesHeldOn", Last::Pictures, FileAtEnd::HeldOn, EndBy::Term},
    {"HeldFree", Last::Held, FileAtEnd::Free, EndBy::Term},
    {"HeldHeldOn", Last::Held, FileAtEnd::HeldOn, EndBy::Term},
    {"ReadingFreeKilled", Last::Reading, FileAtEnd::Free, EndBy::TermThenKill},
    {"ReadingHeldOnKilled", Last::Reading, FileAtEnd::HeldOn, EndBy::TermThenKill},
    {"PictureReadingFreeKilled", Last::PictureReading, FileAtEnd::Free, EndBy::TermThenKill},
    {"PicturesFreeKilled", Last::Pictures, FileAtEnd::Free, EndBy::TermThenKill},
    {"PicturesHeldOnKilled", Last::Pictures, FileAtEnd::HeldOn, EndBy::TermThenKill},
    {"HeldFreeKilled", Last::Held, FileAtEnd::Free, EndBy::TermThenKill},
    {"HeldHeldOnKilled", Last::Held, FileAtEnd::HeldOn, EndBy::TermThenKill},
    {"ReadingDisplayLost", Last::Reading, FileAtEnd::Free, EndBy::DisplayLost},
    {"PictureReadingDisplayLost", Last::PictureReading, FileAtEnd::Free, EndBy::DisplayLost},
    {"PicturesDisplayLost", Last::Pictures, FileAtEnd::Free, EndBy::DisplayLost},
    {"HeldDisplayLost", Last::Held, FileAtEnd::HeldOn, EndBy::DisplayLost},
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.id;
}

// What a start told of the clips the end before it lost (its stderr).
std::size_t ToldLostAtLastEnd(const std::string& err)
{
    static const std::regex told("([0-9]+) copied clips? (was lost|were lost|could not be saved) when the program "
                                 "ended last time");
    std::size_t n = 0;
    for (auto it = std::sregex_iterator(err.begin(), err.end(), told); it != std::sregex_iterator(); ++it)
        n += std::stoul((*it)[1].str());
    return n;
}

// Each case a test of its own, with a deadline of its own.
class HistoryCaptureAppEnd : public ::testing::TestWithParam<EndCase>
{
};

} // namespace

// The session ends (SIGTERM) just after the last copies: a clip still being
// read, two large pictures read to their end but not yet stored, a clip kept
// in memory while another program holds the history file. Each with the
// file free at the end (the program that held it lets go with the same
// signal) and held on, and each with the session waiting for the program
// and killing it as soon as the program has written down what it would
// lose; and the X server going away under it. The program writes that down
// first, stores what it can in the moment it has, and ends normally; and
// whether it got to the end or not, its next start tells exactly the copies
// the file does not hold: none lost untold, none told lost that was stored.
TEST_P(HistoryCaptureAppEnd, TheNextStartTellsExactlyTheCopiesNotInTheFile)
{
    const EndCase& c = GetParam();
    // The program and the owners of its copies on a server that can go.
    std::unique_ptr<testsupport::OwnDisplay> own;
    const std::string display = std::getenv("DISPLAY");
    if (c.end == EndBy::DisplayLost) {
        own = std::make_unique<testsupport::OwnDisplay>(800, 600);
        ASSERT_FALSE(own->Name().empty()) << own->Problem();
        setenv("DISPLAY", own->Name().c_str(), 1);
    }
    struct DisplayBack
    {
        const std::string& display;
        ~DisplayBack() { setenv("DISPLAY", display.c_str(), 1); }
    } displayBack{display};
    testsupport::AppTestEnv env;
    const std::string db = env.DataFolder() + "/history/clips.db";
    std::ofstream(env.ConfigFile()) << testsupport::kSettledConfig << "[Tab/1]\ntype=1\nDBPath=" << db << "\n";
    auto app = std::make_unique<testsupport::Child>(env.Command());
    ASSERT_TRUE(app->WaitForStderr("started", 15s)) << app->StderrSoFar();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(db); }, 5s));

    testsupport::TempDir dir;
    // Another program holds the file: the clip held is kept in memory for it.
    std::unique_ptr<testsupport::Child> lock;
    if (c.last == Last::Held || c.file == FileAtEnd::HeldOn) {
        lock = std::make_unique<testsupport::Child>(std::vector<std::string>{LOCK_PEER, db, "", "signal"});
        ASSERT_TRUE(lock->WaitForStderr("held", 10s)) << lock->StderrSoFar();
    }
    std::vector<std::unique_ptr<testsupport::Child>> owners;
    std::size_t copies = 0;
    switch (c.last) {
    case Last::Reading:
        // A text the history keeps, in 500 bytes 50 ms apart: four seconds
        // of reading.
        owners.push_back(std::make_unique<testsupport::Child>(
            std::vector<std::string>{CLIP_PEER, "trickle", "500", "50", "40000"}));
        ++copies;
        ASSERT_TRUE(owners.back()->WaitForStderr("trickling", 15s)) << app->StderrSoFar();
        break;
    case Last::PictureReading: {
        // A picture of 1.4 MB in 8 KiB 20 ms apart: three seconds and more.
        const std::string picture = dir.File("picture.png");
        std::ofstream(picture, std::ios::binary) << StoredPng(800, 600, 5, false);
        owners.push_back(std::make_unique<testsupport::Child>(
            std::vector<std::string>{CLIP_PEER, "trickle", "8192", "20", "image/png=" + picture}));
        ++copies;
        ASSERT_TRUE(owners.back()->WaitForStderr("trickling", 15s)) << app->StderrSoFar();
        break;
    }
    case Last::Pictures:
        for (unsigned i = 0; i < 2; ++i) {
            const std::string picture = dir.File("picture" + std::to_string(i) + ".png");
            std::ofstream(picture, std::ios::binary) << StoredPng(2000, 4000 + i, 7 + i, false);
            owners.push_back(std::make_unique<testsupport::Child>(std::vector<std::string>{
                "xclip", "-verbose", "-quiet", "-selection", "clipboard", "-t", "image/png", picture}));
            ++copies;
            // Read to its end: xclip waits for its next request.
            ASSERT_TRUE(owners.back()->WaitForStderr("request number 2", 60s)) << app->StderrSoFar();
        }
        break;
    case Last::Held: {
        const std::string text = dir.File("held");
        std::ofstream(text) << "held as the session ends";
        owners.push_back(
            std::make_unique<testsupport::Child>(std::vector<std::string>{CLIP_PEER, "serve", "UTF8_STRING=" + text}));
        ++copies;
        ASSERT_TRUE(owners.back()->WaitForStderr("ready", 10s));
        ASSERT_TRUE(app->WaitForStderr("New clips are kept", 15s)) << app->StderrSoFar();
        break;
    }
    }

    if (c.end == EndBy::DisplayLost)
        own.reset();
    else
        app->Signal(SIGTERM);
    if (lock && c.file == FileAtEnd::Free)
        lock->Signal(SIGTERM);
    bool writtenDown = false;
    if (c.end == EndBy::TermThenKill) {
        writtenDown = app->WaitForStderr("not saved yet", 15s);
        if (writtenDown)
            app->Signal(SIGKILL);
    }
    // It ends within about two seconds (bench/sigterm-exit.sh times it); the
    // bound here only tells an end that waits for its pictures' storing or
    // for the lock from one that does not.
    const auto ended = app->Wait(15s);
    ASSERT_TRUE(ended.has_value()) << "still running 15 s after the end began\n" << app->StderrSoFar();
    if (!writtenDown) {
        EXPECT_EQ(ended->signal, 0) << ended->err;
        // Without its display the program ends as it must, with 1.
        EXPECT_EQ(ended->exitCode, c.end == EndBy::DisplayLost ? 1 : 0) << ended->err;
    }
    owners.clear();
    setenv("DISPLAY", display.c_str(), 1);
    if (lock) {
        lock->Signal(SIGTERM);
        ASSERT_TRUE(lock->Wait(10s).has_value());
    }

    const std::size_t stored = StoredTitles(db).size();
    ASSERT_LE(stored, copies);
    // Nothing was at risk, or the program said before it tried to store it.
    if (c.end == EndBy::TermThenKill && !writtenDown) {
        EXPECT_EQ(stored, copies) << "copies not stored, and not written down first\n" << ended->err;
    }
    // The next start, with the clipboard empty.
    app = std::make_unique<testsupport::Child>(env.Command());
    ASSERT_TRUE(app->WaitForStderr("started", 15s)) << app->StderrSoFar();
    EXPECT_EQ(ToldLostAtLastEnd(app->StderrSoFar()), copies - stored)
        << copies << " copied, " << stored << " stored\n--- the end:\n" << ended->err << "\n--- the next start:\n"
        << app->StderrSoFar();
    app->Signal(SIGTERM);
    const auto next = app->Wait(30s);
    ASSERT_TRUE(next.has_value());
    // Told once.
    app = std::make_unique<testsupport::Child>(env.Command());
    ASSERT_TRUE(app->WaitForStderr("started", 15s)) << app->StderrSoFar();
    EXPECT_EQ(ToldLostAtLastEnd(app->StderrSoFar()), 0u) << app->StderrSoFar();
    app->Signal(SIGTERM);
    ASSERT_TRUE(app->Wait(30s).has_value());
}

INSTANTIATE_TEST_SUITE_P(SessionEnds, HistoryCaptureAppEnd, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.id); });


// A picture of 35 MB served in chunks at a pace of the test's (20 MB/s, as
// a desktop program serves it), and the next copy made while the program is
// still reading it: the owner that lost the clipboard goes on serving the
// transfer it began, and the picture is stored, then the next copy, in the
// order copied; nothing is told. So for two pictures in a row. An owner that
// ends before its last chunk costs its picture, and a copy that another
// takes the place of while it waits for the read before it, or as its own
// read begins, is never read: each is told (stderr, the same text as above
// the list), and the copy after it is stored. A copy within 150 ms of the
// picture is the same burst, which keeps its last state. Copies are 200 ms
// apart or more by the X server's times (four chunks of the picture being
// read; a text also half a second and 1.2 s into a read of 35 chunks)
// unless they are one burst.
TEST(HistoryCaptureApp, ACopyMadeWhileAPictureIsReadComesAfterThePicture)
{
    struct Copy
    {
        std::uint32_t height;  // a picture of 2000 x height pixels; 0: a text
        const char* text;
        std::uint32_t chunkBytes;  // the picture's chunks, each 50 ms after it was asked for
        bool sameBurst = false;  // within 150 ms of the copy before, by the program's clock
        // Made once the picture copied last is being read.
        bool afterPreviousRead = true;
        // Not -1: the picture's owner, asked for its formats, waits this
        // long and hands the clipboard to another copy of its own (`text`)
        // before it answers.
        int givesAwayAfterMs = -1;
        // Made once the picture being read has sent this many more chunks
        // (50 ms each) since the copy before.
        std::size_t afterChunks = 4;
    };
    struct Case
    {
        const char* name;
        std::vector<Copy> copies;
        bool pictureOwnerEnds;  // the picture being read loses its owner once the last copy took the clipboard
        std::vector<std::string> rows;  // the rows made, in order
        const char* told;  // what is told of a copy not saved; null: nothing
        bool testsClock = false;  // a burst's window runs on a clock of the test's
    };
    const auto picture = [](std::uint32_t height) {
        return "Image 2000x" + std::to_string(height) + " copied from clip_peer";
    };
    const std::uint32_t fast = 1 << 20;  // 20 MB/s
    const std::uint32_t slow = 1 << 18;  // 5 MB/s
    const Case cases[] = {
        {"a text copied while a picture is read",
         {{5801, nullptr, fast}, {0, "copied while the picture is read", 0}},
         false,
         {picture(5801), "copied while the picture is read"},
         nullptr},
        {"a text copied half a second into the picture's read",
         {{5808, nullptr, fast}, {0, "copied half a second into the read", 0, false, true, -1, 10}},
         false,
         {picture(5808), "copied half a second into the read"},
         nullptr},
        {"a text copied 1.2 s into the picture's read",
         {{5809, nullptr, fast}, {0, "copied near the end of the read", 0, false, true, -1, 24}},
         false,
         {picture(5809), "copied near the end of the read"},
         nullptr},
        {"two pictures and a text, each copied while the one before is read",
         {{5802, nullptr, fast}, {5803, nullptr, fast}, {0, "copied after two pictures", 0}},
         false,
         {picture(5802), picture(5803), "copied after two pictures"},
         nullptr},
        {"the picture's program ends before its last chunk",
         {{5804, nullptr, slow}, {0, "copied as the picture's program ends", 0}},
         true,
         {"copied as the picture's program ends"},
         "stopped answering"},
        {"a picture copied while one is read, and a text before its turn",
         {{5805, nullptr, slow}, {5806, nullptr, fast}, {0, "copied before the second picture's turn", 0, false, false}},
         false,
         {picture(5805), "copied before the second picture's turn"},
         "another copy took its place"},
        {"a text copied within 150 ms of the picture",
         {{5807, nullptr, fast}, {0, "the end of the picture's burst", 0, true}},
         false,
         {"the end of the picture's burst"},
         nullptr,
         true},
        {"another copy takes the clipboard 300 ms after the picture's, as its read begins",
         {{40, "taken as the picture's read began", 0, false, true, 300}},
         false,
         {"taken as the picture's read began"},
         "another copy took its place"},
        {"another copy takes the clipboard within 150 ms, as the picture's read begins",
         {{40, "taken in the picture's burst", 0, false, true, 0}},
         false,
         {"taken in the picture's burst"},
         nullptr,
         true},
    };
    testsupport::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Else the X server's times of the changes measure the burst window.
        std::optional<testsupport::ProgramClock> clock;
        if (c.testsClock)
            clock.emplace();
        testsupport::AppTestEnv env;
        const std::string db = env.DataFolder() + "/history/clips.db";
        std::ofstream(env.ConfigFile()) << testsupport::kSettledConfig << "[Tab/1]\ntype=1\nDBPath=" << db << "\n";
        testsupport::Child app(clock ? env.Command({clock->Env()}) : env.Command());
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
        ASSERT_TRUE(WaitFor([&] { return fs::exists(db); }, 5s));
        const auto err = [&] {
            app.WaitForStderr("\x01", 1ms);  // takes in what the program wrote
            return app.StderrSoFar();
        };

        // Made before the first copy: each next copy comes while the one
        // before it is read.
        std::vector<std::string> files;
        for (const Copy& copy : c.copies) {
            files.push_back(dir.File("copy" + std::to_string(++n)));
            std::ofstream out(files.back(), std::ios::binary);
            out << (copy.givesAwayAfterMs >= 0 ? Png(copy.height)
                    : copy.height            ? StoredPng(2000, copy.height, copy.height, false)
                                             : std::string(copy.text));
        }
        std::vector<std::unique_ptr<testsupport::Child>> owners;
        testsupport::Child* lastPicture = nullptr;
        testsupport::Child* reading = nullptr;  // the picture the program is reading
        std::size_t readingChunks = 0;  // its chunks sent by the copy before
        for (std::size_t i = 0; i < c.copies.size(); ++i) {
            const Copy& copy = c.copies[i];
            if (i > 0) {
                if (copy.afterPreviousRead && lastPicture != reading) {
                    ASSERT_TRUE(lastPicture->WaitForStderr("trickling", 60s)) << err();
                    reading = lastPicture;
                    readingChunks = 0;
                }
                if (!copy.sameBurst) {
                    EXPECT_TRUE(WaitFor([&] { return Occurrences(*reading, "chunk") >= readingChunks + copy.afterChunks; }, 30s))
                        << reading->StderrSoFar();
                }
            }
            if (clock && !copy.sameBurst)
                clock->Advance(200);
            if (copy.givesAwayAfterMs >= 0) {
                owners.push_back(std::make_unique<testsupport::Child>(
                    std::vector<std::string>{CLIP_PEER, "give-away", std::to_string(copy.givesAwayAfterMs), copy.text,
                                             "image/png=" + files[i]}));
                ASSERT_TRUE(owners.back()->WaitForStderr("ready", 10s)) << owners.back()->StderrSoFar();
                ASSERT_TRUE(owners.back()->WaitForStderr("given away", 30s)) << err();
                continue;
            }
            if (copy.height) {
                owners.push_back(std::make_unique<testsupport::Child>(std::vector<std::string>{
                    CLIP_PEER, "pace", std::to_string(copy.chunkBytes), "50", "image/png=" + files[i]}));
                ASSERT_TRUE(owners.back()->WaitForStderr("ready", 10s)) << owners.back()->StderrSoFar();
            } else {
                owners.push_back(std::make_unique<testsupport::Child>(std::vector<std::string>{
                    "xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", files[i]}));
            }
            if (i > 0 && c.copies[i - 1].height) {
                // The copy took the clipboard from the picture before it.
                ASSERT_TRUE(lastPicture->WaitForStderr("lost", 10s)) << lastPicture->StderrSoFar();
            }
            if (reading) {
                readingChunks = Occurrences(*reading, "chunk");
                EXPECT_EQ(Occurrences(*reading, "ended"), 0u) << "the picture was read to its end before the copy";
            }
            if (copy.height)
                lastPicture = owners.back().get();
        }
        if (c.pictureOwnerEnds) {
            reading->Signal(SIGKILL);
            ASSERT_TRUE(reading->Wait(5s).has_value());
        }
        std::vector<std::string> rows;
        const bool settled = WaitFor([&] {
            rows = StoredTitles(db);
            return rows == c.rows && (!c.told || Occurrences(app, c.told) > 0);
        }, 60s);
        EXPECT_TRUE(settled) << err();
        EXPECT_EQ(rows, c.rows) << err();
        EXPECT_EQ(Occurrences(app, "not saved"), c.told ? 1u : 0u) << err();
        if (c.told) {
            EXPECT_EQ(Occurrences(app, c.told), 1u) << err();
        }
        app.Signal(SIGTERM);
        ASSERT_TRUE(app.Wait(20s).has_value());
    }
}

// A copy the program does not keep is told above the list, and the notice
// is there when the user next calls the window up: by a second start or by
// the hotkey, after hiding and showing it twice, and also when another tab
// was current (then above the tabs). The next clip kept ends it.
TEST(HistoryCaptureApp, ACopyNotKeptIsThereWhenTheWindowIsNextShown)
{
    testsupport::AppTestEnv env;
    const std::string db = env.DataFolder() + "/history/clips.db";
    // Ctrl+Shift+K shows the window, Ctrl+Shift+L the snippets, Ctrl+Shift+J
    // the history; the text limit as it comes (100 KiB), pictures over 1 MiB.
    std::ofstream(env.ConfigFile()) << testsupport::kSettledConfig
                                    << "[Options]\noptFilterOutBigClips=1\nHotKeysList=1,6,75;7,6,76;6,6,74;\n"
                                    << "ShowIconInSystray=0\n[Tab/1]\ntype=1\nDBPath=" << db
                                    << "\n[Tab/2]\ntype=2\nDBPath=" << env.DataFolder() << "/snippets.db\n";
    testsupport::Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(db); }, 5s));

    std::string text(2400000, 'x');
    for (size_t i = 0; i < text.size(); i += 80)
        text[i] = '\n';
    const std::string picture = Png(64) + Noise(3 << 20, 7);
    enum class Before { Hidden, Shown };
    enum class Call { SecondStart, Hotkey, Twice, None };
    struct Case
    {
        const char* name;
        Before before;
        bool snippetsCurrent;
        Call call;
        const char* target;
        const std::string* data;
    };
    const Case cases[] = {
        {"a text over the limit, the window hidden, called up by a second start", Before::Hidden, false,
         Call::SecondStart, "UTF8_STRING", &text},
        {"a picture over the limit, the window hidden, called up by the hotkey", Before::Hidden, false, Call::Hotkey,
         "image/png", &picture},
        {"a text over the limit while the window is shown", Before::Shown, false, Call::None, "UTF8_STRING", &text},
        {"a picture over the limit, the window hidden and shown twice", Before::Hidden, false, Call::Twice,
         "image/png", &picture},
        {"a text over the limit while the snippets are current, a second start", Before::Hidden, true,
         Call::SecondStart, "UTF8_STRING", &text},
        {"a picture over the limit while the snippets are current, shown the whole time", Before::Shown, true,
         Call::None, "image/png", &picture},
    };
    testsupport::TempDir dir;
    std::vector<std::unique_ptr<testsupport::Child>> owners;
    int files = 0;
    auto copy = [&](const char* target, const std::string& data) {
        const std::string file = dir.File("copy" + std::to_string(++files));
        std::ofstream(file, std::ios::binary) << data;
        owners.push_back(std::make_unique<testsupport::Child>(
            std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", target, file}));
    };
    auto told = [&] {
        app.WaitForStderr("\x01", 1ms);  // takes in what the program wrote
        const std::string& err = app.StderrSoFar();
        size_t n = 0;
        for (size_t at = err.find("was not saved"); at != std::string::npos; at = err.find("was not saved", at + 1))
            ++n;
        return n;
    };
    auto show = [&] {
        const std::string frame = testsupport::CallUpMainWindow(env, app.Pid());
        return !frame.empty() && WaitFor([&] { return !ShownMainWindow(app.Pid()).empty(); }, 10s);
    };
    auto hide = [&] {
        const std::string frame = ShownMainWindow(app.Pid());
        // Closing the window hides it.
        return !frame.empty() && testsupport::PressKeysIn(frame, {"alt+F4"}) &&
               WaitFor([&] { return ShownMainWindow(app.Pid()).empty(); }, 10s);
    };
    auto picture_of = [&](const std::string& name) {
        const std::string frame = ShownMainWindow(app.Pid());
        return frame.empty() ? wxImage()
                             : testsupport::SettledPicture(frame, testsupport::ScreenshotFolder() / (name + ".png"));
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        // A clip kept first: no notice is left from the case before.
        if (ShownMainWindow(app.Pid()).empty()) {
            ASSERT_TRUE(show());
        }
        const std::string kept = "kept before case " + std::to_string(n);
        copy("UTF8_STRING", kept);
        ASSERT_TRUE(WaitFor([&] { return Contains(StoredTitles(db), kept); }, 15s)) << app.StderrSoFar();
        ASSERT_TRUE(testsupport::PressKeysIn(ShownMainWindow(app.Pid()),
                                             {c.snippetsCurrent ? "ctrl+shift+l" : "ctrl+shift+j"}));
        const wxImage clean = picture_of("history-not-kept-before");
        ASSERT_TRUE(clean.IsOk());
        ASSERT_EQ(WarningSignPixels(clean), 0) << "a notice is left from before";
        if (c.before == Before::Hidden) {
            ASSERT_TRUE(hide());
        }

        const size_t before = told();
        copy(c.target, *c.data);
        ASSERT_TRUE(WaitFor([&] { return told() > before; }, 30s)) << "nothing told\n" << app.StderrSoFar();
        switch (c.call) {
        case Call::SecondStart: ASSERT_TRUE(show()); break;
        case Call::Hotkey:
            ASSERT_TRUE(testsupport::Run({"xdotool", "key", "ctrl+shift+k"}, {}, 10s).finished);
            ASSERT_TRUE(WaitFor([&] { return !ShownMainWindow(app.Pid()).empty(); }, 10s));
            break;
        case Call::Twice:
            ASSERT_TRUE(show());
            ASSERT_TRUE(hide());
            ASSERT_TRUE(show());
            break;
        case Call::None: break;
        }
        wxImage shot;
        EXPECT_TRUE(WaitFor([&] {
            shot = picture_of("history-not-kept-" + std::to_string(n));
            return shot.IsOk() && WarningSignPixels(shot) > 20;
        }, 10s)) << "no notice in the window";
        // What was copied was not kept.
        EXPECT_EQ(StoredTitles(db).back(), kept);
    }
    app.Signal(SIGTERM);
    ASSERT_TRUE(app.Wait(10s).has_value());
}

// The notice above the tabs as the user sees it, in each theme, in English
// and in German at 150 %, on a laptop's 1366 x 768 screen: the snippets are
// current when the copy is read, and the history after that.
TEST(HistoryCaptureApp, TheNoticeAboveTheTabsInEachThemeAndLanguage)
{
    if (wxGetDisplaySize() != wxSize(1366, 768)) {
        testsupport::RunThisTestOnOwnScreen(1366, 768);
        return;
    }
    const struct
    {
        const char* language;
        bool dark;
        const char* scale;
    } cases[] = {{"en", false, "1"}, {"en", true, "1"}, {"de", false, "1.5"}, {"de", true, "1.5"}};
    std::string text(300 * 1024, 'y');
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        const std::string name = std::string("history-tab-notice-") + c.language +
                                 (std::string(c.scale) == "1" ? "-100-" : "-150-") + (c.dark ? "dark" : "light");
        SCOPED_TRACE(name);
        testsupport::AppTestEnv env;
        std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=1,6,75;7,6,76;6,6,74;\n"
                                        << "ShowIconInSystray=0\n"
                                        << "InterfaceFontScale=" << c.scale << "\nTheme=" << (c.dark ? 2 : 1)
                                        << "\n[Options/Localization]\nLanguageStr=" << c.language
                                        << "\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\nDBPath=" << env.DataFolder()
                                        << "/clips.db\n[Tab/2]\ntype=2\nDBPath=" << env.DataFolder()
                                        << "/snippets.db\n";
        testsupport::Child app(env.Command({"GTK_THEME=Adwaita"}));
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
        // Ctrl+Shift+L the snippets, J the history.
        ASSERT_TRUE(testsupport::Run({"xdotool", "key", "ctrl+shift+l"}, {}, 10s).finished);
        ASSERT_TRUE(WaitFor([&] { return !ShownMainWindow(app.Pid()).empty(); }, 15s)) << app.StderrSoFar();
        const std::string file = dir.File(name);
        std::ofstream(file, std::ios::binary) << text;
        testsupport::Child owner({"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file});
        const fs::path png = testsupport::ScreenshotFolder() / (name + ".png");
        wxImage shot;
        EXPECT_TRUE(WaitFor([&] {
            shot = testsupport::SettledPicture(ShownMainWindow(app.Pid()), png);
            return shot.IsOk() && WarningSignPixels(shot) > 20;
        }, 20s)) << "no notice above the tabs\n" << app.StderrSoFar();
        ASSERT_TRUE(shot.IsOk());
        // The window's themed background, just inside its bottom-left corner.
        const double background = testsupport::Luminance(shot, 3, shot.GetHeight() - 4);
        EXPECT_TRUE(c.dark ? background < 100 : background > 180) << background;
        // The history's own tab: the same notice in the same place.
        ASSERT_TRUE(testsupport::PressKeysIn(ShownMainWindow(app.Pid()), {"ctrl+shift+j"}));
        const fs::path inHistory = testsupport::ScreenshotFolder() / (name + "-history.png");
        wxImage history;
        EXPECT_TRUE(WaitFor([&] {
            history = testsupport::SettledPicture(ShownMainWindow(app.Pid()), inHistory);
            return history.IsOk() && !testsupport::Difference(history, shot).IsEmpty() &&
                   WarningSignPixels(history) > 20;
        }, 10s)) << "no notice in the history's tab";
        app.Signal(SIGTERM);
        ASSERT_TRUE(app.Wait(10s).has_value());
    }
}

// The accent pill under the selected tab in a picture of the main window:
// the topmost run of one saturated colour, ten pixels or longer, that the
// row below repeats (the pill is two device pixels high or more; a focus
// ring's edges are one) and the row above does not. Empty when none shows.
wxRect SelectedTabPill(const wxImage& image)
{
    const int w = image.GetWidth(), h = image.GetHeight();
    const unsigned char* data = image.GetData();
    const auto at = [&](int x, int y) { return data + 3 * (std::ptrdiff_t(y) * w + x); };
    const auto same = [](const unsigned char* a, const unsigned char* b) {
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    };
    const auto saturated = [](const unsigned char* p) {
        const bool warning = p[0] > 200 && p[1] > 80 && p[1] < 200 && p[2] < 100;
        return !warning && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) >= 60;
    };
    for (int y = 1; data && y + 1 < h; ++y) {
        for (int x = 0; x < w;) {
            const unsigned char* c = at(x, y);
            int end = x + 1;
            while (end < w && same(at(end, y), c))
                ++end;
            bool pill = saturated(c) && end - x >= 10;
            for (int i = x; pill && i < end; ++i)
                pill = same(at(i, y + 1), c) && !same(at(i, y - 1), c);
            if (pill && (x == 0 || !same(at(x - 1, y + 1), c)) && (end == w || !same(at(end, y + 1), c)))
                return wxRect(x, y, end - x, 2);
            x = end;
        }
    }
    return wxRect();
}

// Where the pill under the selected tab settles, in a picture taken to
// `png`; empty when none shows.
wxRect SettledPill(const std::string& frame, const std::string& png)
{
    const wxImage shot = testsupport::SettledPicture(frame, png);
    return shot.IsOk() ? SelectedTabPill(shot) : wxRect();
}

bool ClickAt(const std::string& frame, const wxPoint& at)
{
    return testsupport::Run({"xdotool", "mousemove", "--window", frame, std::to_string(at.x), std::to_string(at.y),
                             "click", "1"},
                            {}, 10s)
        .finished;
}

// A notice up in one tab, the user clicks the other tab, then where the
// list was, then the first tab again: the tab strip stays where it was at
// each click, so each lands on what the user aimed at. A notice about the
// whole window (a copy not kept, the program's log) stays in its place above
// the tabs whichever tab is current; a tab's own notice stays in its tab.
TEST(HistoryCaptureApp, TheTabsStayUnderTheMouseWhenTheTabChangesWithANoticeUp)
{
    enum class Notice { NotKept, Log, SnippetFile };
    const struct
    {
        const char* name;
        Notice notice;
        bool fromSnippets; // the tab current when the notice comes up
    } cases[] = {
        {"a copy not kept, from the history to the snippets", Notice::NotKept, false},
        {"a copy not kept, from the snippets to the history", Notice::NotKept, true},
        {"the program's log, from the history to the snippets", Notice::Log, false},
        {"a snippets file the tab cannot use, from the snippets to the history", Notice::SnippetFile, true},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::AppTestEnv env;
        const std::string db = env.DataFolder() + "/history/clips.db";
        const std::string snippets = env.DataFolder() + "/snippets.db";
        // A table lacking what the program reads: a history whose every
        // query of the start fails and is logged; a snippets file whose items
        // have no key, refused by its tab.
        const auto brokenTable = [](const std::string& path, const char* sql) {
            fs::create_directories(fs::path(path).parent_path());
            sqlite3* handle = nullptr;
            const bool made = sqlite3_open(path.c_str(), &handle) == SQLITE_OK &&
                              sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_close(handle);
            return made;
        };
        if (c.notice == Notice::Log) {
            ASSERT_TRUE(brokenTable(db, "CREATE TABLE log(x);"));
        }
        if (c.notice == Notice::SnippetFile) {
            ASSERT_TRUE(brokenTable(snippets, "CREATE TABLE common(id TEXT, pid INTEGER, name TEXT, data TEXT);"));
        }
        // Ctrl+Shift+K shows the window.
        std::ofstream(env.ConfigFile()) << testsupport::kSettledConfig
                                        << "[Options]\nHotKeysList=1,6,75;\nShowIconInSystray=0\n"
                                        << "[Tab/1]\ntype=1\nDBPath=" << db << "\n[Tab/2]\ntype=2\nDBPath="
                                        << snippets << "\n";
        testsupport::Child app(env.Command({"GTK_THEME=Adwaita"}));
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
        const std::string png = dir.File("window.png");
        ASSERT_TRUE(testsupport::Run({"xdotool", "key", "ctrl+shift+k"}, {}, 10s).finished);
        ASSERT_TRUE(WaitFor([&] { return !ShownMainWindow(app.Pid()).empty(); }, 15s)) << app.StderrSoFar();
        const std::string frame = ShownMainWindow(app.Pid());
        // Where each tab is, seen selected: the history's first, then the
        // snippets' right of it, chosen with the mouse. The middle of a
        // tab's plate lies above its pill by seven pill heights (the plate is
        // 32 DIP high, the pill 2); the pill is 40 % of the plate's width.
        const wxRect historyTab = SettledPill(frame, png);
        ASSERT_FALSE(historyTab.IsEmpty()) << "no selected tab found";
        const auto middleOf = [](const wxRect& pill) {
            return wxPoint(pill.x + pill.width / 2, pill.y - 7 * pill.height);
        };
        const int plate = historyTab.width * 10 / 4;
        ASSERT_TRUE(ClickAt(frame, middleOf(historyTab) + wxPoint(plate / 2 + 30, 0)));
        wxRect snippetTab;
        ASSERT_TRUE(WaitFor([&] {
            snippetTab = SettledPill(frame, png);
            return !snippetTab.IsEmpty() && snippetTab.x > historyTab.x;
        }, 10s)) << "the snippets are not right of the history";
        const wxRect& from = c.fromSnippets ? snippetTab : historyTab;
        const wxRect& to = c.fromSnippets ? historyTab : snippetTab;
        if (!c.fromSnippets) {
            ASSERT_TRUE(ClickAt(frame, middleOf(historyTab)));
        }
        const auto warning = [&] {
            const wxImage shot = testsupport::Picture(frame, png);
            return shot.IsOk() && WarningSignPixels(shot) > 20;
        };
        if (c.notice == Notice::NotKept) {
            const std::string file = dir.File("over-the-limit");
            std::ofstream(file, std::ios::binary) << std::string(300 * 1024, 'y');
            testsupport::Child owner({"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", file});
            ASSERT_TRUE(WaitFor(warning, 20s)) << "no notice\n" << app.StderrSoFar();
        }
        if (c.notice == Notice::SnippetFile) {
            ASSERT_TRUE(WaitFor(warning, 10s)) << "no notice in the snippet tab\n" << app.StderrSoFar();
        }
        // The strip as it stands with the notice up, the first tab current.
        wxRect pill;
        ASSERT_TRUE(WaitFor([&] {
            pill = SettledPill(frame, png);
            return pill.x == from.x;
        }, 10s)) << "the tab current is not where it was";
        const int strip = pill.y;
        const auto onTab = [&](const wxRect& tab) { return middleOf(wxRect(tab.x, strip, tab.width, tab.height)); };
        const auto tabNow = [&](const wxRect& tab) {
            wxRect now;
            WaitFor([&] {
                now = SettledPill(frame, png);
                return now.x == tab.x;
            }, 10s);
            return now;
        };

        ASSERT_TRUE(ClickAt(frame, onTab(to)));
        wxRect now = tabNow(to);
        EXPECT_EQ(now.x, to.x) << "the click did not select the tab";
        EXPECT_EQ(now.y, strip) << "the tabs moved under the mouse";
        if (c.notice == Notice::NotKept) {
            EXPECT_TRUE(warning()) << "the notice went";
        }
        if (c.notice == Notice::SnippetFile) {
            EXPECT_FALSE(warning()) << "the tab's notice came along";
        }

        // Where the list was: the tab chosen stays current.
        ASSERT_TRUE(ClickAt(frame, wxPoint(to.x + to.width / 2, strip + 40 * to.height)));
        now = tabNow(to);
        EXPECT_EQ(now.x, to.x) << "the click where the list was changed the tab";
        EXPECT_EQ(now.y, strip);

        ASSERT_TRUE(ClickAt(frame, onTab(from)));
        now = tabNow(from);
        EXPECT_EQ(now.x, from.x) << "the click did not select the tab";
        EXPECT_EQ(now.y, strip) << "the tabs moved under the mouse";
        if (c.notice != Notice::Log) {
            EXPECT_TRUE(warning()) << "the notice went";
        }
        app.Signal(SIGTERM);
        ASSERT_TRUE(app.Wait(10s).has_value());
    }
}

} // namespace

namespace {

// Clips kept in memory for a history that cannot be written now (its folder
// turned read-only, or another program holds its file) are lost when the
// program ends first, and the user hears of them where they look. File >
// Exit names them, and Enter (Go back, its default) keeps the program; Quit
// then ends it without a question about snippet changes nobody made (the
// snippets file of a fresh data folder was never written) and with nothing
// told later: the user chose. A SIGTERM (the desktop session ending) asks
// nobody: a desktop notification names the loss as the program ends, and
// the next start tells it in its window, once, whether the count went into
// the settings or, the settings being read-only too, into a note in the
// user's state folder.
TEST(HistoryCaptureApp, ClipsHeldInMemoryAreNamedAtExitAndToldWhenTheProgramEndsWithoutThem)
{
    testsupport::EnterPrivateMounts();
    enum class End { Signal, QuitChosen };
    const struct
    {
        const char* name;
        bool readOnly; // else another program holds the file
        End end;
        const char* reason;
    } cases[] = {
        {"read-only-sigterm", true, End::Signal, "the folder of the history database was read-only"},
        {"read-only-quit", true, End::QuitChosen, "the folder of the history database was read-only"},
        {"held-sigterm", false, End::Signal, "another program was using the history database"},
        {"held-quit", false, End::QuitChosen, "another program was using the history database"},
    };
    const fs::path shots = testsupport::ScreenshotFolder();
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A service of this case's own: what it shows is this case's.
        testsupport::NotificationDaemon dunst;
        ASSERT_TRUE(dunst.WaitReady());
        // Every notification it has had, shown or closed.
        const auto notified = [] {
            testsupport::NotificationDaemon::Ctl({"close-all"});
            return testsupport::NotificationDaemon::Ctl({"history"});
        };
        testsupport::AppTestEnv env;
        std::ofstream(env.ConfigFile(), std::ios::app) << "[Options]\nHotKeysList=1,6,75;\nShowIconInSystray=0\n";
        const std::string db = env.DataFolder() + "/tovel.db";
        auto app = std::make_unique<testsupport::Child>(env.Command());
        ASSERT_TRUE(app->WaitForStderr("started", 15s)) << app->StderrSoFar();
        ASSERT_TRUE(WaitFor([&] { return fs::exists(db); }, 5s));

        std::optional<testsupport::ReadOnlyFolder> folder;
        std::unique_ptr<testsupport::Child> lock;
        if (c.readOnly) {
            folder.emplace(env.DataFolder());
        } else {
            lock = std::make_unique<testsupport::Child>(std::vector<std::string>{LOCK_PEER, db, "", "signal"});
            ASSERT_TRUE(lock->WaitForStderr("held", 10s)) << lock->StderrSoFar();
        }
        const std::string text = dir.File(c.name);
        std::ofstream(text) << "held as " << c.name;
        auto owner = std::make_unique<testsupport::Child>(std::vector<std::string>{CLIP_PEER, "serve", "UTF8_STRING=" + text});
        ASSERT_TRUE(owner->WaitForStderr("ready", 10s));
        ASSERT_TRUE(app->WaitForStderr("New clips are kept", 15s)) << app->StderrSoFar();

        ASSERT_TRUE(testsupport::Run({"xdotool", "key", "ctrl+shift+k"}).finished);
        const std::string main = testsupport::WaitForWindow(app->Pid(), "Kestrivon: ");
        ASSERT_FALSE(main.empty()) << app->StderrSoFar();
        const auto exitQuestion = [&] {
            std::string box;
            EXPECT_TRUE(testsupport::PressKeysIn(main, {"alt+x"}));
            EXPECT_TRUE(WaitFor([&] { return !(box = testsupport::WindowTitled(app->Pid(), "Kestrivon")).empty(); },
                                10s))
                << "File > Exit showed no question";
            return box;
        };
        std::string box = exitQuestion();
        ASSERT_FALSE(box.empty());
        // The warning of the clips held, not the plain "Quit program?".
        const wxImage question = testsupport::Screenshot(box, shots / ("quit-held-clips-" + std::string(c.name) + ".png"), false);
        EXPECT_GT(WarningSignPixels(question), 20);
        ASSERT_TRUE(testsupport::PressKeysIn(box, {"Return"}));
        EXPECT_TRUE(WaitFor([&] { return testsupport::OnlyMainFrameVisible(app->Pid()); }, 10s));
        EXPECT_FALSE(app->Wait(0s).has_value()) << "Enter quit the program";

        if (c.end == End::Signal) {
            app->Signal(SIGTERM);
        } else {
            box = exitQuestion();
            ASSERT_FALSE(box.empty());
            ASSERT_TRUE(testsupport::PressKeysIn(box, {"alt+q"}));
        }
        // Nothing more is asked: an open question would hold the end up.
        auto ended = app->Wait(30s);
        ASSERT_TRUE(ended.has_value()) << "the program did not end";
        EXPECT_EQ(ended->signal, 0) << ended->err;
        EXPECT_EQ(ended->exitCode, 0) << ended->err;
        const std::string lost = std::string("1 copied clip could not be saved: ") + c.reason;
        std::string shown;
        if (c.end == End::Signal) {
            EXPECT_TRUE(WaitFor([&] { return (shown = notified()).find(lost) != std::string::npos; }, 10s))
                << "no notification named the loss:\n" << shown << "\n" << ended->err;
        } else {
            // Taken by the service before the program ended, had it been sent.
            EXPECT_EQ((shown = notified()).find("copied clip"), std::string::npos) << shown;
        }
        owner.reset();
        folder.reset();
        if (lock) {
            lock->Signal(SIGTERM);
            ASSERT_TRUE(lock->Wait(10s).has_value());
        }

        // The next start tells it in its window, once.
        const std::string lastTime =
            std::string("1 copied clip could not be saved when the program ended last time: ") + c.reason;
        for (const bool first : {true, false}) {
            app = std::make_unique<testsupport::Child>(env.Command());
            ASSERT_TRUE(app->WaitForStderr("started", 15s)) << app->StderrSoFar();
            const bool told = app->StderrSoFar().find(lastTime) != std::string::npos;
            EXPECT_EQ(told, first && c.end == End::Signal) << app->StderrSoFar();
            if (told) {
                ASSERT_TRUE(testsupport::Run({"xdotool", "key", "ctrl+shift+k"}).finished);
                const std::string again = testsupport::WaitForWindow(app->Pid(), "Kestrivon: ");
                ASSERT_FALSE(again.empty());
                const wxImage shown = testsupport::SettledPicture(
                    again, shots / ("history-clips-lost-at-last-end-" + std::string(c.name) + ".png"));
                EXPECT_GT(WarningSignPixels(shown), 20) << "not told in the window";
            }
            app->Signal(SIGTERM);
            ASSERT_TRUE(app->Wait(15s).has_value());
        }
    }
}

} // namespace

namespace {

// File > Exit's question of clips held in memory as the user sees it in the
// dark theme, in English and in German at 150 % (the light theme in every
// language and scale: WindowLayoutCheck's "quit-held-clips").
TEST(HistoryCaptureApp, TheQuestionOfClipsHeldInMemoryInTheDarkTheme)
{
    const struct
    {
        const char* language;
        const char* scale;
        const char* held; // the program's output once the clip is held
    } cases[] = {
        {"en", "1", "New clips are kept"},
        {"de", "1.5", "Neue Clips werden aufbewahrt"},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        const std::string name = std::string("quit-held-clips-") + c.language +
                                 (std::string(c.scale) == "1" ? "-100" : "-150") + "-dark";
        SCOPED_TRACE(name);
        testsupport::AppTestEnv env;
        std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\n"
                                        << "InterfaceFontScale=" << c.scale << "\nTheme=2\n[Options/Localization]\n"
                                        << "LanguageStr=" << c.language << "\n[Stat]\nWizard=1\n";
        const std::string db = env.DataFolder() + "/tovel.db";
        testsupport::Child app(env.Command({"GTK_THEME=Adwaita"}));
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
        ASSERT_TRUE(WaitFor([&] { return fs::exists(db); }, 5s));
        testsupport::Child lock({LOCK_PEER, db, "", "signal"});
        ASSERT_TRUE(lock.WaitForStderr("held", 10s)) << lock.StderrSoFar();
        const std::string text = dir.File(name);
        std::ofstream(text) << "held in " << name;
        testsupport::Child owner({CLIP_PEER, "serve", "UTF8_STRING=" + text});
        ASSERT_TRUE(owner.WaitForStderr("ready", 10s));
        ASSERT_TRUE(app.WaitForStderr(c.held, 15s)) << app.StderrSoFar();
        ASSERT_TRUE(testsupport::Run({"xdotool", "key", "ctrl+shift+k"}).finished);
        const std::string main = testsupport::WaitForWindow(app.Pid(), "Kestrivon: ");
        ASSERT_FALSE(main.empty()) << app.StderrSoFar();
        ASSERT_TRUE(testsupport::PressKeysIn(main, {"alt+x"}));
        std::string box;
        ASSERT_TRUE(WaitFor([&] { return !(box = testsupport::WindowTitled(app.Pid(), "Kestrivon")).empty(); }, 10s));
        const wxImage shot = testsupport::Screenshot(box, testsupport::ScreenshotFolder() / (name + ".png"), true);
        EXPECT_GT(WarningSignPixels(shot), 20);
        ASSERT_TRUE(testsupport::PressKeysIn(box, {"Escape"}));
        EXPECT_TRUE(WaitFor([&] { return testsupport::OnlyMainFrameVisible(app.Pid()); }, 10s));
        app.Signal(SIGTERM);
        ASSERT_TRUE(app.Wait(15s).has_value());
        lock.Signal(SIGTERM);
        ASSERT_TRUE(lock.Wait(10s).has_value());
    }
}

} // namespace
