// Giving a history file a new key: set, change and remove a password, each
// checked independently (the file's first bytes, opening with each key);
// a wrong old key or a stopped change leaves the file byte for byte; and a
// process killed at random points of a change leaves a file that opens with
// exactly one of the two keys and holds every clip.

#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/tools/HistoryReKey.h"
#include "db/HistoryTestUtil.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/filename.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <sys/stat.h>

using historytest::TextClip;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsPlainSqlite(const std::string& path)
{
    return ReadAll(path).rfind("SQLite format 3", 0) == 0;
}

// The clip count read with the key, or -1 when the key does not open it.
int ClipsWithKey(const std::string& path, const wxString& key)
{
    try {
        wxSQLite3::Database db;
        db.Open(wxString::FromUTF8(path), key, SQLITE_OPEN_READONLY);
        if (db.ExecuteQuery("PRAGMA integrity_check;").GetString(0) != "ok")
            return -1;
        return db.ExecuteScalar("SELECT count(*) FROM log;");
    } catch (const wxSQLite3::Exception&) {
        return -1;
    }
}

void MakeHistory(const std::string& path, const wxString& key, int clips)
{
    MyDataProvider p;
    ASSERT_TRUE(p.Open(wxString::FromUTF8(path), key));
    DuplicateList none(0, &p);
    p.Begin();
    for (int i = 0; i < clips; ++i)
        ASSERT_GT(p.AddNewLogEntry(TextClip(wxString::Format("clip %d ", i) + wxString('x', 2000)), &none, false),
                  0);
    p.Commit();
}

// Files in the folder besides the history itself.
int OtherFiles(const std::string& folder, const std::string& keep)
{
    wxArrayString files;
    wxDir::GetAllFiles(wxString::FromUTF8(folder), &files, wxEmptyString, wxDIR_FILES);
    int n = 0;
    for (const wxString& f : files)
        n += wxFileName(f).GetFullName() == wxString::FromUTF8(keep) ? 0 : 1;
    return n;
}

} // namespace

TEST(HistoryReKey, SetChangeAndRemoveAPassword)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("history.db");
    MakeHistory(path, "", 50);
    ASSERT_TRUE(IsPlainSqlite(path));

    struct Step
    {
        const char* oldKey;
        const char* newKey;
    };
    const Step steps[] = {{"", "first"}, {"first", "second \xc3\xa9"}, {"second \xc3\xa9", ""}};
    for (const Step& s : steps) {
        const wxString oldKey = wxString::FromUTF8(s.oldKey), newKey = wxString::FromUTF8(s.newKey);
        ReKeyProgress progress;
        const ReKeyResult r = ReKeyHistoryFile(wxString::FromUTF8(path), oldKey, newKey, &progress);
        ASSERT_TRUE(r.ok) << r.code << " " << r.message;
        EXPECT_GT(progress.total.load(), 0);
        EXPECT_EQ(progress.done.load(), progress.total.load());
        EXPECT_EQ(IsPlainSqlite(path), newKey.empty()) << s.newKey;
        EXPECT_EQ(ClipsWithKey(path, newKey), 50) << s.newKey;
        EXPECT_EQ(ClipsWithKey(path, oldKey), -1) << s.oldKey;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(OtherFiles(dir.Path(), "history.db"), 0);
        // The history provider opens the result with the new key.
        MyDataProvider p;
        ASSERT_TRUE(p.Open(wxString::FromUTF8(path), newKey));
        EXPECT_EQ(p.GetClipCounts().clips, 50);
    }
}

