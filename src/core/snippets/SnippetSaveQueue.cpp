/*
 * Moves SQLite snapshots from the owner's thread to one writer thread and brings the outcomes
 * back. Each request becomes a Job in m_queue; Run pops it, rebuilds the database in memory, saves
 * it and puts the callback with its Result into m_finished, from which Collect runs it on the
 * calling thread. One mutex guards the queues, the flags and the expected file identity, and one
 * condition variable signals both new work and idleness. The mutex is free during file work,
 * m_wake and callbacks.
 */
#include "core/snippets/SnippetSaveQueue.h"

#include "db/SQLite.h"

#include <wx/intl.h>

#include <sqlite3.h>

#include <utility>

struct SnippetSaveQueue::Job
{
    // Frees an image the writer never took; sqlite3_free accepts null, which is what markers and
    // written jobs leave here.
    ~Job() { sqlite3_free(image); }
    unsigned char* image = nullptr;
    sqlite3_int64 size = 0;
    // UTF-8: nothing of the owner's strings is shared with the writer.
    std::string target;
    std::string password;
    bool checked = false;
    // Further targets of an unchecked copy, tried in order.
    std::vector<std::string> alternatives;
    std::string keepChangedAt;
    Done done;
};

SnippetSaveQueue::SnippetSaveQueue(std::function<void()> wake) : m_wake(std::move(wake))
{
    // Started last, when every member Run uses exists.
    m_thread = std::thread([this] { Run(); });
}

// m_stop does not discard work: Run returns only once m_queue is empty, so join waits for the
// remaining writes, and m_wake may still be called meanwhile. Callbacks left in m_finished are
// dropped unless Flush ran first.
SnippetSaveQueue::~SnippetSaveQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

std::unique_ptr<SnippetSaveQueue::Job> SnippetSaveQueue::MakeJob(wxSQLite3::Database& db, const wxString& target,
                                                                 const wxString& password, bool checked, Done done)
{
    auto job = std::make_unique<Job>();
    // Flags 0 make SQLite return a separately allocated copy, so later changes to db do not reach
    // the queued write.
    job->image = sqlite3_serialize(db.GetDatabaseHandle(), "main", &job->size, 0);
    if (!job->image)
        throw wxSQLite3::Exception(SQLITE_NOMEM, _("Not enough memory to copy the snippets for saving."));
    job->target = target.utf8_string();
    job->password = password.utf8_string();
    job->checked = checked;
    job->done = std::move(done);
    return job;
}

void SnippetSaveQueue::Enqueue(std::unique_ptr<Job> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    // Wakes all waiters, because a Flush may wait on the same condition variable and a single
    // wake-up could go to it instead of the writer.
    m_changed.notify_all();
}

void SnippetSaveQueue::Push(wxSQLite3::Database& db, const wxString& target, const wxString& password, bool checked,
                            Done done)
{
    Enqueue(MakeJob(db, target, password, checked, std::move(done)));
}

void SnippetSaveQueue::PushCopy(wxSQLite3::Database& db, const std::vector<wxString>& targets,
                                const wxString& password, Done done)
{
    if (targets.empty())
        throw wxSQLite3::Exception(SQLITE_CANTOPEN, _("There is no place to write the snippets to."));
    auto job = MakeJob(db, targets.front(), password, false, std::move(done));
    for (size_t i = 1; i < targets.size(); ++i)
        job->alternatives.push_back(targets[i].utf8_string());
    Enqueue(std::move(job));
}

void SnippetSaveQueue::PushOverChanged(wxSQLite3::Database& db, const wxString& target, const wxString& password,
                                       const wxString& keepChangedAt, Done done)
{
    auto job = MakeJob(db, target, password, true, std::move(done));
    job->keepChangedAt = keepChangedAt.utf8_string();
    Enqueue(std::move(job));
}

void SnippetSaveQueue::PushMarker(Done done)
{
    // With target left empty, Run skips the write but still queues the callback behind those of
    // earlier jobs.
    auto job = std::make_unique<Job>();
    job->done = std::move(done);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_changed.notify_all();
}

void SnippetSaveQueue::SetIdentity(const FileIdentity& identity)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_identity = identity;
}

