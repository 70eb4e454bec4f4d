/*
 * Exercises SNDataProvider against real database files in temporary folders, checking both what it
 * reports and what ends up on disk. The provider edits a database of its own, and the file changes
 * when a save writes it, so a test edits through GetDatabase(), calls NeedSaveDatabase(), and then
 * saves explicitly, fires the fake timer, or lets the provider close. The file is read back
 * through separate connections or as raw bytes, so a result never rests on the provider's own
 * view. Time does not pass by itself: a countdown ends when the test calls Fire(). Checks of the
 * file after a close must come after the provider's scope has ended, because its destructor may
 * still save.
 */
#include "core/snippets/SNDataProvider.h"
#include "db/HistoryTestUtil.h"
#include "db/SQLite.h"
#include "db/SnippetTestUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/fileconf.h>
#include <wx/fswatcher.h>
#include <wx/sstream.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace snippettest;
using historytest::AssertCounter;
using historytest::LogCapture;
namespace fs = std::filesystem;

// Paths stay std::string for std::filesystem and SQLite and are converted here for the wx
// interfaces. The bytes must be valid UTF-8, since wxString::FromUTF8 gives an empty string for
// anything else.
wxString W(const std::string& s)
{
    return wxString::FromUTF8(s);
}

// The provider's view of its tab. A test sets editors to hold a reload back, and ReloadDatabase
// merely counts, so the provider keeps its old database after it has asked for a reload.
struct Owner : SnippetStoreOwner
{
    wxString GetConfigGroup() const override { return "/Tab/2"; }
    bool HasOpenEditors() const override { return editors; }
    void ReloadDatabase() override { ++reloads; }
    bool editors = false;
    int reloads = 0;
};

// A store with hand-driven timers and no watcher.
struct Store
{
    // Factory() returns a lambda that captures the address of timers, so a Store must stay where
    // it was built.
    explicit Store(bool readOnly = false) : provider(&owner, readOnly, timers.Factory()) {}
    // byId holds plain pointers to timers that the provider owns, so the reference is good only
    // while the provider keeps the timer. at() throws if no timer with that id was made.
    FakeTimer& save() { return *timers.byId.at(SNDataProvider::kSaveTimerId); }
    FakeTimer& reload() { return *timers.byId.at(SNDataProvider::kReloadTimerId); }
    // Reads the provider's own database, unsaved changes included; Scalar() reads the file
    // instead. Comparing the two shows whether a change has been written.
    int Count(const char* sql) { return provider.GetDatabase()->ExecuteScalar(sql); }
    // The name is pasted into the SQL text unescaped, so it must not contain a single quote. The
    // insert bypasses the provider, which is why NeedSaveDatabase has to follow: it marks the
    // store dirty and restarts the save countdown.
    void Add(const char* name)
    {
        provider.GetDatabase()->ExecuteUpdate(wxString::Format("INSERT INTO common(name) VALUES ('%s')", name));
        provider.NeedSaveDatabase();
    }

    // The order of these members matters. The provider is built from the two above it and
    // destroyed before them, so its destructor can still save, call the owner and stop its timers.
    Owner owner;
    FakeTimers timers;
    SNDataProvider provider;
};

// Another program replaces the file atomically.
void ReplaceFromOutside(const std::string& target, const std::string& name)
{
    // Built beside the target, so the rename below stays within one file system and swaps a
    // finished database in as a single step.
    const std::string other = target + ".other";
    Exec(other, std::string(kCommon) + "INSERT INTO common(name) VALUES ('" + name + "');");
    // The path now names a different file from the one the provider loaded, although the name is
    // the same.
    fs::rename(other, target);
}

