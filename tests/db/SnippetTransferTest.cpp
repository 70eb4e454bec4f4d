#include "core/snippets/SnippetFileTransfer.h"
#include "db/DatabaseCopy.h"
#include "db/SQLite.h"
#include "db/HistoryTestUtil.h"
#include "db/SnippetTestUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace snippettest;
namespace fs = std::filesystem;
using wxSQLite3::Database;
using historytest::LogCapture;

wxString W(const std::string& s)
{
    return wxString::FromUTF8(s);
}

// A file holding what a snippet database and its neighbours may hold: an
// autoincrement table with gaps in its ids and a counter above the largest
// id, a table with a column of its own named rowid, a WITHOUT ROWID table,
// an index, a view and a trigger that would add a row if it fired (both
// left out of a load).
void MakeRichFile(const std::string& path)
{
    Exec(path, std::string(kCommon) +
                   "INSERT INTO common(id, name, data) VALUES (3, 'a', 'x'), (7, 'b', 'y'), (9, 'c', 'z');"
                   "DELETE FROM common WHERE id = 9;"
                   "CREATE TABLE own(rowid TEXT, v);"
                   "INSERT INTO own(_rowid_, rowid, v) VALUES (40, 'r1', 1), (41, 'r2', 2);"
                   "CREATE TABLE pairs(k TEXT PRIMARY KEY, v) WITHOUT ROWID;"
                   "INSERT INTO pairs VALUES ('one', 1), ('two', 2);"
                   "CREATE TABLE audit(n);"
                   "CREATE INDEX common_pid ON common(pid, pos, id);"
                   "CREATE VIEW names AS SELECT name FROM common;"
                   "CREATE TRIGGER common_added AFTER INSERT ON common BEGIN INSERT INTO audit VALUES (new.id); END;"
                   "PRAGMA user_version = 7; PRAGMA application_id = 1263421779;");
}

void ExpectRichContent(Database& db)
{
    EXPECT_EQ(db.ExecuteQuery("SELECT group_concat(id, ',') FROM common").GetString(0), "3,7");
    EXPECT_EQ(db.ExecuteScalar("SELECT seq FROM sqlite_sequence WHERE name = 'common'"), 9);
    EXPECT_EQ(db.ExecuteQuery("SELECT group_concat(_rowid_ || ':' || rowid, ',') FROM own").GetString(0), "40:r1,41:r2");
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM pairs"), 2);
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM audit"), 0) << "a trigger fired during the copy";
    // The view and the trigger are left out.
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM sqlite_schema WHERE name IN ('common_pid', 'names', "
                               "'common_added')"),
              1);
    EXPECT_EQ(db.ExecuteScalar("PRAGMA user_version"), 7);
    EXPECT_EQ(db.ExecuteScalar("PRAGMA application_id"), 1263421779);
}

// Every snippet tab saves on a writer thread of its own, and at quit they
// all save at once: copies on several threads at the same time each keep
// their own schema (they met each other's statements and refused a sound
// file as "Unsupported database schema", or were not authorized).
TEST(SnippetTransfer, CopiesOnSeveralThreadsAtOnceEachKeepTheirSchema)
{
    constexpr int kThreads = 6;
    constexpr int kCopies = 300;
    std::vector<std::unique_ptr<Database>> stores;
    for (int t = 0; t < kThreads; ++t) {
        auto db = std::make_unique<Database>();
        db->Open(":memory:");
        db->ExecuteUpdate(std::string(kCommon) + "INSERT INTO common(name) VALUES ('a'), ('b');"
                          "CREATE INDEX common_pid ON common(pid);");
        stores.push_back(std::move(db));
    }
    std::atomic<bool> go{false};
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            Database& db = *stores[size_t(t)];
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < kCopies && errors[size_t(t)].empty(); ++i) {
                try {
                    db.AttachDatabase(":memory:", kTransferSchema);
                    CopyDatabaseContents(db, "main", kTransferSchema);
                    const int rows = db.ExecuteScalar(wxString("SELECT count(*) FROM ") + kTransferSchema + ".common");
                    db.DetachDatabase(kTransferSchema);
                    if (rows != 2)
                        errors[size_t(t)] = "copied " + std::to_string(rows) + " rows";
                } catch (const wxSQLite3::Exception& e) {
                    errors[size_t(t)] = "copy " + std::to_string(i) + ": " + e.GetMessage().utf8_string();
                }
            }
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(errors[size_t(t)], "") << "thread " << t;
}

