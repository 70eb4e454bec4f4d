/*
 * Tests how text typed in the search boxes becomes a list of clips, covering the wait after a key
 * press, the background query, appending older rows, views, resets and a database that closes
 * midway. A test sets the boxes and notifies the search, which calls back into the fake panel to
 * arm a timer or refill the list. No real timer exists: the search advances when a test calls it
 * or when Settle() fires the recorded tick. Expected rows are clip ids, newest first, and most
 * tests rely on a new database numbering its clips from 1.
 */
#include "HistoryTestUtil.h"

#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/history/HistorySearch.h"
#include "db/UnicodeFunctions.h"
#include "support/TempDir.h"
#include "support/UsRuKeymap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The panel as the search sees it: three boxes, a list of rows filled the
// way the history list fills itself, and a one-shot timer the test fires.
class FakePanel : public HistorySearchHost, public ClipListSink
{
public:
    // A closed provider is reported as null, just like a missing one. The test that closes the
    // database under a running search depends on this.
    MyDataProvider* SearchProvider() override { return provider && provider->IsOpen() ? provider : nullptr; }
    HistoryFilterInput SearchBoxes() override { return boxes; }
    size_t ListRowCount() override { return rows.size(); }
    // Rows are kept newest first, so the last one is the oldest; an empty list gives 0.
    // LoadMoreItems() continues from this id.
    int ListOldestId() override { return rows.empty() ? 0 : rows.back(); }
    // Only records the delay. A second start replaces the first, so at most one tick is ever
    // waiting.
    void StartSearchTimer(int ms) override { timerMs = ms; }
    // Settle() treats zero and above as armed, so a stopped timer needs a negative value.
    void StopSearchTimer() override { timerMs = -1; }
    void EnableFilterButtons(bool on) override { buttons = on; }
    // Clears the three texts only; the advanced flag and the layout choices keep their values.
    void EmptySearchBoxes() override
    {
        boxes.searchText.clear();
        boxes.appText.clear();
        boxes.titleOrUrlText.clear();
    }
    void UpdateFilterButtonLabels() override {}
    void ReloadList(const std::vector<ClipListRow>* found) override
    {
        // Counted so that a test can tell a full refill from an append.
        ++reloads;
        // FillTree() hands its rows to AddItem(), which only appends, so the old rows must go
        // first.
        rows.clear();
        provider->FillTree(*this, search->CurrentFilter(), search->RowLimitForQuery(), found);
    }
    void LoadMoreItems(const std::vector<ClipListRow>* found) override
    {
        ++appends;
        // Rows found by a search are appended as they come. Without them the provider is asked
        // directly for clips older than the last one listed.
        if (found) {
            for (const ClipListRow& r : *found)
                AddItem(r.title, r.id, r.type, r.starred, r.url);
            return;
        }
        // Rows already listed count against the limit: with a limit of 1000 and 100 rows shown,
        // 900 more are requested.
        const int limit = int(search->RowLimit() - rows.size());
        provider->FillTreeWithFewItem(*this, search->CurrentFilter(), ListOldestId(), false, limit);
    }
    void LogSearchError(const wxString& message) override { errors += message.utf8_string(); }
    uint64_t ConfiguredRowLimit() override { return 100; }

    void AddRootItem(const wxString&, int) override {}
    void AddItem(const wxString&, int id, int, int, const wxString&) override { rows.push_back(id); }

    // Fires the timer until the search is idle again.
    bool Settle(std::chrono::milliseconds deadline = 10s)
    {
        // The deadline is real time and is checked before each tick, so a search that keeps
        // polling fails the test instead of hanging it.
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (timerMs >= 0) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            const int ms = timerMs;
            // The timer is one-shot and must be cleared before OnTimer(), which may arm it again.
            // Clearing it afterwards would lose the new tick and end the loop early.
            timerMs = -1;
            // Only a poll tick sleeps, to give the worker time to finish. The typing delay is
            // skipped, so a 200 ms wait costs the test nothing.
            if (ms == HistorySearch::kPollMs)
                std::this_thread::sleep_for(1ms);
            search->OnTimer();
        }
        // A stopped timer alone does not prove the search is over, so the state decides the
        // result.
        return search->GetState() == HistorySearch::State::Idle;
    }

    // Neither pointer is owned. They are set after construction because the search itself is
    // constructed with the panel.
    MyDataProvider* provider = nullptr;
    HistorySearch* search = nullptr;
    HistoryFilterInput boxes;
    std::vector<int> rows; // clip ids, newest first
    int timerMs = -1;
    bool buttons = false;
    int reloads = 0;
    int appends = 0;
    std::string errors;
};