// The exact file name, compared with its case, decides whether a new database starts with demo
// rows: "snippets.sdb" gets 15, "Snippets.sdb" none. In both cases the tables exist in the
// provider's database before the file has any content.
TEST(SnippetStore, NewDefaultDatabaseGetsTheDemoRows)
{
    struct Case
    {
        const char* name;
        int rows;
    } cases[] = {{"snippets.sdb", 15}, {"mysnippets.sdb", 15}, {"Snippets.sdb", 0}, {"notes.sdb", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string path = dir.File(c.name);
        Store store;
        ASSERT_TRUE(store.provider.Open(W(path), wxString()));
        // The file is there at once, empty and private; its content follows
        // with the first save.
        EXPECT_EQ(fs::file_size(path), 0u);
        EXPECT_EQ(ModeOf(path), 0600);
        EXPECT_EQ(store.Count("SELECT count(*) FROM common"), c.rows);
        // Dirty even when no demo rows were added, because the new tables themselves are not in
        // the file yet.
        EXPECT_TRUE(store.provider.IsDirty());
        EXPECT_TRUE(store.save().running);
        EXPECT_EQ(store.save().lastMs, 60000);

        // Fire() stands for the end of the 60 seconds. The dirty flag is expected to drop before
        // FinishSaves is called, so it does not tell that the file is complete.
        store.save().Fire();
        EXPECT_FALSE(store.provider.IsDirty());
        // The timer's save may still be running, so the file may be read only after this.
        store.provider.FinishSaves();
        EXPECT_EQ(Scalar(path, "SELECT count(*) FROM common"), c.rows);
        EXPECT_EQ(ModeOf(path), 0600);
    }

    testsupport::TempDir dir;
    Store store;
    ASSERT_TRUE(store.provider.Open(W(dir.File("snippets.sdb")), wxString()));
    wxSQLite3::Database* db = store.provider.GetDatabase();
    // Joins the names of one parent's children. The inner SELECT sorts by pos and then id, so rows
    // with equal pos still come in a fixed order.
    auto names = [db](int pid) {
        return db->ExecuteQuery(wxString::Format("SELECT group_concat(name, '|') FROM (SELECT name FROM common "
                                                 "WHERE pid = %d ORDER BY pos, id)",
                                                 pid))
            .GetString(0);
    };
    // The four lists hold 3, 6, 3 and 3 names, which add up to the 15 rows expected above, so no
    // demo row hangs under any other parent.
    EXPECT_EQ(names(0), "How to use|How to delete demo text|Emails");
    EXPECT_EQ(names(3), "Information|Thanks...|Contact us|If you need help...|Acknowledge receipt|Delay");
    EXPECT_EQ(names(4), "Website|Email|Name");
    EXPECT_EQ(names(8), "Interest|Assistance|Feedback");
    // The rows used as parents above must have type 0, and no row of that type may carry data.
    EXPECT_EQ(store.Count("SELECT count(*) FROM common WHERE type = 0 AND id IN (3, 4, 8)"), 3);
    EXPECT_EQ(store.Count("SELECT count(*) FROM common WHERE type = 0 AND data <> ''"), 0);
}

// Opening an older layout changes the provider's database, not the file, so the store is dirty at
// once without an edit. Close then has to write the upgrade without waiting for the countdown.
TEST(SnippetStore, OldFileGainsTheDescriptionColumnAndIsWrittenAtClose)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("old.sdb");
    // The same table as kCommon, but without the description column.
    Exec(path, "CREATE TABLE common(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null default 0,"
               "pos INTEGER not null default 1000,type INTEGER not null default 2,name TEXT not null default '',"
               "data TEXT not null default '');"
               "INSERT INTO common(name, data) VALUES ('n', 'd');");
    {
        Store store;
        ASSERT_TRUE(store.provider.Open(W(path), wxString()));
        EXPECT_TRUE(store.provider.IsDirty());
        store.provider.Close();
    }
    // This query names description, so it would throw if the column had been added in memory and
    // never written.
    EXPECT_EQ(Scalar(path, "SELECT count(*) FROM common WHERE name = 'n' AND description = ''"), 1);
}

