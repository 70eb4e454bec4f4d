#include "core/clips/ClipData.h"
#include "core/history/ClipCommands.h"
#include "core/history/ClipDeleteJob.h"
#include "core/history/DuplicateList.h"
#include "core/history/HistorySearchWorker.h"
#include "core/history/LockWaiter.h"
#include "core/history/MyDataProvider.h"
#include "db/SQLite.h"
#include "db/UnicodeFunctions.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Set by search_started(), a function every new connection of this process
// gets, so a test knows a worker's query is under way.
std::atomic<int> g_searchesStarted{0};

void SearchStarted(sqlite3_context* ctx, int, sqlite3_value**)
{
    ++g_searchesStarted;
    sqlite3_result_int(ctx, 1);
}

// failing_below(id, n): an error for ids under n, true otherwise.
void FailingBelow(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_int(argv[0]) < sqlite3_value_int(argv[1]))
        sqlite3_result_error(ctx, "old clip unreadable", -1);
    else
        sqlite3_result_int(ctx, 1);
}

// While set, the pages every closing connection read from its file (its
// cache misses) are added up.
std::atomic<bool> g_countReads{false};
std::atomic<int64_t> g_pagesRead{0};

int OnClose(unsigned event, void*, void* db, void*)
{
    int current = 0;
    int highest = 0;
    if (event == SQLITE_TRACE_CLOSE && g_countReads
        && sqlite3_db_status(static_cast<sqlite3*>(db), SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0)
            == SQLITE_OK)
        g_pagesRead += current;
    return 0;
}

// held_search(): a search's read that stops inside it while the gate is
// shut, so that the search holds the file for as long as a test wants, on
// a machine of any speed.
struct SearchGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool shut = false;
    int entered = 0;
} g_gate;

void HeldSearch(sqlite3_context* ctx, int, sqlite3_value**)
{
    std::unique_lock<std::mutex> lock(g_gate.mutex);
    ++g_gate.entered;
    g_gate.changed.notify_all();
    g_gate.changed.wait(lock, [] { return !g_gate.shut; });
    sqlite3_result_int(ctx, 1);
}

// search_while_written(): run by a trigger of the file in the change's own
// statement, once armed: a search gets under way and holds the file before
// the change is committed.
std::function<void()> g_searchWhileWritten;

void SearchWhileWritten(sqlite3_context* ctx, int, sqlite3_value**)
{
    if (const std::function<void()> start = std::exchange(g_searchWhileWritten, nullptr))
        start();
    sqlite3_result_null(ctx);
}

int AddTestFunctions(sqlite3* db, char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_CLOSE, &OnClose, nullptr);
    const struct
    {
        const char* name;
        int args;
        void (*func)(sqlite3_context*, int, sqlite3_value**);
        int flags;
    } functions[] = {{"search_started", 0, &SearchStarted, 0},
                     {"failing_below", 2, &FailingBelow, 0},
                     {"held_search", 0, &HeldSearch, 0},
                     // Run by a trigger of an untrusted schema.
                     {"search_while_written", 0, &SearchWhileWritten, SQLITE_INNOCUOUS}};
    for (const auto& f : functions)
        if (const int rc =
                sqlite3_create_function(db, f.name, f.args, SQLITE_UTF8 | f.flags, nullptr, f.func, nullptr, nullptr);
            rc != SQLITE_OK)
            return rc;
    return SQLITE_OK;
}

// A condition that never finishes on its own: only an interrupt ends it.
const wxString kEndless =
    wxS(" id IN (WITH RECURSIVE c(x) AS (SELECT search_started() UNION ALL SELECT x + 1 FROM c) "
        "SELECT x FROM c) ");

FilterHelper Like(const wxString& pattern)
{
    FilterHelper f;
    f.AddCondition(wxS("title LIKE ?"), true);
    f.AddTextParam(pattern);
    return f;
}

// Rows as "id|title|type|starred|url", every field compared.
std::vector<std::string> RowTexts(const std::vector<ClipListRow>& rows)
{
    std::vector<std::string> texts;
    for (const ClipListRow& r : rows)
        texts.push_back(wxString::Format("%d|%s|%d|%d|%s", r.id, r.title, r.type, r.starred, r.url).utf8_string());
    return texts;
}

FilterHelper Endless()
{
    FilterHelper f;
    f.AddCondition(kEndless, true);
    return f;
}

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds deadline = 5s)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

void RegisterFunctions()
{
    RegisterUnicodeSqlExtension();
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&AddTestFunctions));
}

