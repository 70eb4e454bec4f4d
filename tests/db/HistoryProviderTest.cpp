/*
 * Runs the history provider against real SQLite databases, on disk and in memory: opening with and
 * without a key, upgrading old schemas, changing the key, saving a copy, compacting, counting for
 * the preview and meeting another connection's lock. Helpers build the files and clips, often
 * through a bare connection so that the provider does not touch them too early. Results are then
 * checked from a second connection or from the raw bytes on disk, not just by asking the same
 * provider. Temporary folders are declared ahead of the connections that use them, so files are
 * closed before their folder is removed.
 */
#include "core/history/DuplicateList.h"
#include "core/history/HistorySearchWorker.h"
#include "core/history/MyDataProvider.h"
#include "core/history/LockWaiter.h"
#include "db/HistoryTestUtil.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/filename.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace {

using namespace historytest;
namespace fs = std::filesystem;

// The column order is part of the check. The last three are the ones the first schema lacks, so an
// upgraded file, which gains them at the end, and a new file must come out alike.
constexpr const char* kAllColumns = "id,created,title,type,description,data,datasize,appname,apptitle,starred,tags,url,";

// A provider whose background search the tests can drive directly.
class Provider : public MyDataProvider
{
public:
    using MyDataProvider::m_searchWorker;
};

int Scalar(MyDataProvider& p, const char* sql)
{
    return p.GetDatabase()->ExecuteScalar(sql);
}

