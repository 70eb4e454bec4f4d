#include "core/history/HistorySearchWorker.h"

#include "core/history/MyDataProvider.h"
#include "db/BTreePrefetch.h"
#include "db/SQLite.h"

#include <sqlite3.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <system_error>
#include <utility>

namespace {

// Read-only with a private cache: a search never shares pages or locks state
// with the GUI thread's connection.
constexpr int kSearchOpenFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE;
constexpr int kSearchBusyTimeoutMs = 100;
constexpr int kProgressSteps = 1000;

// A search for every match is split by id into this many parts, each read
// on a connection of its own: a warm search then uses every core, and each
// part reads its stretch of the list index forwards.
constexpr int kScanParts = 4;
// Below this many ids one connection is quicker than opening more.
constexpr int kMinIdsToSplit = 4000;

template <class OnRow>
void RunClipListQuery(wxSQLite3::Database& db, const FilterHelper* filter, int limit, OnRow onRow,
                      const ClipIdRange* ids = nullptr, bool oldestFirst = false)
{
    const bool filtered = filter && filter->IsSet();
    wxString sql = wxS("SELECT id, title, type, starred, url FROM log");
    if (filtered)
        sql << wxS(" WHERE (") << filter->condition << wxS(')');
    if (ids)
        sql << (filtered ? wxS(" AND") : wxS(" WHERE")) << wxS(" id BETWEEN ? AND ?");
    sql << (oldestFirst ? wxS(" ORDER BY id") : wxS(" ORDER BY id DESC"));
    if (limit > 0)
        sql << wxString::Format(wxS(" LIMIT %i"), limit);

    wxSQLite3::Statement st = db.PrepareStatement(sql);
    if (filtered)
        filter->Bind(st);
    if (ids) {
        const int first = filtered ? filter->GetParamCount() + 1 : 1;
        st.Bind(first, ids->first);
        st.Bind(first + 1, ids->last);
    }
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

void QueryClipListPart(wxSQLite3::Database& db, const FilterHelper* filter, int limit, const ClipIdRange* ids,
                       std::vector<ClipListRow>& rows, bool oldestFirst = false)
{
    std::deque<ClipListRow> found;
    RunClipListQuery(
        db, filter, limit, [&found](ClipListRow&& row) { TakeRow(found.emplace_back(), row); }, ids,
        oldestFirst);
    rows.reserve(rows.size() + found.size());
    for (ClipListRow& row : found)
        TakeRow(rows.emplace_back(), row);
}

// Newest part first, as the list is ordered; none when the ids are too few.
std::vector<ClipIdRange> SplitIds(wxSQLite3::Database& db)
{
    // One aggregate each: min and max in one query scan every row.
    wxSQLite3::ResultSet rs = db.ExecuteQuery("SELECT (SELECT min(id) FROM log), (SELECT max(id) FROM log)");
    if (!rs.NextRow() || rs.IsNull(0))
        return {};
    const int64_t lowest = rs.GetInt64(0);
    const int64_t highest = rs.GetInt64(1);
    if (highest - lowest + 1 < kMinIdsToSplit)
        return {};
    std::vector<ClipIdRange> parts;
    const int64_t span = (highest - lowest + 1 + kScanParts - 1) / kScanParts;
    for (int64_t last = highest; last >= lowest; last -= span)
        parts.push_back({int(std::max(lowest, last - span + 1)), int(last)});
    return parts;
}

uint32_t ListIndexRoot(wxSQLite3::Database& db)
{
    wxSQLite3::ResultSet rs =
        db.ExecuteQuery("SELECT rootpage FROM sqlite_schema WHERE type = 'index' AND name = 'log_list'");
    return rs.NextRow() && !rs.IsNull(0) ? uint32_t(rs.GetInt64(0)) : 0;
}

} // namespace

void QueryClipList(wxSQLite3::Database& db, const FilterHelper* filter, int limit,
                   std::vector<ClipListRow>& rows)
{
    QueryClipListPart(db, filter, limit, nullptr, rows);
}

void QueryClipListIntoTree(wxSQLite3::Database& db, const FilterHelper* filter, int limit,
                           ClipListSink& sink)
{
    RunClipListQuery(db, filter, limit, [&sink](ClipListRow&& row) {
        sink.AddItem(row.title, row.id, row.type, row.starred, row.url);
    });
}

struct HistorySearchWorker::Gate
{
    std::mutex mutex;
    std::condition_variable_any wake;
    int holds = 0;
    bool searching = false;
    std::function<void()> yielded;

