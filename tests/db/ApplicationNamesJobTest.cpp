// The application names of a history read on a thread and connection of
// their own: the same list the tab's own connection reads, plain and
// encrypted; a failure is reported, not an empty success.

#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/history/ApplicationNamesJob.h"
#include "db/HistoryTestUtil.h"
#include "db/UnicodeFunctions.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace {

using namespace historytest;

// Counts the job's calls and lets the test wait for the first.
struct DoneSignal
{
    // The callback keeps a pointer to this object, so the signal must outlive the job; both tests
    // declare it before the job, which is then destroyed first.
    std::function<void()> Callback()
    {
        return [this] {
            std::lock_guard lock(mutex);
            ++calls;
            changed.notify_all();
        };
    }
    bool WaitForCall()
    {
        std::unique_lock lock(mutex);
        // The count is tested before sleeping, so a call that came before the wait is not missed.
        // The time limit turns a job that never calls back into a failed assertion instead of a
        // hang.
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return calls > 0; });
    }
    int Calls()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
};

class ApplicationNames : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite and so before any database here is opened.
    static void SetUpTestSuite() { RegisterUnicodeSqlExtension(); }
    testsupport::TempDir dir;
};

TEST_F(ApplicationNames, TheJobReadsWhatTheTabsConnectionReads)
{
    for (const wxString& key : {wxString(), wxString("secret")}) {
        SCOPED_TRACE(key.empty() ? "plain" : "encrypted");
        MyDataProvider p;
        ASSERT_TRUE(p.Open(dir.File(key.empty() ? "plain.db" : "encrypted.db"), key));
        DuplicateList none(0, nullptr);
        // Case variants are one name; clips without a name give none.
        for (const char* app : {"editor", "Browser", "browser", "", "terminal", "Editor", "zsh"})
            ASSERT_GE(p.AddNewLogEntry(TextClip(wxString("from ") + app, app), &none, false), 0);

        DoneSignal done;
        std::unique_ptr<HistoryDatabaseConnection> db = p.OpenWorkerConnection(true);
        ASSERT_TRUE(db);
        // The job takes over the worker connection, while p stays open to give the list compared
        // below.
        auto job = std::make_unique<ApplicationNamesJob>(std::move(db), done.Callback());
        ASSERT_TRUE(done.WaitForCall());
        ASSERT_TRUE(job->IsDone());
        ASSERT_TRUE(job->Succeeded()) << job->Error();
        const wxArrayString names = job->Names();
        EXPECT_EQ(names, p.GetApplicationNames());
        // Seven clips leave four names: the two spellings of editor and of browser each merge and
        // the empty one drops out. The size is asserted first because the lines below index the
        // list.
        ASSERT_EQ(names.size(), 4u);
        // Compared without regard to case, as either stored spelling may stand for the merged
        // name.
        EXPECT_TRUE(names[0].IsSameAs("browser", false)) << names[0];
        EXPECT_TRUE(names[1].IsSameAs("editor", false)) << names[1];
        EXPECT_EQ(names[2], "terminal");
        EXPECT_EQ(names[3], "zsh");
        job.reset();
        // Counted after the job is destroyed, so a second call made as late as its destruction
        // would show as 2.
        EXPECT_EQ(done.Calls(), 1);
    }
}

TEST_F(ApplicationNames, AFailedReadingIsReportedAsAFailure)
{
    const std::string notADatabase = dir.File("text.db");
    std::ofstream(notADatabase) << std::string(4096, 'x');
    const std::string encrypted = dir.File("encrypted.db");
    {
        // The inner scope closes the provider before the file is opened again with the wrong key.
        MyDataProvider p;
        ASSERT_TRUE(p.Open(encrypted, "right"));
        DuplicateList none(0, nullptr);
        ASSERT_GE(p.AddNewLogEntry(TextClip("a", "editor"), &none, false), 0);
    }
    struct Case { const char* name; std::string path; const char* key; };
    for (const Case& c : {Case{"not a database", notADatabase, ""}, Case{"wrong key", encrypted, "wrong"},
                          Case{"no connection", "", ""}}) {
        SCOPED_TRACE(c.name);
        // Stays null for the row without a path, so the job itself must report the lack of a
        // connection.
        std::unique_ptr<wxSQLite3::Database> db;
        if (!c.path.empty()) {
            db = std::make_unique<HistoryDatabaseConnection>();
            // SQLite reads no page on opening, so a bad file may be noticed only when a statement
            // runs. Read-only mode also keeps it from creating a file.
            db->Open(wxString::FromUTF8(c.path), c.key, SQLITE_OPEN_READONLY);
        }
        DoneSignal done;
        ApplicationNamesJob job(std::move(db), done.Callback());
        // A failed job has to call back too, or whoever waits for it would never learn of the
        // failure.
        ASSERT_TRUE(done.WaitForCall());
        EXPECT_TRUE(job.IsDone());
        EXPECT_FALSE(job.Succeeded());
        EXPECT_FALSE(job.Error().empty());
        // An empty list alone would look like a history without names; the checks above tell the
        // two apart.
        EXPECT_TRUE(job.Names().empty());
    }
}

} // namespace