class SearchWorker : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterFunctions(); }

    void SetUp() override
    {
        path = dir.File("history.db");
        main.Open(path);
        main.ExecuteUpdate(
            "CREATE TABLE log(id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, type INTEGER, "
            "starred INTEGER, url TEXT);");
        main.ExecuteUpdate("INSERT INTO log(title, type, starred, url) VALUES"
                           "('alpha', 1, 0, 'http://example.org/a'), ('beta', 3, 1, NULL),"
                           "('Alphabet', 2, 1, 'http://example.org/c'), (NULL, NULL, 0, NULL);");
    }

    void TearDown() override
    {
        if (worker)
            Detach();
        worker.reset();
    }

    void Attach()
    {
        worker = std::make_unique<HistorySearchWorker>(wxString::FromUTF8(path), wxString());
        sqlite3_trace_v2(main.GetDatabaseHandle(), SQLITE_TRACE_STMT, &HistorySearchWorker::OnStatement,
                         worker.get());
    }
    void Detach() { sqlite3_trace_v2(main.GetDatabaseHandle(), 0, nullptr, nullptr); }

    // Ids with a gap, so that the parts are not of equal row counts.
    void FillManyClips()
    {
        wxSQLite3::Transaction fill(&main);
        wxSQLite3::Statement add = main.PrepareStatement(
            "INSERT INTO log(id, title, type, starred, url) VALUES (?, ?, ?, ?, ?);");
        for (int id = 5; id <= 30000; id += (id > 8000 && id < 20000) ? 7 : 1) {
            add.Bind(1, id);
            add.Bind(2, wxString::Format("clip %d%s", id, id % 3 == 0 ? " needle" : ""));
            add.Bind(3, id % 4);
            add.Bind(4, id % 5 == 0 ? 1 : 0);
            add.Bind(5, id % 11 == 0 ? wxString("http://example.org/needle") : wxString());
            add.ExecuteUpdate();
            add.Reset();
        }
        fill.Commit();
    }

    std::optional<HistorySearchResult> Await()
    {
        std::optional<HistorySearchResult> r;
        WaitFor([&] { return (r = worker->TakeResult()).has_value(); });
        return r;
    }

    void StartEndless()
    {
        const int before = g_searchesStarted.load();
        const FilterHelper endless = Endless();
        worker->Post(&endless, 0);
        ASSERT_TRUE(WaitFor([&] { return g_searchesStarted.load() > before; }));
    }

    testsupport::TempDir dir;
    std::string path;
    wxSQLite3::Database main;
    std::unique_ptr<HistorySearchWorker> worker;
};

TEST_F(SearchWorker, FindsRowsNewestFirstWithLimit)
{
    Attach();
    const FilterHelper f = Like(wxS("%alpha%"));
    worker->Post(&f, 0);
    auto r = Await();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->stale);
    EXPECT_TRUE(r->error.empty()) << r->error;
    EXPECT_EQ(RowTexts(r->rows), (std::vector<std::string>{"3|Alphabet|2|1|http://example.org/c",
                                                           "1|alpha|1|0|http://example.org/a"}));
    EXPECT_FALSE(worker->TakeResult());

    // No filter and a limit: the newest rows; NULLs read as empty and 0.
    worker->Post(nullptr, 2);
    r = Await();
    ASSERT_TRUE(r);
    EXPECT_EQ(RowTexts(r->rows), (std::vector<std::string>{"4||0|0|", "3|Alphabet|2|1|http://example.org/c"}));
    const FilterHelper b = Like(wxS("b%"));
    worker->Post(&b, 0);
    r = Await();
    ASSERT_TRUE(r);
    EXPECT_EQ(RowTexts(r->rows), std::vector<std::string>{"2|beta|3|1|"});
}

// A search for every match over many clips is read in parts: the rows must
// be those of one query over all of them, newest first, and a part's failure
// must fail the search.
TEST_F(SearchWorker, ASearchOverManyClipsGivesTheRowsOfOneQuery)
{
    FillManyClips();

    // An OR in the condition: the parts' own id range must not bind to its
    // last term only.
    FilterHelper f;
    f.AddCondition(wxS("title LIKE ? OR url LIKE ?"), true);
    f.AddTextParam(wxS("%needle%"));
    f.AddTextParam(wxS("%needle%"));
    std::vector<ClipListRow> expected;
    QueryClipList(main, &f, 0, expected);
    ASSERT_GT(expected.size(), 5000u);

    Attach();
    worker->Post(&f, 0);
    auto r = Await();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->error.empty()) << r->error;
    EXPECT_EQ(RowTexts(r->rows), RowTexts(expected));

    // The same over a list index like the store's, whose pages the search
    // asks the kernel for ahead of its parts.
    main.ExecuteUpdate("CREATE INDEX log_list ON log(id, title, type, starred, url);");
    worker->Post(&f, 0);
    r = Await();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->error.empty()) << r->error;
    EXPECT_EQ(RowTexts(r->rows), RowTexts(expected));

    FilterHelper failing;
    failing.AddCondition(wxS("failing_below(id, 100)"), true);
    worker->Post(&failing, 0);
    r = Await();
    ASSERT_TRUE(r);
    EXPECT_NE(r->error.Find(wxS("old clip unreadable")), wxNOT_FOUND) << r->error;
    EXPECT_TRUE(r->rows.empty());
}

