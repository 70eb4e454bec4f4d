/*
 * Checks the wxSQLite3 layer against real database files: error codes and messages, binding and
 * reading values, transactions and savepoints, encryption, backup and attached databases. The
 * tests share one fixture, which gives each of them its own directory and an open connection with
 * an empty table t. Expected failures go through Thrown, which turns an exception into a value
 * whose code and message are then compared. The encryption test ends each connection by leaving
 * its scope before it reads the file again, since both the bytes on disk and a fresh open with
 * another key matter there.
 */
#include "db/SQLite.h"
#include "db/UnicodeFunctions.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/datetime.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

using wxSQLite3::Database;
using wxSQLite3::Exception;

// Runs f and returns the exception it throws (code -1 when it throws none).
Exception Thrown(const std::function<void()>& f)
{
    // Only the layer's Exception is caught; another type passes through and fails the test.
    // Returning a value lets callers chain GetErrorCode() or GetMessage(), and a missing throw
    // shows up as a plain mismatch.
    try {
        f();
    } catch (const Exception& e) {
        return e;
    }
    return Exception(-1, wxS("nothing thrown"));
}

// Returns the first 16 bytes of the file. The string starts as 16 zero bytes, so a missing or
// shorter file leaves zeros in place of what could not be read.
std::string Head(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::string s(16, '\0');
    f.read(s.data(), 16);
    return s;
}

// The length is given because the header's 16th byte is a NUL: built from the literal alone, the
// string would stop after 15 characters and never equal what Head returns.
const std::string kPlainHeader("SQLite format 3\0", 16);

class Layer : public ::testing::Test
{
protected:
    // Runs once, before SetUp opens the first connection of the suite.
    static void SetUpTestSuite() { RegisterUnicodeSqlExtension(); }
    void SetUp() override
    {
        db.Open(wxString::FromUTF8(dir.File("t.db")));
        // The tests lean on this schema: UNIQUE on txt gives them a constraint to break yet lets
        // NULL repeat, n has no declared type and so takes any value as bound, and id is the
        // rowid, so ordering by id gives insertion order.
        db.ExecuteUpdate("CREATE TABLE t(id INTEGER PRIMARY KEY, txt TEXT UNIQUE, n, data BLOB)");
    }
    int Count() { return db.ExecuteScalar("SELECT count(*) FROM t"); }

    // Declared before db and so destroyed after it: the connection goes away before the directory
    // object does.
    testsupport::TempDir dir;
    Database db;
};

TEST_F(Layer, ClosedConnectionThrowsLayerError)
{
    Database closed;
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_EQ(closed.GetDatabaseHandle(), nullptr);
    for (const auto& f : std::initializer_list<std::function<void()>>{
             [&] { closed.Close(); }, [&] { closed.ExecuteUpdate("SELECT 1"); },
             [&] { closed.PrepareStatement("SELECT 1"); }, [&] { closed.GetLimit(0); }}) {
        const Exception e = Thrown(f);
        EXPECT_EQ(e.GetErrorCode(), wxSQLite3::kLayerError);
        EXPECT_EQ(e.GetMessage(), "No Database opened");
        // The text of what() is the code in brackets and then the message, so this also pins
        // kLayerError to 1000.
        EXPECT_STREQ(e.what(), "[1000] No Database opened");
    }
    db.Close();
    EXPECT_FALSE(db.IsOpen());
    // Close is not repeatable: a second call throws the same layer error as on a connection that
    // was never opened.
    EXPECT_EQ(Thrown([&] { db.Close(); }).GetErrorCode(), 1000);
}

