// Capture as a service, on a real history file with a fake clipboard and an
// injected clock: the capture delay and retries run on timers, the state a
// burst of changes ends in becomes the newest row, and a database that
// another connection holds costs no wait and loses no clip.

#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/capture/CaptureService.h"
#include "core/capture/ClipCapture.h"
#include "core/capture/HistoryClipStore.h"
#include "core/history/HistorySearchWorker.h"
#include "core/history/WorkerConnection.h"
#include "core/shell/ClipboardListener.h"
#include "db/HistoryTestUtil.h"
#include "support/FakeTimers.h"
#include "support/Process.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace historytest;
using capture::Outcome;

// The clipboard holds one text (or nothing); every read is counted. A read
// may be cut short, as the program's close-down cuts one.
struct FakeClipboard : capture::ClipSource
{
    bool Read(MyClipboardBaseFormatFilter*, MCContentData& clip) override
    {
        ++reads;
        if (duringRead)
            duringRead();
        if (text.empty() || cut)
            return false;
        clip = TextClip(text);
        // As the desktop clipboard's source leaves a large text.
        if (!describe) {
            clip.description.clear();
            clip.title.clear();
        }
        return true;
    }
    bool CutShort() const override { return cut; }
    wxString text;
    bool describe = true;
    bool cut = false;
    std::function<void()> duringRead;
    int reads = 0;
};

// The history store with a step run after every insert.
struct HookedStore : capture::ClipStore
{
    explicit HookedStore(capture::ClipStore& inner) : inner(inner) {}
    capture::StoreAnswer Add(const MCContentData& clip, bool testDuplicates) override
    {
        const capture::StoreAnswer answer = inner.Add(clip, testDuplicates);
        if (afterAdd)
            afterAdd();
        return answer;
    }
    capture::RemoveAnswer Remove(std::int32_t id) override { return inner.Remove(id); }
    capture::ClipStore& inner;
    std::function<void()> afterAdd;
};

// Hands the listener's changes to the service, as the history tab does.
struct ServiceSink : ClipboardCaptureSink
{
    explicit ServiceSink(capture::ClipCapture& service) : service(service) {}
    void CatchClipboardData() override { service.OnChange(false); }
    void CatchBurstEnd() override { service.OnChange(true); }
    capture::ClipCapture& service;
};

class ClipCaptureService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(provider.Open(dir.File("history.db"), wxString()));
        duplicates = std::make_unique<DuplicateList>(5, &provider);
        store = std::make_unique<capture::HistoryClipStore>(provider, *duplicates);
        service = std::make_unique<capture::ClipCapture>(
            clipboard, [this] { return options; }, timers, timers.Factory());
        service->SetObserver([this](const capture::Result& r) { results.push_back(r); });
        service->SetStore(store.get());
    }
    void TearDown() override { service->SetStore(nullptr); }

    // Texts of the stored clips, newest first.
    std::vector<wxString> Rows()
    {
        std::vector<wxString> rows;
        auto rs = provider.GetDatabase()->ExecuteQuery("SELECT title FROM log ORDER BY id DESC");
        while (rs.NextRow())
            rows.push_back(rs.GetString(0));
        return rows;
    }
    int CountOf(Outcome outcome) const
    {
        return int(std::count_if(results.begin(), results.end(),
                                 [&](const capture::Result& r) { return r.outcome == outcome; }));
    }

    testsupport::TempDir dir;
    testsupport::FakeTimers timers;
    FakeClipboard clipboard;
    capture::CaptureOptions options;
    MyDataProvider provider;
    std::unique_ptr<DuplicateList> duplicates;
    std::unique_ptr<capture::HistoryClipStore> store;
    std::unique_ptr<capture::ClipCapture> service;
    std::vector<capture::Result> results;
};

TEST_F(ClipCaptureService, ReadsAfterTheDelayWithoutWaitingForIt)
{
    timers.now = 100000;
    clipboard.text = "first";
    service->OnChange(false);
    EXPECT_EQ(clipboard.reads, 0) << "read before the capture delay";
    EXPECT_TRUE(service->IsCapturePending());
    clipboard.text = "changed during the delay";
    timers.Advance(19);
    EXPECT_EQ(clipboard.reads, 0);
    timers.Advance(1);
    EXPECT_EQ(Rows(), std::vector<wxString>{"changed during the delay"});
    ASSERT_EQ(CountOf(Outcome::Stored), 1);

    // A repeat makes no row; an empty clipboard stores nothing.
    service->OnChange(false);
    timers.Advance(20);
    clipboard.text.clear();
    service->OnChange(false);
    timers.Advance(20);
    EXPECT_EQ(CountOf(Outcome::Repeat), 1);
    EXPECT_EQ(CountOf(Outcome::Empty), 1);

    // Monitoring off: nothing is read unless Smart Capture was armed less
    // than 1001 ms before; that one is stored although it is a repeat.
    options.monitor = false;
    clipboard.text = "changed during the delay";
    service->OnChange(false);
    timers.Advance(20);
    EXPECT_EQ(clipboard.reads, 3);
    service->ArmSmartCapture(timers.now - 1000);
    service->OnChange(false);
    timers.Advance(20);
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_TRUE(results.back().smart);
    service->ArmSmartCapture(timers.now - 1001);
    service->OnChange(false);
    timers.Advance(20);
    EXPECT_EQ(Rows().size(), 2u);

    // Without a store (the history is locked) changes are ignored.
    options.monitor = true;
    service->SetStore(nullptr);
    clipboard.text = "while locked";
    service->OnChange(false);
    timers.Advance(20);
    EXPECT_EQ(clipboard.reads, 4);
}

// Changes `gap` ms apart, three to a burst, bursts a second apart: each
// burst leaves one row, holding the state it ended in.
TEST_F(ClipCaptureService, ABurstLeavesOneRowWithTheStateItEndedIn)
{
    for (const std::uint32_t gap : {60u, 100u, 149u, 160u}) {
        SCOPED_TRACE(gap);
        provider.EmptyLog();
        duplicates->Reload(&provider);
        ClipboardListener listener(timers, timers.Factory());
        ServiceSink sink(*service);
        listener.SetSink(&sink);
        std::vector<wxString> expected;
        for (int burst = 0; burst < 2; ++burst) {
            const std::uint32_t start = 100000 + std::uint32_t(burst) * 1000;
            for (int i = 0; i < 3; ++i) {
                timers.AdvanceTo(start + std::uint32_t(i) * gap);
                clipboard.text = wxString::Format("gap %u burst %d change %d", gap, burst, i);
                listener.OnClipboardChange({});
                if (gap >= 150)
                    expected.insert(expected.begin(), clipboard.text);
            }
            if (gap < 150)
                expected.insert(expected.begin(), clipboard.text);
        }
        timers.Advance(1000);
        EXPECT_EQ(Rows(), expected);
        listener.Stop();
    }
}

