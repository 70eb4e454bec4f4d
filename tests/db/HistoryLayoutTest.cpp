// The file layout that keeps a search over all clips short: the list index
// that covers every column the list and its filters read, and big pages.

#include "core/history/DuplicateList.h"
#include "core/history/HistorySearchWorker.h"
#include "core/history/MyDataProvider.h"
#include "db/HistoryTestUtil.h"
#include "db/UnicodeFunctions.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

using namespace historytest;

// 65536 bytes is the largest page size SQLite supports.
constexpr int kBigPages = 65536;

int Scalar(wxSQLite3::Database& db, const char* sql)
{
    return db.ExecuteScalar(sql);
}

// Joins the index's columns in index order, with a comma after each. An index that does not exist
// gives no rows and so an empty string, which the test of a log of another shape relies on.
std::string IndexColumns(wxSQLite3::Database& db)
{
    std::string names;
    auto rs = db.ExecuteQuery("SELECT name FROM pragma_index_info('log_list') ORDER BY seqno;");
    while (rs.NextRow())
        names += rs.GetString(0).utf8_string() + ",";
    return names;
}

// SQLite answers with the single row "ok" when it finds nothing wrong; otherwise this returns the
// first problem it lists.
std::string IntegrityCheck(wxSQLite3::Database& db)
{
    auto rs = db.ExecuteQuery("PRAGMA integrity_check;");
    return rs.NextRow() ? rs.GetString(0).utf8_string() : std::string();
}

// Every third clip, starting with the first, holds the accented words: 30 clips give 10 of them
// (0, 3, ... 27) and 40 give 14 (0, 3, ... 39). The searches below expect these numbers. An ASSERT
// that fails here leaves this helper, not the test that called it.
void AddClips(MyDataProvider& p, int count)
{
    DuplicateList noCheck(0, nullptr);
    for (int i = 0; i < count; ++i) {
        const wxString text = wxString::Format("clip %d ", i) + wxString::FromUTF8(i % 3 == 0 ? "Crème brûlée" : "plain words");
        ASSERT_GE(p.AddNewLogEntry(TextClip(text, i % 2 ? "editor" : "browser"), &noCheck, false), 0);
    }
}

// Ids of the clips a search finds, newest first, as the worker runs it.
std::vector<int> Search(MyDataProvider& p, const wxString& text)
{
    // The condition has two placeholders, and parameters are bound by position, so the same
    // pattern is added twice.
    FilterHelper f;
    f.AddCondition("(description LIKE ? OR title LIKE ?)", true);
    f.AddTextParam("%" + text + "%");
    f.AddTextParam("%" + text + "%");
    std::vector<ClipListRow> rows;
    QueryClipList(*p.GetDatabase(), &f, 0, rows);
    std::vector<int> ids;
    for (const ClipListRow& r : rows)
        ids.push_back(r.id);
    return ids;
}

// The order matters as well as the set. With id first, the index can be walked newest first
// without a sort, and a condition "id < ?" can seek straight to its place.
const std::string kListIndexColumns = "id,title,description,type,starred,url,tags,appname,created,";

class HistoryLayout : public ::testing::Test
{
protected:
    // Registered before the first test opens a connection. The searches for "CREME" and "brulee"
    // need a LIKE that ignores accents, while the one built into SQLite folds the case of ASCII
    // letters only.
    static void SetUpTestSuite() { RegisterUnicodeSqlExtension(); }
    testsupport::TempDir dir;
};