// Gives each test a new history file, an open provider and a search wired to the fake panel.
class HistorySearchTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterUnicodeSqlExtension(); }

    void SetUp() override
    {
        path = wxString::FromUTF8(dir.File("history.db"));
        ASSERT_TRUE(provider.Open(path, wxString()));
        // The tests expect a Running state between start and result, which needs a worker; the
        // in-memory test at the end covers the case without one.
        ASSERT_TRUE(provider.HasSearchWorker());
        panel.provider = &provider;
        panel.search = &search;
        // Patterns are built from the US and Russian test keymap, which lets "qwe" find a Cyrillic
        // clip in the layout cases.
        search.SetPatternSource([](const wxString& text, int layout, bool other) {
            return BuildLikePatterns(text, testkeymap::UsRu(), layout, other);
        });
    }

    int Add(const wxString& text, const wxString& app = "editor")
    {
        DuplicateList none(0, &provider);
        return provider.AddNewLogEntry(historytest::TextClip(text, app), &none, false);
    }

    // `count` clips "clip N", the odd ones ending in " odd".
    void AddMany(int count)
    {
        // One transaction covers all the inserts, up to 2600 of them. In an empty history clip N
        // gets id N, so the clips ending in " odd" are exactly the odd ids.
        provider.Begin();
        for (int i = 1; i <= count; ++i)
            Add(wxString::Format("clip %d%s", i, i % 2 ? " odd" : ""));
        provider.Commit();
    }

    void Type(const wxString& text)
    {
        // The box is filled before the notification because the search reads its text back through
        // SearchBoxes().
        panel.boxes.searchText = text;
        search.OnSearchText(200);
    }

    // Members are destroyed in reverse order: the search goes before the panel it refers to, and
    // the folder goes last, after the provider using the file in it.
    testsupport::TempDir dir;
    wxString path;
    MyDataProvider provider;
    FakePanel panel;
    HistorySearch search{panel};
};

// Enter depends on the state: it starts a waiting search, does nothing while one runs, and asks
// for a paste or copy once the result is shown.
TEST_F(HistorySearchTest, TypingWaitsThenSearchesInTheBackgroundAndShowsTheResult)
{
    AddMany(10);
    search.SetView(HistorySearch::kViewAllId, wxString(), false);
    EXPECT_EQ(panel.rows.size(), 10u);
    EXPECT_FALSE(panel.buttons);

    Type("odd");
    EXPECT_EQ(search.GetState(), HistorySearch::State::Pending);
    EXPECT_EQ(panel.timerMs, 200);
    EXPECT_TRUE(panel.buttons);
    EXPECT_EQ(search.OnSearchEnter(), HistorySearch::EnterAction::Searched);
    EXPECT_EQ(search.GetState(), HistorySearch::State::Running);
    EXPECT_EQ(panel.timerMs, HistorySearch::kPollMs);
    EXPECT_EQ(search.OnSearchEnter(), HistorySearch::EnterAction::None);
    ASSERT_TRUE(panel.Settle());
    EXPECT_EQ(panel.rows, (std::vector<int>{9, 7, 5, 3, 1}));
    EXPECT_TRUE(search.IsFilterSet());
    EXPECT_EQ(search.OnSearchEnter(), HistorySearch::EnterAction::PasteOrCopy);

    // Emptying the box while a result is shown brings every clip back.
    Type("");
    // There is no Settle() before this check: emptying the box must take effect at once, without
    // the typing delay.
    EXPECT_EQ(search.GetState(), HistorySearch::State::Idle);
    EXPECT_EQ(panel.rows.size(), 10u);
    EXPECT_FALSE(panel.buttons);
}