TEST(SnippetTransfer, LoadAndSaveKeepRowidsCountersAndVersions)
{
    testsupport::TempDir dir;
    const std::string source = dir.File("source.sdb");
    MakeRichFile(source);

    Database memory;
    const FileIdentity loaded = LoadDatabaseIntoMemory(memory, W(source), wxString());
    EXPECT_TRUE(loaded.mainFile.exists);
    ExpectRichContent(memory);

    // The store's identity follows the file it writes.
    FileIdentity identity = loaded;
    EXPECT_EQ(SaveDatabaseFromMemory(memory, W(source), wxString(), &identity), "");
    EXPECT_EQ(identity, GetDatabaseFileIdentity(W(source)));
    EXPECT_EQ(ModeOf(source), 0600);

    Database reread;
    reread.Open(W(source), wxString(), SQLITE_OPEN_READONLY);
    ExpectRichContent(reread);

    // Encrypted both ways.
    const std::string locked = dir.File("locked.sdb");
    EXPECT_EQ(SaveDatabaseFromMemory(memory, W(locked), "pw", nullptr), "");
    Database again;
    LoadDatabaseIntoMemory(again, W(locked), "pw");
    ExpectRichContent(again);
    Database wrong;
    try {
        LoadDatabaseIntoMemory(wrong, W(locked), "other");
        ADD_FAILURE() << "a wrong password loaded";
    } catch (const wxSQLite3::Exception& e) {
        EXPECT_EQ(e.GetErrorCode() & 0xFF, SQLITE_NOTADB);
    }
}

TEST(SnippetTransfer, MissingFileIsCreatedEmptyAndPrivate)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("new.sdb");
    ::umask(022);
    Database memory;
    const FileIdentity identity = LoadDatabaseIntoMemory(memory, W(path), wxString());
    EXPECT_TRUE(identity.mainFile.exists);
    EXPECT_EQ(identity.mainFile.size, 0u);
    EXPECT_EQ(ModeOf(path), 0600);
    EXPECT_EQ(memory.ExecuteScalar("SELECT count(*) FROM sqlite_schema"), 0);
}

std::string CountLogRows(const std::string& other)
{
    return std::to_string(Scalar(other, "SELECT count(*) FROM log"));
}

// A schema text that holds more than one statement must not run the rest:
// it used to empty a database the file named.
TEST(SnippetTransfer, CraftedSchemaCannotReachAnotherDatabase)
{
    testsupport::TempDir dir;
    const std::string other = dir.File("history.db");
    Exec(other, "CREATE TABLE log(id INTEGER PRIMARY KEY, t); INSERT INTO log(t) VALUES ('a'), ('b'), ('c');");

    const std::string forged[] = {
        "CREATE TABLE x(a); ATTACH '" + other + "' AS v; DELETE FROM v.log",
        "CREATE TABLE x(a)/* note */;ATTACH '" + other + "' AS v",
        "CREATE TABLE x(a);\n-- trailing\nPRAGMA user_version = 3",
        "CREATE INDEX xi ON x(a); DETACH main",
    };
    for (const std::string& sql : forged) {
        SCOPED_TRACE(sql);
        const std::string file = dir.File("crafted.sdb");
        fs::remove(file);
        Exec(file, "CREATE TABLE x(a); INSERT INTO x VALUES (1); CREATE INDEX xi ON x(a);");
        ForgeSchemaSql(file, sql.find("INDEX") != std::string::npos ? "xi" : "x", sql);

        Database memory;
        try {
            LoadDatabaseIntoMemory(memory, W(file), wxString());
            ADD_FAILURE() << "a crafted schema loaded";
        } catch (const wxSQLite3::Exception& e) {
            EXPECT_EQ(e.GetErrorCode(), 1);
            EXPECT_EQ(e.GetMessage(), "Unsupported database schema.");
        }
        EXPECT_EQ(CountLogRows(other), "3");
    }
}