TEST_F(HistoryLayout, NewFilesHaveBigPagesAndTheListIndex)
{
    // An empty key makes a plain file. Both kinds must get the big pages when they are created,
    // since a compaction does not resize an encrypted file.
    for (const wxString& key : {wxString(), wxString("secret")}) {
        SCOPED_TRACE(key.empty() ? "plain" : "encrypted");
        const wxString path = dir.File(key.empty() ? "plain.db" : "encrypted.db");
        MyDataProvider p;
        ASSERT_TRUE(p.Open(path, key));
        auto& db = *p.GetDatabase();
        EXPECT_EQ(Scalar(db, "PRAGMA page_size;"), kBigPages);
        EXPECT_EQ(IndexColumns(db), kListIndexColumns);
        AddClips(p, 30);
        EXPECT_EQ(Search(p, "CREME").size(), 10u);
        p.Close();

        // Read back from the file with the key it was made with.
        ASSERT_TRUE(p.Open(path, key));
        EXPECT_EQ(Scalar(*p.GetDatabase(), "PRAGMA page_size;"), kBigPages);
        EXPECT_EQ(Scalar(*p.GetDatabase(), "SELECT count(*) FROM log;"), 30);
        EXPECT_EQ(IntegrityCheck(*p.GetDatabase()), "ok");
    }
}

// A file of the layout earlier versions made: 4 KiB pages, no list index.
void MakeOldLayout(const wxString& path, const wxString& key)
{
    {
        MyDataProvider p;
        ASSERT_TRUE(p.Open(path, wxString()));
        AddClips(p, 40);
    }
    wxSQLite3::Database db;
    db.Open(path);
    db.ExecuteUpdate("DROP INDEX log_list;");
    // On a database that already has content this is only a request; the pages are rewritten at
    // the new size by the Vacuum that follows.
    db.ExecuteUpdate("PRAGMA page_size = 4096;");
    db.Vacuum();
    ASSERT_EQ(Scalar(db, "PRAGMA page_size;"), 4096);
    // The key is set last. Once the file is encrypted, a compaction keeps its page size, so the
    // step down to 4096 has to come first.
    if (!key.empty())
        db.ReKey(key);
    db.Close();
}

TEST_F(HistoryLayout, OldFilesGainTheIndexOnOpenAndBigPagesWhenCompacted)
{
    const wxString path = dir.File("old.db");
    MakeOldLayout(path, wxString());
    {
        // Checked through a bare connection, because opening the file with MyDataProvider would
        // already add the index.
        wxSQLite3::Database db;
        db.Open(path);
        ASSERT_EQ(Scalar(db, "SELECT count(*) FROM sqlite_master WHERE name = 'log_list';"), 0);
    }
    LogCapture log;
    MyDataProvider p;
    ASSERT_TRUE(p.Open(path, wxString()));
    auto& db = *p.GetDatabase();
    EXPECT_EQ(IndexColumns(db), kListIndexColumns);
    EXPECT_EQ(Scalar(db, "PRAGMA page_size;"), 4096) << "pages are only resized by a compaction";
    const std::vector<int> found = Search(p, "brulee");
    EXPECT_EQ(found.size(), 14u);

    ASSERT_TRUE(p.VacuumDB());
    EXPECT_EQ(Scalar(db, "PRAGMA page_size;"), kBigPages);
    EXPECT_EQ(IntegrityCheck(db), "ok");
    // Comparing the ids, not just their number, shows that the compaction kept the same clips in
    // the same order.
    EXPECT_EQ(Search(p, "brulee"), found);
    EXPECT_EQ(log.ErrorText(), "");
    p.Close();

    // A file opened again is left as it is.
    ASSERT_TRUE(p.Open(path, wxString()));
    EXPECT_EQ(Scalar(*p.GetDatabase(), "PRAGMA page_size;"), kBigPages);
    // The text primary key of the options table has an automatic index, whose sql is NULL. Leaving
    // that out, the one index counted is log_list, so opening the file again added no second one.
    EXPECT_EQ(Scalar(*p.GetDatabase(), "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL;"),
              1);
}