// A limited search that does not end at once (at once here: no time at
// all) is read in parts too; its rows must still be the newest of one query.
TEST_F(SearchWorker, ALimitedSearchReadInPartsGivesTheNewestRowsOfOneQuery)
{
    FillManyClips();
    main.ExecuteUpdate("CREATE INDEX log_list ON log(id, title, type, starred, url);");
    struct Case
    {
        const char* condition;
        int limit;
    };
    const Case cases[] = {
        {"title LIKE '%needle%'", 1},           // the newest part alone
        {"title LIKE '%needle%'", 100},
        {"title LIKE '%needle%'", 5000},        // rows from several parts
        {"id % 997 = 0", 10},                   // rare: a few rows in each part
        {"id % 997 = 0", 100},                  // fewer matches than the limit
        {"title LIKE '%needle%' AND id < 9000", 100}, // the newest parts give nothing
        {"title LIKE '%nothing%'", 100},
    };
    for (const std::chrono::milliseconds firstTry : {0ms, 5000ms}) {
        worker = std::make_unique<HistorySearchWorker>(wxString::FromUTF8(path), wxString(), firstTry);
        sqlite3_trace_v2(main.GetDatabaseHandle(), SQLITE_TRACE_STMT, &HistorySearchWorker::OnStatement,
                         worker.get());
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.condition << " limit " << c.limit << ", first try "
                                            << firstTry.count() << " ms");
            FilterHelper f;
            f.AddCondition(wxString::FromUTF8(c.condition), true);
            std::vector<ClipListRow> expected;
            QueryClipList(main, &f, c.limit, expected);
            worker->Post(&f, c.limit);
            auto r = Await();
            ASSERT_TRUE(r);
            EXPECT_TRUE(r->error.empty()) << r->error;
            EXPECT_EQ(RowTexts(r->rows), RowTexts(expected));
        }
    }
}

// On a cold cache every page read is a wait for the disk: a search for
// every match reads each page of the clips once, not once more to find
// where to split them (beside the few pages each part's connection reads
// on its way down to its first row).
TEST_F(SearchWorker, ASearchForEveryMatchReadsEachPageOnce)
{
    FillManyClips();
    const int64_t pages = main.ExecuteScalar("PRAGMA page_count;");
    ASSERT_GT(pages, 100);

    Attach();
    const FilterHelper f = Like(wxS("%needle%"));
    g_pagesRead = 0;
    g_countReads = true;
    worker->Post(&f, 0);
    auto r = Await();
    g_countReads = false;
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->error.empty()) << r->error;
    EXPECT_GT(r->rows.size(), 5000u);
    EXPECT_GT(g_pagesRead.load(), pages / 2) << "the reads were not counted";
    EXPECT_LE(g_pagesRead.load(), pages + 24) << pages << " pages";
}

// Another program asks for the history file at once; true when it got it.
bool OtherProgramTakes(const std::string& path)
{
    const testsupport::ProcessResult other = testsupport::Run({LOCK_PEER, path, "", "0", "0"});
    EXPECT_TRUE(other.err.find("held") != std::string::npos || other.err.find("cannot lock") != std::string::npos)
        << other.err;
    return other.err.find("held") != std::string::npos;
}

// A clip's row goes in on the writer's connection while the user searches:
// the file stays this program's until the row is committed. A search that
// has the kernel read pages ahead must not end the locks SQLite holds on
// the file for the whole process (closing any descriptor of a file does);
// another program would take the file in the middle of the write and roll
// the row back as a hot journal.
TEST_F(SearchWorker, ASearchLeavesTheFileToTheRowGoingIn)
{
    FillManyClips();
    main.ExecuteUpdate("CREATE INDEX log_list ON log(id, title, type, starred, url);");
    struct Case
    {
        const char* name;
        const char* condition;
        int limit;
        std::chrono::milliseconds firstTry;
    };
    const Case cases[] = {
        {"every match, read in parts", "title LIKE '%needle%'", 0, 5000ms},
        {"a limited search read in parts", "id % 997 = 0", 10, 0ms},
        {"nothing found", "title LIKE '%nothing%'", 0, 5000ms},
        {"a limited search found at once", "title LIKE '%needle%'", 10, 5000ms},
    };
    int written = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        worker = std::make_unique<HistorySearchWorker>(wxString::FromUTF8(path), wxString(), c.firstTry);
        wxSQLite3::Database writer;
        writer.Open(path);
        writer.ExecuteUpdate("BEGIN IMMEDIATE;");
        writer.ExecuteUpdate("INSERT INTO log(title, type, starred, url) VALUES ('copied meanwhile', 1, 0, '');");
        FilterHelper f;
        f.AddCondition(wxString::FromUTF8(c.condition), true);
        worker->Post(&f, c.limit);
        const auto r = Await();
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->error.empty()) << r->error;

        EXPECT_FALSE(OtherProgramTakes(path)) << "taken while the row went in";
        writer.ExecuteUpdate("COMMIT;");
        ++written;
        EXPECT_EQ(main.ExecuteScalar("SELECT count(*) FROM log WHERE title = 'copied meanwhile';"), written);
        // Once the row is in, the file is free to others: the search keeps
        // no lock of its own.
        EXPECT_TRUE(OtherProgramTakes(path));
    }
}

