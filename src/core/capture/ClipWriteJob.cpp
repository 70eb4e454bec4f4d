/*
 * Stores one clip on a worker thread. The constructor takes the clip and starts Run, which
 * describes the clip if that was left to do, compresses it and compares the blob with the recent
 * ones; unless it repeats one, Store inserts the row, trying again while the database is locked.
 * The owner polls IsDone and then calls TakeAnswer, or calls Finish to end the retries and join.
 * The answer belongs to the worker until m_done is set or the thread is joined.
 */
#include "core/capture/ClipWriteJob.h"

#include "core/ClipBlob.h"
#include "core/DuplicateList.h"
#include "core/MyDataProvider.h"

#include <wx/debug.h>

#include <chrono>
#include <algorithm>
#include <system_error>

namespace capture {

ClipWriteJob::ClipWriteJob(history::ConnectionOpener open, MCContentData& clip, std::int32_t budget,
                           std::vector<std::pair<const void*, std::size_t>> recent, std::int32_t replaces)
    : m_open(std::move(open)), m_budget(budget), m_recent(std::move(recent)), m_replaces(replaces)
{
    // Swapped before the thread starts, because Run uses m_clip at once.
    SwapClips(m_clip, clip);
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        SwapClips(m_clip, clip);
        throw;
    }
}

ClipWriteJob::~ClipWriteJob()
{
    {
        // The flags change under the mutex so that a worker between testing them and falling
        // asleep can't miss the wake-up.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancel = true;
        m_stopLockWait = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

ClipWriteJob::Answer ClipWriteJob::TakeAnswer()
{
    // IsDone's acquire load pairs with the release store at the end of Run, which makes the
    // answer's fields visible here without a lock.
    wxCHECK_MSG(IsDone(), Answer(), "the job still runs");
    return std::move(m_answer);
}

ClipWriteJob::Answer ClipWriteJob::Finish(bool waitForLock)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastAttempt = true;
        if (!waitForLock)
            m_stopLockWait = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    return std::move(m_answer);
}

void ClipWriteJob::Run()
{
    if (LeftToDescribe(m_clip))
        m_clip.MakeDescription();
    // Without a blob the answer keeps its initial status, Failed, with an empty error.
    const std::unique_ptr<ClipBlobOutputStream> blob = SerializeCompressedClip(m_clip, m_budget);
    if (blob && !Cancelled()) {
        const void* bytes = blob->GetBytes();
        const std::size_t length = blob->GetBytesLength();
        const bool repeat = std::any_of(m_recent.begin(), m_recent.end(), [&](const auto& recent) {
            return DuplicateList::SameBytes(recent.first, recent.second, bytes, length);
        });
        if (repeat)
            m_answer.status = StoreAnswer::Repeat;
        else
            Store(bytes, length);
    }
    if (m_answer.status == StoreAnswer::Busy) {
        m_answer.unstored = std::make_shared<MCContentData>();
        SwapClips(*m_answer.unstored, m_clip);
    }
    // Freeing a text of tens of megabytes takes time too: not on the
    // thread that ends the job.
    {
        MCContentData gone;
        SwapClips(gone, m_clip);
    }
    m_waiting = false;
    // Must stay the last step: once it is set, the owner may move m_answer out.
    m_done.store(true, std::memory_order_release);
}

void ClipWriteJob::Store(const void* bytes, std::size_t length)
{
    while (!Cancelled()) {
        try {
            // The connection lives for one attempt only, so none stays open during the wait below.
            const std::unique_ptr<HistoryDatabaseConnection> conn = m_open(&m_stopLockWait);
            if (m_replaces <= 0) {
                m_answer.id = MyDataProvider::InsertClipRow(*conn, m_clip, bytes, length);
            } else {
                // One commit, one sync: the burst never shows two rows.
                conn->ExecuteUpdate("BEGIN IMMEDIATE;");
                try {
                    m_answer.id = MyDataProvider::InsertClipRow(*conn, m_clip, bytes, length);
                    m_answer.removed = MyDataProvider::DeleteUnstarredRow(*conn, m_replaces);
                    conn->ExecuteUpdate("COMMIT;");
                } catch (const wxSQLite3::Exception&) {
                    // A failing ROLLBACK is swallowed so that the rethrow below still carries the
                    // first error, which decides between retry and failure.
                    try {
                        conn->ExecuteUpdate("ROLLBACK;");
                    } catch (const wxSQLite3::Exception&) {
                    }
                    m_answer.removed = false;
                    throw;
                }
            }
            m_answer.status = StoreAnswer::Stored;
            m_answer.blob = wxMemoryBuffer(length);
            m_answer.blob.AppendData(bytes, length);
            return;
        } catch (const wxSQLite3::Exception& e) {
            if (!IsLockError(e)) {
                m_answer.error = wxString::Format("Can't insert clip into database.\n Error (%d): %s",
                                                  PrimaryResultCode(e), e.GetMessage());
                return;
            }
        }
        // Nothing was written: the row goes in once the file is free.
        m_waiting = true;
        std::unique_lock<std::mutex> lock(m_mutex);
        // When Finish interrupts the wait, the loop makes one more attempt; if that meets the lock
        // too, it ends here with Busy, and Run hands the clip back.
        if (m_lastAttempt) {
            m_answer.status = StoreAnswer::Busy;
            return;
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(kBusyRetryMs),
                        [this] { return Cancelled() || m_lastAttempt.load(); });
    }
}

} // namespace capture