TEST_F(Layer, SqliteErrorsKeepExtendedCodesAndMessages)
{
    db.ExecuteUpdate("INSERT INTO t(txt) VALUES('x')");
    Exception e = Thrown([&] { db.ExecuteUpdate("INSERT INTO t(txt) VALUES('x')"); });
    // The extended code is 2067, that is 19 + (8 << 8); the primary code SQLITE_CONSTRAINT alone
    // would be 19 and would not tell which kind of constraint failed.
    EXPECT_EQ(e.GetErrorCode(), SQLITE_CONSTRAINT_UNIQUE);
    EXPECT_EQ(e.GetMessage(), "UNIQUE constraint failed: t.txt");

    wxSQLite3::Statement st = db.PrepareStatement("INSERT INTO t(txt) VALUES(?)");
    st.Bind(1, "x");
    EXPECT_EQ(Thrown([&] { st.ExecuteUpdate(); }).GetErrorCode(), SQLITE_CONSTRAINT_UNIQUE);
    st.Bind(1, "y");  // the failed run was reset, so the statement is usable again
    EXPECT_EQ(st.ExecuteUpdate(), 1);

    e = Thrown([&] { db.PrepareStatement("SELEC 1"); });
    EXPECT_EQ(e.GetErrorCode(), SQLITE_ERROR);
    EXPECT_TRUE(e.GetMessage().Contains("syntax error"));

    // SQLite creates a missing file but not a missing directory, so this open has to fail.
    e = Thrown([] { Database d; d.Open(wxS("/nonexistent-dir/x.db")); });
    EXPECT_EQ(e.GetErrorCode(), SQLITE_CANTOPEN);
}

TEST_F(Layer, ExecuteScalarReadsTheLeadingInteger)
{
    struct Row { const char* sql; int want; };
    // Digits are read up to the first character that does not fit, after leading spaces and a
    // sign: ' -7x' gives -7 and 3.5 gives 3. No leading number gives 0, and so does a value too
    // large for int: 99999999999 must not wrap to 1215752191, while 2147483647, the largest int,
    // still comes through.
    const Row rows[] = {
        {"SELECT '12'", 12}, {"SELECT '12a'", 12}, {"SELECT 3.5", 3}, {"SELECT ' -7x'", -7}, {"SELECT 'a12'", 0},
        {"SELECT ''", 0}, {"SELECT NULL", 0}, {"SELECT 99999999999", 0}, {"SELECT 2147483647", 2147483647},
    };
    for (const Row& r : rows)
        EXPECT_EQ(db.ExecuteScalar(r.sql), r.want) << r.sql;
    // The table is empty, so the query yields no row at all. That is an error, unlike a row
    // holding NULL, which reads as 0.
    const Exception e = Thrown([&] { db.ExecuteScalar("SELECT 1 FROM t"); });
    EXPECT_EQ(e.GetErrorCode(), 1000);
    EXPECT_EQ(e.GetMessage(), "Invalid scalar query");
}