TEST(HistoryReKey, WrongKeyOrAStoppedChangeLeavesTheFileAsItWas)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("history.db");
    MakeHistory(path, "right", 200);
    const std::string before = ReadAll(path);

    const ReKeyResult wrong = ReKeyHistoryFile(wxString::FromUTF8(path), "wrong", "new");
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.code & 0xFF, SQLITE_NOTADB) << wrong.message;
    EXPECT_EQ(wrong.message.Find("right"), wxNOT_FOUND);
    EXPECT_TRUE(ReadAll(path) == before);

    int steps = 0;
    const ReKeyResult stopped =
        ReKeyHistoryFile(wxString::FromUTF8(path), "right", "new", nullptr, [&] { return ++steps < 2; });
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(ReadAll(path) == before);
    EXPECT_EQ(OtherFiles(dir.Path(), "history.db"), 0) << "the half-written copy is gone";

    EXPECT_FALSE(ReKeyHistoryFile(dir.File("missing.db"), "", "new").ok);
    EXPECT_FALSE(ReKeyHistoryFile(":memory:", "", "new").ok);
}

// Child: changes the key back and forth until it is killed, reporting each
// slice of pages and each finished change.
constexpr const char* kChildVariable = "KESTRIVON_REKEY_DB";
const wxString kKeys[2] = {"alpha", "beta"};

TEST(HistoryReKeyDurability, ChildChangesKeysUntilKilled)
{
    const char* path = std::getenv(kChildVariable);
    if (!path)
        GTEST_SKIP() << "runs only as the child of KilledChangeLeavesOneWholeFile";
    // The file starts with the key the parent names.
    int current = std::atoi(std::getenv("KESTRIVON_REKEY_FROM"));
    int slices = 0;
    for (int n = 1; n < 100000; ++n) {
        const ReKeyResult r = ReKeyHistoryFile(wxString::FromUTF8(path), kKeys[current], kKeys[1 - current],
                                               nullptr, [&slices] {
                                                   std::fprintf(stderr, "slice %d\n", ++slices);
                                                   std::fflush(stderr);
                                                   return true;
                                               });
        ASSERT_TRUE(r.ok) << r.message;
        current = 1 - current;
        std::fprintf(stderr, "changed %d\n", n);
        std::fflush(stderr);
    }
}

TEST(HistoryReKeyDurability, KilledChangeLeavesOneWholeFile)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("history.db");
    const int clips = 1500;
    MakeHistory(path, kKeys[0], clips);
    int current = 0;

    std::random_device seedSource;
    const unsigned seed = seedSource();
    std::mt19937 random(seed);
    for (int round = 0; round < 6; ++round) {
        ASSERT_EQ(setenv(kChildVariable, path.c_str(), 1), 0);
        ASSERT_EQ(setenv("KESTRIVON_REKEY_FROM", std::to_string(current).c_str(), 1), 0);
        testsupport::Child child(
            {"/proc/self/exe", "--gtest_filter=HistoryReKeyDurability.ChildChangesKeysUntilKilled"});
        unsetenv(kChildVariable);
        unsetenv("KESTRIVON_REKEY_FROM");

        // A random slice of the first few changes.
        const int slice = std::uniform_int_distribution<int>(1, 40)(random);
        ASSERT_TRUE(child.WaitForStderr("slice " + std::to_string(slice) + "\n", std::chrono::seconds(60)))
            << "seed " << seed << ": " << child.StderrSoFar();
        child.Signal(SIGKILL);
        const auto ended = child.Wait(std::chrono::seconds(10));
        ASSERT_TRUE(ended);
        EXPECT_EQ(ended->signal, SIGKILL);

        const int withAlpha = ClipsWithKey(path, kKeys[0]);
        const int withBeta = ClipsWithKey(path, kKeys[1]);
        EXPECT_TRUE((withAlpha == clips) != (withBeta == clips))
            << "seed " << seed << " round " << round << ": alpha " << withAlpha << ", beta " << withBeta;
        if (withAlpha != clips && withBeta != clips)
            break;
        current = withAlpha == clips ? 0 : 1;
    }
    // Copies left by killed changes go with the next change.
    ASSERT_TRUE(ReKeyHistoryFile(wxString::FromUTF8(path), kKeys[current], kKeys[1 - current]).ok);
    EXPECT_EQ(OtherFiles(dir.Path(), "history.db"), 0);
}