TEST_F(HistoryLayout, OldEncryptedFilesGainTheIndexAndStayReadable)
{
    const wxString path = dir.File("old-encrypted.db");
    MakeOldLayout(path, "secret");
    MyDataProvider p;
    ASSERT_TRUE(p.Open(path, "secret"));
    EXPECT_EQ(IndexColumns(*p.GetDatabase()), kListIndexColumns);
    const std::vector<int> found = Search(p, "brulee");
    EXPECT_EQ(found.size(), 14u);

    // The cipher library keeps an encrypted file's page size through a
    // compaction; the compaction must still work and keep the key.
    ASSERT_TRUE(p.VacuumDB());
    EXPECT_EQ(Scalar(*p.GetDatabase(), "PRAGMA page_size;"), 4096);
    p.Close();
    // The plain open must fail, which shows that the compaction did not write the file out without
    // its key.
    EXPECT_FALSE(p.Open(path, wxString()));
    ASSERT_TRUE(p.Open(path, "secret"));
    EXPECT_EQ(IntegrityCheck(*p.GetDatabase()), "ok");
    EXPECT_EQ(Search(p, "brulee"), found);
}

TEST_F(HistoryLayout, ALogOfAnotherShapeStillOpensWithoutTheIndex)
{
    // Shapes the upgrade does not know are left as they are; without the
    // columns the index names, the file opens without it.
    const wxString path = dir.File("other.db");
    {
        wxSQLite3::Database db;
        db.Open(path);
        // This table lacks url, appname and created, three of the columns the list index names.
        db.ExecuteUpdate("CREATE TABLE log(id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, description TEXT,"
                         " type INTEGER, data BLOB, starred INTEGER, tags TEXT);"
                         "CREATE TABLE options(key CHAR(30) PRIMARY KEY, value TEXT);"
                         "INSERT INTO log(title, description) VALUES('a', 'b');");
    }
    LogCapture log;
    MyDataProvider p;
    ASSERT_TRUE(p.Open(path, wxString()));
    EXPECT_EQ(log.ErrorText(), "");
    EXPECT_EQ(IndexColumns(*p.GetDatabase()), "");
    EXPECT_EQ(Scalar(*p.GetDatabase(), "SELECT count(*) FROM log;"), 1);
}

// The plan of every statement the given calls prepare on the connection.
class PlanRecorder
{
public:
    // SQLite keeps the pointer to this object as the callback's context, so the recorder must go
    // before the connection does, and the destructor takes the callback off again. A connection
    // has one trace callback at a time.
    explicit PlanRecorder(wxSQLite3::Database& db) : m_db(db)
    {
        sqlite3_trace_v2(db.GetDatabaseHandle(), SQLITE_TRACE_STMT, &PlanRecorder::OnStatement, this);
    }
    ~PlanRecorder() { sqlite3_trace_v2(m_db.GetDatabaseHandle(), 0, nullptr, nullptr); }

    // "statement: plan lines" for every statement run since the last call.
    std::vector<std::string> Take()
    {
        // Tracing is off while the plans are asked for. Otherwise each EXPLAIN would be recorded
        // too, growing m_statements while the loop walks it.
        sqlite3_trace_v2(m_db.GetDatabaseHandle(), 0, nullptr, nullptr);
        std::vector<std::string> plans;
        for (const std::string& sql : m_statements) {
            std::string plan;
            auto rs = m_db.ExecuteQuery(wxString::FromUTF8("EXPLAIN QUERY PLAN " + sql));
            // Column 3 of EXPLAIN QUERY PLAN is the readable detail, after id, parent and an
            // unused column.
            while (rs.NextRow())
                plan += rs.GetString(3).utf8_string() + "; ";
            plans.push_back(sql + " => " + plan);
        }
        m_statements.clear();
        sqlite3_trace_v2(m_db.GetDatabaseHandle(), SQLITE_TRACE_STMT, &PlanRecorder::OnStatement, this);
        return plans;
    }

private:
    // SQLite calls this as a statement starts to run. The text is copied into a std::string,
    // because the statement may be finalized long before Take() reads it.
    static int OnStatement(unsigned, void* self, void* statement, void*)
    {
        // The text as prepared, with its parameters unbound.
        static_cast<PlanRecorder*>(self)->m_statements.push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        return 0;
    }
    wxSQLite3::Database& m_db;
    std::vector<std::string> m_statements;
};