// Each case builds a file, tries to open it and states whether that works and what is logged. For
// a refused file the bytes are compared after the store has gone, so a write at close would be
// noticed as well.
TEST(SnippetStore, BadFilesAreRefusedWithoutBeingChanged)
{
    struct Case
    {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* password;
        bool opens;
        const char* logged; // nullptr: no error record
    };
    const Case cases[] = {
        {"0-byte file", [](const std::string& p) { WriteBytes(p, ""); }, "", true, nullptr},
        {"garbage", [](const std::string& p) { WriteBytes(p, std::string(8192, 'g')); }, "", false, nullptr},
        {"truncated",
         [](const std::string& p) {
             // 2000 rows of 500 characters make about 1 MB, so cutting the file in half removes
             // pages in use while the header at its start stays intact.
             Exec(p, std::string(kCommon) +
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                         "INSERT INTO common(name, data) SELECT 'n' || i, printf('%.500c', 'x') FROM n;");
             fs::resize_file(p, fs::file_size(p) / 2);
         },
         "", false, "Cannot open the snippets file"},
        {"virtual table",
         [](const std::string& p) {
             // An ordinary table is created first because ForgeSchemaSql can only rewrite the text
             // of an object that already has a schema row.
             Exec(p, std::string(kCommon) + "CREATE TABLE v(a);");
             ForgeSchemaSql(p, "v", "CREATE VIRTUAL TABLE v USING fts5(a)");
         },
         "", false, "Unsupported database schema."},
        {"WITHOUT ROWID table",
         [](const std::string& p) {
             Exec(p, std::string(kCommon) + "CREATE TABLE w(k TEXT PRIMARY KEY, v) WITHOUT ROWID;"
                                            "INSERT INTO w VALUES ('a', 1);");
         },
         "", true, nullptr},
        // One id for several rows: a fill would multiply at every level.
        {"no integer key, repeated ids",
         [](const std::string& p) {
             // Rows 'b' and 'c' have id 1 and also parent 1. A walk down from 'a' would find both,
             // then both again under each of them: 2, 4, 8 and so on without end.
             Exec(p, "CREATE TABLE common(id INTEGER, pid INTEGER, pos INTEGER, type INTEGER, name TEXT, data TEXT);"
                     "INSERT INTO common VALUES (1, 0, 1, 0, 'a', ''), (1, 1, 1, 0, 'b', ''), (1, 1, 2, 0, 'c', '');");
         },
         "", false, "has no integer key"},
        {"text key",
         [](const std::string& p) {
             // SQLite makes a column another name for the row id only when it is declared INTEGER
             // PRIMARY KEY; a text key is a separate value beside it.
             Exec(p, "CREATE TABLE common(id TEXT PRIMARY KEY, pid INTEGER, pos INTEGER, type INTEGER, name TEXT, "
                     "data TEXT);");
         },
         "", false, "has no integer key"},
        {"key of two columns",
         [](const std::string& p) {
             // A key over two columns does not stand for the row id either, so several rows may
             // share one id as long as their pid differs.
             Exec(p, "CREATE TABLE common(id INTEGER, pid INTEGER, pos INTEGER, type INTEGER, name TEXT, data TEXT, "
                     "PRIMARY KEY(id, pid));");
         },
         "", false, "has no integer key"},
        // Not the row id: 2.5 would be read as 2, and Delete would hit the
        // wrong row.
        {"descending key",
         [](const std::string& p) {
             // In SQLite, DESC in this column definition keeps the key from being the row id. The
             // column then merely prefers integers and accepts 2.5, which a true integer key would
             // refuse.
             Exec(p, "CREATE TABLE common(id INTEGER PRIMARY KEY DESC, pid INTEGER, pos INTEGER, type INTEGER, "
                     "name TEXT, data TEXT);"
                     "INSERT INTO common VALUES (2, 0, 1, 2, 'two', 'b'), (2.5, 0, 2, 2, 'half', 'c');");
         },
         "", false, "has no integer key"},
        {"key of a table without row ids",
         [](const std::string& p) {
             // Without row ids there is nothing for the key to stand for, so INTEGER is again just
             // a preference and 2.5 is stored as it is.
             Exec(p, "CREATE TABLE common(id INTEGER PRIMARY KEY, pid INTEGER, pos INTEGER, type INTEGER, "
                     "name TEXT, data TEXT) WITHOUT ROWID;"
                     "INSERT INTO common VALUES (2, 0, 1, 2, 'two', 'b'), (2.5, 0, 2, 2, 'half', 'c');");
         },
         "", false, "has no integer key"},
        {"wrong password",
         [](const std::string& p) { Exec(p, kCommon, "right-secret-17"); }, "guess-secret-42", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string path = dir.File("x.sdb");
        c.make(path);
        const std::string before = Slurp(path);
        LogCapture log;
        {
            Store store;
            EXPECT_EQ(store.provider.Open(W(path), W(c.password)), c.opens);
            EXPECT_EQ(store.provider.IsOpen(), c.opens);
            // The cases that do open are left out: the empty file, for one, still lacks its tables
            // after loading.
            if (!c.opens) {
                EXPECT_FALSE(store.provider.IsDirty());
            }
        }
        if (c.logged) {
            EXPECT_TRUE(log.Has(c.logged)) << log.All();
            EXPECT_TRUE(log.Has(path)) << "the message names the file";
        } else {
            // Garbage and a wrong password are refused too, but through the return value alone,
            // without an error record.
            EXPECT_EQ(log.ErrorText(), "");
        }
        if (!c.opens) {
            EXPECT_EQ(Slurp(path), before);
        }
        // The second operand leaves out the cases that give no password, where the search would
        // say nothing.
        EXPECT_FALSE(log.Has(c.password) && *c.password) << "a password reached the log";
    }

    // A WITHOUT ROWID table survives a save.
    testsupport::TempDir dir;
    const std::string path = dir.File("w.sdb");
    // Index 4 is the "WITHOUT ROWID table" case. A case inserted before it shifts the index, and
    // the query on w below would then fail.
    cases[4].make(path);
    {
        Store store;
        ASSERT_TRUE(store.provider.Open(W(path), wxString()));
        // Opening this file is no guarantee of a save, so an edit makes the store dirty and its
        // destructor rewrites the whole file, table w included.
        store.Add("x");
    }
    EXPECT_EQ(Scalar(path, "SELECT v FROM w WHERE k = 'a'"), 1);
}

// Only lstat/stat look at these: reading a pipe would block the test.
bool IsFifo(const std::string& path)
{
    struct stat st{};
    // lstat fails for a missing path, so a pipe that was removed counts as changed too.
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool IsLinkToFifo(const std::string& path)
{
    struct stat link{}, target{};
    // Both halves are needed. lstat notices when the link itself was replaced by a file; stat
    // follows the link and notices when the pipe behind it was replaced.
    return lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && stat(path.c_str(), &target) == 0 &&
           S_ISFIFO(target.st_mode);
}

bool IsDevice(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Each special file is met twice: first as the path to open, then as something that took the place
// of a regular file while the store was open. The second part also uses it as the target of a
// backup.
TEST(SnippetStore, PipesAndDevicesAreNeitherOpenedNorReplaced)
{
    struct Case
    {
        const char* what;
        std::function<void(const std::string&)> make;
        std::function<bool(const std::string&)> unchanged;
    };
    // The device is a private node of the null device (only root may make
    // one): a fault here must never reach the system's own devices.
    const bool mayMakeDevices = geteuid() == 0;
    const Case cases[] = {
        {"pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, IsFifo},
        {"link to a pipe",
         [](const std::string& p) {
             const std::string fifo = p + ".fifo";
             // A failing ASSERT leaves just this lambda. The test goes on and fails again at its
             // later checks.
             ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
             fs::create_symlink(fifo, p);
         },
         IsLinkToFifo},
        {"device", [](const std::string& p) { ASSERT_EQ(mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); },
         IsDevice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "device" && !mayMakeDevices)
            continue;
        testsupport::TempDir dir;
        const std::string path = dir.File("x.sdb");
        c.make(path);
        {
            LogCapture log;
            {
                Store store;
                EXPECT_FALSE(store.provider.Open(W(path), wxString()));
                EXPECT_FALSE(store.provider.IsDirty());
            }
            EXPECT_TRUE(log.Has("not a regular file")) << log.All();
            EXPECT_TRUE(log.Has(path)) << "the message names the file";
            // Checked after the inner scope has closed, so the store's destructor has had its
            // chance to touch the path.
            EXPECT_TRUE(c.unchanged(path));
        }

        // A regular file that became one while the tab was open: neither
        // the save nor a backup onto it replaces it.
        const std::string other = dir.File("y.sdb");
        Exec(other, kCommon);
        Store store;
        ASSERT_TRUE(store.provider.Open(W(other), wxString()));
        // The regular file has to go first, since mkfifo, mknod and create_symlink all fail on a
        // name that exists.
        fs::remove(other);
        c.make(other);
        store.Add("mine");
        LogCapture log;
        EXPECT_FALSE(store.provider.SaveDatabase());
        EXPECT_TRUE(log.Has("not a regular file")) << log.All();
        EXPECT_TRUE(c.unchanged(other));
        wxString error;
        // path still holds the special file from the first part, so the backup meets it as an
        // existing target.
        EXPECT_FALSE(store.provider.BackupDatabase(W(path), &error));
        EXPECT_TRUE(error.Contains("not a regular file")) << error;
        EXPECT_TRUE(c.unchanged(path));
        // The refused save left the edit unsaved. Without this call the destructor would try to
        // save it again or put it into a file of its own.
        store.provider.DiscardUnsavedChanges();
    }
}

// A file with the full current layout opens clean, unlike the older one above. Each edit then
// starts the 60 seconds anew instead of letting the first countdown run on, and the close writes
// whatever is pending.
TEST(SnippetStore, EachChangeRestartsTheCountdownAndCloseSaves)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("s.sdb");
    Exec(path, kCommon);
    {
        Store store;
        ASSERT_TRUE(store.provider.Open(W(path), wxString()));
        EXPECT_FALSE(store.provider.IsDirty());
        EXPECT_FALSE(store.save().running);
        store.Add("a");
        // Compared as a difference, so the test does not depend on how often the timer was started
        // before.
        const int starts = store.save().starts;
        store.Add("b");
        EXPECT_EQ(store.save().starts, starts + 1);
        EXPECT_EQ(store.save().lastMs, 60000);
        // Two edits are pending, yet the file still has no rows: nothing is written before the
        // countdown ends or the store closes.
        EXPECT_EQ(Scalar(path, "SELECT count(*) FROM common"), 0);
    }
    EXPECT_EQ(Scalar(path, "SELECT count(*) FROM common"), 2);
}

// Tries each way a change could reach the file: an edit, an explicit save, the timer, a new
// password and the close. The file must stay the same byte for byte.
TEST(SnippetStore, ReadOnlyStoreNeverWrites)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("s.sdb");
    Exec(path, kCommon);
    const std::string before = Slurp(path);
    // Writing through a read-only store is a programming error, so at least one of the attempts
    // below has to raise an assertion. Counting them keeps the test running.
    AssertCounter asserts;
    {
        Store store(true);
        ASSERT_TRUE(store.provider.Open(W(path), wxString()));
        store.Add("a");
        // With nothing to write, SaveDatabase reports success, whereas ReKey below reports failure
        // because the file did not get the password.
        EXPECT_TRUE(store.provider.SaveDatabase());
        // Fire() calls the callback whether or not the timer was started, so the save handler is
        // tested even if no countdown is running.
        store.save().Fire();
        EXPECT_FALSE(store.provider.ReKey("pw"));
    }
    EXPECT_GE(asserts.Count(), 1);
    EXPECT_EQ(Slurp(path), before);
}

// Once the file is no longer the one that was loaded, a save must not touch it. Each save writes
// the store's whole content to a new conflict file, and the other program's row stays the only one
// at the path.
TEST(SnippetStore, OutsideChangeSendsEachSaveToItsOwnConflictFile)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("s.sdb");
    Exec(path, kCommon);
    Store store;
    ASSERT_TRUE(store.provider.Open(W(path), wxString()));
    ReplaceFromOutside(path, "theirs");

    LogCapture log;
    store.Add("mine");
    // False means that the snippets file was not written. The changes are nevertheless on disk in
    // the conflict file, so the store counts as clean and no countdown runs to repeat the save.
    EXPECT_FALSE(store.provider.SaveDatabase());
    EXPECT_FALSE(store.provider.IsDirty());
    EXPECT_FALSE(store.save().running);
    EXPECT_TRUE(log.Has("Another program changed the snippets file:\n" + path)) << log.All();
    EXPECT_TRUE(log.Has(".conflict.sdb")) << log.All();

    store.Add("more");
    EXPECT_FALSE(store.provider.SaveDatabase());

    int conflicts = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        conflicts += entry.path().string().ends_with(".conflict.sdb");
    // One file per save: the second must not overwrite the first, nor may the store start to treat
    // the conflict file as its own.
    EXPECT_EQ(conflicts, 2);
    EXPECT_EQ(Scalar(path, "SELECT count(*) FROM common WHERE name = 'theirs'"), 1);
    EXPECT_EQ(Scalar(path, "SELECT count(*) FROM common"), 1);
}

// ReKey writes the file at once, and its result tells whether the file at the path now has the new
// password. After a conflict the store must fall back to the password it had, or later saves would
// use one the user was told had failed.
TEST(SnippetStore, ReKeySaysWhetherTheFileHasTheNewPassword)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("s.sdb");
    Exec(path, std::string(kCommon) + "INSERT INTO common(name) VALUES ('a');");
    Store store;
    ASSERT_TRUE(store.provider.Open(W(path), wxString()));
    EXPECT_FALSE(store.provider.IsEncrypted());

    EXPECT_TRUE(store.provider.ReKey("first-pw"));
    EXPECT_TRUE(store.provider.IsEncrypted());
    EXPECT_EQ(Scalar(path, "SELECT count(*) FROM common", "first-pw"), 1);
    EXPECT_THROW(Scalar(path, "SELECT count(*) FROM common"), wxSQLite3::Exception);

    // Someone else replaced the file: the new password goes only into the
    // conflict file, and the store keeps the one its file has.
    ReplaceFromOutside(path, "theirs");
    LogCapture log;
    EXPECT_FALSE(store.provider.ReKey("second-pw"));
    EXPECT_TRUE(store.provider.IsEncrypted());
    // The store now has two rows, 'a' and 'b'. The conflict file of the failed ReKey was written
    // earlier and has one, so the row counts tell the two files apart.
    store.Add("b");
    EXPECT_FALSE(store.provider.SaveDatabase());
    int withSecond = 0, withFirst = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        const std::string p = entry.path().string();
        if (!p.ends_with(".conflict.sdb"))
            continue;
        // The password of a conflict file shows only by trying it. A file that does not open with
        // "second-pw" throws and is tried with "first-pw"; if neither fits, the second exception
        // fails the test.
        try {
            withSecond += Scalar(p, "SELECT count(*) FROM common", "second-pw") == 1;
        } catch (const wxSQLite3::Exception&) {
            withFirst += Scalar(p, "SELECT count(*) FROM common", "first-pw") == 2;
        }
    }
    EXPECT_EQ(withSecond, 1);
    EXPECT_EQ(withFirst, 1);
    EXPECT_FALSE(log.Has("second-pw"));
    EXPECT_FALSE(log.Has("first-pw"));
}