// Reads the bytes as they are on disk, which lets a test look for clear text in a file. A file
// that cannot be opened gives an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Posts an unfiltered search and waits (with a deadline) for its result.
std::optional<HistorySearchResult> SearchAll(HistorySearchWorker& worker)
{
    // A null filter asks for every clip. The result arrives from another thread, so it is polled
    // for every 5 ms; after 10 seconds the function gives up with nullopt, and a stuck worker
    // fails the test instead of hanging it.
    worker.Post(nullptr, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (auto r = worker.TakeResult())
            return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

// The background search works, with the key the file has now.
void ExpectWorkerFinds(Provider& p, size_t rows)
{
    // The worker is dereferenced next, so its absence has to end the helper here. As with any
    // ASSERT in a helper, the calling test goes on.
    ASSERT_TRUE(p.HasSearchWorker());
    const auto found = SearchAll(*p.m_searchWorker);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->error, "");
    EXPECT_EQ(found->rows.size(), rows);
}

// A new entry's id is above 0. In a fresh file the ids run from 1 in the order of the texts, which
// the lock test uses when it asks for clips 1 and 2.
void AddTextClips(MyDataProvider& p, const std::vector<wxString>& texts)
{
    DuplicateList none(0, &p);
    for (const wxString& text : texts)
        ASSERT_GT(p.AddNewLogEntry(TextClip(text), &none, false), 0);
}

// Collects what FillTree hands out, so a test can count the clips listed. Root items are ignored.
struct ListRows : ClipListSink
{
    void AddRootItem(const wxString&, int) override {}
    void AddItem(const wxString& title, int id, int type, int starred, const wxString& url) override
    {
        rows.push_back(ClipListRow{id, title, type, starred, url});
    }
    std::vector<ClipListRow> rows;
};

TEST(HistoryProvider, NewFileGetsTheFullSchema)
{
    testsupport::TempDir dir;
    const wxString path = dir.File("history.db");

    // A missing file in a folder that exists counts as an empty history: status Read with no
    // clips. A missing folder gives Failed instead, as ReadFileInfoTellsWhatIsThere checks.
    const HistoryFileInfo before = MyDataProvider::ReadFileInfo(path, 30);
    EXPECT_EQ(before.status, HistoryFileInfo::Read);
    EXPECT_EQ(before.clips, 0);
    EXPECT_FALSE(fs::exists(path.utf8_string())) << "the preview must not create the file";

    LogCapture log;
    Provider p;
    ASSERT_TRUE(p.Open(path, ""));
    EXPECT_TRUE(p.IsOpen());
    EXPECT_FALSE(p.IsEncrypted());
    EXPECT_TRUE(p.HasSearchWorker());
    EXPECT_EQ(ColumnNames(*p.GetDatabase(), "log"), kAllColumns);
    EXPECT_EQ(ColumnNames(*p.GetDatabase(), "options"), "key,value,");
    EXPECT_EQ(p.ReadOptionsString("tags"), ",Important,Work,Private,");
    // A key that is not there reads as an empty string, so a caller cannot tell it from an empty
    // value.
    EXPECT_EQ(p.ReadOptionsString("no such key"), "");
    EXPECT_EQ(log.ErrorText(), "");

    // Texts with quotes are bound, never spliced into the SQL.
    EXPECT_TRUE(p.WriteOptionsString("it's", "a 'quoted' value"));
    EXPECT_EQ(p.ReadOptionsString("it's"), "a 'quoted' value");
    // The key already has the default labels, so this write has to replace a row where the one
    // above added one.
    EXPECT_TRUE(p.WriteOptionsString("tags", ",a,b,"));
    EXPECT_EQ(p.ReadOptionsString("tags"), ",a,b,");

    p.Close();
    EXPECT_FALSE(p.IsOpen());
    EXPECT_FALSE(p.HasSearchWorker());
    p.Close();  // closing twice is harmless
}

TEST(HistoryProvider, MemoryDatabaseHasNoWorkerAndForgetsOnClose)
{
    MyDataProvider p;
    ASSERT_TRUE(p.Open(":memory:", ""));
    EXPECT_FALSE(p.HasSearchWorker());
    EXPECT_EQ(ColumnNames(*p.GetDatabase(), "log"), kAllColumns);
    p.GetDatabase()->ExecuteUpdate("INSERT INTO log(title) VALUES('x');");
    EXPECT_EQ(Scalar(p, "SELECT count(*) FROM log"), 1);
    p.Close();
    // A memory database lives as long as its connection. Opening the name again makes a new one,
    // with the schema but none of the rows.
    ASSERT_TRUE(p.Open(":memory:", ""));
    EXPECT_EQ(Scalar(p, "SELECT count(*) FROM log"), 0);
}

// The first schema (9 columns, no options table) and the second (11 columns
// with options) as older versions of the program left them.
const char* kFirstSchema =
    "CREATE TABLE log(id INTEGER PRIMARY KEY AUTOINCREMENT,created TIMESTAMP not null default CURRENT_TIMESTAMP,"
    "title CHAR(55) not null default '',type INTEGER not null default 0,description  TEXT not null default '',"
    "data TEXT not null default '',datasize INTEGER not null default 0,appname CHAR(20) not null default '',"
    "apptitle CHAR(100) not null default '');";
// Applied on top of the first schema: 9 columns plus starred and tags make 11. The stored label
// differs from the defaults, so the test can tell a kept value from one written by the upgrade.
const char* kSecondSchemaExtra =
    "ALTER TABLE log ADD starred INTEGER not null default 0;"
    "ALTER TABLE log ADD tags TEXT not null default ',';"
    "CREATE TABLE options(key CHAR(30) PRIMARY KEY not null default '', value TEXT not null default '');"
    "INSERT INTO options VALUES('tags', ',Mine,');";

// Without a date the created column is left out of the statement and the schema's default fills it
// in. The first four placeholders are the same in both statements, so just the fifth binding
// depends on the date.
void AddOldRow(wxSQLite3::Database& db, const wxString& title, int type, const MCContentDataBase& clip,
               const char* created = nullptr)
{
    auto st = db.PrepareStatement(created
        ? "INSERT INTO log(title, type, data, datasize, created) VALUES(?, ?, ?, ?, ?);"
        : "INSERT INTO log(title, type, data, datasize) VALUES(?, ?, ?, ?);");
    const wxMemoryBuffer blob = Blob(clip);
    st.Bind(1, title);
    st.Bind(2, type);
    st.Bind(3, blob);
    st.Bind(4, int(blob.GetDataLen()));
    if (created)
        st.Bind(5, created);
    st.ExecuteUpdate();
}

// A clip with a text and an HTML format. The header is placed inside the HTML preamble as it
// stands, so it must bring its own line end; the upgrade has to find the SourceURL there.
MCContentDataBase HtmlClip(const char* header)
{
    MCContentDataBase clip;
    clip.AddTextFormat("page text");
    auto html = std::make_shared<MCFormatData>();
    html->name = kFormatHtml;
    html->id = GetFormatIdFromName(kFormatHtml);
    const std::string body = std::string("Version:0.9\r\nStartHTML:0000000105\r\n") + header + "<html></html>";
    html->data.AppendData(body.data(), body.size());
    clip.AddFormat(html);
    return clip;
}

// Uses a bare connection, because the provider would upgrade the file as it opened it. The second
// schema is the first plus its additions, as an old file would have gained them.
void MakeOldFile(const wxString& path, bool second)
{
    wxSQLite3::Database db;
    db.Open(path);
    db.ExecuteUpdate(kFirstSchema);
    if (second)
        db.ExecuteUpdate(kSecondSchemaExtra);
    AddOldRow(db, "plain", ClipTypeText, TextClip("plain"));
    AddOldRow(db, "with url", ClipTypeHtml, HtmlClip("SourceURL:https://example.org/page\r\n"));
    AddOldRow(db, "data url", ClipTypeHtml, HtmlClip("SourceURL:data:text/html,x\r\n"));
    // An HTML-typed row whose blob is damaged must not stop the upgrade.
    db.ExecuteUpdate("INSERT INTO log(title, type, data) VALUES('broken', 3, x'78DEADBEEF');");
    db.Close();
}

TEST(HistoryProvider, OlderSchemasAreUpgradedInPlace)
{
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "second schema" : "first schema");
        testsupport::TempDir dir;
        const wxString path = dir.File("old.db");
        MakeOldFile(path, second);

        LogCapture log;
        MyDataProvider p;
        ASSERT_TRUE(p.Open(path, ""));
        EXPECT_EQ(log.ErrorText(), "");
        auto& db = *p.GetDatabase();
        EXPECT_EQ(ColumnNames(db, "log"), kAllColumns);
        // The second schema's own label must survive. The first had no options table, so the
        // defaults are written along with it.
        EXPECT_EQ(p.ReadOptionsString("tags"), second ? ",Mine," : ",Important,Work,Private,");

        auto rs = db.ExecuteQuery("SELECT title, starred, tags, url FROM log ORDER BY id;");
        std::vector<std::string> rows;
        while (rs.NextRow())
            rows.push_back((rs.GetString(0) + "|" + rs.GetString(1) + "|" + rs.GetString(2) + "|" + rs.GetString(3))
                               .utf8_string());
        // Each row reads title|starred|tags|url. The https address is taken over from the HTML;
        // the data: address and the damaged clip leave url empty, as does the plain text.
        EXPECT_EQ(rows, (std::vector<std::string>{"plain|0|,|", "with url|0|,|https://example.org/page",
                                                  "data url|0|,|", "broken|0|,|"}));
        p.Close();

        // A current file is left as it is.
        ASSERT_TRUE(p.Open(path, ""));
        EXPECT_EQ(ColumnNames(*p.GetDatabase(), "log"), kAllColumns);
    }
}

