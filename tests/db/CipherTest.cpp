/*
 * Checks the SQLite library the program is built with by calling its C interface directly, without
 * the wrapper classes. One test writes a keyed file and reopens it with the right key, a wrong one
 * and none; the other checks the threading mode and the progress callback. Each connection lives
 * in its own block, so the file is closed before the next one opens it.
 */
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>

namespace {

struct Db
{
    sqlite3* h = nullptr;
    explicit Db(const std::string& path)
    {
        EXPECT_EQ(sqlite3_open(path.c_str(), &h), SQLITE_OK);
    }
    ~Db() { sqlite3_close(h); }
    int Key(const std::string& k) { return sqlite3_key(h, k.data(), int(k.size())); }
    int Exec(const char* sql) { return sqlite3_exec(h, sql, nullptr, nullptr, nullptr); }
    // First column of the first row. An error, no row and NULL all give an empty string, so a
    // failed query shows up as a mismatch with the expected text.
    std::string Text(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            if (auto* t = sqlite3_column_text(st, 0))
                out = reinterpret_cast<const char*>(t);
        sqlite3_finalize(st);
        return out;
    }
};

std::string FirstBytes(const std::string& path, size_t n)
{
    std::ifstream f(path, std::ios::binary);
    std::string s(n, '\0');
    f.read(s.data(), std::streamsize(n));
    // A file shorter than n gives a shorter string instead of one padded with zeros, which the
    // size check of the caller then catches.
    s.resize(size_t(f.gcount()));
    return s;
}

TEST(Cipher, KeyedDatabaseUsesAes256CbcAndRejectsWrongKey)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("keyed.db");
    {
        Db db(path);
        ASSERT_EQ(db.Key("correct horse"), SQLITE_OK);
        ASSERT_EQ(db.Exec("CREATE TABLE t(x); INSERT INTO t VALUES('secret payload')"), SQLITE_OK);
        EXPECT_EQ(db.Text("PRAGMA cipher"), "aes256cbc");
        EXPECT_EQ(db.Text("PRAGMA kdf_iter"), "4001");
        EXPECT_EQ(db.Text("PRAGMA legacy"), "0");
    }
    const std::string head = FirstBytes(path, 16);
    ASSERT_EQ(head.size(), 16u);
    // An unencrypted file begins with these 16 bytes. The explicit length is needed to include the
    // closing zero byte, at which the string would otherwise end.
    EXPECT_NE(head, std::string("SQLite format 3\0", 16));

    {
        Db db(path);
        ASSERT_EQ(db.Key("correct horse"), SQLITE_OK);
        EXPECT_EQ(db.Text("SELECT x FROM t"), "secret payload");
    }
    {
        // A wrong key is accepted by sqlite3_key; the first read fails.
        Db db(path);
        ASSERT_EQ(db.Key("wrong"), SQLITE_OK);
        EXPECT_EQ(db.Exec("SELECT count(*) FROM t"), SQLITE_NOTADB);
    }
    {
        Db db(path);
        EXPECT_EQ(db.Exec("SELECT count(*) FROM t"), SQLITE_NOTADB);
    }
}

TEST(Cipher, BuildKeepsProgressHandlerAndThreadSafety)
{
    // 1 stands for the serialized mode, in which threads may share a connection.
    EXPECT_EQ(sqlite3_threadsafe(), 1);
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &h), SQLITE_OK);
    int calls = 0;
    // The callback runs about every 100 steps of SQLite's virtual machine, and returning 0 lets
    // the query go on. Counting 10000 generated rows takes far more steps than that.
    sqlite3_progress_handler(h, 100, [](void* p) { ++*static_cast<int*>(p); return 0; }, &calls);
    ASSERT_EQ(sqlite3_exec(h, "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<10000) "
                              "SELECT count(*) FROM c", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_GT(calls, 0);
    sqlite3_close(h);
}

} // namespace
