#pragma once

// Storing one large captured clip on a thread of its own: compressing tens
// of megabytes, comparing the result with the recent clips and writing the
// row over a connection of its own take seconds, which the thread that
// captured it must not wait for. While another program holds the database
// it tries again until the row is written or the job is dropped.

#include "core/ClipData.h"
#include "core/capture/ClipCapture.h"
#include "core/history/WorkerConnection.h"

#include <wx/buffer.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace capture {

class LargeClipJob
{
public:
    struct Answer
    {
        StoreAnswer::Status status = StoreAnswer::Failed;
        std::int32_t id = -1;
        wxString error;
        wxMemoryBuffer blob; // Stored: the compressed blob, for the duplicate test
    };

    // Interval of the attempts while another connection holds the file.
    static constexpr int kBusyRetryMs = 500;

    // Starts at once, taking the clip (given back when no thread can be
    // started: std::system_error). `recent`: the blobs a repeat is found
    // among; they must stay alive, unchanged, until the job has ended.
    // `budget`: the connection's length limit.
    LargeClipJob(history::ConnectionOpener open, MCContentData& clip, std::int32_t budget,
                 std::vector<std::pair<const void*, std::size_t>> recent);
    // Stops any wait for a lock and joins the thread.
    ~LargeClipJob();
    LargeClipJob(const LargeClipJob&) = delete;
    LargeClipJob& operator=(const LargeClipJob&) = delete;

    bool IsDone() const { return m_done.load(std::memory_order_acquire); }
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
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_waiting{false};
    std::atomic<bool> m_done{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    Answer m_answer; // written by the thread before m_done
    std::thread m_thread;
};

} // namespace capture