TEST(HistoryProvider, KeysAreCheckedOnOpenWithoutLogging)
{
    testsupport::TempDir dir;
    const wxString path = dir.File("secret.db");
    {
        MyDataProvider p;
        ASSERT_TRUE(p.Open(path, wxString::FromUTF8("pässword")));
        EXPECT_TRUE(p.IsEncrypted());
        p.GetDatabase()->ExecuteUpdate("INSERT INTO log(title) VALUES('hidden');");
    }
    // The provider above has gone out of scope, so its file is closed and complete when its bytes
    // are searched for the title.
    EXPECT_EQ(Slurp(path.utf8_string()).find("hidden"), std::string::npos);

    LogCapture log;
    MyDataProvider p;
    EXPECT_FALSE(p.Open(path, ""));
    EXPECT_FALSE(p.IsOpen());
    EXPECT_FALSE(p.Open(path, "wrong"));
    EXPECT_FALSE(p.HasSearchWorker());
    EXPECT_EQ(log.All(), "") << "a wrong password is not an error to report";
    // The same object that failed twice must still open the file with the right key, so a failed
    // open may leave nothing behind that gets in the way.
    ASSERT_TRUE(p.Open(path, wxString::FromUTF8("pässword")));
    EXPECT_EQ(Scalar(p, "SELECT count(*) FROM log"), 1);
}

TEST(HistoryProvider, OpenFailureIsLoggedWithThePrimaryCode)
{
    LogCapture log;
    MyDataProvider p;
    EXPECT_FALSE(p.Open("/nonexistent-folder-kestrivon/x.db", ""));
    EXPECT_FALSE(p.IsOpen());
    // 14 is SQLITE_CANTOPEN: SQLite creates a missing file but not the folder it belongs in.
    EXPECT_TRUE(log.Has("Can't open database: /nonexistent-folder-kestrivon/x.db.\nError (14): ")) << log.All();
}

TEST(HistoryProvider, ReKeyChangesAndRemovesTheKey)
{
    testsupport::TempDir dir;
    const wxString path = dir.File("rekey.db");
    Provider p;
    ASSERT_TRUE(p.Open(path, "one"));
    p.GetDatabase()->ExecuteUpdate("INSERT INTO log(title) VALUES('kept');");

    // The search worker has to follow the change as well; a worker left on the old key could not
    // read the rewritten pages.
    p.ReKey("two");
    ExpectWorkerFinds(p, 1);  // so it has the new key
    {
        // A second connection shows that the file itself has changed and not just the state of p.
        // It closes at the end of the block, before the next ReKey has to rewrite the file.
        MyDataProvider other;
        EXPECT_FALSE(other.Open(path, "one"));
        EXPECT_TRUE(other.Open(path, "two"));
    }

    // An empty key removes the encryption.
    p.ReKey("");
    EXPECT_TRUE(p.IsEncrypted()) << "keeps its answer until reopened";
    p.Close();
    // A plain SQLite file starts with these 16 bytes, the last of which is zero. The length is
    // given because a std::string built from the literal alone would stop at that zero and hold
    // 15.
    EXPECT_EQ(Slurp(path.utf8_string()).substr(0, 16), std::string("SQLite format 3\0", 16));
    ASSERT_TRUE(p.Open(path, ""));
    EXPECT_FALSE(p.IsEncrypted());
    EXPECT_EQ(Scalar(p, "SELECT count(*) FROM log"), 1);
}

