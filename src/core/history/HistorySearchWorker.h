#pragma once

// Runs the history list query for the latest search on a thread of its own,
// over a read-only connection opened per request, while the GUI thread keeps
// the main connection. Overtaken searches are interrupted and dropped; a
// result computed before a write to the main connection comes back stale.

#include "core/history/FilterHelper.h"
#include "core/history/HistorySinks.h"

#include <wx/string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace wxSQLite3 {
class Database;
}

// Ids from first to last, both included.
struct ClipIdRange
{
    int first = 0;
    int last = 0;
};

struct HistorySearchRequest
{
    FilterHelper filter; // a full copy: the caller may change its own
    int limit = 0;       // 0 or below: no limit
    int64_t requestGeneration = 0;
    int64_t writeGeneration = 0;
};

class HistorySearchWorker
{
public:
    // A limited search runs as one query for at most `firstTry`; one still
    // running then is looking for something rare, and is read in parts.
    HistorySearchWorker(const wxString& fileName, const wxString& key,
                        std::chrono::milliseconds firstTry = std::chrono::milliseconds(5));
    ~HistorySearchWorker();
    HistorySearchWorker(const HistorySearchWorker&) = delete;
    HistorySearchWorker& operator=(const HistorySearchWorker&) = delete;

    // Starts the thread on first use. Throws std::system_error when the
    // thread cannot be started or the mutex fails.
    void Post(const FilterHelper* filter, int limit);
    std::optional<HistorySearchResult> TakeResult();
    // Whether TakeResult would give something, without taking it.
    bool HasResult();
    void Cancel();

    // Statement trace of the main connection (sqlite3_trace_v2,
    // SQLITE_TRACE_STMT): counts every statement that may write.
    static int OnStatement(unsigned event, void* context, void* statement, void* sql);

    // The database the worker's connections open (copies).
    wxString FileName() const { return m_fileName.Clone(); }
    wxString Key() const { return m_key.Clone(); }

    // For tests and benchmarks: how many writes the trace has seen.
    int64_t GetWriteGeneration() const { return m_writeGeneration.load(); }

    // Opens another connection to the same file with the same key, for
    // long maintenance work off the GUI thread. Throws on failure.
    void OpenConnection(wxSQLite3::Database& db, int flags) const;

    // A change waits for the file: while a hold lives, a running search
    // comes back stale at its next progress check and no new one starts. A
    // hold may outlive the worker (a job on a connection of its own keeps
    // it until its write is done).
    std::shared_ptr<void> HoldSearches();
    int HoldCount() const;
    // Told, on the thread that noticed it, whenever no search holds the
    // file while a hold lives: in HoldSearches when none is under way, as a
    // search ends, as one of several holds goes. Set before the first Post.
    void SetYieldedObserver(std::function<void()> yielded);
    // A search is under way: its connections may hold the file.
    bool IsSearching() const;
    // Moves each time a search gets under way: a lock met while it moved
    // may have been one of the worker's.
    uint64_t GetSearchCount() const { return m_searches.load(); }
    // Ends the thread (a running search is interrupted first); the next
    // Post starts it again.
    void Stop();

private:
    struct ProgressContext
    {
        const HistorySearchWorker* worker;
        const HistorySearchRequest* request;
        // Set only while the first try runs, on its one connection.
        std::optional<std::chrono::steady_clock::time_point> deadline;
        bool overDeadline = false;
    };

    void Run(std::stop_token stop);
    HistorySearchResult Execute(const HistorySearchRequest& request);
    // The first `limit` rows of one query over all clips (every row for 0),
    // read split by id over connections of their own, with the list index
    // asked for ahead; the first part runs on db. Rows newest first.
    void QueryParts(wxSQLite3::Database& db, const FilterHelper* filter, int limit,
                    const std::vector<ClipIdRange>& parts, ProgressContext& progress,
                    std::vector<ClipListRow>& rows) const;
    // The limited query alone, given up at the first try's deadline: false
    // then, with no rows.
    bool TryAtOnce(wxSQLite3::Database& db, const FilterHelper* filter, int limit, ProgressContext& progress,
                   std::vector<ClipListRow>& rows) const;
    bool IsCurrent(const HistorySearchRequest& request) const;
    static int IsStale(void* context);
    // Busy handler: up to 100 ms, while the request is still the latest.
    static int WaitForLock(void* context, int attempt);

    const wxString m_fileName;
    const wxString m_key;
    const std::chrono::milliseconds m_firstTry;

    // What holds share with the worker.
    struct Gate;
    const std::shared_ptr<Gate> m_gate;
    std::mutex& m_mutex;
    std::condition_variable_any& m_wake;
    std::atomic<int64_t> m_requestGeneration{0};
    std::atomic<int64_t> m_writeGeneration{0};
    std::optional<HistorySearchRequest> m_pending;
    std::optional<HistorySearchResult> m_ready;
    std::atomic<uint64_t> m_searches{0};
    std::jthread m_thread;
};

// The history list query on any connection: "SELECT id, title, type,
// starred, url FROM log", the filter's condition when it is set, newest
// first, "LIMIT n" only for a limit above 0. Failures throw.
void QueryClipList(wxSQLite3::Database& db, const FilterHelper* filter, int limit,
                   std::vector<ClipListRow>& rows);
void QueryClipListIntoTree(wxSQLite3::Database& db, const FilterHelper* filter, int limit,
                           ClipListSink& sink);