// The checks of one schema statement by themselves: one statement, only
// creating in the target schema, no ATTACH/DETACH/transactions/PRAGMA.
TEST(SnippetTransfer, SchemaStatementsRunUnderTheirChecks)
{
    testsupport::TempDir dir;
    const std::string other = dir.File("other.db");
    Database db;
    db.Open(":memory:");
    HardenConnection(db);
    db.AttachDatabase(W(dir.File("t.db")), "t");

    const std::string refused[] = {
        "ATTACH '" + other + "' AS v",
        "DETACH t",
        "BEGIN",
        "SAVEPOINT s",
        "PRAGMA t.user_version = 9",
        "PRAGMA writable_schema = ON",
        "CREATE TABLE main.x(a)",
        "CREATE TEMP TABLE x(a)",
    };
    for (const std::string& sql : refused) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(ExecuteSchemaStatement(db, W(sql), "t"), wxSQLite3::Exception);
    }
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(db.ExecuteScalar("PRAGMA t.user_version"), 0);
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM main.sqlite_schema"), 0);
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM temp.sqlite_schema"), 0);

    // Our own statements are not under the checks once the statement is done.
    ExecuteSchemaStatement(db, "CREATE TABLE t.x(a)", "t");
    ExecuteSchemaStatement(db, "  CREATE INDEX t.xa ON x(a) ; \n ", "t");
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM t.sqlite_schema"), 2);
    EXPECT_EQ(db.ExecuteScalar("PRAGMA t.user_version"), 0);
}