// The descriptor a search reads ahead with stays open while the program
// runs, but not that of a history replaced meanwhile (a backup restored
// over it): its space is given back, and the new file is the one searched.
TEST_F(SearchWorker, ASearchHoldsNoReplacedHistory)
{
    FillManyClips();
    main.ExecuteUpdate("CREATE INDEX log_list ON log(id, title, type, starred, url);");
    const auto deletedOpen = [] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            n += target.find("history.db") != std::string::npos && target.find("(deleted)") != std::string::npos;
        }
        return n;
    };
    const FilterHelper f = Like(wxS("%needle%"));
    Attach();
    worker->Post(&f, 0);
    ASSERT_TRUE(Await());

    // The restored file has one needle row more.
    const std::string copy = dir.File("restored.db");
    main.ExecuteUpdate(wxString::Format("VACUUM INTO '%s';", wxString::FromUTF8(copy)));
    {
        wxSQLite3::Database restored;
        restored.Open(copy);
        restored.ExecuteUpdate("INSERT INTO log(title, type, starred, url) VALUES ('restored needle', 1, 0, '');");
    }
    std::vector<ClipListRow> expected;
    {
        wxSQLite3::Database restored;
        restored.Open(copy);
        QueryClipList(restored, &f, 0, expected);
    }
    Detach();
    worker.reset();
    main.Close();
    ASSERT_EQ(std::rename(copy.c_str(), path.c_str()), 0);
    EXPECT_EQ(deletedOpen(), 1) << "the replaced file was not kept open: the case shows nothing";

    main.Open(path);
    Attach();
    worker->Post(&f, 0);
    const auto r = Await();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->error.empty()) << r->error;
    EXPECT_EQ(RowTexts(r->rows), RowTexts(expected));
    EXPECT_EQ(deletedOpen(), 0);
}

TEST_F(SearchWorker, NewSearchDropsTheRunningOne)
{
    Attach();
    StartEndless();
    const FilterHelper f = Like(wxS("beta"));
    worker->Post(&f, 0);
    auto r = Await();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->error.empty()) << r->error;
    ASSERT_EQ(r->rows.size(), 1u);
    EXPECT_EQ(r->rows[0].id, 2);
    // The interrupted search left nothing behind.
    worker->Post(&f, 0);
    ASSERT_TRUE(Await());
    EXPECT_FALSE(worker->TakeResult());
}

TEST_F(SearchWorker, CancelInterruptsAndLeavesTheWorkerUsable)
{
    Attach();
    worker->Cancel(); // nothing pending: only the generation moves
    StartEndless();
    worker->Cancel();
    const FilterHelper f = Like(wxS("%alpha%"));
    worker->Post(&f, 0);
    auto r = Await();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rows.size(), 2u);
}

TEST_F(SearchWorker, WriteDuringSearchGivesStaleResult)
{
    Attach();
    StartEndless();
    // The insert has to wait for the reader's lock; the trace moves the
    // write generation first, which interrupts the reader.
    main.ExecuteUpdate("INSERT INTO log(title) VALUES('gamma');");
    auto r = Await();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->stale);
    EXPECT_TRUE(r->rows.empty());
    EXPECT_TRUE(r->error.empty()) << r->error;
}

TEST_F(SearchWorker, WriteBeforeTakingGivesStaleResult)
{
    Attach();
    const FilterHelper f = Like(wxS("%alpha%"));
    worker->Post(&f, 0);
    ASSERT_TRUE(WaitFor([&] { return worker->HasResult(); }));
    // Reads do not count as writes.
    const int64_t before = worker->GetWriteGeneration();
    main.ExecuteQuery("SELECT count(*) FROM log;");
    EXPECT_EQ(worker->GetWriteGeneration(), before);

    main.ExecuteUpdate("DELETE FROM log WHERE id = 4;");
    auto r = worker->TakeResult();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->stale);
    EXPECT_TRUE(r->rows.empty());
}

TEST_F(SearchWorker, ConnectionFailuresReportTheMessage)
{
    worker = std::make_unique<HistorySearchWorker>(wxString::FromUTF8(dir.File("missing.db")), wxString());
    worker->Post(nullptr, 0);
    auto r = Await();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->rows.empty());
    EXPECT_FALSE(r->error.empty());

    // A key for a file that is not encrypted with it.
    worker = std::make_unique<HistorySearchWorker>(wxString::FromUTF8(path), wxS("secret"));
    worker->Post(nullptr, 0);
    r = Await();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->rows.empty());
    EXPECT_EQ(r->error, wxS("file is not a database"));
    worker.reset();
}

