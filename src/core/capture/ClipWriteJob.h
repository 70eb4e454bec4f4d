#pragma once

// Storing one captured clip on a thread of its own: compressing tens of
// megabytes takes seconds, and even a small row's commit syncs the disk,
// which another program's load can stall for hundreds of milliseconds; the
// thread that captured it must wait for neither. The row of a burst's first
// clip that this clip replaces goes in the same commit. While another
// program holds the database it tries again until the row is written or the
// job is dropped.

#include "core/ClipData.h"
#include "core/capture/ClipCapture.h"
#include "core/history/WorkerConnection.h"

#include <wx/buffer.h>

#include <atomic>
#include <memory>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace capture {

class ClipWriteJob
{
public:
    struct Answer
    {
        StoreAnswer::Status status = StoreAnswer::Failed;
        std::int32_t id = -1;
        wxString error;
        wxMemoryBuffer blob; // Stored: the compressed blob, for the duplicate test
        bool removed = false; // Stored: the replaced row went with it
        // Busy after the last attempt: the clip, given back to be kept.
        std::shared_ptr<MCContentData> unstored;
    };

    // Interval of the attempts while another connection holds the file.
    static constexpr int kBusyRetryMs = 500;

    // Starts at once, taking the clip (given back when no thread can be
    // started: std::system_error). `recent`: the blobs a repeat is found
    // among; they must stay alive, unchanged, until the job has ended.
    // `budget`: the connection's length limit. `replaces`: the row deleted
    // (unless starred) once this one is stored; -1 for none.
    ClipWriteJob(history::ConnectionOpener open, MCContentData& clip, std::int32_t budget,
                 std::vector<std::pair<const void*, std::size_t>> recent, std::int32_t replaces = -1);
    // Stops any wait for a lock and joins the thread.
    ~ClipWriteJob();
    ClipWriteJob(const ClipWriteJob&) = delete;
    ClipWriteJob& operator=(const ClipWriteJob&) = delete;

    bool IsDone() const { return m_done.load(std::memory_order_acquire); }
    // Ends the job: one more attempt at most while another connection holds
    // the file (then Busy), and the answer once the thread has ended.
    // Without `waitForLock`, an attempt stops at once where it would wait
    // for that lock: the caller keeps the clip instead of waiting.
    Answer Finish(bool waitForLock = true);
    // Another connection held the database at the last attempt.
    bool IsWaitingForLock() const { return m_waiting.load(std::memory_order_relaxed); }
    // Once done; the blob moves out.
    Answer TakeAnswer();

private:
    void Run();
    void Store(const void* bytes, std::size_t length);
    bool Cancelled() const { return m_cancel.load(std::memory_order_relaxed); }

    history::ConnectionOpener m_open;
    MCContentData m_clip;
    const std::int32_t m_budget;
    const std::vector<std::pair<const void*, std::size_t>> m_recent;
    const std::int32_t m_replaces;
    std::atomic<bool> m_cancel{false};
    // The connection's waits for a lock end once set.
    std::atomic<bool> m_stopLockWait{false};
    std::atomic<bool> m_lastAttempt{false};
    std::atomic<bool> m_waiting{false};
    std::atomic<bool> m_done{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    Answer m_answer; // written by the thread before m_done
    std::thread m_thread;
};

} // namespace capture
