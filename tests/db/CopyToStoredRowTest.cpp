// Copy to stored row without a display: a change that a fake clipboard
// offers goes through the listener, the application's capture service (with
// the desktop clip source, the program's clipboard reader over the clipboard
// functions), the capture of the history that captures and the store's
// writing thread, and ends as a committed row of a real history file, read
// back over a connection of its own.

#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/capture/CaptureService.h"
#include "core/capture/ClipboardClipSource.h"
#include "core/capture/HistoryClipStore.h"
#include "core/shell/ClipboardListener.h"
#include "support/FakeClipboard.h"
#include "support/FakeTimers.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The capturing history's side: the rows it is told of, less those that
// ended bursts replaced.
struct History : capture::CaptureObserver
{
    void OnCaptureResult(const capture::Result& result) override
    {
        if (result.outcome == capture::Outcome::Stored)
            rows.insert(result.id);
        if (result.replacedId > 0)
            rows.erase(result.replacedId);
    }
    std::set<std::int32_t> rows;
};

class CopyToStoredRow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(provider.Open(path, wxString()));
        duplicates = std::make_unique<DuplicateList>(5, &provider);
        // As the program stores: every clip on the store's thread.
        service.OpenStore(history, std::make_unique<capture::HistoryClipStore>(provider, *duplicates, 0), path);
        service.SetCatcher(&history);
        capture = service.CaptureOf(history);
        ASSERT_NE(capture, nullptr);
        listener.UseServerTimes(false);
        listener.SetSink(&service);
        ASSERT_TRUE(listener.Start());
    }
    void TearDown() override
    {
        listener.Stop();
        EXPECT_EQ(service.Leave(history).lost, 0u);
    }

    // Time passes for the rules until nothing waits any more.
    bool Settle()
    {
        return testsupport::WaitUntil([&] {
            timers.Advance(capture::ClipCapture::kWritePollMs);
            return !listener.IsBurstEndPending() && !capture->IsCapturePending() && !capture->IsWritingClip() &&
                   capture->KeptForBusyDatabase() == 0;
        });
    }

    // Committed rows, oldest first, as another program reads the file.
    std::vector<std::string> CommittedTexts()
    {
        std::vector<std::string> texts;
        HistoryDatabaseConnection reader;
        reader.Open(path, wxString(), SQLITE_OPEN_READONLY);
        auto rows = reader.ExecuteQuery("SELECT description FROM log ORDER BY id");
        while (rows.NextRow())
            texts.push_back(rows.GetString(0).utf8_string());
        return texts;
    }

    testsupport::TempDir dir;
    const std::string path = dir.File("history.db");
    testsupport::FakeClipboard clipboard;
    testsupport::FakeTimers timers;
    MyDataProvider provider;
    std::unique_ptr<DuplicateList> duplicates;
    History history;
    capture::CaptureService service{std::make_unique<capture::ClipboardClipSource>(),
                                    [] { return capture::CaptureOptions{true, 20}; }, timers, timers.Factory()};
    capture::ClipCapture* capture = nullptr;
    ClipboardListener listener{timers, timers.Factory()};
};

TEST_F(CopyToStoredRow, ChangesOfferedOnTheClipboardBecomeCommittedRows)
{
    struct Copy
    {
        std::u16string text;
        std::uint32_t afterMs; // since the change before
    };
    // A user's pace, a repeat, and a burst of two changes inside the window.
    const std::vector<Copy> copies = {
        {u"first copy", 1000},    {u"second copy", 1000},     {u"second copy", 1000},
        {u"burst begins", 1000}, {u"burst ends", 60},         {u"after the burst", 1000},
    };
    timers.now = 100000;
    for (const Copy& copy : copies) {
        timers.Advance(copy.afterMs);
        clipboard.OfferText(copy.text);
    }
    ASSERT_TRUE(Settle());
    EXPECT_EQ(CommittedTexts(),
              (std::vector<std::string>{"first copy", "second copy", "burst ends", "after the burst"}));

    // A program that sets the clipboard twenty times, 10 ms apart: one row,
    // the state the burst ended in.
    timers.Advance(1000);
    for (int i = 0; i < 20; ++i) {
        clipboard.OfferText(u"quick change " + std::u16string(1, char16_t(u'a' + i)));
        timers.Advance(10);
    }
    ASSERT_TRUE(Settle());
    const std::vector<std::string> texts = CommittedTexts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts.back(), "quick change t");
    EXPECT_EQ(history.rows.size(), texts.size()) << "the capturing history was not told of every row";
    EXPECT_GE(clipboard.reads, 6) << "the clip source did not read through the clipboard functions";
}

} // namespace
