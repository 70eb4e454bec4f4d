// Counting history files on workers that the counter owns: a real file is
// counted and reported through the owner's queue; a read still running when
// the counter goes is cancelled and joined before the counter is gone, and
// reports nothing; a set cancel stops a real read.

#include "core/history/MyDataProvider.h"
#include "core/history/HistoryFileCounter.h"
#include "core/history/WorkerConnection.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace {

// The owner's event loop: tasks wait here until the test runs them.
struct Queue
{
    // Guards tasks, because the poster is called on a worker while the test thread polls Size().
    std::mutex mutex;
    std::vector<std::function<void()>> tasks;

    HistoryFileCounter::Post Poster()
    {
        // The poster captures this, so the queue has to outlive the counter it is given to. The
        // tests declare the queue before the counter, which destroys it after the counter.
        return [this](std::function<void()> task) {
            std::lock_guard<std::mutex> lock(mutex);
            tasks.push_back(std::move(task));
        };
    }
    std::size_t Size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return tasks.size();
    }
    void RunAll()
    {
        // The tasks are swapped out and run with the mutex released, so a task may post again
        // without locking the mutex twice; what it posts waits for the next call.
        std::vector<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> lock(mutex);
            now.swap(tasks);
        }
        for (auto& task : now)
            task();
    }
};

// Each clip gets type 5, no star and an age of 40 days, so a limit of 30 days counts all of them:
// 3 clips give expiredImages 3. The provider is closed before the path is returned.
wxString MakeHistory(testsupport::TempDir& dir, int clips)
{
    const wxString path = dir.File("history.db");
    MyDataProvider p;
    EXPECT_TRUE(p.Open(path, ""));
    for (int i = 0; i < clips; ++i)
        p.GetDatabase()->ExecuteUpdate(
            "INSERT INTO log(type, starred, created) VALUES(5, 0, datetime('now', 'localtime', '-40 days'));");
    p.Close();
    return path;
}

} // namespace

TEST(HistoryFileCounter, CountsAFileAndReportsThroughTheOwnersQueue)
{
    testsupport::TempDir dir;
    const wxString path = MakeHistory(dir, 3);
    Queue queue;
    HistoryFileCounter counter(queue.Poster());
    int reported = 0;
    counter.Count(path, 30, [&](const HistoryFileInfo& info) {
        EXPECT_EQ(info.status, HistoryFileInfo::Read);
        EXPECT_EQ(info.clips, 3);
        EXPECT_EQ(info.expiredImages, 3);
        ++reported;
    });
    ASSERT_TRUE(testsupport::WaitUntil([&] { return queue.Size() == 1; })) << "the count never came back";
    EXPECT_EQ(reported, 0) << "ran on the worker, not through the owner's queue";
    queue.RunAll();
    EXPECT_EQ(reported, 1);
}

TEST(HistoryFileCounter, AReadStillRunningIsCancelledAndJoinedWhenTheCounterGoes)
{
    Queue queue;
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> ended{false};
    auto work = [&](const wxString&, int, const std::atomic<bool>& cancel) {
        started = true;
        // Pairs with started.wait(false) in the test, which blocks until the worker is inside the
        // read; without the notification it could sleep on.
        started.notify_all();
        // Long work that only a cancel ends.
        cancel.wait(false);
        sawCancel = true;
        ended = true;
        return HistoryFileInfo();
    };
    bool reported = false;
    {
        // The inner scope destroys the counter while the read waits on its flag. The flag has to
        // be set and notified on the way out, or the join would never return.
        HistoryFileCounter counter(queue.Poster(), work);
        counter.Count("unused.db", 0, [&](const HistoryFileInfo&) { reported = true; });
        started.wait(false);
        EXPECT_EQ(counter.Workers(), 1u);
    }
    EXPECT_TRUE(ended.load()) << "the worker outlived its owner";
    EXPECT_TRUE(sawCancel.load());
    EXPECT_EQ(queue.Size(), 0u) << "a cancelled read reported";
    queue.RunAll();
    EXPECT_FALSE(reported);
}

TEST(HistoryFileCounter, ASetCancelStopsARealRead)
{
    testsupport::TempDir dir;
    const wxString path = MakeHistory(dir, 2);
    // Set before the read starts, so the outcome does not hang on timing. The second call, on the
    // same file with the flag cleared, shows that the flag alone caused the failure.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(history::ReadFileInfo(path, 30, &cancel).status, HistoryFileInfo::Failed);
    cancel = false;
    const HistoryFileInfo info = history::ReadFileInfo(path, 30, &cancel);
    EXPECT_EQ(info.status, HistoryFileInfo::Read);
    EXPECT_EQ(info.clips, 2);
}