TEST(HistoryProvider, FailedReKeyThrowsAndKeepsTheOldKeyWorking)
{
    testsupport::TempDir dir;
    const wxString path = dir.File("busy.db");
    Provider p;
    ASSERT_TRUE(p.Open(path, "old"));
    p.GetDatabase()->ExecuteUpdate("INSERT INTO log(title) VALUES('row');");
    // The change is meant to run into a lock, so a short wait keeps the test quick.
    p.GetDatabase()->SetBusyTimeout(50);

    {
        // Another connection holds the write lock, so rewriting the pages
        // cannot start.
        wxSQLite3::Database blocker;
        blocker.Open(path, "old");
        // BEGIN IMMEDIATE takes the write lock at once. The insert stays uncommitted and is rolled
        // back below, so 'pending' never shows up in the counts.
        blocker.ExecuteUpdate("BEGIN IMMEDIATE; INSERT INTO log(title) VALUES('pending');");
        // Caught by hand because the result code matters too: the caller must learn that the file
        // was busy, not merely that something failed.
        try {
            p.ReKey("new");
            FAIL() << "the change cannot succeed while the file is locked";
        } catch (const wxSQLite3::Exception& e) {
            EXPECT_EQ(PrimaryResultCode(e), SQLITE_BUSY);
        }
        blocker.ExecuteUpdate("ROLLBACK;");
    }

    // Still open and usable on the old key, background search included.
    EXPECT_TRUE(p.IsOpen());
    p.GetDatabase()->ExecuteUpdate("INSERT INTO log(title) VALUES('after');");
    // The two rows are 'row', from before the failed change, and 'after', written on the old key
    // since.
    EXPECT_EQ(Scalar(p, "SELECT count(*) FROM log"), 2);
    ExpectWorkerFinds(p, 2);
    p.Close();

    MyDataProvider again;
    // The file must not have taken the new key halfway: the new one is refused and the old one
    // still reads both rows.
    EXPECT_FALSE(again.Open(path, "new"));
    ASSERT_TRUE(again.Open(path, "old"));
    EXPECT_EQ(Scalar(again, "SELECT count(*) FROM log"), 2);

    // A database in memory cannot be re-keyed at all; it stays usable.
    MyDataProvider memory;
    ASSERT_TRUE(memory.Open(":memory:", ""));
    EXPECT_THROW(memory.ReKey("x"), wxSQLite3::Exception);
    EXPECT_EQ(Scalar(memory, "SELECT count(*) FROM log"), 0);

    MyDataProvider closed;
    // A provider that was never opened throws as well; there is no file whose key could change.
    EXPECT_THROW(closed.ReKey("x"), wxSQLite3::Exception);
}

TEST(HistoryProvider, SaveDBToFileReplacesTheTargetOnlyWhenComplete)
{
    testsupport::TempDir dir;
    MyDataProvider p;
    ASSERT_TRUE(p.Open(":memory:", ""));
    p.GetDatabase()->ExecuteUpdate("INSERT INTO log(title) VALUES('a'); INSERT INTO log(title) VALUES('b');");

    // The target already holds something that is not a database, so a copy that merely opened and
    // wrote into it would fail.
    const std::string target = dir.File("saved.db");
    { std::ofstream(target) << "an older file"; }
    ASSERT_TRUE(p.SaveDBToFile(target));
    {
        MyDataProvider copy;
        ASSERT_TRUE(copy.Open(target, ""));
        EXPECT_EQ(Scalar(copy, "SELECT count(*) FROM log"), 2);
        EXPECT_EQ(copy.ReadOptionsString("tags"), ",Important,Work,Private,");
    }

    // Failures: a target that is a folder, a folder that does not exist.
    // Neither may touch what is there nor leave a temporary file behind.
    const std::string folderTarget = dir.File("a-folder");
    fs::create_directory(folderTarget);
    std::ofstream(folderTarget + "/inside") << "keep me";
    LogCapture log;
    EXPECT_FALSE(p.SaveDBToFile(folderTarget));
    // The folder must still be there with its content, so the save may not clear the target's
    // place before it knows that it can fill it.
    EXPECT_EQ(Slurp(folderTarget + "/inside"), "keep me");
    EXPECT_FALSE(p.SaveDBToFile(dir.File("missing/saved.db")));
    EXPECT_TRUE(log.Has("Can't save database to file: ")) << log.All();

    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.Path()))
        left.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared.
    // Any temporary file left by the failed saves would turn up here.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a-folder", "saved.db"}));
}

// Sets the process's umask while it exists.
class UmaskGuard
{
public:
    // umask() returns the mask it replaces, which the destructor puts back. The mask belongs to
    // the whole process, so it also applies to files that other threads create meanwhile.
    explicit UmaskGuard(mode_t mask) : m_previous(umask(mask)) {}
    ~UmaskGuard() { umask(m_previous); }

private:
    mode_t m_previous;
};