// Another connection holds a read lock (BEGIN; SELECT): no capture waits for
// it, the clips are kept, the tab is told once, and when the lock goes they
// are stored in the order they were copied.
TEST_F(ClipCaptureService, HeldDatabaseCostsNoWaitAndLosesNoClip)
{
    options.delayMs = 0;
    clipboard.text = "before the lock";
    service->OnChange(false);
    ASSERT_EQ(Rows().size(), 1u);

    wxSQLite3::Database other;
    other.Open(dir.File("history.db"));
    other.ExecuteUpdate("BEGIN");
    other.ExecuteScalar("SELECT count(*) FROM log");

    for (const char* text : {"first while held", "second while held"}) {
        clipboard.text = text;
        service->OnChange(false);
        timers.Advance(200);
    }
    EXPECT_EQ(service->KeptForBusyDatabase(), 2u);
    EXPECT_EQ(CountOf(Outcome::Queued), 3) << "two kept clips and one notice";
    timers.Advance(5000);
    EXPECT_EQ(std::count_if(results.begin(), results.end(), [](const capture::Result& r) { return r.stillBusy; }),
              1);
    EXPECT_EQ(provider.GetDatabase()->GetBusyTimeout(), MyDataProvider::kWindowBusyMs)
        << "the wait of other queries changed";

    other.ExecuteUpdate("COMMIT");
    timers.Advance(capture::ClipCapture::kBusyRetryMs);
    EXPECT_EQ(service->KeptForBusyDatabase(), 0u);
    EXPECT_EQ(Rows(), (std::vector<wxString>{"second while held", "first while held", "before the lock"}));
    EXPECT_EQ(CountOf(Outcome::Stored), 3);
}

// Clips kept for a held database take at most the memory allowed them: past
// it the oldest go (counted), the newest always stays, even alone past the
// limit, and the end of a burst whose first clip went replaces nothing.
TEST_F(ClipCaptureService, KeptClipsPastTheirMemoryLimitDropTheOldest)
{
    const struct
    {
        const char* what;
        std::vector<std::pair<const char*, bool>> copies; // text head, ends a burst
        double limitInClips;                               // the limit in clips of the size copied
        std::vector<wxString> stored;                      // newest first
        std::size_t dropped;
    } cases[] = {
        {"all within the limit", {{"a", false}, {"b", false}}, 3.5, {"b", "a"}, 0},
        {"the oldest go", {{"c", false}, {"d", false}, {"e", false}, {"f", false}}, 2.5, {"f", "e"}, 2},
        {"the newest stays alone", {{"g", false}, {"h", false}}, 0.5, {"h"}, 1},
        {"a burst's first clip went", {{"i", false}, {"j", true}}, 1.5, {"j"}, 1},
    };
    options.delayMs = 0;
    const wxString filler(' ', 20000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        provider.GetDatabase()->ExecuteUpdate("DELETE FROM log");
        results.clear();
        wxSQLite3::Database other;
        other.Open(dir.File("history.db"));
        other.ExecuteUpdate("BEGIN EXCLUSIVE");
        std::size_t clipBytes = 0;
        for (const auto& [head, burstEnd] : c.copies) {
            clipboard.text = wxString::FromUTF8(head) + filler;
            service->OnChange(burstEnd);
            if (clipBytes == 0) {
                clipBytes = service->KeptBytes();
                service->SetKeptBytesLimit(std::size_t(double(clipBytes) * c.limitInClips));
            }
        }
        EXPECT_EQ(service->DroppedKept(), c.dropped);
        EXPECT_LE(service->KeptBytes(), std::max(clipBytes, service->KeptBytesLimit()));
        other.ExecuteUpdate("COMMIT");
        timers.Advance(capture::ClipCapture::kBusyRetryMs);
        std::vector<wxString> heads;
        for (const wxString& row : Rows())
            heads.push_back(row.Left(1));
        EXPECT_EQ(heads, c.stored);
        EXPECT_EQ(service->DroppedKept(), 0u) << "the count outlived the clips it was about";
        service->SetKeptBytesLimit(capture::ClipCapture::kKeptBytesLimit);
    }
}

// A gate in the writer's insert: each row waits there until the test lets
// it in, so that the writer falls behind the copies as on a slow disk.
struct RowGate
{
    void Pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++arrived;
        changed.notify_all();
        changed.wait(lock, [&] { return permits > 0; });
        --permits;
    }
    // A row has come to the gate.
    bool WaitArrived(std::chrono::milliseconds deadline)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, deadline, [&] { return arrived > 0; });
    }
    void Let(int rows)
    {
        std::lock_guard<std::mutex> lock(mutex);
        permits += rows;
        changed.notify_all();
    }
    void Close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        permits = 0;
    }
    std::mutex mutex;
    std::condition_variable changed;
    int permits = 0;
    int arrived = 0;
};

// The history's triggers run on the writer's connection too, while alive.
struct FileTriggers
{
    FileTriggers() { HistoryDatabaseConnection::RunFileTriggersForTests(true); }
    ~FileTriggers() { HistoryDatabaseConnection::RunFileTriggersForTests(false); }
};

// A store whose writer's rows wait at `gate` inside their insert, once the
// history's file has the trigger that calls it.
capture::HistoryClipStore::OpenerSource GatedRows(RowGate& gate)
{
    return [&gate](MyDataProvider& opened) {
        return history::ConnectionOpener(
            [&gate, inner = history::WorkerConnectionOpener(opened, false)](const std::atomic<bool>* cancel) {
                auto conn = inner(cancel);
                sqlite3_create_function(
                    conn->GetDatabaseHandle(), "row_gate", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, &gate,
                    [](sqlite3_context* context, int, sqlite3_value**) {
                        static_cast<RowGate*>(sqlite3_user_data(context))->Pass();
                        sqlite3_result_null(context);
                    },
                    nullptr, nullptr);
                return conn;
            });
    };
}
constexpr const char* kRowGateTrigger = "CREATE TRIGGER row_gate AFTER INSERT ON log BEGIN SELECT row_gate(); END;";