    // Under the mutex: the observer never runs after the worker has gone.
    void TellIfYielded()
    {
        if (holds > 0 && !searching && yielded)
            yielded();
    }
};

HistorySearchWorker::HistorySearchWorker(const wxString& fileName, const wxString& key,
                                         std::chrono::milliseconds firstTry)
    : m_fileName(fileName.Clone()), m_key(key.Clone()), m_firstTry(firstTry), m_gate(std::make_shared<Gate>()),
      m_mutex(m_gate->mutex), m_wake(m_gate->wake)
{
}

HistorySearchWorker::~HistorySearchWorker()
{
    Stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gate->yielded = nullptr;
}

void HistorySearchWorker::Stop()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        Cancel();
        m_wake.notify_one();
        m_thread.join();
        m_thread = std::jthread();
    }
}

std::shared_ptr<void> HistorySearchWorker::HoldSearches()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_gate->holds;
    // What a running search read is out of date once the change is made.
    ++m_writeGeneration;
    m_gate->TellIfYielded();
    // Not empty: whoever keeps it can tell that it does.
    return std::shared_ptr<void>(m_gate.get(), [gate = m_gate](void*) {
        {
            std::lock_guard<std::mutex> lock(gate->mutex);
            --gate->holds;
            gate->TellIfYielded();
        }
        gate->wake.notify_all();
    });
}

int HistorySearchWorker::HoldCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_gate->holds;
}

void HistorySearchWorker::SetYieldedObserver(std::function<void()> yielded)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gate->yielded = std::move(yielded);
}

bool HistorySearchWorker::IsSearching() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_gate->searching;
}

void HistorySearchWorker::Post(const FilterHelper* filter, int limit)
{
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
            m_wake.wait(lock, stop, [this] { return m_pending.has_value() && m_gate->holds == 0; });
            if (stop.stop_requested())
                return;
            request = std::move(*m_pending);
            m_pending.reset();
            m_gate->searching = true;
            ++m_searches;
        }

        HistorySearchResult result = Execute(request);

        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_requestGeneration.load() == request.requestGeneration) {
            result.writeGeneration = request.writeGeneration;
            m_ready = std::move(result);
        }
        // Every connection of the search is closed by now.
        m_gate->searching = false;
        m_gate->TellIfYielded();
    }
}

bool HistorySearchWorker::IsCurrent(const HistorySearchRequest& request) const
{
    return m_requestGeneration.load() == request.requestGeneration
        && m_writeGeneration.load() == request.writeGeneration;
}

int HistorySearchWorker::IsStale(void* context)
{
    auto* ctx = static_cast<ProgressContext*>(context);
    if (!ctx->worker->IsCurrent(*ctx->request))
        return 1;
    if (ctx->deadline && std::chrono::steady_clock::now() >= *ctx->deadline) {
        ctx->overDeadline = true;
        return 1;
    }
    return 0;
}

int HistorySearchWorker::WaitForLock(void* context, int attempt)
{
    // A search overtaken or cancelled stops waiting at once: the thread that
    // cancels it may be waiting to join this one.
    constexpr int kStepMs = 5;
    auto* ctx = static_cast<ProgressContext*>(context);
    if (!ctx->worker->IsCurrent(*ctx->request) || attempt * kStepMs >= kSearchBusyTimeoutMs)
        return 0;
    sqlite3_sleep(kStepMs);
    return 1;
}

HistorySearchResult HistorySearchWorker::Execute(const HistorySearchRequest& request)
{
    HistorySearchResult result;
    if (!IsCurrent(request))
        return result;

    HistoryDatabaseConnection db;
    ProgressContext progress{this, &request, std::nullopt};
    try {
        db.Open(m_fileName, m_key, kSearchOpenFlags);
        sqlite3_busy_handler(db.GetDatabaseHandle(), &HistorySearchWorker::WaitForLock, &progress);
        if (!IsCurrent(request)) {
            db.Close();
            return result;
        }
        sqlite3_progress_handler(db.GetDatabaseHandle(), kProgressSteps, &HistorySearchWorker::IsStale,
                                 &progress);
        const FilterHelper* filter = request.filter.IsSet() ? &request.filter : nullptr;
        // A limited search mostly ends within its first pages; only one for
        // every match, or for something rare, reads all clips.
        if (!filter)
            QueryClipList(db, nullptr, request.limit, result.rows);
        else if (request.limit <= 0 || !TryAtOnce(db, filter, request.limit, progress, result.rows)) {
            const std::vector<ClipIdRange> parts = SplitIds(db);
            if (parts.empty())
                QueryClipList(db, filter, request.limit, result.rows);
            else
                QueryParts(db, filter, request.limit, parts, progress, result.rows);
        }
    } catch (const wxSQLite3::Exception& e) {
        result.rows.clear();
        if (IsCurrent(request)) {
            result.error = e.GetMessage();
            result.busy = IsLockError(e);
        }
    } catch (const std::exception& e) {
        result.rows.clear();
        if (IsCurrent(request))
            result.error = wxString::FromUTF8(e.what());
    }
    if (db.IsOpen()) {
        sqlite3_progress_handler(db.GetDatabaseHandle(), 0, nullptr, nullptr);
        db.Close();
    }
    return result;
}