TEST_F(SearchWorker, DestroyingDuringASearchJoinsPromptly)
{
    Attach();
    StartEndless();
    Detach();
    auto done = std::async(std::launch::async, [this] { worker.reset(); });
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
}

// Through the provider, as the history tab uses it.
class ProviderSearch : public ::testing::Test
{
public:
    static void SetUpTestSuite() { RegisterFunctions(); }

    void SetUp() override { OpenHistory("provider.db"); }

    void TearDown() override { OpenGate(); }

    void OpenHistory(const std::string& name)
    {
        provider.SetLockObserver([this] { ++lockMet; });
        provider.SetHeldChangesObserver([this] { ++changesReady; });
        provider.SetHeldChangeFailedObserver([this] { ++changesFailed; });
        ASSERT_TRUE(provider.Open(wxString::FromUTF8(dir.File(name)), wxString()));
        ASSERT_TRUE(provider.HasSearchWorker());
        ASSERT_GT(AddClip(wxS("alpha")), 0);
        ASSERT_GT(AddClip(wxS("beta")), 0);
    }

    int AddClip(const wxString& text)
    {
        MCContentData clip;
        clip.AddTextFormat(text);
        clip.type = ClipTypeText;
        clip.title = text;
        return provider.AddNewLogEntry(clip, &dup, false);
    }

    void StartEndlessSearch()
    {
        const int before = g_searchesStarted.load();
        ASSERT_TRUE(provider.StartSearch(std::make_shared<FilterHelper>(Endless()), 0));
        ASSERT_TRUE(WaitFor([&] { return g_searchesStarted.load() > before; }));
    }

    // A search whose read stops in held_search() until OpenGate.
    void StartHeldSearch()
    {
        int before = 0;
        {
            std::lock_guard<std::mutex> lock(g_gate.mutex);
            g_gate.shut = true;
            before = g_gate.entered;
        }
        auto held = std::make_shared<FilterHelper>();
        held->AddCondition(wxS(" held_search() "), true);
        ASSERT_TRUE(provider.StartSearch(held, 0));
        std::unique_lock<std::mutex> lock(g_gate.mutex);
        ASSERT_TRUE(g_gate.changed.wait_for(lock, 5s, [&] { return g_gate.entered > before; }));
    }

    void OpenGate()
    {
        {
            std::lock_guard<std::mutex> lock(g_gate.mutex);
            g_gate.shut = false;
        }
        g_gate.changed.notify_all();
    }

    std::optional<HistorySearchResult> AwaitProvider()
    {
        std::optional<HistorySearchResult> r;
        WaitFor([&] { return (r = provider.TakeSearchResult()).has_value(); });
        return r;
    }

    std::string Stored(const char* sql)
    {
        wxSQLite3::ResultSet rs = provider.GetDatabase()->ExecuteQuery(sql);
        std::string text;
        while (rs.NextRow())
            text += (text.empty() ? "" : " ") + rs.GetString(0).utf8_string();
        return text;
    }

    testsupport::TempDir dir;
    MyDataProvider provider;
    DuplicateList dup{0, nullptr};
    std::atomic<int> changesReady{0};
    int lockMet = 0;
    int changesFailed = 0;
};

// The capture keeps a clip that the search's read holds back and stores it
// once the search has let go, as its writer does after a busy answer; the
// search, which only an interrupt ends, comes back stale.
TEST_F(ProviderSearch, CaptureDuringSearchMakesItStaleThenSearchingAgainWorks)
{
    StartEndlessSearch();
    MCContentData gamma;
    gamma.AddTextFormat(wxS("gamma"));
    gamma.type = ClipTypeText;
    gamma.title = wxS("gamma");
    MyDataProvider::AddClipResult added = provider.AddClip(gamma, &dup, false, false);
    if (added.status == MyDataProvider::AddClipResult::Busy) {
        // The insert tried moved the write count: the search stops.
        ASSERT_TRUE(WaitFor([&] { return !provider.GetSearchWorker()->IsSearching(); }));
        added = provider.AddClip(gamma, &dup, false, false);
    }
    ASSERT_EQ(added.status, MyDataProvider::AddClipResult::Stored) << added.error;
    auto r = AwaitProvider();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->stale);

    auto like = std::make_shared<FilterHelper>(Like(wxS("%a")));
    ASSERT_TRUE(provider.StartSearch(like, 0));
    r = AwaitProvider();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->stale);
    ASSERT_EQ(r->rows.size(), 3u);
    EXPECT_EQ(r->rows[0].title, wxS("gamma"));

    provider.CancelSearch();
    EXPECT_FALSE(provider.TakeSearchResult());
}