// Clips read faster than the writer stores them wait in memory up to their
// limit; past it the next change stays on the clipboard until the writer has
// taken a kept clip, and is read then: no clip read is dropped while the
// history can be written. A copy that another one replaced meanwhile was
// never read, and that is told; the end of the same burst is no second copy.
// While another program holds the file, clips are read on and the oldest kept
// go past the limit, each told with the capture that dropped it.
TEST_F(ClipCaptureService, ClipsReadFasterThanStoredWaitForRoomAndNoneIsDroppedUntold)
{
    options.delayMs = 0;
    provider.GetDatabase()->ExecuteUpdate(kRowGateTrigger);
    FileTriggers fileTriggers;
    RowGate gate;
    capture::HistoryClipStore away(provider, *duplicates, 0, GatedRows(gate));
    // Before the store goes: its writer may wait at the gate.
    struct OpenAtEnd
    {
        RowGate& gate;
        ~OpenAtEnd() { gate.Let(1 << 20); }
    } openAtEnd{gate};
    service->SetStore(&away);

    struct Case
    {
        const char* name;
        bool held; // another program holds the file from the first copy on
        std::vector<std::pair<const char*, bool>> copies; // text head, ends a burst
        std::vector<wxString> stored;                      // heads, newest first
        std::size_t dropped;
        std::size_t notRead;
    };
    const Case cases[] = {
        {"the writer falls behind", false, {{"a", false}, {"b", false}, {"c", false}, {"d", false}, {"e", false}},
         {"e", "d", "c", "b", "a"}, 0, 0},
        {"a copy replaced while it waits for room", false,
         {{"a", false}, {"b", false}, {"c", false}, {"d", false}, {"e", false}, {"f", false}},
         {"f", "d", "c", "b", "a"}, 0, 1},
        {"a burst that ends while it waits for room", false,
         {{"a", false}, {"b", false}, {"c", false}, {"d", false}, {"e", false}, {"g", true}},
         {"g", "d", "c", "b", "a"}, 0, 0},
        {"another program holds the file", true,
         {{"a", false}, {"b", false}, {"c", false}, {"d", false}, {"e", false}, {"f", false}},
         {"f", "e", "a"}, 3, 0},
    };
    const wxString filler(' ', 20000);
    const auto sum = [&](std::size_t capture::Result::*field) {
        std::size_t n = 0;
        for (const capture::Result& r : results)
            n += r.*field;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        provider.EmptyLog();
        duplicates->Reload(&provider);
        results.clear();
        gate.Close();
        wxSQLite3::Database other;
        other.Open(dir.File("history.db"));
        if (c.held)
            other.ExecuteUpdate("BEGIN IMMEDIATE");
        std::size_t clipBytes = 0;
        for (std::size_t i = 0; i < c.copies.size(); ++i) {
            const auto& [head, burstEnd] = c.copies[i];
            clipboard.text = wxString::FromUTF8(head) + filler;
            service->OnChange(burstEnd);
            if (i == 0) {
                ASSERT_TRUE(service->IsWritingClip());
                if (c.held) {
                    // The writer has met the lock: the history cannot be written.
                    ASSERT_TRUE(testsupport::WaitUntil([&] {
                        timers.Advance(capture::ClipCapture::kWritePollMs);
                        return service->KeptForBusyDatabase() == 1;
                    }));
                }
            } else if (clipBytes == 0) {
                clipBytes = service->KeptBytes();
                // Room for two and a half such clips.
                service->SetKeptBytesLimit(clipBytes * 5 / 2);
            }
            // Told with the capture that dropped it.
            EXPECT_EQ(sum(&capture::Result::dropped), service->DroppedKept()) << head;
        }
        EXPECT_EQ(service->IsWaitingForRoom(), !c.held);
        EXPECT_EQ(service->DroppedKept(), c.dropped);
        EXPECT_LE(service->KeptBytes(), clipBytes * 3) << "memory past the limit and one clip";

        if (c.held)
            other.ExecuteUpdate("COMMIT");
        gate.Let(1 << 20);
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            timers.Advance(capture::ClipCapture::kWritePollMs);
            return !service->IsWritingClip() && service->KeptForBusyDatabase() == 0 && !service->IsCapturePending();
        }));
        std::vector<wxString> heads;
        for (const wxString& row : Rows())
            heads.push_back(row.Left(1));
        EXPECT_EQ(heads, c.stored);
        EXPECT_EQ(sum(&capture::Result::dropped), c.dropped);
        EXPECT_EQ(sum(&capture::Result::notRead), c.notRead);
        service->SetKeptBytesLimit(capture::ClipCapture::kKeptBytesLimit);
    }
    service->SetStore(store.get());
}

// A burst that ends while another connection reads the file: its first row
// is removed as soon as the lock goes, whether the end itself was stored at
// once (the lock came between the two writes) or kept for the busy database.
TEST_F(ClipCaptureService, ABurstEndingWhileTheDatabaseIsHeldStillLeavesOneRow)
{
    options.delayMs = 0;
    HookedStore hooked(*store);
    service->SetStore(&hooked);
    for (const bool endKept : {false, true}) {
        SCOPED_TRACE(endKept);
        provider.EmptyLog();
        duplicates->Reload(&provider);
        results.clear();
        clipboard.text = endKept ? "kept burst begins" : "burst begins";
        service->OnChange(false);
        ASSERT_EQ(Rows().size(), 1u);

        wxSQLite3::Database other;
        other.Open(dir.File("history.db"));
        other.ExecuteUpdate("BEGIN");
        other.ExecuteScalar("SELECT count(*) FROM log");
        if (endKept) {
            clipboard.text = "kept burst ends";
            service->OnChange(true);
            EXPECT_EQ(service->KeptForBusyDatabase(), 1u);
        } else {
            // Only the delete meets the lock: the reader starts after the
            // insert, like a reader polling the file.
            other.ExecuteUpdate("COMMIT");
            clipboard.text = "burst ends";
            wxSQLite3::Database reader;
            hooked.afterAdd = [&] {
                reader.Open(dir.File("history.db"));
                reader.ExecuteUpdate("BEGIN");
                reader.ExecuteScalar("SELECT count(*) FROM log");
            };
            service->OnChange(true);
            hooked.afterAdd = nullptr;
            EXPECT_EQ(Rows().size(), 2u) << "the first row went although the file was held";
            EXPECT_EQ(service->RemovalsForBusyDatabase(), 1u);
            timers.Advance(capture::ClipCapture::kBusyRetryMs);
            EXPECT_EQ(Rows().size(), 2u);
            reader.ExecuteUpdate("COMMIT");
        }
        if (endKept)
            other.ExecuteUpdate("COMMIT");
        timers.Advance(capture::ClipCapture::kBusyRetryMs);
        EXPECT_EQ(Rows(), std::vector<wxString>{clipboard.text});
        EXPECT_EQ(service->KeptForBusyDatabase() + service->RemovalsForBusyDatabase(), 0u);
        // The tab is told which row went, to take it out of its list.
        const auto told = std::find_if(results.begin(), results.end(),
                                       [](const capture::Result& r) { return r.replacedId > 0; });
        ASSERT_NE(told, results.end());
        EXPECT_EQ(told->outcome, endKept ? Outcome::Stored : Outcome::Replaced);
    }
}