// Clipboard history is private: the database, its journals and saved copies
// are 0600 whatever the umask, encrypted or not.
TEST(HistoryProvider, FilesAreTheUsersAloneWhateverTheUmask)
{
    // Returns the permission bits without the file type, or -1 if the file is not there. A journal
    // that was never created therefore fails the comparison with 0600.
    auto modeOf = [](const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    struct Case
    {
        // A mask only takes bits away. A file asked for as 0666 would become 0644 under 022 and
        // stay 0666 under 0, so 0600 has to be requested or set by the program itself. Under 077
        // the mask alone would give 0600.
        mode_t umask;
        const char* key;
        const char* journal; // the journal mode the file is written in
    } const cases[] = {
        {022, "", "delete"}, {0, "", "wal"}, {077, "", "delete"}, {002, "secret", "delete"}, {0, "secret", "delete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.umask << " " << c.key << " " << c.journal);
        testsupport::TempDir dir;
        const std::string path = dir.File("history.db");
        // Set after the folder is made and before the file is, so the history, its journals and
        // the copy are created under the mask.
        const UmaskGuard mask(c.umask);
        {
            MyDataProvider p;
            ASSERT_TRUE(p.Open(wxString::FromUTF8(path), c.key));
            p.GetDatabase()->ExecuteUpdate(wxString::Format("PRAGMA journal_mode = %s;", c.journal));
            DuplicateList list(0, &p);
            // The transaction stays open while the modes are read. In "delete" mode the rollback
            // journal exists during a write transaction and is removed by the commit.
            p.Begin();
            ASSERT_GT(p.AddNewLogEntry(TextClip("private"), &list, false), 0);
            EXPECT_EQ(modeOf(path), 0600);
            // SQLite puts its journal next to the database and adds the suffix to the full name.
            // Write-ahead logging also uses a shared index file, "-shm", checked below.
            const std::string journal = path + (std::string(c.journal) == "wal" ? "-wal" : "-journal");
            EXPECT_EQ(modeOf(journal), 0600) << journal;
            if (std::string(c.journal) == "wal") {
                EXPECT_EQ(modeOf(path + "-shm"), 0600);
            }
            p.Commit();
            ASSERT_TRUE(p.SaveDBToFile(wxString::FromUTF8(dir.File("copy.db"))));
            EXPECT_EQ(modeOf(dir.File("copy.db")), 0600);
        }
    }
}

// The copy is always a plain database, also of an encrypted history: the
// cipher library's page backup cannot write one from an encrypted source.
TEST(HistoryProvider, SaveDBToFileWritesAPlainCopyOfAnyHistory)
{
    struct Case
    {
        bool inMemory;
        const char* key;
        const char* journal;
    } const cases[] = {
        {true, "", "memory"}, {false, "", "delete"}, {false, "", "wal"},
        {false, "secret", "delete"}, {false, "secret", "wal"}, {false, "\xC3\xA9t\xC3\xA9", "delete"},
    };
    // Part of the text of every clip, so finding it in a file's raw bytes means that the file
    // holds history in clear.
    const std::string marker = "plain-copy-marker-text";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inMemory << " " << c.key << " " << c.journal);
        testsupport::TempDir dir;
        const std::string source = c.inMemory ? std::string(":memory:") : dir.File("history.db");
        const wxString key = wxString::FromUTF8(c.key);
        MyDataProvider p;
        ASSERT_TRUE(p.Open(wxString::FromUTF8(source), key));
        if (!c.inMemory)
            p.GetDatabase()->ExecuteUpdate(wxString::Format("PRAGMA journal_mode = %s;", c.journal));
        // The 40 clips get ids 1 to 40, and the delete below then removes 36 to 40. That leaves 35
        // rows with a highest id of 35, while the autoincrement counter stays at 40.
        DuplicateList list(0, &p);
        p.Begin();
        for (int i = 0; i < 40; ++i)
            ASSERT_GT(p.AddNewLogEntry(TextClip(wxString::Format("%s %d", marker, i)), &list, false), 0);
        p.Commit();
        // A gap at the end: the copy must keep the autoincrement counter.
        p.GetDatabase()->ExecuteUpdate("DELETE FROM log WHERE id > 35; UPDATE log SET starred = 1 WHERE id = 7;");
        ASSERT_TRUE(p.WriteOptionsString("probe", "kept"));

        const std::string target = dir.File("copy.db");
        { std::ofstream(target) << "an older file"; }
        ASSERT_TRUE(p.SaveDBToFile(wxString::FromUTF8(target)));

        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(int(st.st_mode & 07777), 0600);
        // Nothing but the source's own files and the copy is left behind.
        for (const auto& e : fs::directory_iterator(dir.Path())) {
            // rfind with position 0 tests for a prefix, so "history.db-wal" and the other
            // companions of the source pass, while a temporary file under another name does not.
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "copy.db" || name.rfind("history.db", 0) == 0) << name;
            // While the copy is plain by design, the encrypted source and its journals may not
            // contain the text, even after the save has read all of it.
            if (name != "copy.db" && *c.key != '\0') {
                EXPECT_EQ(Slurp(e.path().string()).find(marker), std::string::npos) << name;
            }
        }

        // The source goes on as it was, with its key.
        EXPECT_EQ(p.IsEncrypted(), *c.key != '\0');
        // Written after the save, so it is in the source but not in the copy. The queries compared
        // below leave the number of options out, as that now differs by one.
        EXPECT_TRUE(p.WriteOptionsString("after", "save"));

        MyDataProvider copy;
        ASSERT_TRUE(copy.Open(wxString::FromUTF8(target), ""));
        EXPECT_FALSE(copy.IsEncrypted());
        wxSQLite3::Database* a = p.GetDatabase();
        wxSQLite3::Database* b = copy.GetDatabase();
        // Run on both databases and compared: rows, ids, stars, the size of the clip data, the
        // counter and the number of schema entries. The source is the measure, so the expected
        // values need not be spelled out.
        for (const char* sql : {"SELECT count(*) FROM log", "SELECT max(id) FROM log", "SELECT sum(starred) FROM log",
                                "SELECT sum(length(data)) FROM log", "SELECT seq FROM sqlite_sequence WHERE name = 'log'",
                                "SELECT count(*) FROM sqlite_schema"}) {
            EXPECT_EQ(b->ExecuteScalar(sql), a->ExecuteScalar(sql)) << sql;
        }
        // Checked as a number too. A copy that merely re-inserted the rows would have 35 here and
        // would hand out id 36 again, although the source has used it already.
        EXPECT_EQ(Scalar(copy, "SELECT seq FROM sqlite_sequence WHERE name = 'log'"), 40);
        EXPECT_EQ(copy.ReadOptionsString("probe"), "kept");
        EXPECT_EQ(copy.ReadOptionsString("tags"), ",Important,Work,Private,");
        {
            // The table's definition must be the same text, not just have the same columns. The
            // block ends both result sets before the next save is tried.
            wxSQLite3::ResultSet rows = b->ExecuteQuery("SELECT sql FROM sqlite_schema WHERE name = 'log'");
            ASSERT_TRUE(rows.NextRow());
            wxSQLite3::ResultSet original = a->ExecuteQuery("SELECT sql FROM sqlite_schema WHERE name = 'log'");
            ASSERT_TRUE(original.NextRow());
            EXPECT_EQ(rows.GetString(0), original.GetString(0));
        }
        EXPECT_EQ(Scalar(copy, "SELECT count(*) FROM log WHERE id = 7 AND starred = 1"), 1);
        EXPECT_NE(Slurp(target).find(marker), std::string::npos);

        // Failure with an encrypted source too: nothing is left behind.
        LogCapture log;
        EXPECT_FALSE(p.SaveDBToFile(wxString::FromUTF8(dir.File("missing/saved.db"))));
        EXPECT_TRUE(log.Has("Can't save database to file: ")) << log.All();
        // The failed save may not create the folder it was pointed at either.
        EXPECT_FALSE(fs::exists(dir.File("missing")));
    }
}