TEST_F(HistorySearchTest, AResultOvertakenByAWriteIsSearchedAgain)
{
    AddMany(4);
    search.SetView(HistorySearch::kViewAllId, wxString(), false);
    Type("odd");
    search.ApplySearch();
    // Ticks come only from Settle(), so the clip added below lands before the result is taken,
    // however fast the worker is.
    ASSERT_EQ(search.GetState(), HistorySearch::State::Running);
    // A capture lands while the search runs (or before its result is taken).
    const int fresh = Add("fresh odd clip");
    const int reloadsBefore = panel.reloads;
    ASSERT_TRUE(panel.Settle());
    EXPECT_EQ(panel.rows, (std::vector<int>{fresh, 3, 1}));
    EXPECT_EQ(panel.reloads, reloadsBefore + 1); // the stale rows were never shown
}

TEST_F(HistorySearchTest, LessMoreAndAllAppendOnlyTheMissingOlderRows)
{
    // Half of these match "odd", giving 1300 results, so a limit of 1000 still cuts the search
    // short.
    AddMany(2600);
    search.InitRowLimit(100);
    search.SetView(HistorySearch::kViewAllId, wxString(), false);
    ASSERT_EQ(panel.rows.size(), 100u);
    EXPECT_EQ(panel.rows.front(), 2600);

    // Without a search: More appends the next 900 older clips.
    search.SetRowLimit(1000);
    EXPECT_EQ(panel.appends, 1);
    ASSERT_EQ(panel.rows.size(), 1000u);
    // 1000 rows down from 2600 end at 2600 - 999 = 1601.
    EXPECT_EQ(panel.rows.back(), 1601);

    search.SetRowLimit(100); // Less again: the list is redone
    ASSERT_EQ(panel.rows.size(), 100u);

    Type("odd");
    search.ApplySearch();
    ASSERT_TRUE(panel.Settle());
    ASSERT_EQ(panel.rows.size(), 100u);
    // Matches are the odd ids from 2599 down, so the hundredth is 2599 - 2 * 99 = 2401.
    EXPECT_EQ(panel.rows.back(), 2401);

    const int reloads = panel.reloads;
    search.SetRowLimit(1000);
    EXPECT_TRUE(search.LoadsMore());
    ASSERT_TRUE(panel.Settle());
    EXPECT_EQ(panel.reloads, reloads); // appended, not refilled
    ASSERT_EQ(panel.rows.size(), 1000u);
    // The thousandth match is 2599 - 2 * 999 = 601.
    EXPECT_EQ(panel.rows.back(), 601);
    EXPECT_EQ(std::set<int>(panel.rows.begin(), panel.rows.end()).size(), 1000u);
    // A constant step of 2 shows that nothing is skipped or repeated where the appended rows meet
    // the first hundred.
    for (size_t i = 1; i < panel.rows.size(); ++i)
        ASSERT_EQ(panel.rows[i], panel.rows[i - 1] - 2);

    search.SetRowLimit(0); // All: a new search without a limit
    EXPECT_FALSE(search.LoadsMore());
    ASSERT_TRUE(panel.Settle());
    EXPECT_EQ(panel.rows.size(), 1300u);
}

TEST_F(HistorySearchTest, ClearFilterKeepsTheFocusedClipAndResetRestoresTheLimit)
{
    AddMany(400);
    search.InitRowLimit(100);
    search.SetView(HistorySearch::kViewAllId, wxString(), false);
    Type("clip 150");
    search.ApplySearch();
    ASSERT_TRUE(panel.Settle());
    ASSERT_EQ(panel.rows, std::vector<int>{150});

    // 250 clips are newer than clip 150.
    search.ClearFilter(150);
    // Clip 150 is row 251 of the full list, beyond the limit of 100, so the limit has to grow for
    // it to stay visible.
    EXPECT_EQ(search.RowLimit(), 280u);
    EXPECT_TRUE(panel.boxes.searchText.empty());
    EXPECT_FALSE(panel.buttons);
    EXPECT_EQ(panel.rows.size(), 280u);
    EXPECT_NE(std::find(panel.rows.begin(), panel.rows.end(), 150), panel.rows.end());

    search.ResetFilter();
    EXPECT_EQ(search.RowLimit(), 100u);
    EXPECT_EQ(panel.rows.size(), 100u);

    // Emptying the search box while a result is shown resets the same way.
    Type("clip 3");
    search.ApplySearch();
    ASSERT_TRUE(panel.Settle());
    // Raises the limit to 280 again, so that emptying the box below has something to reset.
    search.ClearFilter(150);
    Type("clip 1");
    search.ApplySearch();
    ASSERT_TRUE(panel.Settle());
    ASSERT_EQ(search.RowLimit(), 280u);
    Type("");
    EXPECT_EQ(search.RowLimit(), 100u);
    EXPECT_EQ(panel.rows.size(), 100u);

    // All stays All through a reset.
    search.SetRowLimit(0);
    search.ResetFilter();
    EXPECT_EQ(search.RowLimit(), 0u);
    EXPECT_EQ(panel.rows.size(), 400u);
}