TEST_F(Layer, StatementBindsAndRunsRepeatedly)
{
    wxSQLite3::Statement st = db.PrepareStatement(wxS("INSERT INTO t(txt, n, data) VALUES(?, ?, ?)"));
    // The NUL in the middle shows whether the length is kept: handled as a C string, the blob
    // would end after 'a'.
    const char bytes[] = {'a', '\0', 'b'};
    wxMemoryBuffer blob;
    blob.AppendData(bytes, 3);
    st.Bind(1, wxString::FromUTF8("Grüße"));
    st.Bind(2, 42);
    st.Bind(3, blob);
    EXPECT_EQ(st.ExecuteUpdate(), 1);
    const std::int64_t first = db.GetLastRowId();
    st.Bind(1, "second");
    // 2^40 does not fit in 32 bits, so a path that narrows to int would lose it.
    st.BindInt64(2, 1LL << 40);
    st.BindBlob(3, "cd", 2);
    EXPECT_EQ(st.ExecuteUpdate(), 1);
    // Bindings survive a run. Without this the third insert would send "second" again and break
    // the UNIQUE rule on txt.
    st.ClearBindings();
    EXPECT_EQ(st.ExecuteUpdate(), 1);  // all NULL
    EXPECT_EQ(db.GetLastRowId(), first + 2);

    wxSQLite3::ResultSet rs = db.ExecuteQuery("SELECT txt, n, data FROM t ORDER BY id");
    ASSERT_EQ(rs.GetColumnCount(), 3);
    ASSERT_TRUE(rs.NextRow());
    EXPECT_EQ(rs.GetString(wxS("txt")), wxString::FromUTF8("Grüße"));
    EXPECT_EQ(rs.GetInt(1), 42);
    wxMemoryBuffer out;
    rs.GetBlob(2, out);
    ASSERT_TRUE(rs.NextRow());
    EXPECT_EQ(rs.GetInt64(1), 1LL << 40);
    // The buffer already holds the first row's 3 bytes; these 2 go behind them, giving the 5 bytes
    // compared below. A caller that reuses a buffer has to empty it first.
    rs.GetBlob(wxS("data"), out);  // appends
    EXPECT_EQ(std::string(static_cast<const char*>(out.GetData()), out.GetDataLen()), std::string("a\0bcd", 5));
    ASSERT_TRUE(rs.NextRow());
    EXPECT_EQ(rs.GetColumnType(0), SQLITE_NULL);
    // The caller's default stands in for a NULL column, here and for the integer below.
    EXPECT_EQ(rs.GetString(0, wxS("default")), "default");
    EXPECT_EQ(rs.GetInt(wxS("n"), -5), -5);
    EXPECT_FALSE(rs.NextRow());
    // A further sqlite3_step after SQLITE_DONE can run the query again from its first row, so the
    // result set itself has to remember that it ended.
    EXPECT_FALSE(rs.NextRow());  // stays at the end instead of restarting

    struct Bad { std::function<void()> f; const char* message; };
    // Valid columns are 0 to 2, so 3 is the first index past the end. Names are matched by case:
    // "txt" was found above, "TXT" is not. These calls come before rs.Finalize(), so it is the
    // argument that fails and not a closed result set.
    const Bad bad[] = {
        {[&] { rs.GetInt(3); }, "Invalid field index"},
        {[&] { rs.GetInt(-1); }, "Invalid field index"},
        {[&] { rs.FindColumnIndex(wxS("TXT")); }, "Invalid field index"},
        {[&] { rs.FindColumnIndex(wxString()); }, "Invalid field index"},
        {[&] { st.BindDateTime(1, wxDateTime()); }, "Error binding date/time param"},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(Thrown(b.f).GetMessage(), b.message);
    rs.Finalize();
    EXPECT_EQ(Thrown([&] { rs.NextRow(); }).GetMessage(), "Statement not accessible");

    wxSQLite3::Statement empty;
    EXPECT_EQ(Thrown([&] { empty.Bind(1, 1); }).GetMessage(), "Statement not accessible");
    empty = db.PrepareStatement("SELECT count(*) FROM t WHERE n = ?");
    empty.Bind(1, 42);
    // Only the first row has n = 42; the others hold 2^40 and NULL, and NULL equals nothing.
    EXPECT_EQ(empty.ExecuteScalar(), 1);
    empty.Bind(1, 7);  // rebinding after a scalar query works
    EXPECT_EQ(empty.ExecuteScalar(), 0);
}

TEST_F(Layer, DateTimeRoundTrip)
{
    const wxDateTime when(14, wxDateTime::Mar, 2024, 9, 26, 53, 123);
    wxSQLite3::Statement st = db.PrepareStatement("SELECT ?");
    st.BindDateTime(1, when);
    wxSQLite3::ResultSet rs = st.ExecuteQuery();
    ASSERT_TRUE(rs.NextRow());
    // The value is bound as text in whole seconds, so the 123 milliseconds are lost and the date
    // read back equals one with 0 milliseconds.
    EXPECT_EQ(rs.GetString(0), "2024-03-14 09:26:53");
    const wxDateTime back = rs.GetDateTime(0);
    ASSERT_TRUE(back.IsValid());
    EXPECT_EQ(back, wxDateTime(14, wxDateTime::Mar, 2024, 9, 26, 53, 0));
    // NULL gives an invalid date, not an exception.
    EXPECT_FALSE(db.ExecuteQuery("SELECT NULL").GetDateTime(0).IsValid());
}

TEST_F(Layer, ResultSetKeepsConnectionAliveAfterClose)
{
    db.ExecuteUpdate("INSERT INTO t(txt) VALUES('a'); INSERT INTO t(txt) VALUES('b')");
    wxSQLite3::ResultSet rs = db.ExecuteQuery("SELECT txt FROM t ORDER BY txt");
    // A SQLite connection cannot be freed while one of its statements is unfinalized. The open
    // result set must therefore go on giving its rows after Close.
    db.Close();
    ASSERT_TRUE(rs.NextRow());
    EXPECT_EQ(rs.GetString(0), "a");
    ASSERT_TRUE(rs.NextRow());
    EXPECT_EQ(rs.GetString(0), "b");
}

TEST_F(Layer, SteppingErrorFinalizesTheResultSet)
{
    wxSQLite3::Statement ins = db.PrepareStatement("INSERT INTO t(txt) VALUES(?)");
    ins.Bind(1, "a");
    ins.ExecuteUpdate();
    // One byte over SQLite's default limit of 50000 for a LIKE pattern. The stored text serves as
    // the pattern in the query below, so the first row, 'a', still evaluates normally.
    ins.Bind(1, std::string(50001, 'b').c_str());
    ins.ExecuteUpdate();
    // The second row's pattern is too long: the error comes from the second step.
    wxSQLite3::ResultSet rs = db.ExecuteQuery("SELECT 'x' LIKE txt FROM t ORDER BY id");
    ASSERT_TRUE(rs.NextRow());
    const Exception e = Thrown([&] { rs.NextRow(); });
    EXPECT_EQ(e.GetErrorCode(), SQLITE_ERROR);
    EXPECT_EQ(e.GetMessage(), "LIKE or GLOB pattern too complex");
    // After a failed step even the columns of the row read before it are out of reach.
    EXPECT_EQ(Thrown([&] { rs.GetInt(0); }).GetMessage(), "Statement not accessible");
}

TEST_F(Layer, TableExistsMatchesWithLike)
{
    db.ExecuteUpdate("CREATE TABLE Clips_log(x)");
    struct Row { const char* name; const char* schema; bool want; };
    // The name is a LIKE pattern for the whole table name, so '%' and '_' in it are wildcards:
    // "c_ips_log" matches, "clips" is too short, and the X in "clipsXlog" stands only for itself.
    // Accents are ignored as well as case, which SQLite's built-in LIKE does not do.
    const Row rows[] = {
        {"clips_log", "", true}, {"CLIPS%", "", true}, {"c_ips_log", "", true}, {"clipsXlog", "", false}, {"clípš_log", "", true},
        {"clips", "", false}, {"t", "main", true}, {"nothere", "main", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(db.TableExists(wxString::FromUTF8(r.name), r.schema), r.want) << r.name;
    // A schema name cannot change the statement: it names a schema, whole.
    for (const char* schema : {"main.sqlite_schema; --", "main\".sqlite_schema; --", "temp\" \"main"}) {
        SCOPED_TRACE(schema);
        const Exception e = Thrown([&] { db.TableExists("t", schema); });
        EXPECT_EQ(e.GetErrorCode(), SQLITE_ERROR);
        // The error repeats the given string unaltered, quotes included, which shows that SQLite
        // read all of it as one schema name.
        EXPECT_EQ(e.GetMessage().utf8_string(), std::string("no such table: ") + schema + ".sqlite_schema");
    }
}

TEST_F(Layer, LimitsTimeoutsAndFileName)
{
    EXPECT_EQ(db.GetLimit(0), 1000000000);
    // Ids 0 to 11 are known here. One outside that range gives -1 and no exception, whereas any id
    // throws on a closed connection.
    EXPECT_EQ(db.GetLimit(12), -1);
    EXPECT_EQ(db.GetLimit(-1), -1);
    EXPECT_GT(db.GetLimit(11), -1);
    EXPECT_EQ(db.GetDatabaseFilename(), wxString::FromUTF8(dir.File("t.db")));
    Database mem;
    mem.Open(":memory:");
    EXPECT_EQ(mem.GetDatabaseFilename(), "");
    db.SetBusyTimeout(100);
    EXPECT_TRUE(db.IsOpen());
}

TEST_F(Layer, TransactionRollsBackOnException)
{
    try {
        wxSQLite3::Transaction tr(&db);
        db.ExecuteUpdate("INSERT INTO t(txt) VALUES('a')");
        // The throw skips Commit, and unwinding destroys tr, which rolls back before the handler
        // runs. The first insert goes too, hence the count of 0 below.
        db.ExecuteUpdate("INSERT INTO t(txt) VALUES('a')");  // throws
        tr.Commit();
    } catch (const Exception& e) {
        EXPECT_EQ(e.GetErrorCode(), SQLITE_CONSTRAINT_UNIQUE);
    }
    EXPECT_EQ(Count(), 0);
    {
        wxSQLite3::Transaction tr(&db);
        db.ExecuteUpdate("INSERT INTO t(txt) VALUES('b')");
        tr.Commit();
        // After Commit the scope is inactive, so its destructor has nothing left to roll back.
        EXPECT_FALSE(tr.IsActive());
    }
    EXPECT_EQ(Count(), 1);
    {
        // Rolled back already: the destructor's rollback fails quietly.
        wxSQLite3::Transaction tr(&db);
        db.ExecuteUpdate("INSERT INTO t(txt) VALUES('c')");
        db.Rollback();
    }
    EXPECT_EQ(Count(), 1);
    db.Begin(2);
    // The savepoint is named s"1; SQL text needs the quote doubled. Rollback below takes the plain
    // name and has to do that quoting itself.
    db.ExecuteUpdate("SAVEPOINT \"s\"\"1\"; INSERT INTO t(txt) VALUES('d')");
    db.Rollback(wxS("s\"1"));
    // Rolling back to a savepoint undoes 'd' but leaves the transaction open, so it must still be
    // ended. Only 'b' remains.
    db.Commit();
    EXPECT_EQ(Count(), 1);
}

// Inside an open transaction a scope is a savepoint: its rollback keeps the
// outer changes, its commit leaves them to the outer transaction.
TEST_F(Layer, TransactionInsideATransactionIsASavepoint)
{
    db.Begin();
    db.ExecuteUpdate("INSERT INTO t(txt) VALUES('outer')");
    {
        wxSQLite3::Transaction inner(&db);
        EXPECT_TRUE(inner.IsNested());
        // The scope ends without Commit, so this row is undone while 'outer' stays.
        db.ExecuteUpdate("INSERT INTO t(txt) VALUES('undone')");
    }
    {
        wxSQLite3::Transaction inner(&db);
        db.ExecuteUpdate("INSERT INTO t(txt) VALUES('kept')");
        {
            wxSQLite3::Transaction innermost(&db);
            db.ExecuteUpdate("INSERT INTO t(txt) VALUES('undone too')");
        }
        // By now innermost has rolled back to its own savepoint, so this commit covers 'kept'
        // alone.
        inner.Commit();
    }
    auto rows = db.ExecuteQuery("SELECT group_concat(txt, ',') FROM (SELECT txt FROM t ORDER BY id)");
    ASSERT_TRUE(rows.NextRow());
    EXPECT_EQ(rows.GetString(0), "outer,kept");
    // Ends the query before the rollback, so that no read is still open on the connection.
    rows.Finalize();
    db.Rollback();
    EXPECT_EQ(Count(), 0) << "the caller's rollback also undoes a committed inner scope";
    // Autocommit is on only when no transaction is open, so the scope created next has to start a
    // real one and not a savepoint.
    EXPECT_TRUE(sqlite3_get_autocommit(db.GetDatabaseHandle()));
    wxSQLite3::Transaction alone(&db);
    EXPECT_FALSE(alone.IsNested());
}

// A BEGIN that fails throws, so a scope never runs its statements without a
// transaction.
TEST_F(Layer, ATransactionThatCannotBeginThrows)
{
    Database other;
    other.Open(wxString::FromUTF8(dir.File("t.db")));
    other.Begin(2); // holds the write lock
    // With no wait, the lock is reported at once instead of after a timeout.
    db.SetBusyTimeout(0);
    EXPECT_EQ(Thrown([&] { wxSQLite3::Transaction tr(&db, 2); }).GetErrorCode(), SQLITE_BUSY);
    // The failed BEGIN left no transaction open on db. The scope's constructor threw, so its
    // destructor never ran to clean anything up.
    EXPECT_TRUE(sqlite3_get_autocommit(db.GetDatabaseHandle()));
    other.Rollback();
}

TEST_F(Layer, EncryptionRekeyAndDecrypt)
{
    const std::string path = dir.File("enc.db");
    {
        Database enc;
        enc.Open(wxString::FromUTF8(path), wxString::FromUTF8("pässword"));
        EXPECT_TRUE(enc.IsEncrypted());
        enc.ExecuteUpdate("CREATE TABLE s(x); INSERT INTO s VALUES('secret')");
    }
    EXPECT_NE(Head(path), kPlainHeader);

    // Opens a new connection on each call, so every key is tried against the file as it stands. A
    // bad key may surface in Open or in the query; Thrown catches either.
    auto readWith = [&](const char* key) {
        Database d;
        d.Open(wxString::FromUTF8(path), wxString::FromUTF8(key));
        return d.ExecuteScalar("SELECT count(*) FROM s");
    };
    EXPECT_EQ(readWith("pässword"), 1);
    // SQLite reports no "wrong key" error: the content simply does not read as a database.
    EXPECT_EQ(Thrown([&] { readWith("wrong"); }).GetErrorCode(), SQLITE_NOTADB);
    EXPECT_EQ(Thrown([&] { readWith(""); }).GetErrorCode(), SQLITE_NOTADB);
    {
        Database d;
        d.Open(wxString::FromUTF8(path), wxString::FromUTF8("pässword"));
        d.ReKey(wxS("new key"));
    }
    EXPECT_EQ(Thrown([&] { readWith("pässword"); }).GetErrorCode(), SQLITE_NOTADB);
    EXPECT_EQ(readWith("new key"), 1);
    {
        Database d;
        d.Open(wxString::FromUTF8(path), wxS("new key"));
        d.ReKey(wxString());
        // So IsEncrypted must not be used to tell whether the file is encrypted now; its header,
        // checked below, shows that it is plain again.
        EXPECT_TRUE(d.IsEncrypted());  // the flag reflects how it was opened
    }
    EXPECT_EQ(Head(path), kPlainHeader);
    EXPECT_EQ(readWith(""), 1);
}

TEST_F(Layer, BackupOfEncryptedDatabase)
{
    const std::string src = dir.File("src.db");
    Database enc;
    enc.Open(wxString::FromUTF8(src), wxS("k1"));
    enc.ExecuteUpdate("CREATE TABLE s(x); INSERT INTO s VALUES('secret'); INSERT INTO s VALUES('more')");
    // Copies one page per step. The schema and table s take at least a page each, so the backup
    // needs more than one step.
    enc.SetBackupStepSize(1);

    const std::string keyed = dir.File("keyed-copy.db");
    // The copy gets a key of its own, different from the source's, and opens with that key below.
    enc.Backup(wxString::FromUTF8(keyed), wxS("k2"));
    EXPECT_NE(Head(keyed), kPlainHeader);
    Database copy;
    copy.Open(wxString::FromUTF8(keyed), wxS("k2"));
    EXPECT_EQ(copy.ExecuteScalar("SELECT count(*) FROM s"), 2);

    const Exception e = Thrown([&] { enc.Backup(wxS("/nonexistent-dir/copy.db")); });
    EXPECT_EQ(e.GetErrorCode(), SQLITE_CANTOPEN);
    // The message is the layer's own, while the code is still the one from SQLite.
    EXPECT_EQ(e.GetMessage(), "Database open failed");
}

TEST_F(Layer, AttachAndDetachWithKey)
{
    const std::string other = dir.File("other.db");
    {
        Database d;
        d.Open(wxString::FromUTF8(other), wxS("ok"));
        d.ExecuteUpdate("CREATE TABLE o(x); INSERT INTO o VALUES(1)");
    }
    // The key belongs to the attached file only; the main database of this connection is not
    // encrypted.
    db.AttachDatabase(wxString::FromUTF8(other), wxS("aux1"), wxS("ok"));
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM aux1.o"), 1);
    EXPECT_TRUE(db.TableExists(wxS("O"), wxS("aux1")));
    db.DetachDatabase(wxS("aux1"));
    // -1 is what Thrown gives when nothing was thrown, so any exception satisfies this check.
    EXPECT_NE(Thrown([&] { db.ExecuteScalar("SELECT count(*) FROM aux1.o"); }).GetErrorCode(), -1);
}

} // namespace