TEST(HistoryProvider, SaveDBToFileRefusesTheOpenDatabaseItself)
{
    testsupport::TempDir dir;
    const std::string live = dir.File("live.db");
    MyDataProvider p;
    ASSERT_TRUE(p.Open(live, ""));
    LogCapture log;
    EXPECT_FALSE(p.SaveDBToFile(live));
    // The same file under another spelling, so comparing the two paths as text would not be enough
    // to notice it.
    EXPECT_FALSE(p.SaveDBToFile(dir.Path() + "/./live.db"));
    EXPECT_TRUE(log.Has("the target is the open database")) << log.All();
    // The connection still writes to the file on disk.
    EXPECT_TRUE(p.WriteOptionsString("probe", "kept"));
    p.Close();
    // Had the save put a new file in place of the open one, the connection would have gone on
    // writing to the old, unlinked file, and the value would be missing when the path is opened
    // again.
    MyDataProvider again;
    ASSERT_TRUE(again.Open(live, ""));
    EXPECT_EQ(again.ReadOptionsString("probe"), "kept");
}

TEST(HistoryProvider, VacuumThresholds)
{
    // 8192 pages of 4096 bytes are 32 MiB, and 8192 of 32768 pages are a quarter; that is just
    // enough. One free page less, or one page more in total, is not. With 65536-byte pages, 512
    // free ones make the same 32 MiB and are a quarter of 2048. An empty database needs nothing.
    struct Case { int64_t freePages, pageSize, pages; bool need; };
    for (const Case c : {Case{8192, 4096, 32768, true}, Case{8191, 4096, 32768, false},
                         Case{8192, 4096, 32769, false}, Case{512, 65536, 2048, true}, Case{0, 4096, 0, false}}) {
        SCOPED_TRACE(c.freePages);
        EXPECT_EQ(IsVacuumWorthwhile(c.freePages, c.pageSize, c.pages), c.need);
    }

    testsupport::TempDir dir;
    MyDataProvider p;
    EXPECT_FALSE(p.IsVacuumNeeded()) << "a closed provider needs nothing";
    ASSERT_TRUE(p.Open(dir.File("big.db"), ""));
    EXPECT_FALSE(p.IsVacuumNeeded());
    // Adds 40 blobs of 1 MiB each. The file is now large but has hardly a free page, so size alone
    // must not ask for a compaction.
    p.GetDatabase()->ExecuteUpdate(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
        "INSERT INTO log(data) SELECT zeroblob(1048576) FROM n;");
    EXPECT_FALSE(p.IsVacuumNeeded());
    // Deleting the rows does not shrink the file: about 40 MiB of pages become free, which is
    // above 32 MiB and nearly the whole file. The compaction then gives them back.
    p.GetDatabase()->ExecuteUpdate("DELETE FROM log;");
    EXPECT_TRUE(p.IsVacuumNeeded());
    EXPECT_TRUE(p.VacuumDB());
    EXPECT_FALSE(p.IsVacuumNeeded());
}

