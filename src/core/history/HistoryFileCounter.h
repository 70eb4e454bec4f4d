#pragma once

// Counts of history files (clips, starred clips, expired images) read on
// worker threads that this object owns. Results are handed to `post`, which
// by default runs them on the GUI thread through the event loop. Going away
// cancels the reads still running (a statement stops at its next progress
// check) and joins their threads, so no worker outlives the window or the
// store it reports to; a cancelled read reports nothing.

#include "core/history/MyDataProvider.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class HistoryFileCounter
{
public:
    using Done = std::function<void(const HistoryFileInfo& info)>;
    // Runs `task` later on the thread that owns the counter.
    using Post = std::function<void(std::function<void()> task)>;
    // The read itself; tests put a controllable one in its place.
    using Work = std::function<HistoryFileInfo(const wxString& path, int days, const std::atomic<bool>& cancel)>;

    explicit HistoryFileCounter(Post post = PostToApp, Work work = ReadFile);
    ~HistoryFileCounter();
    HistoryFileCounter(const HistoryFileCounter&) = delete;
    HistoryFileCounter& operator=(const HistoryFileCounter&) = delete;

    // Starts a read of `path`; `done` runs through `post` once it has ended.
    // A thread that cannot start reports a failed read.
    void Count(const wxString& path, int days, Done done);
    // The same for a read of another kind (e.g. through a store's own
    // worker connection).
    using Read = std::function<HistoryFileInfo(const std::atomic<bool>& cancel)>;
    void Run(Read read, Done done);
    // Workers not yet joined (finished ones are joined at the next Count).
    std::size_t Workers() const { return m_workers.size(); }

    static void PostToApp(std::function<void()> task);
    static HistoryFileInfo ReadFile(const wxString& path, int days, const std::atomic<bool>& cancel);

private:
    struct Worker
    {
        std::shared_ptr<std::atomic<bool>> cancel;
        std::shared_ptr<std::atomic<bool>> finished;
        std::thread thread;
    };

    Post m_post;
    Work m_work;
    std::vector<Worker> m_workers;
};