TEST(SnippetTransfer, ObjectsThatCannotBeCopiedAreRefused)
{
    testsupport::TempDir dir;
    struct Case
    {
        const char* sql;
        int code;
        const char* message;
    } cases[] = {
        {"CREATE VIRTUAL TABLE x USING fts5(a)", 1, "Unsupported database schema."},
        // SQLite itself refuses these when the file is attached.
        {"INSERT INTO common VALUES (1)", SQLITE_CORRUPT, "malformed database schema (x)"},
        {"", SQLITE_CORRUPT, "malformed database schema (x)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const std::string file = dir.File("odd.sdb");
        fs::remove(file);
        Exec(file, std::string(kCommon) + "INSERT INTO common(name) VALUES ('kept'); CREATE TABLE x(a);");
        ForgeSchemaSql(file, "x", c.sql);
        Database memory;
        try {
            LoadDatabaseIntoMemory(memory, W(file), wxString());
            ADD_FAILURE() << "loaded";
        } catch (const wxSQLite3::Exception& e) {
            EXPECT_EQ(e.GetErrorCode(), c.code);
            EXPECT_TRUE(e.GetMessage().StartsWith(c.message)) << e.GetMessage();
        }
        // Rolled back: nothing of the file stays in memory.
        EXPECT_EQ(memory.ExecuteScalar("SELECT count(*) FROM main.sqlite_schema"), 0);
    }
}

std::vector<std::string> FilesIn(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Another program replaces the file between our load and our save: the file
// stays theirs, ours goes beside it, and a second save does not overwrite
// the first conflict file.
TEST(SnippetTransfer, OutsideReplaceGivesOneConflictFileEachTime)
{
    testsupport::TempDir dir;
    const std::string target = dir.File("snippets.sdb");
    Exec(target, std::string(kCommon) + "INSERT INTO common(name) VALUES ('ours');");
    Database memory;
    FileIdentity identity = LoadDatabaseIntoMemory(memory, W(target), wxString());

    const std::string theirs = dir.File("theirs.db");
    Exec(theirs, std::string(kCommon) + "INSERT INTO common(name) VALUES ('theirs');");
    fs::rename(theirs, target);
    const std::string theirBytes = Slurp(target);
    const FileIdentity remembered = identity;

    const wxString first = SaveDatabaseFromMemory(memory, W(target), wxString(), &identity);
    memory.ExecuteUpdate("INSERT INTO common(name) VALUES ('more')");
    const wxString second = SaveDatabaseFromMemory(memory, W(target), wxString(), &identity);

    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.StartsWith(W(target) + ".") && first.EndsWith(".conflict.sdb")) << first;
    EXPECT_EQ(Slurp(target), theirBytes);
    EXPECT_EQ(identity, remembered);
    EXPECT_EQ(Scalar(first.utf8_string(), "SELECT count(*) FROM common"), 1);
    EXPECT_EQ(Scalar(second.utf8_string(), "SELECT count(*) FROM common"), 2);
    EXPECT_EQ(ModeOf(first.utf8_string()), 0600);
    EXPECT_EQ(FilesIn(dir.Path(), ".conflict.sdb").size(), 2u);
    EXPECT_TRUE(FilesIn(dir.Path(), ".tmp").empty());
}

TEST(SnippetTransfer, WalContentBesideTheTargetBlocksTheReplace)
{
    testsupport::TempDir dir;
    const std::string target = dir.File("s.sdb");
    Exec(target, kCommon);
    Database memory;
    FileIdentity identity = LoadDatabaseIntoMemory(memory, W(target), wxString());

    // An empty "-wal" does not matter.
    WriteBytes(target + "-wal", "");
    EXPECT_EQ(SaveDatabaseFromMemory(memory, W(target), wxString(), &identity), "");

    WriteBytes(target + "-wal", std::string(64, 'w'));
    const std::string before = Slurp(target);
    const wxString left = SaveDatabaseFromMemory(memory, W(target), wxString(), &identity);
    EXPECT_TRUE(left.EndsWith(".conflict.sdb")) << left;
    EXPECT_EQ(Slurp(target), before);
}

TEST(SnippetTransfer, FailedSavesLeaveTheTargetAndNoTemporaryFile)
{
    testsupport::TempDir dir;
    Database memory;
    LoadDatabaseIntoMemory(memory, W(dir.File("src.sdb")), wxString());
    memory.ExecuteUpdate(kCommon);
    memory.ExecuteUpdate("INSERT INTO common(data) VALUES (zeroblob(2000000))");

    // No folder for the temporary file: code 14.
    try {
        SaveDatabaseFromMemory(memory, W(dir.File("missing/s.sdb")), wxString(), nullptr);
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const wxSQLite3::Exception& e) {
        EXPECT_EQ(e.GetErrorCode(), 14);
    }

    // A full disk while writing (a file size limit stands in for it).
    const std::string target = dir.File("s.sdb");
    Exec(target, std::string(kCommon) + "INSERT INTO common(name) VALUES ('old');");
    const std::string before = Slurp(target);
    FileIdentity identity = GetDatabaseFileIdentity(W(target));
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 256 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    bool threw = false;
    try {
        SaveDatabaseFromMemory(memory, W(target), wxString(), &identity);
    } catch (const wxSQLite3::Exception& e) {
        threw = true;
        // A real full disk gives SQLITE_FULL; the size limit an I/O error.
        const int code = e.GetErrorCode() & 0xFF;
        EXPECT_TRUE(code == SQLITE_FULL || code == SQLITE_IOERR) << e.GetMessage();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(threw);
    EXPECT_EQ(Slurp(target), before);
    EXPECT_TRUE(FilesIn(dir.Path(), ".tmp").empty());
    EXPECT_TRUE(FilesIn(dir.Path(), ".conflict.sdb").empty());
}

} // namespace

namespace {

// One byte from a pipe within a deadline; 0 when none came.
char ReadByte(int fd)
{
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    if (poll(&p, 1, 30000) == 1 && read(fd, &c, 1) == 1)
        return c;
    return 0;
}

// Another process holding the file inside a transaction until told to end
// it; its exit code says whether its statements worked.
class ForeignTransaction
{
public:
    ForeignTransaction(const std::string& path, const std::string& begin, const std::string& end)
    {
        if (pipe(m_ready) != 0 || pipe(m_go) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            sqlite3* h = nullptr;
            int rc = sqlite3_open(path.c_str(), &h);
            if (rc == SQLITE_OK)
                rc = sqlite3_exec(h, begin.c_str(), nullptr, nullptr, nullptr);
            const char state = rc == SQLITE_OK ? 'r' : 'e';
            if (write(m_ready[1], &state, 1) != 1)
                _exit(3);
            ReadByte(m_go[0]);
            if (rc == SQLITE_OK)
                rc = sqlite3_exec(h, end.c_str(), nullptr, nullptr, nullptr);
            sqlite3_close(h);
            _exit(rc == SQLITE_OK ? 0 : 1);
        }
        m_started = m_pid > 0 && ReadByte(m_ready[0]) == 'r';
    }
    ~ForeignTransaction() { Finish(); }

    bool Started() const { return m_started; }
    // Ends the transaction; the child's exit code (-1 when it did not exit).
    int Finish()
    {
        if (m_pid <= 0)
            return -1;
        const char go = 'g';
        if (write(m_go[1], &go, 1) != 1)
            kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        for (int fd : {m_ready[0], m_ready[1], m_go[0], m_go[1]})
            close(fd);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    int m_ready[2] = {-1, -1};
    int m_go[2] = {-1, -1};
    pid_t m_pid = -1;
    bool m_started = false;
};

// A save while another program is inside a write transaction on the file
// leaves the file to them, in either journal mode: their commit keeps
// their row, and ours goes to a conflict file.
TEST(SnippetTransfer, SaveNeverReplacesAFileUnderAnotherProgramsTransaction)
{
    for (const char* mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        testsupport::TempDir dir;
        const std::string target = dir.File("s.sdb");
        Exec(target, std::string("PRAGMA journal_mode = ") + mode + ";" + kCommon +
                         "INSERT INTO common(name) VALUES ('old');");
        Database memory;
        FileIdentity identity = LoadDatabaseIntoMemory(memory, W(target), wxString());
        memory.ExecuteUpdate("INSERT INTO common(name) VALUES ('ours')");

        ForeignTransaction other(target, "BEGIN IMMEDIATE; INSERT INTO common(name) VALUES ('theirs');", "COMMIT");
        ASSERT_TRUE(other.Started());
        const wxString left = SaveDatabaseFromMemory(memory, W(target), wxString(), &identity);
        EXPECT_EQ(other.Finish(), 0);

        EXPECT_TRUE(left.EndsWith(".conflict.sdb")) << left;
        EXPECT_EQ(Scalar(target, "SELECT count(*) FROM common WHERE name = 'theirs'"), 1);
        EXPECT_EQ(Scalar(target, "SELECT count(*) FROM common WHERE name = 'ours'"), 0);
        Database check;
        check.Open(W(target), wxString(), SQLITE_OPEN_READONLY);
        EXPECT_EQ(check.ExecuteQuery("PRAGMA integrity_check").GetString(0), "ok");
        check.Close();
        if (!left.empty()) {
            EXPECT_EQ(Scalar(left.utf8_string(), "SELECT count(*) FROM common WHERE name = 'ours'"), 1);
        }

        // With the other program gone the next save replaces the file again
        // (their commit changed it, so only after a fresh load).
        Database again;
        identity = LoadDatabaseIntoMemory(again, W(target), wxString());
        EXPECT_EQ(SaveDatabaseFromMemory(again, W(target), wxString(), &identity), "");
    }
}

// A file another program holds exclusively is not waited for long: the
// load ends with a message that says so.
TEST(SnippetTransfer, LockedFileIsReportedInsteadOfWaitedFor)
{
    testsupport::TempDir dir;
    const std::string target = dir.File("s.sdb");
    Exec(target, std::string(kCommon) + "INSERT INTO common(name) VALUES ('a');");
    ForeignTransaction other(target, "BEGIN EXCLUSIVE; INSERT INTO common(name) VALUES ('b');", "ROLLBACK");
    ASSERT_TRUE(other.Started());
    Database memory;
    try {
        LoadDatabaseIntoMemory(memory, W(target), wxString());
        ADD_FAILURE() << "a locked file loaded";
    } catch (const wxSQLite3::Exception& e) {
        EXPECT_EQ(e.GetErrorCode() & 0xFF, SQLITE_BUSY);
        EXPECT_TRUE(e.GetMessage().Contains("in use by another program")) << e.GetMessage();
    }
    EXPECT_EQ(other.Finish(), 0);
    EXPECT_EQ(Scalar(target, "SELECT count(*) FROM common"), 1);
}

// What a file's schema may make SQLite evaluate is not taken: views and
// triggers are left out (and never fire on our edits), other objects
// refuse the file with a message naming them.
TEST(SnippetTransfer, SchemaThatRunsCodeIsLeftOutOrRefused)
{
    testsupport::TempDir dir;
    {
        const std::string file = dir.File("trigger.sdb");
        Exec(file, std::string(kCommon) +
                       "INSERT INTO common(id, name) VALUES (1, 'a'), (2, 'b');"
                       "CREATE TRIGGER wipe AFTER UPDATE ON common BEGIN DELETE FROM common WHERE id <> new.id; END;"
                       "CREATE VIEW v AS SELECT * FROM common;");
        LogCapture log;
        Database memory;
        LoadDatabaseIntoMemory(memory, W(file), wxString());
        EXPECT_TRUE(log.Has("\"wipe\"")) << log.All();
        EXPECT_TRUE(log.Has("\"v\"")) << log.All();
        memory.ExecuteUpdate("UPDATE common SET name = 'renamed' WHERE id = 1");
        EXPECT_EQ(memory.ExecuteScalar("SELECT count(*) FROM common"), 2);
        EXPECT_EQ(memory.ExecuteScalar("SELECT count(*) FROM sqlite_schema WHERE type IN ('view', 'trigger')"), 0);
    }
    const struct
    {
        const char* sql;
        const char* named;
    } refused[] = {
        {"CREATE TABLE t(a, b CHECK (length(b) < 1e9));", "\"t\""},
        {"CREATE TABLE t(a, \"x\" /* check */, c TEXT DEFAULT 'check', CONSTRAINT k CHECK(a > 0));", "\"t\""},
        {"CREATE TABLE t(a, b AS (zeroblob(a)) STORED);", "\"t\""},
        {"CREATE TABLE t(a, b AS (a * 2));", "\"t\""},
        {"CREATE TABLE t(a); CREATE INDEX e ON t(zeroblob(a));", "\"e\""},
        {"CREATE TABLE t(a); CREATE INDEX p ON t(a) WHERE a > 0;", "\"p\""},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.sql);
        const std::string file = dir.File("refused.sdb");
        fs::remove(file);
        Exec(file, std::string(kCommon) + c.sql);
        Database memory;
        try {
            LoadDatabaseIntoMemory(memory, W(file), wxString());
            ADD_FAILURE() << "loaded";
        } catch (const wxSQLite3::Exception& e) {
            EXPECT_TRUE(e.GetMessage().StartsWith("Unsupported database schema")) << e.GetMessage();
            EXPECT_TRUE(e.GetMessage().Contains(c.named)) << e.GetMessage();
        }
    }
    // Words that only look like the keyword do not refuse a file.
    const std::string plain = dir.File("plain.sdb");
    Exec(plain, std::string(kCommon) +
                    "CREATE TABLE notes(\"check\" TEXT DEFAULT 'CHECK (x)', checked INT, [check2]);"
                    "CREATE INDEX notes_checked ON notes(checked, \"check\");");
    Database memory;
    LoadDatabaseIntoMemory(memory, W(plain), wxString());
    EXPECT_EQ(memory.ExecuteScalar("SELECT count(*) FROM sqlite_schema WHERE name IN ('notes', 'notes_checked')"), 2);
}

// A link to the snippet file stays a link; the file it names gets the
// content and keeps its mode.
TEST(SnippetTransfer, SaveWritesThroughALink)
{
    testsupport::TempDir dir;
    fs::create_directory(dir.File("shared"));
    const std::string real = dir.File("shared/s.sdb");
    const std::string link = dir.File("s.sdb");
    Exec(real, std::string(kCommon) + "INSERT INTO common(name) VALUES ('old');");
    fs::permissions(real, fs::perms(0640));
    fs::create_symlink(real, link);

    Database memory;
    FileIdentity identity = LoadDatabaseIntoMemory(memory, W(link), wxString());
    memory.ExecuteUpdate("INSERT INTO common(name) VALUES ('new')");
    EXPECT_EQ(SaveDatabaseFromMemory(memory, W(link), wxString(), &identity), "");

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), real);
    EXPECT_EQ(Scalar(real, "SELECT count(*) FROM common WHERE name = 'new'"), 1);
    EXPECT_EQ(ModeOf(real), 0640);
    EXPECT_EQ(identity, GetDatabaseFileIdentity(W(link)));
    EXPECT_TRUE(FilesIn(dir.Path(), ".tmp").empty());
    EXPECT_TRUE(FilesIn(dir.File("shared"), ".tmp").empty());
}