// The user's changes from the window while the history's own search holds
// the file (its read stopped in held_search() until the gate opens): under
// the rollback journal the change's commit waits for that reader, longer
// than the window's connection waits. None fails or is told as another
// program's lock; each is in the file once the search has let go, in the
// order they came, and the search comes back stale.
TEST_F(ProviderSearch, ChangesWhileTheSearchHoldsTheFileAreMadeOnceItLetsGo)
{
    enum class Moment
    {
        Reading,    // the search reads
        Stopped,    // the search was stopped (the box emptied), its read not yet ended
        GetsUnderWay // a search starts while the change is written
    };
    struct Case
    {
        const char* name;
        std::function<bool(ProviderSearch&)> change;
        const char* query; // what the file holds afterwards
        const char* expected;
    };
    // Clips: alpha (1), beta (2), gamma (3), delta (4), epsilon (5).
    const Case cases[] = {
        {"star", [](ProviderSearch& t) { return t.provider.SetStarredFlag({1}, 1, wxString()); },
         "SELECT starred FROM log WHERE id = 1", "1"},
        {"give a label", [](ProviderSearch& t) { return t.provider.SetStarredFlag({1}, 1, wxS("Work")); },
         "SELECT tags FROM log WHERE id = 1", ",Work,"},
        {"rename the label", [](ProviderSearch& t) { return t.provider.RenameOrDeleteTag(wxS("Work"), wxS("Job")); },
         "SELECT tags FROM log WHERE id = 1", ",Job,"},
        {"remove the label", [](ProviderSearch& t) { return t.provider.RemoveTag({1}, wxS("Job")); },
         "SELECT tags FROM log WHERE id = 1", ","},
        {"edit the clip",
         [](ProviderSearch& t) {
             auto edited = t.provider.GetMCContentDataFromDB(2, true);
             edited->title = edited->description = wxS("beta edited");
             edited->formats.clear();
             edited->AddTextFormat(edited->description);
             return t.provider.UpdateDataForEditClip(edited);
         },
         "SELECT title || '|' || description FROM log WHERE id = 2", "beta edited|beta edited"},
        {"edit the title", [](ProviderSearch& t) { return t.provider.SetClipTitle(3, wxS("gamma title")); },
         "SELECT title FROM log WHERE id = 3", "gamma title"},
        {"move", [](ProviderSearch& t) { return clipcmd::SwapClipsInOrder(t.provider, {{2, 3}}); },
         "SELECT title FROM log WHERE id IN (2, 3) ORDER BY id", "gamma title beta edited"},
        {"delete", [](ProviderSearch& t) { return t.provider.DeleteClip({4}, &t.dup); },
         "SELECT count(*) FROM log WHERE id = 4", "0"},
        {"two changes, made in turn",
         [](ProviderSearch& t) {
             return t.provider.SetStarredFlag({5}, 1, wxS("Work")) && t.provider.SetStarredFlag({5}, 0, wxString());
         },
         "SELECT starred || tags FROM log WHERE id = 5", "0,"},
    };
    const struct
    {
        const char* name;
        Moment moment;
    } moments[] = {{"while the search reads", Moment::Reading},
                   {"once the search was stopped", Moment::Stopped},
                   {"as a search gets under way", Moment::GetsUnderWay}};
    int history = 0;
    for (const auto& m : moments) {
        SCOPED_TRACE(m.name);
        provider.Close();
        HistoryDatabaseConnection::RunFileTriggersForTests(m.moment == Moment::GetsUnderWay);
        OpenHistory("moment" + std::to_string(++history) + ".db");
        for (const char* text : {"gamma", "delta", "epsilon"})
            ASSERT_GT(AddClip(wxString::FromUTF8(text)), 0);
        if (m.moment == Moment::GetsUnderWay)
            for (const char* event : {"UPDATE", "DELETE"})
                provider.GetDatabase()->ExecuteUpdate(wxString::Format(
                    "CREATE TRIGGER search_on_%s AFTER %s ON log BEGIN SELECT search_while_written(); END;", event,
                    event));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            if (m.moment == Moment::GetsUnderWay)
                g_searchWhileWritten = [this] { StartHeldSearch(); };
            else
                StartHeldSearch();
            if (m.moment == Moment::Stopped)
                provider.CancelSearch();
            changesReady = 0;
            EXPECT_TRUE(c.change(*this));
            OpenGate();
            ASSERT_TRUE(WaitFor([&] { return changesReady.load() > 0; }));
            provider.RunHeldChanges();
            EXPECT_FALSE(provider.HasHeldChanges());
            EXPECT_EQ(Stored(c.query), c.expected);
            EXPECT_EQ(lockMet, 0) << "told as another program's lock";
            EXPECT_EQ(changesFailed, 0);
            if (m.moment != Moment::Stopped) {
                // What it read went out of date with the change.
                const std::optional<HistorySearchResult> r = AwaitProvider();
                ASSERT_TRUE(r);
                EXPECT_TRUE(r->stale);
            }
        }
        g_searchWhileWritten = nullptr;
    }
    HistoryDatabaseConnection::RunFileTriggersForTests(false);
}

