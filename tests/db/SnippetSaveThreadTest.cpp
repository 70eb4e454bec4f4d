// The snippet store's scheduled save writes and syncs the disk away from
// the thread that changes the store (the GUI thread in the program). Every
// fsync and fdatasync of this process is noted with the thread it ran on;
// a sync can also be made to fail, as a disk that gives out mid-write.

#include "core/snippets/SNDataProvider.h"
#include "db/HistoryTestUtil.h"
#include "db/SnippetTestUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex g_syncMutex;
std::vector<std::thread::id> g_syncThreads;
std::atomic<bool> g_failSyncs{false};

int NoteSync(const char* name, int fd)
{
    {
        std::lock_guard<std::mutex> lock(g_syncMutex);
        g_syncThreads.push_back(std::this_thread::get_id());
    }
    if (g_failSyncs) {
        errno = EIO;
        return -1;
    }
    using SyncCall = int (*)(int);
    const auto real = reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, name));
    return real(fd);
}

} // namespace

extern "C" int fsync(int fd)
{
    return NoteSync("fsync", fd);
}

extern "C" int fdatasync(int fd)
{
    return NoteSync("fdatasync", fd);
}

namespace {

using namespace snippettest;
using historytest::LogCapture;
namespace fs = std::filesystem;

struct Owner : SnippetStoreOwner
{
    wxString GetConfigGroup() const override { return "/Tab/2"; }
    bool HasOpenEditors() const override { return false; }
    void ReloadDatabase() override {}
};

struct Syncs
{
    Syncs()
    {
        std::lock_guard<std::mutex> lock(g_syncMutex);
        g_syncThreads.clear();
    }
    size_t On(std::thread::id thread) const
    {
        std::lock_guard<std::mutex> lock(g_syncMutex);
        return size_t(std::count(g_syncThreads.begin(), g_syncThreads.end(), thread));
    }
    size_t All() const
    {
        std::lock_guard<std::mutex> lock(g_syncMutex);
        return g_syncThreads.size();
    }
};

void Add(SNDataProvider& store, const char* name)
{
    store.GetDatabase()->ExecuteUpdate(wxString::Format("INSERT INTO common(name) VALUES ('%s')", name));
    store.NeedSaveDatabase();
}

TEST(SnippetSaveThread, ScheduledSavesSyncAwayFromTheStoresThreadInOrder)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("s.sdb");
    Exec(path, kCommon);
    const std::thread::id self = std::this_thread::get_id();
    const Syncs syncs;
    {
        Owner owner;
        FakeTimers timers;
        SNDataProvider store(&owner, false, timers.Factory());
        ASSERT_TRUE(store.Open(wxString::FromUTF8(path), wxString()));
        for (const char* name : {"first", "second"}) {
            Add(store, name);
            timers.byId.at(SNDataProvider::kSaveTimerId)->Fire();
            EXPECT_EQ(syncs.On(self), 0u) << "the scheduled save synced on the store's thread";
        }
        // Closing waits for both writes.
    }
    EXPECT_EQ(syncs.On(self), 0u);
    EXPECT_GT(syncs.All(), 0u) << "nothing was synced";
    wxSQLite3::Database db;
    db.Open(wxString::FromUTF8(path), wxString(), SQLITE_OPEN_READONLY);
    EXPECT_EQ(db.ExecuteQuery("SELECT group_concat(name, '|') FROM (SELECT name FROM common ORDER BY id)")
                  .GetString(0),
              "first|second");
    db.Close();
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename(), "s.sdb") << "the second save took the first for another program's";
}

// The scheduled backup of a tab: the call returns with the copy handed
// over, the writer writes and syncs it, and the tab hears of it on its own
// thread once it collects.
TEST(SnippetSaveThread, ABackupInTheBackgroundReturnsAtOnceAndSyncsOnTheWriter)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("s.sdb");
    const std::string backup = dir.File("backup.sdb");
    Exec(path, kCommon);
    const std::thread::id self = std::this_thread::get_id();
    Owner owner;
    FakeTimers timers;
    SNDataProvider store(&owner, false, timers.Factory());
    ASSERT_TRUE(store.Open(wxString::FromUTF8(path), wxString()));
    Add(store, "backed up");
    const Syncs syncs;
    int calls = 0;
    bool written = false;
    std::thread::id calledOn;
    ASSERT_TRUE(store.BackupDatabaseInBackground(wxString::FromUTF8(backup), [&](bool ok, const wxString& error) {
        ++calls;
        written = ok;
        calledOn = std::this_thread::get_id();
        EXPECT_TRUE(error.empty()) << error;
    }));
    EXPECT_EQ(calls, 0) << "the backup was waited for";
    EXPECT_EQ(syncs.On(self), 0u);
    store.FinishSaves();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(written);
    EXPECT_EQ(calledOn, self);
    EXPECT_EQ(syncs.On(self), 0u);
    EXPECT_GT(syncs.All(), 0u);
    EXPECT_EQ(Scalar(backup, "SELECT count(*) FROM common WHERE name = 'backed up'"), 1);
    store.DiscardUnsavedChanges();
}

// A write that fails at its sync leaves the file as it was; the changes stay
// and the user reads why.
TEST(SnippetSaveThread, AWriteThatGivesOutLeavesTheFileAsItWas)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("s.sdb");
    Exec(path, std::string(kCommon) + "INSERT INTO common(name) VALUES ('kept');");
    const std::string before = Slurp(path);
    LogCapture log;
    {
        Owner owner;
        FakeTimers timers;
        SNDataProvider store(&owner, false, timers.Factory());
        ASSERT_TRUE(store.Open(wxString::FromUTF8(path), wxString()));
        Add(store, "lost to the disk");
        g_failSyncs = true;
        timers.byId.at(SNDataProvider::kSaveTimerId)->Fire();
        EXPECT_FALSE(store.SaveDatabase());
        g_failSyncs = false;
        EXPECT_EQ(Slurp(path), before);
        EXPECT_TRUE(store.IsDirty());
        EXPECT_TRUE(log.Has("Could not save the snippets file:\n" + path)) << log.All();
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            EXPECT_EQ(entry.path().filename(), "s.sdb") << "a half-written file was left";
    }
    EXPECT_EQ(Scalar(path, "SELECT count(*) FROM common WHERE name = 'lost to the disk'"), 1);
}

} // namespace