// A burst whose first clip meets a held database: kept, it still begins the
// burst, and the state the burst ends in takes its row, whether the end
// comes while the first clip is still kept or after it was stored.
TEST_F(ClipCaptureService, ABurstWhoseFirstClipWasKeptStillLeavesOneRow)
{
    options.delayMs = 0;
    for (const bool endWhileKept : {false, true}) {
        SCOPED_TRACE(endWhileKept);
        provider.EmptyLog();
        duplicates->Reload(&provider);
        wxSQLite3::Database other;
        other.Open(dir.File("history.db"));
        other.ExecuteUpdate("BEGIN");
        other.ExecuteScalar("SELECT count(*) FROM log");
        clipboard.text = endWhileKept ? "kept begins, end kept" : "kept begins";
        service->OnChange(false);
        ASSERT_EQ(service->KeptForBusyDatabase(), 1u);
        if (!endWhileKept) {
            other.ExecuteUpdate("COMMIT");
            timers.Advance(capture::ClipCapture::kBusyRetryMs);
            ASSERT_EQ(Rows(), std::vector<wxString>{clipboard.text});
        }
        clipboard.text = endWhileKept ? "ends while kept" : "ends after it was stored";
        service->OnChange(true);
        if (endWhileKept)
            other.ExecuteUpdate("COMMIT");
        timers.Advance(capture::ClipCapture::kBusyRetryMs);
        EXPECT_EQ(Rows(), std::vector<wxString>{clipboard.text});
        EXPECT_EQ(service->KeptForBusyDatabase() + service->RemovalsForBusyDatabase(), 0u);
    }
}

// The program's store: every clip is written on a thread of the store's,
// never on the capturing one. Many quick clips keep their copy order,
// repeats and bursts their rules, and clips kept while the history is
// closed (its key changing) go in, in order, once it is open again.
TEST_F(ClipCaptureService, EveryClipStoredAwayKeepsOrderRepeatsBurstsAndTheClosedQueue)
{
    options.delayMs = 0;
    capture::HistoryClipStore away(provider, *duplicates, 0);
    service->SetStore(&away);
    const auto settle = [&] {
        return testsupport::WaitUntil([&] {
            timers.Advance(capture::ClipCapture::kWritePollMs);
            return !service->IsWritingClip() && service->KeptForBusyDatabase() == 0;
        });
    };
    struct Change
    {
        const char* text;
        bool burstEnd;
    };
    // Copied without a pause for the store: each waits behind the one before.
    const std::vector<Change> changes = {
        {"one", false},       {"two", false},     {"two", false},        {"three", false},
        {"burst a", false},   {"burst b", true},  {"four", false},
        {"one", false},       {"five", false},    {"burst d", false},    {"burst e", true},
    };
    for (const Change& change : changes) {
        clipboard.text = change.text;
        service->OnChange(change.burstEnd);
        EXPECT_NE(results.back().outcome, Outcome::Stored) << change.text << " was stored on this thread";
    }
    ASSERT_TRUE(settle());
    // "one" again is a repeat too: it is still among the five recent clips
    // once the burst's first row has gone.
    EXPECT_EQ(Rows(), (std::vector<wxString>{"burst e", "five", "four", "burst b", "three", "two", "one"}));
    EXPECT_EQ(CountOf(Outcome::Repeat), 2);
    EXPECT_EQ(std::count_if(results.begin(), results.end(), [](const capture::Result& r) { return r.replacedId > 0; }),
              2)
        << "the list was not told which rows the bursts' ends took";

    // Closed while its key changes: kept on this thread, stored in order
    // once the same history is open again.
    provider.Close();
    for (const char* text : {"while closed", "also while closed"}) {
        clipboard.text = text;
        service->OnChange(false);
    }
    EXPECT_EQ(service->KeptForBusyDatabase(), 2u);
    ASSERT_TRUE(provider.Open(dir.File("history.db"), wxString()));
    ASSERT_TRUE(settle());
    EXPECT_EQ(Rows().front(), "also while closed");
    EXPECT_EQ(Rows()[1], "while closed");
}

// Clips copied one after the other are all written by one writer, on one
// connection kept for the history, in the order they were copied; none on
// the capturing thread.
TEST_F(ClipCaptureService, OneWriterWithOneConnectionStoresEveryClipInOrder)
{
    options.delayMs = 0;
    std::mutex mutex;
    std::vector<std::thread::id> openedOn;
    capture::HistoryClipStore away(provider, *duplicates, 0, [&](MyDataProvider& opened) {
        return history::ConnectionOpener(
            [&, inner = history::WorkerConnectionOpener(opened, false)](const std::atomic<bool>* cancel) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    openedOn.push_back(std::this_thread::get_id());
                }
                return inner(cancel);
            });
    });
    service->SetStore(&away);
    std::vector<wxString> copied;
    for (int i = 0; i < 30; ++i) {
        copied.insert(copied.begin(), wxString::Format("clip %d", i));
        clipboard.text = copied.front();
        service->OnChange(false);
    }
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        timers.Advance(capture::ClipCapture::kWritePollMs);
        return !service->IsWritingClip() && service->KeptForBusyDatabase() == 0;
    }));
    EXPECT_EQ(Rows(), copied);
    EXPECT_EQ(CountOf(Outcome::Stored), 30);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(openedOn.size(), 1u) << "a connection of its own for each clip";
    EXPECT_NE(openedOn.front(), std::this_thread::get_id());
    service->SetStore(store.get());
}

