#pragma once

// Deleting many history clips on a thread of its own, over a connection of
// its own, so that the window shows the shorter list at once while the
// store writes (the rows of a large delete free many pages: seconds of I/O
// on a busy disk). One transaction: all of them go, or none.

#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class ClipDeleteJob
{
public:
    // Starts at once. `fileName` and `key` open the same database file.
    // `searchHold` (see HistorySearchWorker::HoldSearches) is let go once
    // the rows are gone or the delete failed: the history's searches wait
    // for the delete instead of meeting its lock.
    ClipDeleteJob(const wxString& fileName, const wxString& key, std::vector<int32_t> ids,
                  std::shared_ptr<void> searchHold = nullptr);
    // Waits for the thread.
    ~ClipDeleteJob();
    ClipDeleteJob(const ClipDeleteJob&) = delete;
    ClipDeleteJob& operator=(const ClipDeleteJob&) = delete;

    bool IsDone() const { return m_done.load(); }
    // Blocks until the thread has ended.
    void Wait();
    // Valid once done.
    bool Succeeded() const { return m_ok.load(); }
    wxString Error() const;
    // Valid once done: it failed on a lock that another program holds (the
    // delete is to wait for it, not to fail).
    bool HeldElsewhere() const { return m_done.load() && !m_ok.load() && m_heldElsewhere.load(); }
    const std::vector<int32_t>& Ids() const { return m_ids; }

private:
    void Run();
    // Busy handler: this program's own locks are waited for (10 s at most),
    // another program's not at all.
    static int WaitForLock(void* job, int attempt);

    const wxString m_fileName;
    const wxString m_key;
    const std::vector<int32_t> m_ids;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_ok{false};
    std::atomic<bool> m_heldElsewhere{false};
    wxString m_error; // written by the thread before m_done
    std::shared_ptr<void> m_searchHold;
    std::thread m_thread;
};
