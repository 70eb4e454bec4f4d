/*
 * Runs each read on its own thread and passes the result to m_post, while m_workers holds the
 * threads until they are joined. Count wraps the file read for Run, which joins finished workers
 * before it starts another. m_workers has no lock, so calls and destruction belong on one thread;
 * the worker shares just the two atomic flags.
 */
#include "core/history/HistoryFileCounter.h"

#include "core/history/WorkerConnection.h"

#include <wx/app.h>

HistoryFileCounter::HistoryFileCounter(Post post, Work work) : m_post(std::move(post)), m_work(std::move(work)) {}

HistoryFileCounter::~HistoryFileCounter()
{
    // Every flag is set before the first join, so the reads wind down side by side; notify_all
    // wakes a read waiting on its flag.
    for (Worker& w : m_workers) {
        w.cancel->store(true);
        w.cancel->notify_all();
    }
    for (Worker& w : m_workers)
        w.thread.join();
}

void HistoryFileCounter::PostToApp(std::function<void()> task)
{
    if (wxTheApp)
        wxTheApp->CallAfter([task = std::move(task)] { task(); });
}

HistoryFileInfo HistoryFileCounter::ReadFile(const wxString& path, int days, const std::atomic<bool>& cancel)
{
    return history::ReadFileInfo(path, days, &cancel);
}

void HistoryFileCounter::Count(const wxString& path, int days, Done done)
{
    Run([work = m_work, path = path.Clone(), days](const std::atomic<bool>& cancel) { return work(path, days, cancel); },
        std::move(done));
}

void HistoryFileCounter::Run(Read read, Done done)
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->finished->load()) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
    Worker w;
    w.cancel = std::make_shared<std::atomic<bool>>(false);
    w.finished = std::make_shared<std::atomic<bool>>(false);
    try {
        // Room is made before the thread starts: if push_back had to grow the vector and threw, a
        // joinable thread would be destroyed, which terminates the program.
        m_workers.reserve(m_workers.size() + 1);
        w.thread = std::thread([cancel = w.cancel, finished = w.finished, read = std::move(read), done,
                                post = m_post] {
            const HistoryFileInfo info = read(*cancel);
            if (!cancel->load())
                post([done, info] { done(info); });
            finished->store(true);
        });
    } catch (const std::exception&) {
        // done was copied into the thread's lambda, not moved, so it is still usable here.
        HistoryFileInfo failed;
        failed.status = HistoryFileInfo::Failed;
        m_post([done, failed] { done(failed); });
        return;
    }
    m_workers.push_back(std::move(w));
}