void SnippetSaveQueue::Collect()
{
    std::deque<std::pair<Done, Result>> finished;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Swapped out so that the callbacks run without the mutex and may call Push or HasWork
        // without a deadlock.
        finished.swap(m_finished);
    }
    for (auto& [done, result] : finished)
        if (done)
            done(result);
}

void SnippetSaveQueue::Flush()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Both tests are needed: Run takes a job off the queue before writing it. Waiting here
        // from within m_wake would never end, as m_writing stays set until m_wake returns.
        m_changed.wait(lock, [this] { return m_queue.empty() && !m_writing; });
    }
    Collect();
}

bool SnippetSaveQueue::HasWork() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_queue.empty() || m_writing || !m_finished.empty();
}

void SnippetSaveQueue::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        std::unique_ptr<Job> job = std::move(m_queue.front());
        m_queue.pop_front();
        m_writing = true;
        FileIdentity identity = m_identity;
        lock.unlock();

        Result result;
        // A marker writes nothing.
        if (job->target.empty()) {
            result.ok = true;
            result.identity = identity;
        } else {
            try {
                wxSQLite3::Database copy;
                copy.Open(":memory:", wxString(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
                // The connection owns the image from here, also when this fails.
                unsigned char* image = std::exchange(job->image, nullptr);
                // The size is given twice, as database length and as buffer length; the resizeable
                // flag lets SQLite grow the buffer.
                const int rc = sqlite3_deserialize(copy.GetDatabaseHandle(), "main", image, job->size, job->size,
                                                   SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
                if (rc != SQLITE_OK)
                    throw wxSQLite3::Exception(rc, wxString::FromUTF8(sqlite3_errstr(rc)));
                const wxString password = wxString::FromUTF8(job->password);
                const wxString target = wxString::FromUTF8(job->target);
                if (!job->keepChangedAt.empty()) {
                    const FileIdentity now = GetDatabaseFileIdentity(target);
                    // "-wal" content cannot be copied whole; the write below
                    // leaves the file alone then.
                    if (!(now == identity) && now.mainFile.exists && !now.walFile.exists) {
                        const wxString keep = wxString::FromUTF8(job->keepChangedAt);
                        KeepCopyOfFile(target, keep, now);
                        result.keptAt = keep;
                    }
                    // The save below compares against the file as just seen, not the one the last
                    // checked write left.
                    identity = now;
                }
                if (job->checked || job->alternatives.empty()) {
                    result.conflictPath =
                        SaveDatabaseFromMemory(copy, target, password, job->checked ? &identity : nullptr);
                    result.writtenTo = result.conflictPath.empty() ? target : result.conflictPath;
                } else {
                    std::vector<std::string> targets{job->target};
                    targets.insert(targets.end(), job->alternatives.begin(), job->alternatives.end());
                    // With targets A, B and C where A and B fail, both errors are swallowed and
                    // writtenTo becomes C; if C fails too, its exception reaches the outer
                    // handler.
                    for (size_t i = 0; result.writtenTo.empty(); ++i) {
                        try {
                            SaveDatabaseFromMemory(copy, wxString::FromUTF8(targets[i]), password, nullptr);
                            result.writtenTo = wxString::FromUTF8(targets[i]);
                        } catch (const wxSQLite3::Exception&) {
                            if (i + 1 == targets.size())
                                throw;
                        }
                    }
                }
                // A conflict also counts as ok; conflictPath tells it apart.
                result.ok = true;
                result.identity = identity;
            } catch (const wxSQLite3::Exception& e) {
                result.code = e.GetErrorCode();
                result.error = e.GetMessage();
            }
        }

        lock.lock();
        // After a conflict, a failure or an unchecked copy the expected identity stays as it was.
        if (job->checked && result.ok && result.conflictPath.empty())
            m_identity = identity;
        // Queued before m_writing is cleared, so the Collect in Flush finds this result.
        m_finished.emplace_back(std::move(job->done), std::move(result));
        // Still writing until the owner was woken: a Flush that returned
        // lets the owner go, and no wake may reach it after that.
        if (m_wake) {
            lock.unlock();
            m_wake();
            lock.lock();
        }
        m_writing = false;
        m_changed.notify_all();
    }
}