// The user searches the history while a copied clip's row goes in (the
// search runs from a trigger of the file, in the writer's insert, with the
// row written and not yet committed): the file stays this program's until
// the row is committed, so another program asking for it meanwhile is
// refused rather than taking it and rolling the row back as a hot journal,
// and every clip is a row afterwards. A search for every match of many
// clips is read in parts, with the kernel reading pages ahead on a
// descriptor of its own.
TEST_F(ClipCaptureService, ASearchWhileAClipGoesInKeepsTheFileFromOtherPrograms)
{
    using namespace std::chrono_literals;
    options.delayMs = 0;
    // Ids far enough apart for a search to be read in parts.
    for (const char* text : {"old needle", "newer needle"})
        ASSERT_GT(provider.AddNewLogEntry(TextClip(text), duplicates.get(), false), 0);
    provider.GetDatabase()->ExecuteUpdate("UPDATE log SET id = 9000 WHERE title = 'newer needle';");
    provider.GetDatabase()->ExecuteUpdate(
        "CREATE TRIGGER row_going_in AFTER INSERT ON log BEGIN SELECT row_going_in(); END;");
    duplicates->Reload(&provider);
    const std::string path = dir.File("history.db");
    struct FileTriggers
    {
        FileTriggers() { HistoryDatabaseConnection::RunFileTriggersForTests(true); }
        ~FileTriggers() { HistoryDatabaseConnection::RunFileTriggersForTests(false); }
    } fileTriggers;

    struct WhileRowGoesIn
    {
        HistorySearchWorker* search = nullptr;
        int limit = 0;
        std::string path;
        std::vector<std::string> otherProgram; // what it said at each row
    } inWrite{nullptr, 0, path, {}};
    const auto rowGoingIn = [](sqlite3_context* context, int, sqlite3_value**) {
        auto* c = static_cast<WhileRowGoesIn*>(sqlite3_user_data(context));
        FilterHelper needle;
        needle.AddCondition(wxS("title LIKE '%needle%'"), true);
        c->search->Post(&needle, c->limit);
        std::optional<HistorySearchResult> found;
        const bool searched =
            testsupport::WaitUntil([&] { return (found = c->search->TakeResult()).has_value(); }) &&
            found->error.empty() && !found->rows.empty();
        const testsupport::ProcessResult other = testsupport::Run({LOCK_PEER, c->path, "", "0", "0"});
        c->otherProgram.push_back(searched ? other.err : "no search: " + (found ? found->error.utf8_string() : ""));
        sqlite3_result_null(context);
    };
    capture::HistoryClipStore away(provider, *duplicates, 0, [&](MyDataProvider& opened) {
        return history::ConnectionOpener(
            [&, inner = history::WorkerConnectionOpener(opened, false)](const std::atomic<bool>* cancel) {
                auto conn = inner(cancel);
                sqlite3_create_function(conn->GetDatabaseHandle(), "row_going_in", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS,
                                        &inWrite, rowGoingIn, nullptr, nullptr);
                return conn;
            });
    });
    service->SetStore(&away);
    struct Case
    {
        const char* name;
        int limit; // 0: every match, read in parts
        std::vector<std::pair<const char*, bool>> changes; // text, ends a burst
    };
    const Case cases[] = {
        {"a clip, the search read in parts", 0, {{"copied while searching", false}}},
        {"a burst's end replacing its first clip", 0, {{"burst first", false}, {"burst end", true}}},
        {"a clip, a limited search found at once", 10, {{"copied while found", false}}},
    };
    std::vector<wxString> expected = Rows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistorySearchWorker search(wxString::FromUTF8(path), wxString(), 5000ms);
        inWrite.search = &search;
        inWrite.limit = c.limit;
        inWrite.otherProgram.clear();
        for (const auto& [text, burstEnd] : c.changes) {
            clipboard.text = text;
            service->OnChange(burstEnd);
            ASSERT_TRUE(testsupport::WaitUntil([&] {
                timers.Advance(capture::ClipCapture::kWritePollMs);
                return !service->IsWritingClip() && service->KeptForBusyDatabase() == 0;
            }));
            if (!burstEnd)
                expected.insert(expected.begin(), text);
            else
                expected.front() = text;
        }
        ASSERT_EQ(inWrite.otherProgram.size(), c.changes.size());
        for (const std::string& said : inWrite.otherProgram)
            EXPECT_NE(said.find("cannot lock"), std::string::npos) << "another program took the file: " << said;
        EXPECT_EQ(Rows(), expected);
        inWrite.search = nullptr;
    }
    service->SetStore(store.get());
    // Free once the rows are in: nothing of the searches holds it.
    EXPECT_NE(testsupport::Run({LOCK_PEER, path, "", "0", "0"}).err.find("held"), std::string::npos);
}

// The program ends while clips wait: one being written on the store's
// thread and two queued behind it. With the file free they all become rows,
// in order; with the file held by another program the loss is counted,
// never silent.
TEST_F(ClipCaptureService, ClipsWaitingAtTheEndAreStoredOrCountedAsLost)
{
    options.delayMs = 0;
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held);
        provider.EmptyLog();
        duplicates->Reload(&provider);
        capture::HistoryClipStore away(provider, *duplicates, 0);
        service->SetStore(&away);
        wxSQLite3::Database other;
        other.Open(dir.File("history.db"));
        if (held)
            other.ExecuteUpdate("BEGIN IMMEDIATE");
        for (const char* text : {"first at the end", "second at the end", "third at the end"}) {
            clipboard.text = text;
            service->OnChange(false);
        }
        ASSERT_TRUE(service->IsWritingClip());
        ASSERT_EQ(service->KeptForBusyDatabase(), 2u);
        const std::size_t lost = service->Finish();
        if (held) {
            other.ExecuteUpdate("COMMIT");
            EXPECT_EQ(lost, 3u);
            EXPECT_TRUE(Rows().empty());
        } else {
            EXPECT_EQ(lost, 0u);
            EXPECT_EQ(Rows(), (std::vector<wxString>{"third at the end", "second at the end", "first at the end"}));
        }
        EXPECT_FALSE(service->IsWritingClip());
        EXPECT_EQ(service->KeptForBusyDatabase(), 0u);
        service->SetStore(store.get());
    }
}

