// A history file from elsewhere may carry triggers. The program makes none,
// so none may run: captured clips, small and large, go in and every older
// clip keeps its row and its title.

#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/capture/ClipCapture.h"
#include "core/capture/HistoryClipStore.h"
#include "db/HistoryTestUtil.h"
#include "db/SQLite.h"
#include "support/FakeTimers.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace historytest;
using capture::Outcome;

// Ignores the filter and hands out whatever text holds at the moment of reading, so a test sets
// text before it reports a change.
struct OneTextClipboard : capture::ClipSource
{
    bool Read(MyClipboardBaseFormatFilter*, MCContentData& clip) override
    {
        clip = TextClip(text);
        return true;
    }
    wxString text;
};

using Titles = std::vector<std::string>;

// Titles come oldest first and are cut to ten characters, which keeps the large clip comparable:
// "large" and its run of x become "largexxxxx".
Titles TitlesOf(MyDataProvider& provider)
{
    Titles titles;
    auto rs = provider.GetDatabase()->ExecuteQuery("SELECT title FROM log ORDER BY id");
    while (rs.NextRow())
        titles.push_back(rs.GetString(0).Left(10).utf8_string());
    return titles;
}

TEST(HistoryTriggers, TriggersInTheFileNeverRunOnCapture)
{
    testsupport::TempDir dir;
    const wxString path = dir.File("history.db");
    {
        // This scope makes the tables and two older rows, then closes the file before the second
        // connection opens it.
        MyDataProvider made;
        ASSERT_TRUE(made.Open(path, wxString()));
        made.GetDatabase()->ExecuteUpdate("INSERT INTO log(title, data) VALUES ('old one', 'a'), ('old two', 'b')");
        made.Close();
    }
    {
        // As another program would leave them.
        wxSQLite3::Database other;
        other.Open(path);
        // If they ran, wipe would delete both old rows at the first capture, and retitle would
        // rename every row but the updated one. Triggers are stored in the file, so they are
        // present at the next Open.
        other.ExecuteUpdate("CREATE TRIGGER wipe AFTER INSERT ON log BEGIN DELETE FROM log WHERE id < new.id; END;"
                            "CREATE TRIGGER retitle AFTER UPDATE ON log BEGIN UPDATE log SET title = 'rewritten' "
                            "WHERE id <> new.id; END;");
        other.Close();
    }

    MyDataProvider provider;
    ASSERT_TRUE(provider.Open(path, wxString()));
    DuplicateList duplicates(5, &provider);
    capture::HistoryClipStore store(provider, duplicates);
    testsupport::FakeTimers timers;
    OneTextClipboard clipboard;
    capture::CaptureOptions options;
    // With no delay the result is there when OnChange returns, without advancing the fake timers.
    options.delayMs = 0;
    std::vector<capture::Result> results;
    capture::ClipCapture service(clipboard, [&] { return options; }, timers, timers.Factory());
    service.SetObserver([&](const capture::Result& r) { results.push_back(r); });
    service.SetStore(&store);

    clipboard.text = "captured";
    service.OnChange(false);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back().outcome, Outcome::Stored);
    EXPECT_EQ(TitlesOf(provider), (Titles{"old one", "old two", "captured"}));

    // A large clip is written on a connection of its own.
    clipboard.text = "large";
    // "large" plus kLargeClipBytes characters puts the text five characters above the threshold.
    clipboard.text.Append('x', capture::HistoryClipStore::kLargeClipBytes);
    service.OnChange(false);
    // The fake timers move only when told to, so each round advances them by one poll interval
    // until the service sees that the write has ended.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        timers.Advance(capture::ClipCapture::kWritePollMs);
        return !service.IsWritingClip();
    }));
    EXPECT_EQ(results.back().outcome, Outcome::Stored);
    EXPECT_EQ(TitlesOf(provider), (Titles{"old one", "old two", "captured", "largexxxxx"}));

    // Starring one clip leaves the others' titles.
    ASSERT_TRUE(provider.SetStarredFlag({1}, 1, wxString()));
    // The update of clip 1 is what would fire retitle and turn the other three titles into
    // "rewritten".
    EXPECT_EQ(TitlesOf(provider), (Titles{"old one", "old two", "captured", "largexxxxx"}));
    service.SetStore(nullptr);
}

} // namespace