// Drops the rows: the test looks at the statements that fetch them, not at the clips.
struct NullList : ClipListSink
{
    void AddRootItem(const wxString&, int) override {}
    void AddItem(const wxString&, int, int, int, const wxString&) override {}
};

// InitForView comes first and the two patterns follow in the order of their placeholders, since
// conditions and parameters have to line up.
FilterHelperPtr SearchFilter(int view)
{
    auto f = std::make_shared<FilterHelper>();
    f->InitForView(view, "Work");
    f->AddCondition("(description LIKE ? OR title LIKE ?)", true);
    f->AddTextParam("%abc%");
    f->AddTextParam("%abc%");
    return f;
}

TEST_F(HistoryLayout, ListAndSearchReadOnlyTheListIndex)
{
    // No search worker on a memory database: this test owns the trace.
    MyDataProvider p;
    ASSERT_TRUE(p.Open(":memory:", wxString()));
    AddClips(p, 5);

    struct Case { const char* name; FilterHelperPtr filter; };
    std::vector<Case> cases;
    cases.push_back({"list", nullptr});
    for (int view : {FilterHelper::ViewUnstarred, FilterHelper::ViewStarred, FilterHelper::ViewStarredWithLabel}) {
        auto f = std::make_shared<FilterHelper>();
        f->InitForView(view, "Work");
        cases.push_back({"view", f});
        cases.push_back({"search in view", SearchFilter(view)});
    }
    cases.push_back({"search", SearchFilter(FilterHelper::ViewAll)});
    {
        auto f = SearchFilter(FilterHelper::ViewUnstarred);
        f->AddCondition("appname LIKE ? ESCAPE '!'", true);
        f->AddTextParam("%edit%");
        f->AddCondition("created >= ?", true);
        f->AddTextParam("2024-01-01 00:00:00");
        f->AddCondition("type IN(?, ?, ?)", true);
        f->AddIntParam(1);
        f->AddIntParam(3);
        f->AddIntParam(2);
        cases.push_back({"application, date and format", f});
    }

    // Created after the clips are added, so the inserts are not among the recorded statements.
    PlanRecorder plans(*p.GetDatabase());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NullList list;
        ASSERT_TRUE(p.FillTree(list, c.filter, 100));
        ASSERT_TRUE(p.FillTreeWithFewItem(list, c.filter, 3, false, 100));
        // The worker's query, and its continuation below the oldest row shown.
        std::vector<ClipListRow> rows;
        QueryClipList(*p.GetDatabase(), c.filter.get(), 0, rows);
        // A copy, so that the extra condition does not end up in the filter the cases hold. A null
        // filter becomes an empty one, which can then take the condition.
        FilterHelper more = c.filter ? *c.filter : FilterHelper();
        more.AddIntCondition("id < ?", 3, true);
        QueryClipList(*p.GetDatabase(), &more, 50, rows);

        const std::vector<std::string> taken = plans.Take();
        // One statement for each of the four calls above, in call order. Numbers 1 and 3 are the
        // short refill and the continuation, the two that must seek by id.
        ASSERT_EQ(taken.size(), 4u);
        for (const std::string& plan : taken) {
            EXPECT_NE(plan.find("USING COVERING INDEX log_list"), std::string::npos) << plan;
            // A temporary B-tree would mean that SQLite sorts the matches, so it would have to
            // read all of them before it could return the first row.
            EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
        }
        EXPECT_NE(taken[1].find("(id<?)"), std::string::npos) << taken[1];
        EXPECT_NE(taken[3].find("(id<?)"), std::string::npos) << taken[3];
    }
}

} // namespace