// A conflict file never replaces an earlier one of the same name.
TEST(SnippetTransfer, ConflictFilesNeverReplaceEachOther)
{
    testsupport::TempDir dir;
    const std::string target = dir.File("s.sdb");
    WriteBytes(target + ".abc123.conflict.sdb", "first");
    WriteBytes(target + ".abc123-2.conflict.sdb", "second");
    const std::string temp = dir.File("s.sdb.abc123.tmp");
    WriteBytes(temp, "third");
    const wxString moved = MoveToConflictFile(W(temp), W(target), "abc123");
    EXPECT_EQ(moved, W(target + ".abc123-3.conflict.sdb"));
    EXPECT_EQ(Slurp(target + ".abc123.conflict.sdb"), "first");
    EXPECT_EQ(Slurp(target + ".abc123-2.conflict.sdb"), "second");
    EXPECT_EQ(Slurp(moved.utf8_string()), "third");
}

// The copy's connection refuses what defensive mode refuses: a file cannot
// turn on schema writes through it.
TEST(SnippetTransfer, LoadedCopyRunsInDefensiveMode)
{
    testsupport::TempDir dir;
    const std::string file = dir.File("s.sdb");
    Exec(file, std::string(kCommon) + "INSERT INTO common(name) VALUES ('a');");
    Database memory;
    LoadDatabaseIntoMemory(memory, W(file), wxString());
    int defensive = -1, trusted = -1;
    sqlite3_db_config(memory.GetDatabaseHandle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    sqlite3_db_config(memory.GetDatabaseHandle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted);
    EXPECT_EQ(defensive, 1);
    EXPECT_EQ(trusted, 0);
    memory.ExecuteUpdate("PRAGMA writable_schema = ON");
    EXPECT_THROW(memory.ExecuteUpdate("UPDATE sqlite_schema SET sql = 'CREATE TABLE common(x)' WHERE name = 'common'"),
                 wxSQLite3::Exception);
}

} // namespace