// The program ends without waiting (a signal): one clip being written, two
// kept behind it, a read under way and a change waiting out its delay are at
// risk, counted before anything is given up; then nothing is waited for, not
// the writer's work and not another program's lock. Every one of them is
// stored (its row above the id counted with them) or counted as lost, never
// both, never neither.
TEST_F(ClipCaptureService, AtAnEndThatWaitsForNobodyEveryClipAtRiskIsStoredOrLost)
{
    options.delayMs = 0;
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "another program holds the file" : "the file is free");
        provider.EmptyLog();
        duplicates->Reload(&provider);
        capture::HistoryClipStore away(provider, *duplicates, 0);
        service->SetStore(&away);
        wxSQLite3::Database other;
        other.Open(dir.File("history.db"));
        if (held)
            other.ExecuteUpdate("BEGIN IMMEDIATE");
        for (const char* text : {"first at the end", "second at the end", "third at the end"}) {
            clipboard.text = text;
            service->OnChange(false);
        }
        ASSERT_TRUE(service->IsWritingClip());
        std::size_t atRiskWhileReading = 0;
        clipboard.duringRead = [&] { atRiskWhileReading = service->ClipsAtRisk().clips; };
        clipboard.cut = true;
        service->OnChange(false);
        clipboard.duringRead = nullptr;
        clipboard.cut = false;
        EXPECT_EQ(atRiskWhileReading, 4u);
        options.delayMs = 20;
        clipboard.text = "copied as it ends";
        service->OnChange(false);
        options.delayMs = 0;
        const capture::ClipCapture::AtRisk atRisk = service->ClipsAtRisk();
        EXPECT_EQ(atRisk.clips, 5u);
        ASSERT_GE(atRisk.lastRowId, 0);
        service->Stop();
        EXPECT_EQ(service->ClipsAtRisk().clips, 5u) << "the change dropped by the stop is still counted";
        const std::size_t lost = service->Finish(true);
        if (held)
            other.ExecuteUpdate("COMMIT");
        const std::size_t stored = Rows().size();
        EXPECT_EQ(lost + stored, 5u);
        EXPECT_EQ(provider.CountRowsAfter(atRisk.lastRowId), std::optional<int64_t>(stored));
        if (held) {
            EXPECT_EQ(stored, 0u);
        }
        EXPECT_FALSE(service->IsWritingClip());
        service->Resume();
        service->SetStore(store.get());
    }
}

// A row's statement does not stop in the middle: a writer inside one as the
// program ends is left to it, and the end does not wait. Its clip counts as
// lost unless the file comes to hold a row above the id given with it; here
// the row goes in after the end and is found there.
TEST_F(ClipCaptureService, AWriterInTheMiddleOfARowAtTheEndIsLeftToItAndTheFileTellsWhatBecameOfIt)
{
    options.delayMs = 0;
    provider.GetDatabase()->ExecuteUpdate(kRowGateTrigger);
    FileTriggers fileTriggers;
    RowGate gate;
    auto away = std::make_unique<capture::HistoryClipStore>(provider, *duplicates, 0, GatedRows(gate));
    service->SetStore(away.get());
    clipboard.text = "inside its row as the program ends";
    service->OnChange(false);
    ASSERT_TRUE(service->IsWritingClip());
    ASSERT_TRUE(gate.WaitArrived(std::chrono::seconds(10)));
    service->Stop();
    EXPECT_EQ(service->Finish(true), 1u);
    EXPECT_EQ(service->Unsettled(), 1u);
    EXPECT_TRUE(capture::WritersLeftRunning());
    const std::int64_t afterId = service->UnsettledAfterId();
    EXPECT_EQ(provider.CountRowsAfter(afterId), std::optional<int64_t>(0));
    // The store goes; its writer stays, and ends its row.
    away.reset();
    gate.Let(1);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return provider.CountRowsAfter(afterId) == std::optional<int64_t>(1); }));
    service->Resume();
    service->SetStore(store.get());
}

// The history closes (to be opened again: its key changes, its lock panel
// shows) while a clip is written on the store's thread: the clip goes in
// first, or, when another program holds the file, is kept first in line and
// goes in once the history is open again.
TEST_F(ClipCaptureService, AClipBeingWrittenWhenTheHistoryClosesIsNotLost)
{
    options.delayMs = 0;
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held);
        provider.EmptyLog();
        duplicates->Reload(&provider);
        auto away = std::make_unique<capture::HistoryClipStore>(provider, *duplicates, 0);
        service->SetStore(away.get());
        wxSQLite3::Database other;
        other.Open(dir.File("history.db"));
        if (held)
            other.ExecuteUpdate("BEGIN IMMEDIATE");
        clipboard.text = held ? "written while held" : "written as it closes";
        service->OnChange(false);
        clipboard.text = "copied behind it";
        service->OnChange(false);
        ASSERT_TRUE(service->IsWritingClip());
        service->SetStore(nullptr, true);
        away.reset();
        EXPECT_EQ(service->KeptForBusyDatabase(), held ? 2u : 1u);
        if (held)
            other.ExecuteUpdate("COMMIT");
        away = std::make_unique<capture::HistoryClipStore>(provider, *duplicates, 0);
        service->SetStore(away.get(), true);
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            timers.Advance(capture::ClipCapture::kWritePollMs);
            return !service->IsWritingClip() && service->KeptForBusyDatabase() == 0;
        }));
        EXPECT_EQ(Rows(), (std::vector<wxString>{"copied behind it", held ? "written while held" : "written as it closes"}));
        service->SetStore(store.get());
    }
}

// A text whose capture is stored away from the capturing thread.
wxString LargeText(const char* name)
{
    wxString text = name;
    text.Append('x', capture::HistoryClipStore::kLargeClipBytes);
    return text;
}

// Another connection holds the file while a large clip is written: the
// capturing thread keeps serving its timers, the tab is told once that the
// database is busy, a small clip copied meanwhile waits behind the large one,
// and once the lock goes both are stored in the order they were copied.
TEST_F(ClipCaptureService, ALargeClipIsStoredAwayFromTheCapturingThreadInOrder)
{
    options.delayMs = 0;
    wxSQLite3::Database other;
    other.Open(dir.File("history.db"));
    other.ExecuteUpdate("BEGIN");
    other.ExecuteScalar("SELECT count(*) FROM log");

    clipboard.text = LargeText("large");
    service->OnChange(false);
    ASSERT_EQ(results.back().outcome, Outcome::Storing);
    EXPECT_TRUE(results.back().read) << "the capture sound waits for the row";
    EXPECT_TRUE(service->IsWritingClip());

    // A timer of the same thread keeps firing while the row waits.
    int ticks = 0;
    std::function<void()> tick;
    const std::unique_ptr<capture::OneShotTimer> otherTimer = timers.Factory()([&] { tick(); });
    tick = [&] {
        ++ticks;
        otherTimer->Start(10);
    };
    otherTimer->Start(10);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        timers.Advance(capture::ClipCapture::kWritePollMs);
        return service->KeptForBusyDatabase() == 1;
    })) << "the worker never met the lock";
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(service->IsWritingClip());
    EXPECT_EQ(std::count_if(results.begin(), results.end(), [](const capture::Result& r) { return r.stillBusy; }),
              1);

    clipboard.text = "small, copied after the large one";
    service->OnChange(false);
    EXPECT_EQ(results.back().outcome, Outcome::Queued);
    EXPECT_EQ(service->KeptForBusyDatabase(), 2u);
    const int ticksWhileHeld = ticks;
    timers.Advance(2000);
    EXPECT_GE(ticks, ticksWhileHeld + 200);
    EXPECT_TRUE(Rows().empty());

    other.ExecuteUpdate("COMMIT");
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        timers.Advance(capture::ClipCapture::kWritePollMs);
        return !service->IsWritingClip() && service->KeptForBusyDatabase() == 0;
    }));
    const std::vector<wxString> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "small, copied after the large one");
    EXPECT_TRUE(rows[1].StartsWith("largexxx")) << rows[1];
    EXPECT_EQ(CountOf(Outcome::Stored), 2);
    ASSERT_EQ(duplicates->GetCount(), 2u);
    EXPECT_EQ(duplicates->GetId(1), results[results.size() - 2].id) << "the large clip is tested against";
}