TEST_F(HistorySearchTest, ViewsAndAdvancedCriteriaSearchTogether)
{
    // The application names differ only where an underscore would match any character in LIKE.
    // Finding clip a alone shows that this box takes the underscore literally.
    const int a = Add("report one", "chr_me");
    const int b = Add("report two", "chrome");
    Add("other", "chr_me");
    ASSERT_TRUE(provider.SetStarredFlag({a, b}, 1, "work"));
    search.SetView(HistorySearch::kViewAllId, wxString(), false);
    Type("report");
    panel.boxes.advanced = true;
    panel.boxes.appText = "chr_me";
    search.ApplySearch();
    ASSERT_TRUE(panel.Settle());
    EXPECT_EQ(panel.rows, std::vector<int>{a});

    panel.boxes.appText.clear();
    // The search text is still "report", so the label and the text must both match.
    ASSERT_TRUE(search.SetView(HistorySearch::kFirstLabelViewId, "work", true));
    ASSERT_TRUE(panel.Settle());
    EXPECT_EQ(panel.rows, (std::vector<int>{b, a}));
    // An id that is refused leaves the current view in place.
    EXPECT_FALSE(search.SetView(11400, "x", true));
    EXPECT_EQ(search.ViewMode(), FilterHelper::ViewStarredWithLabel);
}

// The reset button's tooltip promises all clips: in the Starred view or a
// label's view it is enabled and brings every clip back.
TEST_F(HistorySearchTest, ResetInAStarredOrLabelViewShowsAllClips)
{
    const int a = Add("one");
    const int b = Add("two");
    const int c = Add("three");
    ASSERT_TRUE(provider.SetStarredFlag({b}, 1, "work"));
    // Clip b is the only one starred and the only one labelled, so both views must show the same
    // single row.
    for (int view : {HistorySearch::kViewStarredId, HistorySearch::kFirstLabelViewId}) {
        SCOPED_TRACE(view);
        ASSERT_TRUE(search.SetView(view, "work", true));
        ASSERT_TRUE(panel.Settle());
        EXPECT_EQ(panel.rows, std::vector<int>{b});
        EXPECT_TRUE(panel.buttons) << "the view is a filter the buttons undo";
        search.ResetFilter();
        ASSERT_TRUE(panel.Settle());
        EXPECT_EQ(search.ViewMode(), FilterHelper::ViewAll);
        EXPECT_EQ(panel.rows, (std::vector<int>{c, b, a}));
        EXPECT_FALSE(panel.buttons);
    }
    // Clear does the same, keeping the focused clip in the list.
    ASSERT_TRUE(search.SetView(HistorySearch::kViewUnstarredId, wxString(), true));
    ASSERT_TRUE(panel.Settle());
    EXPECT_EQ(panel.rows, (std::vector<int>{c, a}));
    search.ClearFilter(a);
    ASSERT_TRUE(panel.Settle());
    EXPECT_EQ(panel.rows, (std::vector<int>{c, b, a}));
}

// Each emoji takes four bytes in UTF-8, so the search text is 40,000 bytes long.
wxString TenThousandEmoji()
{
    std::string s;
    for (int i = 0; i < 10000; ++i)
        s += "\xF0\x9F\x98\x80";
    return wxString::FromUTF8(s);
}