// Builds the event a file watcher would deliver. For anything but a rename both paths are the
// same.
wxFileSystemWatcherEvent Event(int kind, const std::string& from, const std::string& to)
{
    return wxFileSystemWatcherEvent(kind, wxFileName(W(from)), wxFileName(W(to)));
}

// Events are fed in by hand. They do no more than start a countdown of 10 seconds; whether to
// reload is decided when it ends, by whether the file differs from what the store last loaded or
// saved.
TEST(SnippetStore, ReloadFollowsOutsideChangesOnly)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("s.sdb");
    Exec(path, kCommon);
    Store store;
    ASSERT_TRUE(store.provider.Open(W(path), wxString()));
    auto feed = [&](int kind, const std::string& from, const std::string& to) {
        auto e = Event(kind, from, to);
        store.provider.OnFileSystemEvent(e);
    };

    // Events that are not about the file itself.
    feed(wxFSW_EVENT_MODIFY, dir.File("other.sdb"), dir.File("other.sdb"));
    feed(wxFSW_EVENT_DELETE, path, path);
    // A rename away from the path does not count, while a rename onto it does, as the next step
    // shows.
    feed(wxFSW_EVENT_RENAME, path, dir.File("moved.sdb"));
    EXPECT_FALSE(store.reload().running);

    // Our own save arrives as a rename onto the file: no reload.
    store.Add("a");
    ASSERT_TRUE(store.provider.SaveDatabase());
    feed(wxFSW_EVENT_RENAME, path + ".abc123.tmp", path);
    // The countdown starts even for the store's own save, because the event does not tell who
    // caused it. The tick then finds the file as the store left it and asks for nothing.
    ASSERT_TRUE(store.reload().running);
    EXPECT_EQ(store.reload().lastMs, 10000);
    store.reload().Fire();
    EXPECT_EQ(store.owner.reloads, 0);

    // Our save, then someone else's change before the tick: it is not lost.
    store.Add("b");
    ASSERT_TRUE(store.provider.SaveDatabase());
    feed(wxFSW_EVENT_RENAME, path + ".def456.tmp", path);
    ReplaceFromOutside(path, "theirs");
    feed(wxFSW_EVENT_RENAME, path + ".other", path);
    // One tick covers both renames. Had the first event made the store ignore the whole interval,
    // the other program's row would be missed here.
    store.reload().Fire();
    EXPECT_EQ(store.owner.reloads, 1);

    // An editor is open: the reload waits in steps of a second.
    Exec(path, "INSERT INTO common(name) VALUES ('in place')");
    // This change was written into the existing file, so it comes as a modification and not as a
    // rename.
    feed(wxFSW_EVENT_MODIFY, path, path);
    store.owner.editors = true;
    // The tick does not drop the reload while an editor is open but starts the timer again with
    // 1000 ms, until a tick finds the editors closed.
    store.reload().Fire();
    EXPECT_EQ(store.owner.reloads, 1);
    EXPECT_TRUE(store.reload().running);
    EXPECT_EQ(store.reload().lastMs, 1000);
    store.owner.editors = false;
    store.reload().Fire();
    EXPECT_EQ(store.owner.reloads, 2);
}