// The burst and repeat rules hold for a large clip: a burst that begins with
// one leaves the row of the state it ended in, and the same large clip again
// is a repeat (unless Smart Capture takes it).
TEST_F(ClipCaptureService, ALargeClipKeepsTheBurstAndRepeatRules)
{
    options.delayMs = 0;
    const auto settle = [&] {
        return testsupport::WaitUntil([&] {
            timers.Advance(capture::ClipCapture::kWritePollMs);
            return !service->IsWritingClip() && service->KeptForBusyDatabase() == 0;
        });
    };
    clipboard.text = LargeText("burst begins");
    service->OnChange(false);
    clipboard.text = "burst ends";
    service->OnChange(true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(Rows(), std::vector<wxString>{"burst ends"});
    const auto told = std::find_if(results.begin(), results.end(),
                                   [](const capture::Result& r) { return r.replacedId > 0; });
    EXPECT_NE(told, results.end()) << "the tab was not told which row went";

    clipboard.text = LargeText("twice");
    for (int i = 0; i < 2; ++i) {
        service->OnChange(false);
        ASSERT_TRUE(settle());
    }
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(results.back().outcome, Outcome::Repeat);
    service->ArmSmartCapture(timers.now);
    service->OnChange(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_TRUE(results.back().smart);

    // A large text read without its description gets it from the store.
    clipboard.text = LargeText("described by the store");
    clipboard.describe = false;
    service->OnChange(false);
    ASSERT_TRUE(settle());
    ASSERT_EQ(results.back().outcome, Outcome::Stored);
    EXPECT_TRUE(Rows().front().StartsWith("described by the storexxx")) << Rows().front();
    EXPECT_EQ(provider.GetDescriptionById(results.back().id), clipboard.text);
}

// The history's folder turns read-only under the running capture (a
// remount): clips copied meanwhile are kept as for a file held elsewhere,
// the tab is told why in its own words (again when the reason changes), and
// once the folder can be written again they are stored in the order copied.
// Beside it: a burst that ends meanwhile, another program holding the file
// as well (the folder is what is in the way first: no clip is made ready
// for a file that cannot take it), and the program ending before the folder
// is writable.
TEST_F(ClipCaptureService, ClipsCopiedWhileTheFolderIsReadOnlyAreKeptAndStoredOnceWritable)
{
    // Before the writer's thread starts: it must see the mount.
    testsupport::EnterPrivateMounts();
    options.delayMs = 0;
    const struct
    {
        const char* name;
        std::vector<std::pair<const char*, bool>> copies; // text, ends a burst
        bool alsoHeld;                                    // another program holds the file at first
        bool endsFirst;                                   // the program ends while read-only
        std::vector<wxString> stored;                     // newest first
        std::vector<bool> told;                           // the reasons told, read-only or not
    } cases[] = {
        {"copied while read-only", {{"first", false}, {"second", false}}, false, false, {"second", "first"}, {true}},
        {"a burst ends while read-only", {{"burst begins", false}, {"burst ends", true}}, false, false,
         {"burst ends"}, {true}},
        {"held by another program as well", {{"read-only", false}, {"then held", false}}, true, false,
         {"then held", "read-only"}, {true, false}},
        {"the program ends first", {{"lost", false}, {"lost too", false}}, false, true, {}, {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider.EmptyLog();
        duplicates->Reload(&provider);
        auto away = std::make_unique<capture::HistoryClipStore>(provider, *duplicates, 0);
        service->SetStore(away.get());
        clipboard.text = wxString("before, ") + c.name;
        service->OnChange(false);
        const auto settled = [&] {
            return testsupport::WaitUntil([&] {
                timers.Advance(capture::ClipCapture::kWritePollMs);
                return !service->IsWritingClip() && service->KeptForBusyDatabase() == 0;
            });
        };
        ASSERT_TRUE(settled());
        results.clear();

        wxSQLite3::Database other;
        other.Open(dir.File("history.db"));
        if (c.alsoHeld)
            other.ExecuteUpdate("BEGIN EXCLUSIVE");
        testsupport::ReadOnlyFolder readOnly(dir.Path());
        if (!readOnly.Effective())
            GTEST_SKIP() << "the superuser could not mount, and no permission stops it";
        for (const auto& [text, burstEnd] : c.copies) {
            clipboard.text = text;
            service->OnChange(burstEnd);
        }
        const auto told = [&] {
            std::vector<bool> reasons;
            for (const capture::Result& r : results)
                if (r.stillBusy)
                    reasons.push_back(r.readOnly);
            return reasons;
        };
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            timers.Advance(capture::ClipCapture::kWritePollMs);
            return !told().empty();
        })) << "the writer never met the read-only folder";
        if (c.alsoHeld) {
            EXPECT_EQ(told(), std::vector<bool>{true});
            readOnly.MakeWritable();
            ASSERT_TRUE(testsupport::WaitUntil([&] {
                timers.Advance(capture::ClipCapture::kWritePollMs);
                return told().size() == 2;
            })) << "the other program's hold was not told once the folder was writable";
            EXPECT_FALSE(service->KeptForReadOnlyFile());
        } else {
            EXPECT_TRUE(service->KeptForReadOnlyFile());
        }
        EXPECT_EQ(told(), c.told);
        EXPECT_EQ(service->KeptForBusyDatabase(), c.copies.size());
        EXPECT_EQ(CountOf(Outcome::Failed), 0) << results.back().error;
        if (c.alsoHeld)
            other.ExecuteUpdate("COMMIT");
        else
            EXPECT_EQ(Rows().size(), 1u);

        if (c.endsFirst) {
            EXPECT_EQ(service->Finish(), c.copies.size());
            readOnly.MakeWritable();
        } else {
            readOnly.MakeWritable();
            ASSERT_TRUE(settled()) << "kept clips were not stored once the folder was writable";
        }
        std::vector<wxString> stored = c.stored;
        stored.push_back(wxString("before, ") + c.name);
        EXPECT_EQ(Rows(), stored);
        EXPECT_EQ(CountOf(Outcome::Failed), 0) << results.back().error;
        service->SetStore(store.get());
    }
}

TEST_F(ClipCaptureService, AFailedWriteSaysWhy)
{
    options.delayMs = 0;
    provider.GetDatabase()->ExecuteUpdate("PRAGMA query_only = 1");
    clipboard.text = "cannot be written";
    LogCapture log;
    service->OnChange(false);
    ASSERT_EQ(CountOf(Outcome::Failed), 1);
    EXPECT_NE(results.back().error.Find("Can't insert clip"), wxNOT_FOUND) << results.back().error;
    EXPECT_EQ(service->KeptForBusyDatabase(), 0u);
}

} // namespace

