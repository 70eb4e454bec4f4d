/*
 * Runs history searches on a thread of their own, over a separate read-only connection. Post
 * leaves a request in a single slot, Run takes it and Execute queries, and the caller collects the
 * outcome with TakeResult. Two counters decide whether work still counts: the request generation
 * rises with each Post or Cancel, the write generation with each writing statement seen by
 * OnStatement. The mutex guards the pending and ready slots, while the counters are also read
 * without it during a query.
 */
#include "core/HistorySearchWorker.h"

#include "core/MyDataProvider.h"
#include "db/SQLite.h"

#include <sqlite3.h>

#include <deque>
#include <exception>
#include <utility>

namespace {

// Read-only with a private cache: a search never shares pages or locks state
// with the GUI thread's connection.
constexpr int kSearchOpenFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE;
// A lock held longer than this ends the search with an exception, which Execute turns into the
// result's error text.
constexpr int kSearchBusyTimeoutMs = 100;
// SQLite calls IsStale about once per this many virtual machine steps; a larger number makes a
// cancelled search linger.
constexpr int kProgressSteps = 1000;

// With a filter set and limit 200 the text ends "WHERE <condition> ORDER BY id DESC LIMIT 200"; a
// limit of 0 or less returns all rows. The filter's values are bound after the statement is
// prepared.
template <class OnRow>
void RunClipListQuery(wxSQLite3::Database& db, const FilterHelper* filter, int limit, OnRow onRow)
{
    const bool filtered = filter && filter->IsSet();
    wxString sql = wxS("SELECT id, title, type, starred, url FROM log");
    if (filtered)
        sql << wxS(" WHERE ") << filter->condition;
    sql << wxS(" ORDER BY id DESC");
    if (limit > 0)
        sql << wxString::Format(wxS(" LIMIT %i"), limit);

    wxSQLite3::Statement st = db.PrepareStatement(sql);
    if (filtered)
        filter->Bind(st);
    wxSQLite3::ResultSet rs = st.ExecuteQuery();
    while (rs.NextRow()) {
        ClipListRow row;
        row.id = rs.GetInt(0);
        row.title = rs.GetString(1);
        row.type = rs.GetInt(2);
        row.starred = rs.GetInt(3);
        row.url = rs.GetString(4);
        onRow(std::move(row));
    }
}

// wxString has no noexcept move: moving a row copies its texts, and a
// growing vector copies every row again at each step (a search over all
// clips spent more time there than in the query). Rows are handed on by
// swapping their texts instead, and gathered in a deque, which never moves
// them, until their number is known.
void TakeRow(ClipListRow& to, ClipListRow& from)
{
    to.id = from.id;
    to.type = from.type;
    to.starred = from.starred;
    to.title.swap(from.title);
    to.url.swap(from.url);
}

} // namespace

// Found rows are appended; what `rows` already holds stays. Reserving the final size first means
// the loop never makes the vector grow.
void QueryClipList(wxSQLite3::Database& db, const FilterHelper* filter, int limit,
                   std::vector<ClipListRow>& rows)
{
    std::deque<ClipListRow> found;
    RunClipListQuery(db, filter, limit, [&found](ClipListRow&& row) { TakeRow(found.emplace_back(), row); });
    rows.reserve(rows.size() + found.size());
    for (ClipListRow& row : found)
        TakeRow(rows.emplace_back(), row);
}

void QueryClipListIntoTree(wxSQLite3::Database& db, const FilterHelper* filter, int limit,
                           ClipListSink& sink)
{
    RunClipListQuery(db, filter, limit, [&sink](ClipListRow&& row) {
        sink.AddItem(row.title, row.id, row.type, row.starred, row.url);
    });
}

// Clone makes deep copies, so the search thread shares no string data with the caller.
HistorySearchWorker::HistorySearchWorker(const wxString& fileName, const wxString& key)
    : m_fileName(fileName.Clone()), m_key(key.Clone())
{
}

// Cancel makes a running query stale, so its progress handler breaks it off and join need not wait
// for the full search.
HistorySearchWorker::~HistorySearchWorker()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        Cancel();
        m_wake.notify_one();
        m_thread.join();
    }
}

void HistorySearchWorker::Post(const FilterHelper* filter, int limit)
{
    // The thread starts with the first search. m_thread is handled outside the mutex, so Post must
    // not be called from two threads at once.
    if (!m_thread.joinable())
        m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        HistorySearchRequest request;
        if (filter)
            request.filter = *filter;
        request.limit = limit;
        request.requestGeneration = ++m_requestGeneration;
        request.writeGeneration = m_writeGeneration.load();
        // Only the latest request waits; an older one not yet begun is overwritten, and an
        // uncollected result goes too, so TakeResult cannot answer an earlier question.
        m_pending = std::move(request);
        m_ready.reset();
    }
    m_wake.notify_one();
}