TEST(HistoryProvider, ReadFileInfoTellsWhatIsThere)
{
    testsupport::TempDir dir;
    const wxString current = dir.File("current.db");
    {
        MyDataProvider p;
        ASSERT_TRUE(p.Open(current, ""));
        p.GetDatabase()->ExecuteUpdate(
            "INSERT INTO log(type, starred, created) VALUES(1, 0, datetime('now', 'localtime'));"
            "INSERT INTO log(type, starred, created) VALUES(5, 1, datetime('now', 'localtime', '-40 days'));"
            "INSERT INTO log(type, starred, created) VALUES(5, 0, datetime('now', 'localtime', '-40 days'));"
            "INSERT INTO log(type, starred, created) VALUES(5, 0, datetime('now', 'localtime', '-10 days'));");
        // The file is open meanwhile: the preview has its own connection.
        const HistoryFileInfo info = MyDataProvider::ReadFileInfo(current, 30);
        EXPECT_EQ(info.status, HistoryFileInfo::Read);
        EXPECT_EQ(info.clips, 4);
        EXPECT_EQ(info.starred, 1);
        // With a limit of 30 days just the third row counts. The first is not of type 5, the
        // second has a star and the fourth is 10 days old. A limit of 0 expires nothing.
        EXPECT_EQ(info.expiredImages, 1);
        EXPECT_EQ(MyDataProvider::ReadFileInfo(current, 0).expiredImages, 0);
    }

    // A first-schema file has no stars: old images count whatever.
    const wxString first = dir.File("first.db");
    {
        wxSQLite3::Database db;
        db.Open(first);
        db.ExecuteUpdate(kFirstSchema);
        db.ExecuteUpdate("INSERT INTO log(type, created) VALUES(5, datetime('now', 'localtime', '-40 days'));"
                         "INSERT INTO log(type, created) VALUES(5, datetime('now', 'localtime', '-40 days'));");
    }
    // The preview has to cope with the missing starred column without upgrading the file; both old
    // images count, since neither can have a star.
    const HistoryFileInfo old = MyDataProvider::ReadFileInfo(first, 30);
    EXPECT_EQ(old.status, HistoryFileInfo::Read);
    EXPECT_EQ(old.clips, 2);
    EXPECT_EQ(old.starred, 0);
    EXPECT_EQ(old.expiredImages, 2);

    const wxString encrypted = dir.File("encrypted.db");
    { MyDataProvider p; ASSERT_TRUE(p.Open(encrypted, "k")); }
    // Not a database at all. It gives the same status as the encrypted file, since without the key
    // neither can be read as one.
    const std::string text = dir.File("notes.txt");
    std::ofstream(text) << std::string(5000, 'x');
    const wxString snippets = dir.File("snippets.db");
    { wxSQLite3::Database db; db.Open(snippets); db.ExecuteUpdate("CREATE TABLE tree(id INTEGER);"); }

    LogCapture log;
    struct Case { wxString path; int status; };
    // A proper database without a log table is readable and simply has no clips. Failed is kept
    // for a file that cannot be opened at all, here because its folder is missing.
    for (const Case& c : {Case{encrypted, HistoryFileInfo::NotReadable}, Case{text, HistoryFileInfo::NotReadable},
                          Case{snippets, HistoryFileInfo::Read},
                          Case{dir.File("missing/history.db"), HistoryFileInfo::Failed}}) {
        SCOPED_TRACE(c.path.utf8_string());
        const HistoryFileInfo info = MyDataProvider::ReadFileInfo(c.path, 30);
        EXPECT_EQ(info.status, c.status);
        EXPECT_EQ(info.clips + info.starred + info.expiredImages, 0);
    }
    EXPECT_EQ(log.ErrorText(), "") << "the preview never reports at error level";
    EXPECT_TRUE(log.Has("Could not preview history database. Error (14): ")) << log.All();
}

TEST(HistoryProvider, ClosedProviderAssertsAndFails)
{
    // Catches the assertions that would otherwise interrupt the run. The four calls below must
    // each raise one and still return their failure value.
    AssertCounter asserts;
    MyDataProvider p;
    EXPECT_EQ(p.ReadOptionsString("tags"), "");
    EXPECT_FALSE(p.WriteOptionsString("tags", "x"));
    EXPECT_FALSE(p.SaveDBToFile("/tmp/never-written.db"));
    EXPECT_FALSE(p.VacuumDB());
    EXPECT_EQ(asserts.Count(), 4);
    EXPECT_NE(asserts.Last().find("db && db->IsOpen()"), std::string::npos) << asserts.Last();
    EXPECT_NE(asserts.Last().find("Database should be opened"), std::string::npos) << asserts.Last();
    // Begin() has no return value to fail with, so it throws. It comes after the count, which
    // stays at the four calls above.
    EXPECT_THROW(p.Begin(), wxSQLite3::Exception);
}