// A kept change that meets another program's lock once the search has let
// go waits for that program as copies do: the window is told that what it
// showed of it is not in the file, and the change is made once the other
// program lets go.
TEST_F(ProviderSearch, AKeptChangeThatMeetsAnotherProgramWaitsForIt)
{
    int waits = 0;
    provider.SetChangesWaitObserver([&] { ++waits; });
    StartHeldSearch();
    EXPECT_TRUE(provider.SetStarredFlag({1}, 1, wxString()));
    EXPECT_TRUE(provider.HasHeldChanges());
    EXPECT_FALSE(provider.ChangesWaitForFile());
    // It waits for the search's read, then holds the file.
    testsupport::Child other({LOCK_PEER, dir.File("provider.db"), "", "signal"});
    OpenGate();
    ASSERT_TRUE(other.WaitForStderr("held", 10s)) << other.StderrSoFar();
    ASSERT_TRUE(WaitFor([&] { return changesReady.load() > 0; }));
    provider.RunHeldChanges();
    EXPECT_TRUE(provider.ChangesWaitForFile());
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(changesFailed, 1);
    EXPECT_EQ(lockMet, 0);
    // Tried while the other program still holds the file: it goes on waiting.
    provider.RunHeldChanges();
    EXPECT_TRUE(provider.ChangesWaitForFile());
    other.Signal(SIGTERM);
    ASSERT_TRUE(other.Wait(10s).has_value());
    provider.RunHeldChanges();
    EXPECT_FALSE(provider.HasHeldChanges());
    EXPECT_EQ(waits, 2) << "the window is told that what waited is made";
    EXPECT_EQ(Stored("SELECT starred FROM log WHERE id = 1"), "1");
}

// The user's changes while another program holds the file with a write
// lock (others still read), with the history's own search reading or not:
// each is kept, none is in the file while the lock lasts, and each is made,
// in order, once the other program lets go. A delete started while the file
// is held is kept too instead of going to a connection of its own.
TEST_F(ProviderSearch, ChangesUnderAnotherProgramsLockWaitForIt)
{
    struct Case
    {
        const char* name;
        std::function<bool(ProviderSearch&)> change;
        const char* query;
        const char* before; // what the file holds while the lock lasts
        const char* after;
    };
    // Clips: alpha (1), beta (2), gamma (3).
    const Case cases[] = {
        {"star", [](ProviderSearch& t) { return t.provider.SetStarredFlag({1}, 1, wxString()); },
         "SELECT starred FROM log WHERE id = 1", "0", "1"},
        {"give a label", [](ProviderSearch& t) { return t.provider.SetStarredFlag({2}, 1, wxS("Work")); },
         "SELECT tags FROM log WHERE id = 2", ",", ",Work,"},
        {"edit the title", [](ProviderSearch& t) { return t.provider.SetClipTitle(3, wxS("gamma title")); },
         "SELECT title FROM log WHERE id = 3", "gamma", "gamma title"},
        {"move", [](ProviderSearch& t) { return clipcmd::SwapClipsInOrder(t.provider, {{1, 2}}); },
         "SELECT title FROM log WHERE id IN (1, 2) ORDER BY id", "alpha beta", "beta alpha"},
        {"delete", [](ProviderSearch& t) {
             return !t.provider.StartDeleteClips({3}) && t.provider.DeleteClip({3}, &t.dup);
         },
         "SELECT count(*) FROM log WHERE id = 3", "1", "0"},
        {"a star and its removal, in turn",
         [](ProviderSearch& t) {
             return t.provider.SetStarredFlag({1}, 1, wxS("Work")) && t.provider.SetStarredFlag({1}, 0, wxString());
         },
         "SELECT starred || tags FROM log WHERE id = 1", "0,", "0,"},
    };
    int history = 0;
    for (const bool searching : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (searching ? ", the search reading" : ""));
            provider.Close();
            OpenHistory("held" + std::to_string(++history) + ".db");
            ASSERT_GT(AddClip(wxS("gamma")), 0);
            int waits = 0;
            provider.SetChangesWaitObserver([&] { ++waits; });
            testsupport::Child other({LOCK_PEER, dir.File("held" + std::to_string(history) + ".db"), "", "signal",
                                      "10000", "immediate"});
            ASSERT_TRUE(other.WaitForStderr("held", 10s)) << other.StderrSoFar();
            if (searching)
                StartHeldSearch();
            testsupport::LogCapture log;
            EXPECT_TRUE(c.change(*this));
            EXPECT_TRUE(provider.ChangesWaitForFile());
            EXPECT_GE(waits, 1);
            EXPECT_EQ(Stored(c.query), c.before);
            OpenGate();
            provider.RunHeldChanges();
            EXPECT_TRUE(provider.ChangesWaitForFile()) << "made while the other program held the file";
            // What the window waits with: a reader gets in, a writer not.
            const wxString file = wxString::FromUTF8(dir.File("held" + std::to_string(history) + ".db"));
            std::atomic<bool> readable{false}, writable{false};
            history::LockWaiter forReading(file, wxString(), [&] { readable = true; });
            history::LockWaiter forWriting(file, wxString(), [&] { writable = true; },
                                           history::LockWaiter::Until::Writable);
            ASSERT_TRUE(WaitFor([&] { return readable.load(); }));
            EXPECT_FALSE(writable.load());
            other.Signal(SIGTERM);
            ASSERT_TRUE(other.Wait(10s).has_value());
            ASSERT_TRUE(WaitFor([&] { return writable.load(); }));
            ASSERT_TRUE(WaitFor([&] {
                provider.RunHeldChanges();
                return !provider.HasHeldChanges();
            }));
            EXPECT_EQ(Stored(c.query), c.after);
            EXPECT_EQ(log.ErrorText(), "");
            EXPECT_EQ(lockMet, 0);
            EXPECT_EQ(changesFailed, 0);
        }
    }
}

