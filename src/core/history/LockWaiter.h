#pragma once

// Waits, on a thread of its own, until a history file that another program
// holds lets a reader (or a writer) in again, and says so once. The
// window's own connection gives up on such a lock at once; this is where the
// waiting happens instead, so that the window can try its work again when
// the file is free.

#include <wx/string.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace history {

class LockWaiter
{
public:
    enum class Until
    {
        // A reader gets in, or the file fails for any other reason than a
        // lock (a wrong key, a file gone): trying the work again tells what
        // that is.
        Readable,
        // No other program holds any lock on the file (a reader of its own
        // keeps this program's writes out as well), looked at a step after
        // the wait begins: a lock of this program's own that a change met
        // is let go in that time.
        Writable,
    };
    // Opens `file` with `key` on its thread and waits there. `free` runs on
    // that thread once the file is as `until` asks. It never runs after the
    // waiter has gone.
    LockWaiter(const wxString& file, const wxString& key, std::function<void()> free, Until until = Until::Readable);
    // Stops a wait under way and joins the thread.
    ~LockWaiter();
    LockWaiter(const LockWaiter&) = delete;
    LockWaiter& operator=(const LockWaiter&) = delete;

    // Still waiting for the file.
    bool IsWaiting() const { return m_waiting.load(); }
    Until WaitsUntil() const { return m_until; }

private:
    void Run();
    void WaitUntilReadable();
    void WaitUntilWritable();
    static int WaitStep(void* waiter, int attempt);
    // Sleeps one step unless stopped; false once stopped.
    bool Pause();

    const wxString m_file;
    const wxString m_key;
    const Until m_until;
    std::function<void()> m_free;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_waiting{true};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

// The file starts as a database without a key does, or is empty or not
// there yet: a key is not what keeps it from opening.
bool HasPlainDatabaseHeader(const wxString& file);

// Another program holds a lock on the history file that keeps this
// program's writes out (see KeptFile::LockedByAnotherProcess); never waits.
bool HeldByAnotherProgram(const wxString& file);

} // namespace history