// Runs `scenario` as an unprivileged user when the tests run as root (root
// writes into read-only folders). Returns the scenario's result.
int RunUnprivileged(const std::function<int()>& scenario)
{
    if (geteuid() != 0)
        return scenario();
    const pid_t child = fork();
    if (child == 0) {
        // The group has to change first: after setuid the process no longer has the right to
        // change it.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(90);
        // _exit ends the child without running the test program's exit handlers or flushing output
        // buffers copied from the parent. The result travels as an exit code, so it must lie
        // between 0 and 255.
        _exit(scenario());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // 99 stands for a child ended by a signal and 90 for one that could not change its user; both
    // lie outside the 0 to 4 that the scenario below returns.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// Two ways for a save to fail: the folder takes no new file, and the write breaks off half way.
// Both must leave the old file byte for byte and the store dirty, so that a later save can still
// succeed.
TEST(SnippetStore, FailedSavesKeepTheChangesAndTheOldFile)
{
    testsupport::TempDir dir;

    // A read-only folder: no temporary file (code 14), the change stays.
    const std::string folder = dir.File("ro");
    fs::create_directory(folder);
    const std::string path = folder + "/s.sdb";
    Exec(path, kCommon);
    // The scenario will run as user 65534, who needs to own the folders and the file to get at
    // them.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.Path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    // Takes the right to write from the folder, not from the file. The file can still be read, so
    // Open succeeds and the failure comes with the save.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string before = Slurp(path);
    // Checks made in a forked child would not reach this process, so each step has a number of its
    // own and the result names the first one that failed.
    const int result = RunUnprivileged([&] {
        LogCapture log;
        Store store;
        if (!store.provider.Open(W(path), wxString()))
            return 1;
        store.Add("a");
        if (store.provider.SaveDatabase())
            return 2;
        if (!store.provider.IsDirty())
            return 3;
        if (!log.Has("Can't save database: " + path + ".\nError (14): "))
            return 4;
        return 0;
    });
    EXPECT_EQ(result, 0);
    // Gives the write permission back so that the temporary folder can be removed.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(Slurp(path), before);

    // A full disk while writing (a file size limit stands in for it).
    const std::string full = dir.File("full.sdb");
    Exec(full, std::string(kCommon) + "INSERT INTO common(name) VALUES ('old');");
    const std::string old = Slurp(full);
    Store store;
    ASSERT_TRUE(store.provider.Open(W(full), wxString()));
    // About 3 MB, well above the limit of 512 KB set below, so the save must fail while it writes.
    store.provider.GetDatabase()->ExecuteUpdate("INSERT INTO common(data) VALUES (zeroblob(3000000))");
    store.provider.NeedSaveDatabase();
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    const struct rlimit saved = limit;
    // Passing the size limit raises SIGXFSZ, which would end the process. With the signal ignored,
    // the write returns an error that SQLite can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again
    // without privileges.
    limit.rlim_cur = 512 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    LogCapture log;
    const bool saved_ok = store.provider.SaveDatabase();
    // The limit holds for the whole process, so it is lifted before any check writes output or
    // opens files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved_ok);
    EXPECT_TRUE(store.provider.IsDirty());
    // A real full disk gives code 13; the size limit an I/O error (10).
    EXPECT_TRUE(log.Has("Can't save database: " + full + ".\nError (13): ") ||
                log.Has("Can't save database: " + full + ".\nError (10): "))
        << log.All();
    EXPECT_EQ(Slurp(full), old);
    // With room again the next save goes through.
    EXPECT_TRUE(store.provider.SaveDatabase());
    // The row 'old' and the large one: the failed save had not lost the pending insert.
    EXPECT_EQ(Scalar(full, "SELECT count(*) FROM common"), 2);
}

// A store that goes (its tab closed) while its file refuses the save puts
// the changes whole into a file of their own, beside the file or else in
// the owner's folder, and says where; with no place at all it says they are
// lost.
TEST(SnippetStore, ClosingAfterAFailedSavePutsTheChangesIntoAFileOfTheirOwn)
{
    // Offers a second place for rescued changes and collects the messages that a user would see.
    struct ReportingOwner : Owner
    {
        wxString RescueFolder() const override { return folder; }
        void ReportStoreProblem(const wxString& text) override { reports.push_back(text); }
        wxString folder;
        std::vector<wxString> reports;
    };
    // Says which places are blocked before the store goes. File blocks just the path itself,
    // Folder everything beside it, and Everything the owner's folder as well.
    enum class Refuse
    {
        Nothing,
        File,
        Folder,
        Everything,
    };
    struct Case
    {
        const char* name;
        Refuse refuse;
        const char* rescuedIn; // "beside", "data" or ""
    };
    const Case cases[] = {
        {"the file can be written", Refuse::Nothing, ""},
        {"its place taken by a folder", Refuse::File, "beside"},
        {"its folder replaced by a file", Refuse::Folder, "data"},
        {"no place takes them", Refuse::Everything, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string folder = dir.File("store"), data = dir.File("data");
        fs::create_directory(folder);
        fs::create_directory(data);
        const std::string path = folder + "/s.sdb";
        Exec(path, std::string(kCommon) + "INSERT INTO common(name) VALUES ('stored');");
        ReportingOwner owner;
        owner.folder = W(data);
        FakeTimers timers;
        // Held by pointer so that reset() can run the destructor at a chosen moment, while owner
        // and timers still exist.
        auto store = std::make_unique<SNDataProvider>(&owner, false, timers.Factory());
        ASSERT_TRUE(store->Open(W(path), wxString()));
        store->GetDatabase()->ExecuteUpdate("INSERT INTO common(name) VALUES ('unsaved')");
        store->NeedSaveDatabase();
        // A folder under the file's name cannot be replaced by a file, but the folder around it
        // still takes new ones, so the rescue file lands beside it.
        if (c.refuse == Refuse::File) {
            fs::rename(path, path + ".away");
            fs::create_directory(path);
        }
        // With a plain file where the folder was, no path below it can be created. The rescue has
        // to move on to the owner's folder.
        if (c.refuse == Refuse::Folder || c.refuse == Refuse::Everything) {
            fs::rename(folder, folder + ".away");
            WriteBytes(folder, "in the way");
        }
        if (c.refuse == Refuse::Everything) {
            fs::rename(data, data + ".away");
            WriteBytes(data, "in the way");
        }
        // The destructor tries the normal save first and falls back to a rescue file when that
        // fails.
        store.reset();

        std::vector<std::string> rescued;
        // The check for a directory comes first because directory_iterator throws on the plain
        // files put in the way above. A rescue file is known by its name, which begins with "s
        // unsaved " for s.sdb.
        for (const std::string& place : {folder, data})
            if (fs::is_directory(place))
                for (const auto& entry : fs::directory_iterator(place))
                    if (entry.path().filename().string().rfind("s unsaved ", 0) == 0)
                        rescued.push_back(entry.path().string());
        const wxString told = owner.reports.empty() ? wxString() : owner.reports.back();
        if (c.rescuedIn[0]) {
            ASSERT_EQ(rescued.size(), 1u);
            EXPECT_EQ(fs::path(rescued[0]).parent_path().string(), std::string(c.rescuedIn) == "beside" ? folder : data);
            EXPECT_EQ(ModeOf(rescued[0]), 0600);
            // Both rows must be there: the rescue file is a full database, not just the changes
            // since the last save.
            EXPECT_EQ(Scalar(rescued[0], "SELECT count(*) FROM common WHERE name IN ('stored', 'unsaved')"), 2);
            EXPECT_TRUE(told.Contains(W(rescued[0])) && told.Contains("File > Restore")) << told;
        } else {
            EXPECT_TRUE(rescued.empty());
        }
        if (c.refuse == Refuse::Nothing) {
            EXPECT_EQ(Scalar(path, "SELECT count(*) FROM common WHERE name = 'unsaved'"), 1);
            EXPECT_TRUE(owner.reports.empty()) << told;
        }
        if (c.refuse == Refuse::Everything) {
            EXPECT_TRUE(told.Contains("were lost")) << told;
        }
    }
}

// A restore replaces the file whatever another program made of it, and
// first keeps that file whole; a file nobody else changed needs no copy.
TEST(SnippetStore, ReplacingAFileChangedOutsideKeepsItFirst)
{
    // The same restore runs with and without a foreign change. Only the first may leave a copy at
    // the keep path; the second must answer with an empty one.
    for (const bool outside : {true, false}) {
        SCOPED_TRACE(outside ? "changed by another program" : "as the store left it");
        testsupport::TempDir dir;
        const std::string path = dir.File("s.sdb");
        Exec(path, std::string(kCommon) + "INSERT INTO common(name) VALUES ('stored');");
        Store store;
        ASSERT_TRUE(store.provider.Open(W(path), wxString()));
        if (outside)
            ReplaceFromOutside(path, "theirs");
        const std::string theirs = Slurp(path);
        wxSQLite3::Database restored;
        restored.Open(":memory:");
        restored.ExecuteUpdate(wxString(kCommon) + "INSERT INTO common(name) VALUES ('restored');");
        const std::string keep = dir.File("kept.sdb");
        bool replaced = false;
        // A start value that no answer gives, so an empty path from the callback can be told from
        // a callback that never ran.
        wxString keptAt = "not answered";
        ASSERT_TRUE(store.provider.ReplaceChangedFileInBackground(
            restored, wxString(), W(keep),
            [&](bool ok, const wxString&, const wxString&, const wxString& kept) {
                replaced = ok;
                keptAt = kept;
            }));
        // The callback writes to locals of this loop and restored is the source of the copy, so
        // the work has to end here, before they are read or go out of scope.
        store.provider.FinishSaves();
        EXPECT_TRUE(replaced);
        EXPECT_EQ(Scalar(path, "SELECT count(*) FROM common WHERE name = 'restored'"), 1);
        if (outside) {
            EXPECT_EQ(keptAt, W(keep));
            EXPECT_EQ(Slurp(keep), theirs) << "their file is kept byte for byte";
            EXPECT_EQ(ModeOf(keep), 0600);
        } else {
            EXPECT_EQ(keptAt, "");
            EXPECT_FALSE(fs::exists(keep));
        }
    }
}

} // namespace
