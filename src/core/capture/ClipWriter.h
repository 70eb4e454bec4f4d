#pragma once

// The writer of a history's captured clips: one thread and one connection,
// kept for as long as the history's store is open, that store the clips
// handed to it one after the other. Compressing tens of megabytes takes
// seconds, and even a small row's commit syncs the disk, which another
// program's load can stall for hundreds of milliseconds; the thread that
// captured a clip must wait for neither. The row of a burst's first clip
// that a clip replaces goes in the same commit. While another program holds
// the database a clip is tried again until its row is written or it is
// dropped, and so while the file cannot be written (its folder turned
// read-only); a row is either complete on disk or absent.

#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/capture/ClipCapture.h"
#include "core/history/WorkerConnection.h"

#include <wx/buffer.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace capture {

class ClipWriter
{
public:
    struct Answer
    {
        StoreAnswer::Status status = StoreAnswer::Failed;
        std::int32_t id = -1;
        wxString error;
        // Stored: the compressed blob for the duplicate test; of a blob it
        // keeps no bytes of, only the length.
        wxMemoryBuffer blob;
        std::size_t blobLength = 0;
        bool removed = false; // Stored: the replaced row went with it
        // Busy after the last attempt: the clip, given back to be kept.
        std::shared_ptr<MCContentData> unstored;
        // Stored: the row as written.
        std::optional<ListRow> row;
    };

    // Interval of the attempts while another connection holds the file.
    static constexpr int kBusyRetryMs = 500;

    // `open` opens the writer's connection, on its thread, when the first
    // clip comes (again after a write failed). `file`: the history file the
    // connection is for, looked at when a write fails.
    explicit ClipWriter(history::ConnectionOpener open, wxString file = wxString());
    // Drops a clip being written unless its row is already going in, and
    // ends the thread.
    ~ClipWriter();
    ClipWriter(const ClipWriter&) = delete;
    ClipWriter& operator=(const ClipWriter&) = delete;

    // Starts writing `clip`, taking it (given back when no thread can be
    // started: std::system_error). One at a time: not while one is written.
    // `recent`: the blobs a repeat is found among (see DuplicateList); the
    // bytes kept of them must stay alive, unchanged, until the clip's answer
    // is taken; those of only a length are compared with the stored row.
    // `budget`: the
    // connection's length limit. `replaces`: the row deleted (unless
    // starred) once this one is stored; -1 for none.
    void Begin(MCContentData& clip, std::int32_t budget, std::vector<DuplicateList::Recent> recent,
               std::int32_t replaces = -1);

    // A clip was begun and its answer not taken yet.
    bool HasClip() const { return m_hasClip; }
    bool IsDone() const { return m_done.load(std::memory_order_acquire); }
    // Another connection held the database at the last attempt, or the
    // file could not be written (then IsWaitingForWritable too).
    bool IsWaitingForLock() const { return m_waiting.load(std::memory_order_relaxed); }
    bool IsWaitingForWritable() const { return m_readOnly.load(std::memory_order_relaxed); }
    // Ends the clip: one more attempt at most while another connection
    // holds the file (then Busy), and its answer once written. Without
    // `waitForLock`, an attempt stops at once where it would wait for that
    // lock: the caller keeps the clip instead of waiting.
    Answer Finish(bool waitForLock = true);
    // Ends the clip without waiting for its work (the program ends): its
    // blob is no longer made nor its row written, so the answer comes at
    // once: Stored only when the row was already being committed, Repeat
    // when it was found to be one, else Busy. A row's statement or commit
    // under way does not stop in the middle: it is waited for up to `wait`,
    // and past it nothing is answered; the writer goes on and must then
    // stay alive until the process ends.
    std::optional<Answer> Abandon(std::chrono::milliseconds wait);
    // Once done; the blob moves out.
    Answer TakeAnswer();

private:
    void Run();
    void Write();
    void WriteClip();
    void Store(const void* bytes, std::size_t length, const std::string* descriptionUtf8);
    bool Repeats(const void* bytes, std::size_t length);
    // Waits out the retry interval; false (the answer Busy) when the last
    // attempt has been made.
    bool WaitForNextAttempt();
    // Until the file can be written; false as WaitForNextAttempt.
    bool WaitUntilWritable();
    bool Cancelled() const { return m_cancel.load(std::memory_order_relaxed); }

    history::ConnectionOpener m_open;
    const wxString m_file;
    std::unique_ptr<HistoryDatabaseConnection> m_connection; // the thread's
    bool m_hasClip = false; // the caller's
    // The clip being written and what goes with it; handed over under the
    // mutex, then the thread's until m_done.
    MCContentData m_clip;
    std::int32_t m_budget = 0;
    std::vector<DuplicateList::Recent> m_recent;
    std::int32_t m_replaces = -1;
    bool m_pending = false; // a clip waits for the thread
    bool m_quit = false;
    std::atomic<bool> m_cancel{false};
    // The connection's waits for a lock end once set.
    std::atomic<bool> m_stopLockWait{false};
    std::atomic<bool> m_lastAttempt{false};
    std::atomic<bool> m_waiting{false};
    std::atomic<bool> m_readOnly{false};
    std::atomic<bool> m_done{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;     // the thread: a clip, a last attempt, the end
    std::condition_variable m_finished; // the caller: the clip is done
    Answer m_answer; // written by the thread before m_done
    std::thread m_thread;
};

} // namespace capture