std::optional<HistorySearchResult> HistorySearchWorker::TakeResult()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_ready)
        return std::nullopt;
    HistorySearchResult result = std::move(*m_ready);
    m_ready.reset();
    // Posted at write generation 4 and collected at 5, the rows may no longer match the table, so
    // the caller gets an empty result marked stale.
    if (result.writeGeneration == m_writeGeneration.load())
        return result;
    HistorySearchResult stale;
    stale.stale = true;
    stale.writeGeneration = result.writeGeneration;
    return stale;
}

bool HistorySearchWorker::HasResult()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ready.has_value();
}

void HistorySearchWorker::Cancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_requestGeneration;
    m_pending.reset();
    m_ready.reset();
}

// A trace callback for SQLite. A writing statement counts as soon as it starts, even if it is
// rolled back later.
int HistorySearchWorker::OnStatement(unsigned event, void* context, void* statement, void*)
{
    if (event != SQLITE_TRACE_STMT || !context)
        return 0;
    auto* worker = static_cast<HistorySearchWorker*>(context);
    if (!sqlite3_stmt_readonly(static_cast<sqlite3_stmt*>(statement)))
        ++worker->m_writeGeneration;
    return 0;
}

void HistorySearchWorker::Run(std::stop_token stop)
{
    for (;;) {
        HistorySearchRequest request;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, stop, [this] { return m_pending.has_value(); });
            // The wait also ends on a stop request with nothing pending, so this test must come
            // before m_pending is read.
            if (stop.stop_requested())
                return;
            request = std::move(*m_pending);
            m_pending.reset();
        }

        HistorySearchResult result = Execute(request);

        std::lock_guard<std::mutex> lock(m_mutex);
        // If request 7 was running when Post made it 8, the result of 7 is dropped and the loop
        // goes on to 8. A write alone does not drop the result; TakeResult reports it as stale.
        if (m_requestGeneration.load() == request.requestGeneration) {
            result.writeGeneration = request.writeGeneration;
            m_ready = std::move(result);
        }
    }
}

bool HistorySearchWorker::IsCurrent(const HistorySearchRequest& request) const
{
    return m_requestGeneration.load() == request.requestGeneration
        && m_writeGeneration.load() == request.writeGeneration;
}

// A nonzero return makes SQLite interrupt the query, which surfaces in Execute as an exception.
int HistorySearchWorker::IsStale(void* context)
{
    const auto* ctx = static_cast<const ProgressContext*>(context);
    return ctx->worker->IsCurrent(*ctx->request) ? 0 : 1;
}

HistorySearchResult HistorySearchWorker::Execute(const HistorySearchRequest& request)
{
    HistorySearchResult result;
    if (!IsCurrent(request))
        return result;

    HistoryDatabaseConnection db;
    ProgressContext progress{this, &request};
    try {
        db.Open(m_fileName, m_key, kSearchOpenFlags);
        db.SetBusyTimeout(kSearchBusyTimeoutMs);
        // Opening can take a while, so the request is checked again before the query starts.
        if (!IsCurrent(request)) {
            db.Close();
            return result;
        }
        sqlite3_progress_handler(db.GetDatabaseHandle(), kProgressSteps, &HistorySearchWorker::IsStale,
                                 &progress);
        QueryClipList(db, request.filter.IsSet() ? &request.filter : nullptr, request.limit,
                      result.rows);
    } catch (const wxSQLite3::Exception& e) {
        result.rows.clear();
        // An interrupted search throws as well; it is no longer current, so it leaves no error
        // text.
        if (IsCurrent(request))
            result.error = e.GetMessage();
    } catch (const std::exception& e) {
        result.rows.clear();
        if (IsCurrent(request))
            result.error = wxString::FromUTF8(e.what());
    }
    if (db.IsOpen()) {
        // The handler points at `progress` on this stack frame, so it is removed before the
        // connection closes.
        sqlite3_progress_handler(db.GetDatabaseHandle(), 0, nullptr, nullptr);
        db.Close();
    }
    return result;
}

void HistorySearchWorker::OpenConnection(wxSQLite3::Database& db, int flags) const
{
    db.Open(m_fileName, m_key, flags);
}