TEST_F(HistorySearchTest, BadSearchTextsGiveTheRightRowsOrNoneButNeverAnError)
{
    const int percent = Add("100% sure");
    const int hundred = Add("100 apples");
    const int abc = Add("abc");
    const int bang = Add("wow!");
    const int quotes = Add("it's \"quoted\"");
    const int cyr = Add(wxString::FromUTF8("йцукен"));
    const int longText = Add(wxString(10001, 'x'));
    const int emoji = Add(wxString::FromUTF8("smile \xF0\x9F\x98\x80 here"));
    wxString lone = "ab";
    lone += wxUniChar(0xD800); // what a lossy paste can leave in a string
    struct Case
    {
        const char* name;
        wxString text;
        std::vector<int> rows;
    };
    // Here % and _ act as wildcards: "100%" also finds "100 apples", and "a_c" finds "abc". Rows
    // are listed newest first.
    const Case cases[] = {
        {"percent", "100%", {hundred, percent}},
        {"underscore", "a_c", {abc}},
        {"exclamation", "!", {bang}},
        {"single quote", "'", {quotes}},
        {"double quotes", "\"quoted\"", {quotes}},
        {"SQL", "'; DROP TABLE log; --", {}},
        {"10,000 characters", wxString(10000, 'x'), {longText}},
        {"10,000 emoji", TenThousandEmoji(), {}},
        {"emoji", wxString::FromUTF8("\xF0\x9F\x98\x80"), {emoji}},
        {"invalid UTF-8 decoded", wxString::FromUTF8("\xff\xfe"), {}},
        {"replacement character", wxString::FromUTF8("\xEF\xBF\xBD"), {}},
        {"lone surrogate", lone, {}},
        {"other layout", "qwe", {cyr}},
        {"other layout with shift and a bang", "QWE!", {}},
    };
    panel.boxes.searchLayout = 0;
    panel.boxes.otherLayouts = true;
    search.SetView(HistorySearch::kViewAllId, wxString(), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The panel accumulates messages, so they are cleared to tie an error to its own case.
        panel.errors.clear();
        Type(c.text);
        search.ApplySearch();
        ASSERT_TRUE(panel.Settle());
        EXPECT_EQ(panel.errors, "");
        // wxString::FromUTF8 returns an empty string for invalid bytes, and an empty search lists
        // all eight clips instead of none.
        if (c.text.empty())
            EXPECT_EQ(panel.rows.size(), 8u);
        else
            EXPECT_EQ(panel.rows, c.rows);
    }
}

TEST_F(HistorySearchTest, ASearchOutlivingItsDatabaseEndsCleanly)
{
    AddMany(50);
    search.SetView(HistorySearch::kViewAllId, wxString(), false);

    // A new key replaces the worker, which drops the request: it is posted
    // again and the result still arrives.
    Type("odd");
    search.ApplySearch();
    ASSERT_EQ(search.GetState(), HistorySearch::State::Running);
    ASSERT_TRUE(provider.ReKey("secret"));
    ASSERT_TRUE(panel.Settle());
    EXPECT_EQ(panel.rows.size(), 25u);

    // Closed under a running search: it ends, the list is left as it was.
    Type("clip 1");
    search.ApplySearch();
    ASSERT_EQ(search.GetState(), HistorySearch::State::Running);
    provider.Close();
    ASSERT_TRUE(panel.Settle());
    // These are still the 25 rows for "odd"; "clip 1" would have matched 11 clips (1 and 10 to
    // 19), so the count tells the two apart.
    EXPECT_EQ(panel.rows.size(), 25u);
    EXPECT_EQ(search.OnSearchEnter(), HistorySearch::EnterAction::PasteOrCopy);
    Type("more"); // nothing happens while the database is closed
    EXPECT_EQ(search.GetState(), HistorySearch::State::Idle);
}

TEST(HistorySearchInMemory, WithoutAWorkerTheListIsFilledAtOnce)
{
    // This test does not use the fixture, so it has to register the SQL extension itself.
    RegisterUnicodeSqlExtension();
    MyDataProvider provider;
    ASSERT_TRUE(provider.Open(":memory:", wxString()));
    ASSERT_FALSE(provider.HasSearchWorker());
    DuplicateList none(0, &provider);
    for (const char* t : {"one", "two", "three"})
        provider.AddNewLogEntry(historytest::TextClip(t), &none, false);
    FakePanel panel;
    HistorySearch search(panel);
    // Both pointers must be set before SetView(), which refills the list through them.
    panel.provider = &provider;
    panel.search = &search;
    search.SetView(HistorySearch::kViewAllId, wxString(), false);
    panel.boxes.searchText = "t";
    search.OnSearchText(1);
    // A single tick is enough: without a worker the query runs inside this call, and no polling
    // follows.
    search.OnTimer();
    EXPECT_EQ(search.GetState(), HistorySearch::State::Idle);
    EXPECT_EQ(panel.rows, (std::vector<int>{3, 2}));
    EXPECT_TRUE(panel.buttons);
}

} // namespace