// Another connection holding the file with an exclusive lock (as another
// program would): the window's connection gives up on it, logs no error and
// tells its observer; from then on it waits for nothing until told the file
// is free, which a waiter finds out off the caller's thread. (The user's
// changes wait for such a lock instead: SearchWorkerTest's
// ChangesUnderAnotherProgramsLockWaitForIt.)
TEST(HistoryProvider, AnotherProgramsLockIsToldAndWaitedForElsewhere)
{
    struct Step
    {
        // Each step is run twice, first under the lock, where it must return false, and again once
        // the file is free, where it must return true.
        const char* name;
        std::function<bool(MyDataProvider&)> run; // true: it did its work
    };
    const Step steps[] = {
        {"list", [](MyDataProvider& p) {
             ListRows rows;
             return p.FillTree(rows, nullptr, 100) && rows.rows.size() == 2;
         }},
        {"labels", [](MyDataProvider& p) { return !p.ReadOptionsString("tags").empty(); }},
        {"paste", [](MyDataProvider& p) { return p.GetClipboardContentDataBase(1, false) != nullptr; }},
        {"preview", [](MyDataProvider& p) {
             ClipPreviewData data;
             return p.GetClipPreviewData(2, data);
         }},
    };
    for (const char* key : {"", "secret"}) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.name) + (*key ? ", encrypted" : ""));
            testsupport::TempDir dir;
            const wxString path = dir.File("history.db");
            {
                MyDataProvider seed;
                ASSERT_TRUE(seed.Open(path, ""));
                AddTextClips(seed, {"first", "second"});
                if (*key) {
                    // The seed is filled as a plain file and encrypted afterwards, then closed at
                    // the end of the block so that it holds no lock of its own.
                    ASSERT_TRUE(seed.ReKey(key));
                }
            }
            MyDataProvider p;
            int told = 0;
            // Counts the reports. The count must reach 1 under the lock and stay there after the
            // retry, so a step that succeeds reports nothing.
            p.SetLockObserver([&] { ++told; });
            ASSERT_TRUE(p.Open(path, key));

            auto other = std::make_unique<wxSQLite3::Database>();
            other->Open(path, key);
            // Outside write-ahead mode an exclusive transaction keeps readers out as well as
            // writers, which matters because these steps only need to read.
            other->ExecuteUpdate("BEGIN EXCLUSIVE;");
            LogCapture log;
            EXPECT_FALSE(step.run(p));
            EXPECT_TRUE(log.Errors().empty()) << log.All();
            EXPECT_EQ(told, 1);
            EXPECT_TRUE(p.IsLockMet());
            EXPECT_EQ(p.GetDatabase()->GetBusyTimeout(), 0) << "the next statements must not wait either";

            // Atomic because the waiter sets it from its own thread, and declared first so that it
            // is still there for as long as the waiter may call back.
            std::atomic<bool> free{false};
            history::LockWaiter waiter(path, key, [&] { free = true; });
            EXPECT_TRUE(waiter.IsWaiting());
            EXPECT_FALSE(free.load());
            // Nothing was changed, so the commit does no more than release the lock the waiter is
            // watching.
            other->ExecuteUpdate("COMMIT;");
            ASSERT_TRUE(testsupport::WaitUntil([&] { return free.load(); }));
            EXPECT_FALSE(waiter.IsWaiting());

            // The waiter's callback just sets the flag, so the provider has to be told by hand.
            // This brings back its usual busy timeout, which had been 0 since it met the lock.
            p.LockFreed();
            EXPECT_EQ(p.GetDatabase()->GetBusyTimeout(), MyDataProvider::kWindowBusyMs);
            EXPECT_TRUE(step.run(p));
            EXPECT_EQ(told, 1);
        }
    }
}

// Opened while the file is held: the failure says so (the key is not
// known to be wrong), and the waiter needs the key the open was tried with.
TEST(HistoryProvider, AnOpenThatMeetsALockSaysSo)
{
    for (const char* key : {"", "secret"}) {
        SCOPED_TRACE(*key ? "encrypted" : "plain");
        testsupport::TempDir dir;
        const wxString path = dir.File("history.db");
        {
            MyDataProvider seed;
            ASSERT_TRUE(seed.Open(path, ""));
            AddTextClips(seed, {"first"});
            if (*key) {
                ASSERT_TRUE(seed.ReKey(key));
            }
        }
        // A plain file shows SQLite's header to anyone, while an encrypted one does not, which is
        // how the need for a key can be seen without opening the database.
        EXPECT_EQ(history::HasPlainDatabaseHeader(path), *key == '\0');
        wxSQLite3::Database other;
        other.Open(path, key);
        other.ExecuteUpdate("BEGIN EXCLUSIVE;");
        LogCapture log;
        MyDataProvider p;
        EXPECT_FALSE(p.Open(path, key));
        // Open() returns false for a lock as it does for a wrong key, so this is what tells the
        // two apart. The successful open below clears it.
        EXPECT_TRUE(p.OpenMetLock());
        EXPECT_TRUE(log.Errors().empty()) << log.All();
        other.ExecuteUpdate("COMMIT;");
        EXPECT_TRUE(p.Open(path, key));
        EXPECT_FALSE(p.OpenMetLock());
        // A wrong key is no lock.
        if (*key) {
            // The lock is gone by now, so the failure comes from the key and must not be reported
            // as a lock, or the caller would wait for something that never ends.
            EXPECT_FALSE(p.Open(path, "wrong"));
            EXPECT_FALSE(p.OpenMetLock());
        }
    }
}

TEST(HistoryProvider, ErrorRecordsShowThePrimaryCode)
{
    // The primary code is the low byte of the extended one. 1000 is 3 * 256 + 232, which gives 232
    // although it is no SQLite code; SQLITE_CONSTRAINT_UNIQUE is 8 * 256 + 19, which gives 19,
    // SQLITE_CONSTRAINT. A code below 256 stays as it is.
    EXPECT_EQ(PrimaryResultCode(wxSQLite3::Exception(1000, "No Database opened")), 232);
    EXPECT_EQ(PrimaryResultCode(wxSQLite3::Exception(SQLITE_CONSTRAINT_UNIQUE, "x")), SQLITE_CONSTRAINT);
    EXPECT_EQ(PrimaryResultCode(wxSQLite3::Exception(SQLITE_BUSY, "x")), SQLITE_BUSY);
}

} // namespace
