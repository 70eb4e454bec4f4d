#include "db/BTreePrefetch.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 3000;
constexpr int kPageSize = 1024;

void Exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

int64_t Number(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    const int64_t value = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return value;
}

struct Layout
{
    uint32_t tableRoot = 0;
    uint32_t indexRoot = 0;
    int64_t pageCount = 0;
};

// Small pages and rows of many lengths: both trees get several levels and
// overflow pages, and
// the rows arrive one by one, so that index and table pages interleave (as
// in a history filled clip by clip; one transaction keeps the test quick).
Layout MakeFile(const std::string& path, const char* key = nullptr)
{
    Layout layout;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    if (key)
        Exec(db, std::string("PRAGMA key = '") + key + "'");
    Exec(db, "PRAGMA page_size = " + std::to_string(kPageSize));
    Exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
    Exec(db, "CREATE INDEX t_list ON t(id, body)");
    Exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "INSERT INTO t(body) VALUES (?)", -1, &insert, nullptr), SQLITE_OK);
    for (int i = 0; i < kRows; ++i) {
        // Some bodies spill out of their page into one overflow page, of
        // lengths that keep the least on the page and of lengths that keep
        // more there (SQLite's two cases).
        const size_t length = i % 10 == 0 ? size_t(400 + i * 53 % 600)
            : i % 20 == 5                 ? size_t(1150 + i % 90)
                                          : size_t(10 + i * 37 % 150);
        const std::string body(length, char('a' + i % 26));
        sqlite3_bind_text(insert, 1, body.c_str(), int(body.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(db, "COMMIT");
    layout.tableRoot = uint32_t(Number(db, "SELECT rootpage FROM sqlite_schema WHERE name = 't'"));
    layout.indexRoot = uint32_t(Number(db, "SELECT rootpage FROM sqlite_schema WHERE name = 't_list'"));
    layout.pageCount = Number(db, "PRAGMA page_count");
    EXPECT_EQ(Number(db, "PRAGMA freelist_count"), 0);
    sqlite3_close(db);
    return layout;
}

std::vector<uint8_t> ReadPage(const std::string& path, uint32_t number)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(number - 1) * kPageSize);
    std::vector<uint8_t> page(kPageSize);
    in.read(reinterpret_cast<char*>(page.data()), kPageSize);
    return page;
}

int CellCount(const std::vector<uint8_t>& page)
{
    return page[3] << 8 | page[4];
}

// A table leaf's first rowid: the cell holds the payload size, then the
// rowid, both as varints.
int64_t FirstRowid(const std::vector<uint8_t>& page)
{
    size_t at = size_t(page[8] << 8 | page[9]);
    auto varint = [&page, &at] {
        int64_t v = 0;
        for (int i = 0; i < 9; ++i) {
            const uint8_t b = page[at++];
            v = (v << 7) | (b & 0x7f);
            if (!(b & 0x80))
                break;
        }
        return v;
    };
    varint();
    return varint();
}

std::vector<uint32_t> All(const BTreePages& pages)
{
    std::vector<uint32_t> all = pages.interior;
    all.insert(all.end(), pages.leaves.begin(), pages.leaves.end());
    all.insert(all.end(), pages.overflow.begin(), pages.overflow.end());
    return all;
}

const auto kAlways = [] { return true; };

// Every page of both trees is found once, overflow pages included, and the
// leaves come in key order.
TEST(BTreePrefetchTest, FindsEveryPageOfTheTreeInKeyOrder)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("history.db");
    const Layout layout = MakeFile(path);

    const BTreePages index = PrefetchBTree(path, layout.indexRoot, {4}, kAlways);
    const BTreePages table = PrefetchBTree(path, layout.tableRoot, {1}, kAlways);
    ASSERT_GT(index.interior.size(), 1u) << "the index must have more than one level of interior pages";
    ASSERT_GT(table.interior.size(), 1u);
    ASSERT_FALSE(index.overflow.empty());
    ASSERT_FALSE(table.overflow.empty());

    // With the schema page, the two trees are the whole file, none twice.
    std::vector<uint32_t> pages = All(index);
    const std::vector<uint32_t> tablePages = All(table);
    pages.insert(pages.end(), tablePages.begin(), tablePages.end());
    pages.push_back(1);
    const std::set<uint32_t> distinct(pages.begin(), pages.end());
    EXPECT_EQ(distinct.size(), pages.size());
    EXPECT_EQ(int64_t(distinct.size()), layout.pageCount);

    // An index keeps an entry in interior pages too: together one per row.
    int entries = 0;
    for (uint32_t number : index.interior)
        entries += CellCount(ReadPage(path, number));
    for (uint32_t number : index.leaves)
        entries += CellCount(ReadPage(path, number));
    EXPECT_EQ(entries, kRows);

    int64_t previous = 0;
    for (uint32_t number : table.leaves) {
        const int64_t rowid = FirstRowid(ReadPage(path, number));
        EXPECT_GT(rowid, previous) << "leaf " << number;
        previous = rowid;
    }
}

// Files that are no plain tree give nothing and end: an encrypted file, a
// text, an empty file, none, a root past the end, and a tree whose interior
// page points back at its root.
TEST(BTreePrefetchTest, GivesNothingForFilesThatAreNoPlainTree)
{
    testsupport::TempDir dir;
    const std::string plain = dir.File("plain.db");
    const Layout layout = MakeFile(plain);

    const std::string encrypted = dir.File("encrypted.db");
    const Layout secret = MakeFile(encrypted, "example-key");

    const std::string text = dir.File("text.db");
    std::ofstream(text) << std::string(8 * kPageSize, 'x');
    const std::string empty = dir.File("empty.db");
    std::ofstream{empty};

    const std::string looped = dir.File("looped.db");
    {
        std::vector<uint8_t> bytes;
        {
            std::ifstream in(plain, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // The root's right-most child becomes the root itself.
        const size_t at = size_t(layout.indexRoot - 1) * kPageSize + 8;
        bytes[at] = uint8_t(layout.indexRoot >> 24);
        bytes[at + 1] = uint8_t(layout.indexRoot >> 16);
        bytes[at + 2] = uint8_t(layout.indexRoot >> 8);
        bytes[at + 3] = uint8_t(layout.indexRoot);
        std::ofstream(looped, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       std::streamsize(bytes.size()));
    }

    struct Case
    {
        const char* name;
        std::string path;
        uint32_t root;
    };
    const Case cases[] = {
        {"encrypted", encrypted, secret.indexRoot},
        {"text", text, 2},
        {"empty", empty, 2},
        {"missing", dir.File("missing.db"), 2},
        {"root past the end", plain, uint32_t(layout.pageCount + 1)},
        {"root zero", plain, 0},
        {"looped", looped, layout.indexRoot},
    };
    for (const Case& c : cases) {
        const BTreePages pages = PrefetchBTree(c.path, c.root, {4}, kAlways);
        EXPECT_TRUE(pages.leaves.empty()) << c.name;
    }
    // The plain file itself is read, so the cases above fail for their own reason.
    EXPECT_FALSE(PrefetchBTree(plain, layout.indexRoot, {4}, kAlways).leaves.empty());
}

// An overtaken search stops asking: nothing past the first refusal.
TEST(BTreePrefetchTest, StopsWhenTold)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("history.db");
    const Layout layout = MakeFile(path);
    int asked = 0;
    const BTreePages pages = PrefetchBTree(path, layout.indexRoot, {4}, [&asked] { return ++asked < 2; });
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(pages.leaves.empty());
}

} // namespace