// Changes that still wait as the history closes are tried once more and,
// the other program still holding the file, told as lost: an error, or a
// message when the user chose to quit without them.
TEST_F(ProviderSearch, ChangesStillWaitingAsTheHistoryClosesAreTold)
{
    for (const bool letGo : {false, true}) {
        SCOPED_TRACE(letGo ? "let go" : "not let go");
        provider.Close();
        OpenHistory(letGo ? "closing-let-go.db" : "closing-held.db");
        testsupport::Child other(
            {LOCK_PEER, dir.File(letGo ? "closing-let-go.db" : "closing-held.db"), "", "signal", "10000", "immediate"});
        ASSERT_TRUE(other.WaitForStderr("held", 10s)) << other.StderrSoFar();
        EXPECT_TRUE(provider.SetStarredFlag({1}, 1, wxString()));
        EXPECT_TRUE(provider.SetClipTitle(2, wxS("beta title")));
        ASSERT_TRUE(provider.ChangesWaitForFile());
        if (letGo)
            provider.LetHeldChangesGo();
        testsupport::LogCapture log;
        provider.Close();
        const char* told = "2 changes you made to the history were not made: another program was using the history "
                           "database.";
        EXPECT_EQ(log.ErrorText().find(told) != std::string::npos, !letGo) << log.All();
        EXPECT_TRUE(log.Has(told)) << log.All();
        other.Signal(SIGTERM);
        ASSERT_TRUE(other.Wait(10s).has_value());
    }
}

// A change inside the caller's transaction belongs to it, search or not:
// it is not kept to be made after the caller has rolled it back.
TEST_F(ProviderSearch, AChangeInsideTheCallersTransactionIsNotKept)
{
    StartHeldSearch();
    provider.Begin();
    EXPECT_TRUE(provider.SetStarredFlag({1}, 1, wxString()));
    EXPECT_FALSE(provider.HasHeldChanges());
    provider.Rollback();
    OpenGate();
    ASSERT_TRUE(WaitFor([&] { return !provider.GetSearchWorker()->IsSearching(); }));
    provider.RunHeldChanges();
    EXPECT_EQ(Stored("SELECT starred FROM log WHERE id = 1"), "0");
    EXPECT_EQ(lockMet, 0);
}

// Kept changes are the user's: made also when the history closes or takes
// a new key before the window came to make them.
TEST_F(ProviderSearch, KeptChangesAreMadeWhenTheHistoryClosesOrTakesANewKey)
{
    const struct
    {
        const char* name;
        std::function<void(MyDataProvider&)> act;
        const char* key; // the file's key afterwards
    } cases[] = {
        {"closed", [](MyDataProvider& p) { p.Close(); }, ""},
        {"a new key", [](MyDataProvider& p) { p.ReKey(wxS("new key")); }, "new key"},
    };
    int history = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider.Close();
        OpenHistory("closing" + std::to_string(++history) + ".db");
        StartHeldSearch();
        EXPECT_TRUE(provider.SetStarredFlag({2}, 1, wxS("Work")));
        EXPECT_TRUE(provider.HasHeldChanges());
        OpenGate();
        c.act(provider);
        EXPECT_FALSE(provider.HasHeldChanges());
        provider.Close();
        ASSERT_TRUE(provider.Open(wxString::FromUTF8(dir.File("closing" + std::to_string(history) + ".db")),
                                  wxString::FromUTF8(c.key)));
        EXPECT_EQ(Stored("SELECT starred || tags FROM log WHERE id = 2"), "1,Work,");
        EXPECT_EQ(lockMet, 0);
    }
}

TEST_F(ProviderSearch, ClosingDuringASearchJoinsTheThread)
{
    StartEndlessSearch();
    auto done = std::async(std::launch::async, [this] { provider.Close(); });
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(provider.HasSearchWorker());
    EXPECT_FALSE(provider.StartSearch(nullptr, 0));
}

TEST_F(ProviderSearch, ReKeyGivesTheWorkerTheNewKey)
{
    provider.ReKey(wxS("new key"));
    ASSERT_TRUE(provider.StartSearch(nullptr, 0));
    auto r = AwaitProvider();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->error.empty()) << r->error;
    EXPECT_EQ(r->rows.size(), 2u);
}

} // namespace
