// A clean-up killed with SIGKILL in the middle of its deletion or of the
// compaction: the file stays whole and every clip that was not to be
// deleted (other applications, starred ones) is still there.

#include "core/history/MyDataProvider.h"
#include "core/history/CleanupFilter.h"
#include "db/SQLite.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// The parent test puts the database path here for the child. An ordinary run does not have it set,
// so the endless child test skips itself.
constexpr const char* kChildVariable = "KESTRIVON_CLEANUP_CHILD";
constexpr int kKeep = 3000;
constexpr int kDelete = 3000;
constexpr int kStarred = 40;

// All n rows go in with one transaction, so a kill during the refill leaves none of them. The data
// is random, 1500 bytes per clip, which makes 3000 clips about 4.5 MB and gives deletion and
// compaction real work.
void Insert(wxSQLite3::Database& db, const char* app, int starred, int n)
{
    wxSQLite3::Transaction t(&db);
    wxSQLite3::Statement st = db.PrepareStatement(
        "INSERT INTO log (title, type, description, data, datasize, appname, starred) "
        "VALUES ('t', 1, 'description', randomblob(1500), 1500, ?, ?);");
    for (int i = 0; i < n; ++i) {
        st.Bind(1, app);
        st.Bind(2, starred);
        st.ExecuteUpdate();
        // A statement that has run must be reset before new values can be bound to it.
        st.Reset();
    }
    t.Commit();
}

int Count(wxSQLite3::Database& db, const char* where)
{
    return db.ExecuteScalar(wxString("SELECT COUNT(*) FROM log WHERE ") + where);
}

TEST(CleanUpDurability, ChildCleansUntilKilled)
{
    const char* path = std::getenv(kChildVariable);
    if (!path)
        GTEST_SKIP() << "runs only as the child of KilledCleanUpKeepsOtherClips";
    MyDataProvider provider;
    ASSERT_TRUE(provider.Open(wxString::FromUTF8(path), wxString()));
    auto conn = provider.OpenWorkerConnection(false);
    ASSERT_TRUE(conn);
    const FilterHelperPtr filter = cleanup::BuildApplicationFilter({"delete"}, false, 1, wxDateTime::Now());
    // Has no end of its own: the child leaves the loop when it is killed or when an assertion
    // fails.
    for (int round = 1;; ++round) {
        // Tops up what the last run removed. If a kill left 1800 of the clips, 1200 are added, so
        // each round starts with 3000 to delete.
        const int missing = kDelete - Count(*conn, "appname = 'delete' AND starred = 0");
        Insert(*conn, "delete", 0, missing);
        cleanup::Progress progress;
        int batches = 0;
        // The parent waits for these lines, so each is flushed as soon as its batch is done.
        progress.afterBatch = [&batches] {
            std::fprintf(stderr, "batch %d\n", ++batches);
            std::fflush(stderr);
        };
        // 3000 clips in batches of 100 make 30 batches, so the parent's random choice from 1 to 25
        // falls within the deletion.
        const cleanup::DeleteResult r = cleanup::DeleteMatching(*conn, *filter, progress, 100);
        ASSERT_TRUE(r.ok) << r.error;
        std::fprintf(stderr, "vacuum %d\n", round);
        std::fflush(stderr);
        ASSERT_TRUE(cleanup::Vacuum(*conn).ok);
    }
}

TEST(CleanUpDurability, KilledCleanUpKeepsOtherClips)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("history.db");
    {
        MyDataProvider provider;
        ASSERT_TRUE(provider.Open(wxString::FromUTF8(path), wxString()));
        Insert(*provider.GetDatabase(), "keep", 0, kKeep);
        Insert(*provider.GetDatabase(), "delete", 1, kStarred);
        Insert(*provider.GetDatabase(), "", 0, 10);
    }
    std::random_device seedSource;
    const unsigned seed = seedSource();
    std::mt19937 random(seed);
    // All rounds use the same file, so it has to come through six kills in a row.
    for (int round = 0; round < 6; ++round) {
        ASSERT_EQ(setenv(kChildVariable, path.c_str(), 1), 0);
        // Starts this same test program again, limited to the child test. The child takes over the
        // variable from the environment, which is why it is set just before and removed right
        // after.
        testsupport::Child child({"/proc/self/exe", "--gtest_filter=CleanUpDurability.ChildCleansUntilKilled"});
        unsetenv(kChildVariable);
        // Even rounds stop the deletion at a random batch, odd ones the
        // compaction as soon as it starts.
        const std::string mark = round % 2 == 0
                                     ? "batch " + std::to_string(std::uniform_int_distribution<int>(1, 25)(random)) + "\n"
                                     : std::string("vacuum 1\n");
        ASSERT_TRUE(child.WaitForStderr(mark, std::chrono::seconds(60))) << "seed " << seed << ": " << child.StderrSoFar();
        child.Signal(SIGKILL);
        const auto ended = child.Wait(std::chrono::seconds(10));
        ASSERT_TRUE(ended);
        // Shows that the child was still at work when it was killed and had not ended through a
        // failed assertion.
        EXPECT_EQ(ended->signal, SIGKILL);

        wxSQLite3::Database db;
        // Without the create flag a lost file is an error, not a new empty database. The first
        // access also makes SQLite recover from whatever the killed process left unfinished.
        db.Open(wxString::FromUTF8(path), wxString(), SQLITE_OPEN_READWRITE);
        wxSQLite3::ResultSet check = db.ExecuteQuery("PRAGMA integrity_check;");
        ASSERT_TRUE(check.NextRow());
        EXPECT_EQ(check.GetString(0), "ok") << "seed " << seed << " round " << round;
        check.Finalize();
        EXPECT_EQ(Count(db, "appname = 'keep'"), kKeep) << "seed " << seed << " round " << round;
        EXPECT_EQ(Count(db, "appname = 'delete' AND starred = 1"), kStarred) << "seed " << seed << " round " << round;
        EXPECT_EQ(Count(db, "appname = ''"), 10) << "seed " << seed << " round " << round;
        // How many are left depends on the moment of the kill, so just the upper bound is certain:
        // the refill never goes beyond kDelete.
        EXPECT_LE(Count(db, "appname = 'delete' AND starred = 0"), kDelete);
        db.Close();
    }
}

} // namespace