namespace {

// A history that joined the application's service: the texts of its
// stored clips and the skip of the duplicate test it asks for.
struct JoinedHistory : capture::CaptureObserver
{
    void OnCaptureResult(const capture::Result& result) override { outcomes.push_back(result.outcome); }
    bool TakeSkipDuplicateTest() override { return std::exchange(skipDuplicateTest, false); }
    std::vector<Outcome> outcomes;
    bool skipDuplicateTest = false;
};

struct SourceOf : capture::ClipSource
{
    explicit SourceOf(capture::ClipSource& inner) : inner(inner) {}
    bool Read(MyClipboardBaseFormatFilter* filter, MCContentData& clip) override { return inner.Read(filter, clip); }
    capture::ClipSource& inner;
};

} // namespace

// The application's service hands a change to the history that captures
// now, into its own store; clips kept while a history is closed go into
// the same file only; a history that leaves hears nothing more and is told
// what it lost.
TEST_F(ClipCaptureService, TheApplicationsServiceCapturesIntoTheCatchersHistoryOnly)
{
    options.delayMs = 0;
    capture::CaptureService app(std::make_unique<SourceOf>(clipboard), [this] { return options; }, timers,
                                timers.Factory());
    MyDataProvider otherProvider;
    ASSERT_TRUE(otherProvider.Open(dir.File("other.db"), wxString()));
    DuplicateList otherDuplicates(5, &otherProvider);
    const auto otherRows = [&] {
        std::vector<wxString> rows;
        auto rs = otherProvider.GetDatabase()->ExecuteQuery("SELECT title FROM log ORDER BY id DESC");
        while (rs.NextRow())
            rows.push_back(rs.GetString(0));
        return rows;
    };
    const auto copy = [&](const char* text) {
        clipboard.text = text;
        app.CatchClipboardData();
    };
    JoinedHistory first, second;
    app.OpenStore(first, std::make_unique<capture::HistoryClipStore>(provider, *duplicates), "history.db");
    app.OpenStore(second, std::make_unique<capture::HistoryClipStore>(otherProvider, otherDuplicates), "other.db");

    copy("before any catcher");
    EXPECT_EQ(clipboard.reads, 0);
    app.SetCatcher(&first);
    copy("into the first");
    app.SetCatcher(&second);
    copy("into the second");
    EXPECT_EQ(Rows(), std::vector<wxString>{"into the first"});
    EXPECT_EQ(otherRows(), std::vector<wxString>{"into the second"});
    EXPECT_EQ(first.outcomes, std::vector<Outcome>{Outcome::Stored});

    // The program's own copy, asked for by the catcher, skips the repeat test.
    copy("into the second");
    EXPECT_EQ(second.outcomes.back(), Outcome::Repeat);
    second.skipDuplicateTest = true;
    copy("into the second");
    EXPECT_EQ(second.outcomes.back(), Outcome::Stored);
    EXPECT_FALSE(second.skipDuplicateTest);

    // Closed for its new key: kept, then stored once the same file is open again.
    otherProvider.Close();
    copy("while the second is closed");
    EXPECT_EQ(app.CaptureOf(second)->KeptForBusyDatabase(), 1u);
    app.CloseStore(second);
    ASSERT_TRUE(otherProvider.Open(dir.File("other.db"), wxString()));
    app.OpenStore(second, std::make_unique<capture::HistoryClipStore>(otherProvider, otherDuplicates), "other.db");
    timers.Advance(1);
    EXPECT_EQ(otherRows().front(), "while the second is closed");
    // Another file opened in its place gets none of them.
    otherProvider.Close();
    copy("kept for the other file");
    app.CloseStore(second);
    app.OpenStore(second, std::make_unique<capture::HistoryClipStore>(provider, *duplicates), "history.db");
    timers.Advance(capture::ClipCapture::kBusyRetryMs);
    EXPECT_EQ(app.CaptureOf(second)->KeptForBusyDatabase(), 0u);
    EXPECT_EQ(Rows(), std::vector<wxString>{"into the first"});

    // Leaving: what could not be stored is counted; no change reaches it after.
    app.OpenStore(second, std::make_unique<capture::HistoryClipStore>(otherProvider, otherDuplicates), "other.db");
    copy("lost as the second leaves");
    EXPECT_EQ(app.Leave(second).lost, 1u);
    EXPECT_EQ(app.Catcher(), nullptr);
    EXPECT_EQ(app.CaptureOf(second), nullptr);
    const int reads = clipboard.reads;
    copy("after the second left");
    EXPECT_EQ(clipboard.reads, reads);
    EXPECT_EQ(app.Leave(first).lost, 0u);
}

namespace {

// The process's resident memory in bytes.
long long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

} // namespace

// Once a text of many megabytes is written on the store's thread, the
// process is not left that much larger: what the text, its description and
// its blob took there goes back to the system.
TEST_F(ClipCaptureService, ALargeClipWrittenAwayLeavesNoMemoryBehind)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator holds freed memory back on purpose";
#endif
    options.delayMs = 0;
    clipboard.describe = false;
    const long long before = ResidentBytes();
    clipboard.text = wxString('y', 16 * 1024 * 1024);
    service->OnChange(false);
    ASSERT_EQ(results.back().outcome, Outcome::Storing);
    wxString().swap(clipboard.text);  // the test's own copy, with its memory
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        timers.Advance(capture::ClipCapture::kWritePollMs);
        return !service->IsWritingClip();
    }));
    ASSERT_EQ(CountOf(Outcome::Stored), 1);
    // The clip took about 80 MB on the way (its UTF-16, its description as
    // UTF-8, the row SQLite builds).
    EXPECT_LT(ResidentBytes() - before, 32 * 1024 * 1024) << "bytes kept after the clip was written";
}