bool HistorySearchWorker::TryAtOnce(wxSQLite3::Database& db, const FilterHelper* filter, int limit,
                                    ProgressContext& progress, std::vector<ClipListRow>& rows) const
{
    progress.deadline = std::chrono::steady_clock::now() + m_firstTry;
    progress.overDeadline = false;
    try {
        QueryClipList(db, filter, limit, rows);
    } catch (const wxSQLite3::Exception&) {
        progress.deadline.reset();
        if (!progress.overDeadline)
            throw;
        rows.clear();
        return false;
    }
    progress.deadline.reset();
    return true;
}

void HistorySearchWorker::QueryParts(wxSQLite3::Database& db, const FilterHelper* filter, int limit,
                                     const std::vector<ClipIdRange>& parts, ProgressContext& progress,
                                     std::vector<ClipListRow>& rows) const
{
    // A history filled clip by clip keeps the list index's pages between the
    // clips' data: on a cold cache each part would wait for them one by one,
    // so the kernel is asked for all at once. Stopped once the parts are
    // read: what it would still ask for no longer helps.
    std::jthread prefetch;
    if (const uint32_t root = ListIndexRoot(db)) {
        try {
            const BTreePrefetchOptions options{int(parts.size()), true, limit > 0};
            prefetch = std::jthread([this, root, options, &progress](std::stop_token stop) {
                PrefetchBTree(std::string(m_fileName.fn_str()), root, options, [this, &progress, stop] {
                    return !stop.stop_requested() && IsCurrent(*progress.request);
                });
            });
        } catch (const std::system_error&) {
            // Only a hint: the search runs without it.
        }
    }

    // Every match: each part is read oldest first, so that the file is read
    // forwards (the kernel reads ahead then). A limit: each part's newest
    // `limit` rows, of which the newest parts' are kept.
    const bool oldestFirst = limit <= 0;
    std::vector<std::vector<ClipListRow>> found(parts.size());
    std::vector<std::exception_ptr> failed(parts.size());
    {
        std::vector<std::jthread> readers;
        for (size_t i = 1; i < parts.size(); ++i)
            readers.emplace_back([&, i] {
                try {
                    HistoryDatabaseConnection part;
                    part.Open(m_fileName, m_key, kSearchOpenFlags);
                    sqlite3_busy_handler(part.GetDatabaseHandle(), &HistorySearchWorker::WaitForLock, &progress);
                    sqlite3_progress_handler(part.GetDatabaseHandle(), kProgressSteps,
                                             &HistorySearchWorker::IsStale, &progress);
                    QueryClipListPart(part, filter, limit, &parts[i], found[i], oldestFirst);
                    sqlite3_progress_handler(part.GetDatabaseHandle(), 0, nullptr, nullptr);
                    part.Close();
                } catch (...) {
                    failed[i] = std::current_exception();
                }
            });
        try {
            QueryClipListPart(db, filter, limit, &parts[0], found[0], oldestFirst);
        } catch (...) {
            failed[0] = std::current_exception();
        }
    }
    for (const std::exception_ptr& e : failed)
        if (e)
            std::rethrow_exception(e);
    size_t total = 0;
    for (const std::vector<ClipListRow>& part : found)
        total += part.size();
    if (limit > 0)
        total = std::min(total, size_t(limit));
    const size_t end = rows.size() + total;
    rows.reserve(end);
    for (std::vector<ClipListRow>& part : found) {
        for (size_t i = 0; i < part.size() && rows.size() < end; ++i)
            TakeRow(rows.emplace_back(), oldestFirst ? part[part.size() - 1 - i] : part[i]);
    }
}

void HistorySearchWorker::OpenConnection(wxSQLite3::Database& db, int flags) const
{
    db.Open(m_fileName, m_key, flags);
}
