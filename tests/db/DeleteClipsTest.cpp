// Deleting clips, the clean-up queries and the batched image expiry.

#include "ChangeFixture.h"

#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"

#include <sqlite3.h>

#include <numeric>

namespace {

using changetest::AssertRecorder;
using changetest::HistoryFixture;

// The expiry batches are recognised by this exact opening of their SQL. If the provider words the
// statement differently, Runs() counts 0 and the batch checks fail although the deletion works.
constexpr const char* kExpiryStatement = "DELETE FROM log WHERE id IN (SELECT id FROM log WHERE ";

class DeleteClips : public HistoryFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, as the trace is set on its connection. Statements run by
        // the base set-up are therefore not recorded.
        HistoryFixture::SetUp();
        // A database in memory has no search worker, so the trace is free.
        sqlite3_trace_v2(Db().GetDatabaseHandle(), SQLITE_TRACE_STMT, &CountStatement, this);
    }

    // How often a statement starting with `prefix` was run.
    int Runs(const char* prefix) const
    {
        // rfind with position 0 looks only at the start of the string, which makes it a prefix
        // test. It is case-sensitive, so "DELETE" and "commit" have to be spelled as the
        // provider's SQL spells them.
        return int(std::count_if(statements.begin(), statements.end(),
                                 [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }

    // Grows with each statement, the inserts of Add() included, so a test clears it just before
    // the call it wants to measure.
    std::vector<std::string> statements;

private:
    // SQLite hands back the pointer given at registration as the second argument, here the
    // fixture. For a statement event the last argument is the SQL text, which is copied because it
    // belongs to SQLite.
    static int CountStatement(unsigned, void* self, void*, void* sql)
    {
        static_cast<DeleteClips*>(self)->statements.emplace_back(static_cast<const char*>(sql));
        return 0;
    }
};

// Both ends are included: Range(1, 100) has 100 ids. `last` must not be below first - 1, or the
// size turns negative and converts to a huge count.
std::vector<int> Range(int first, int last)
{
    std::vector<int> ids(last - first + 1);
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

TEST_F(DeleteClips, DeletingAListedClipReloadsTheDuplicateList)
{
    for (int i = 1; i <= 5; ++i)
        Add({.data = wxString::Format("clip %d", i)});
    // A limit of 3 over five clips leaves 5, 4 and 3 in the list, so clip 1 is outside it and clip
    // 4 inside.
    DuplicateList duplicates(3, &provider);
    ASSERT_EQ(duplicates.GetCount(), 3u);

    // A row the list has not learnt of shows whether a reload happened.
    const int unseen = Add({.data = "unseen"});

    // Older than every entry: no reload.
    ASSERT_TRUE(provider.DeleteClip({1}, &duplicates));
    ASSERT_EQ(duplicates.GetCount(), 3u);
    // A reload would have put the unseen row, id 6, at the front. Finding 5 there shows the list
    // was left alone.
    EXPECT_EQ(duplicates.GetId(0), 5);
    // Taken before the deletion, because the reload drops the entry and the content is needed
    // afterwards to show that it is no longer found.
    const wxMemoryBuffer clip4 = duplicates.GetBlob(1);
    ASSERT_EQ(duplicates.GetId(1), 4);
    ASSERT_TRUE(duplicates.Contains(clip4.GetData(), clip4.GetDataLen()));

    // Listed: the list again holds the newest remaining rows, newest first.
    ASSERT_TRUE(provider.DeleteClip({4}, &duplicates));
    // Rows 2, 3, 5 and 6 remain. The newest three are 6, 5 and 3, so clip 3 stays and the unseen
    // row comes in.
    ASSERT_EQ(duplicates.GetCount(), 3u);
    EXPECT_EQ(duplicates.GetId(0), unseen);
    EXPECT_EQ(duplicates.GetId(1), 5);
    EXPECT_EQ(duplicates.GetId(2), 3);
    EXPECT_FALSE(duplicates.Contains(clip4.GetData(), clip4.GetDataLen()));
    EXPECT_EQ(Ids(), (std::vector<int>{2, 3, 5, unseen}));
}

TEST_F(DeleteClips, DeletingChosenClips)
{
    const int plain = Add({});
    const int starred = Add({.starred = 1});
    const int other = Add({});
    DuplicateList duplicates(0, &provider);

    // Chosen clips go even when starred; a missing id is no error.
    ASSERT_TRUE(provider.DeleteClip({starred, other + 50, plain}, &duplicates));
    EXPECT_EQ(Ids(), (std::vector<int>{other}));

    AssertRecorder asserts;
    // A missing duplicate list and an empty choice are both refused with an assert and false, in
    // this order, and the remaining clip is untouched.
    EXPECT_FALSE(provider.DeleteClip({other}, nullptr));
    EXPECT_FALSE(provider.DeleteClip({}, &duplicates));
    EXPECT_EQ(asserts.Messages(), (std::vector<wxString>{"pDuplicateCheck is invalid", "vector size is null"}));
    EXPECT_EQ(Ids(), (std::vector<int>{other}));
}

TEST_F(DeleteClips, DeletingTheOldestUnstarredClips)
{
    struct Case
    {
        int n;
        std::vector<int> remaining;
    } const cases[] = {
        {0, {1, 2, 3, 4, 5, 6}},
        {2, {2, 4, 5, 6}}, // 1 and 3 go; the starred 2 stays
        {3, {2, 5, 6}},
        {4, {2, 6}},  // every unstarred clip
        {40, {2, 6}}, // more than there are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // Clearing sqlite_sequence restarts the ids at 1, so each case can name its survivors by
        // fixed ids.
        Db().ExecuteUpdate("DELETE FROM log; DELETE FROM sqlite_sequence;");
        // The stars fall on ids 2 and 6; ids 1, 3, 4 and 5 can be deleted.
        for (const int starred : {0, 1, 0, 0, 0, 1})
            Add({.starred = starred});
        ASSERT_TRUE(provider.DeleteNOldRecord(c.n));
        // The count applies to unstarred clips alone. With n = 3 the rows 1, 3 and 4 go, and 2, 5
        // and 6 stay; the starred 2 is passed over without using up one of the three.
        EXPECT_EQ(Ids(), c.remaining);
    }
}

TEST_F(DeleteClips, NothingToDeleteWhenEveryClipIsStarred)
{
    Add({.starred = 1});
    Add({.starred = 1});
    statements.clear();
    EXPECT_TRUE(provider.DeleteNOldRecord(1));
    // Having nothing to delete counts as success, and no DELETE is sent at all. The check stands
    // before EmptyLog(), which may run one.
    EXPECT_EQ(Runs("DELETE"), 0);
    EXPECT_TRUE(provider.EmptyLog());
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(provider.GetListAppnamesAndCountForCleanupWizard().empty());
}

TEST_F(DeleteClips, EmptyingKeepsStarredClips)
{
    Add({});
    const int starred = Add({.starred = 1});
    Add({});
    EXPECT_EQ(provider.GetCountNotStarredClipInDatabase(), 2);
    ASSERT_TRUE(provider.EmptyLog());
    EXPECT_EQ(Ids(), (std::vector<int>{starred}));
    EXPECT_EQ(provider.GetCountNotStarredClipInDatabase(), 0);
}

TEST_F(DeleteClips, ApplicationsForTheCleanUpByUnstarredCount)
{
    for (const char* app : {"notepad.exe", "", "mail", "mail", "notepad.exe", "notepad.exe"})
        Add({.appname = app});
    Add({.starred = 1, .appname = "mail"});
    Add({.starred = 1, .appname = "starred-only"});
    const wxArrayString entries = provider.GetListAppnamesAndCountForCleanupWizard();
    // Starred clips do not count: "starred-only" gets no entry, and "mail" stays at 2 despite its
    // third, starred clip. The entries come with the largest count first.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "3 - notepad.exe");
    EXPECT_EQ(entries[1], "2 - mail");
    // Clips without an application name are gathered under an empty name, which leaves the
    // separator and its trailing space.
    EXPECT_EQ(entries[2], "1 - ");
}

TEST_F(DeleteClips, RunningTheCleanUpStatement)
{
    Add({.appname = "mail"});
    Add({.appname = "it's"});
    const int keep = Add({.appname = "other"});

    AssertRecorder asserts;
    auto unset = std::make_shared<FilterHelper>();
    // Emptied here so that the check below proves the unset filter was turned away before any SQL
    // ran.
    statements.clear();
    EXPECT_FALSE(provider.RunSQLUsingFilter(unset));
    EXPECT_TRUE(statements.empty());
    EXPECT_EQ(asserts.Messages(), (std::vector<wxString>{"Filter can't be empty"}));

    auto filter = std::make_shared<FilterHelper>();
    filter->AddCondition("DELETE FROM log WHERE appname = ? OR appname = ?", false);
    filter->AddTextParam("mail");
    // The quote travels as a bound value. Pasted into the SQL text it would end the string literal
    // early.
    filter->AddTextParam("it's");
    ASSERT_TRUE(provider.RunSQLUsingFilter(filter));
    EXPECT_EQ(Ids(), (std::vector<int>{keep}));

    auto broken = std::make_shared<FilterHelper>();
    broken->AddCondition("DELETE FROM nowhere", false);
    // An SQL error comes back as false, not as an exception, and its code and message go to the
    // log.
    EXPECT_FALSE(provider.RunSQLUsingFilter(broken));
    EXPECT_TRUE(log.Text().Contains("Can't RunSQLUsingFilter.\n Error (1): no such table: nowhere")) << log.Text();
}

// Expiry deletes in batches of 100; a full batch is always followed by one
// more, which may find nothing.
TEST_F(DeleteClips, ExpiryDeletesOldUnstarredImagesInBatches)
{
    struct Case
    {
        // The number of batches is images / 100 + 1: 250 images take 100, 100 and 50, while 100
        // images take a full batch and then an empty one that ends the loop.
        int images;
        int batches;
    } const cases[] = {{0, 1}, {100, 2}, {250, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.images);
        Db().ExecuteUpdate("DELETE FROM log;");
        const int starredImage = Add({.type = ClipTypeImage, .starred = 1, .ageDays = 90});
        std::vector<int> expired;
        for (int i = 0; i < c.images; ++i) {
            // Ages run from 31 to 35 days, all past the limit of 30, so each of these images is
            // due.
            expired.push_back(Add({.type = ClipTypeImage, .ageDays = 31 + i % 5}));
            if (i % 40 == 0)
                Add({.type = ClipTypeText, .ageDays = 90}); // interleaved, never expired
        }
        const int recentImage = Add({.type = ClipTypeImage, .ageDays = 29});
        // The survivors are worked out by a query of the test's own before anything is deleted, so
        // the result is not compared with itself.
        const std::vector<int> kept = Ids("id NOT IN (SELECT id FROM log WHERE type = 5 AND starred = 0 AND "
                                          "created < datetime('now', 'localtime', '-30 days'))");

        EXPECT_EQ(provider.CountExpiredImages(30), c.images);
        statements.clear();
        const std::vector<int32_t> deleted = provider.DeleteExpiredImages(30);
        // The ids come back in ascending order across the batches, the order in which they were
        // added.
        EXPECT_EQ(std::vector<int>(deleted.begin(), deleted.end()), expired);
        EXPECT_EQ(Runs(kExpiryStatement), c.batches);
        // Each batch commits by itself, the empty last one included, so an interruption loses at
        // most the batch in progress.
        EXPECT_EQ(Runs("commit"), c.batches);
        EXPECT_EQ(Ids(), kept);
        // Guards the comparison above: if the test's own query wrongly left out the starred or the
        // recent image, both sides could agree and still be wrong.
        EXPECT_NE(std::find(kept.begin(), kept.end(), starredImage), kept.end());
        EXPECT_NE(std::find(kept.begin(), kept.end(), recentImage), kept.end());
        EXPECT_EQ(provider.CountExpiredImages(30), 0);
    }
}

TEST_F(DeleteClips, AFailedExpiryBatchKeepsItsClipsAndReportsTheEarlierOnes)
{
    for (int i = 0; i < 250; ++i)
        Add({.type = ClipTypeImage, .ageDays = 40});
    // Id 150 lies in the second batch, 101 to 200. The trigger aborts that DELETE, and being TEMP
    // it exists on this connection only.
    Db().ExecuteUpdate("CREATE TEMP TRIGGER refuse BEFORE DELETE ON log WHEN OLD.id = 150 "
                       "BEGIN SELECT RAISE(ABORT, 'clip 150 is held'); END;");
    const std::vector<int32_t> deleted = provider.DeleteExpiredImages(30);
    EXPECT_EQ(std::vector<int>(deleted.begin(), deleted.end()), Range(1, 100));
    // Rows 101 to 149 are back although the abort came later in the batch, and 201 to 250 were not
    // tried, since the run ends at the first failure.
    EXPECT_EQ(Ids(), Range(101, 250)); // the whole failed batch stays
    EXPECT_TRUE(log.Text().Contains("Could not delete expired images from the database.\nError (19): clip 150 is held"))
        << log.Text();
}

TEST_F(DeleteClips, ExpiryJoinsACallersTransaction)
{
    for (int i = 0; i < 150; ++i)
        Add({.type = ClipTypeImage, .ageDays = 40});
    // The rollback has to come first: it brings the 150 rows back for the second pass, which then
    // commits their deletion.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "caller commits" : "caller rolls back");
        provider.Begin();
        const std::vector<int32_t> deleted = provider.DeleteExpiredImages(30);
        EXPECT_EQ(std::vector<int>(deleted.begin(), deleted.end()), Range(1, 150)) << log.Text();
        // Read on the same connection, so the deletion shows before the caller has decided about
        // it.
        EXPECT_TRUE(Ids().empty());
        commit ? provider.Commit() : provider.Rollback();
        EXPECT_EQ(Ids(), commit ? std::vector<int>{} : Range(1, 150));
    }

    // A failed batch inside the caller's transaction undoes only itself.
    for (int i = 0; i < 250; ++i)
        Add({.type = ClipTypeImage, .ageDays = 40});
    // The ids go on after the deleted 150, so the new rows are 151 to 400. The first batch takes
    // 151 to 250; the second, 251 to 350, meets the trigger at 300.
    Db().ExecuteUpdate("CREATE TEMP TRIGGER refuse BEFORE DELETE ON log WHEN OLD.id = 300 "
                       "BEGIN SELECT RAISE(ABORT, 'clip 300 is held'); END;");
    provider.Begin();
    const std::vector<int32_t> deleted = provider.DeleteExpiredImages(30);
    // The caller's transaction is still open after the failure, so this commit keeps the first
    // batch's deletion.
    provider.Commit();
    EXPECT_EQ(std::vector<int>(deleted.begin(), deleted.end()), Range(151, 250));
    EXPECT_EQ(Ids(), Range(251, 400));
    EXPECT_TRUE(log.Text().Contains("Error (19): clip 300 is held")) << log.Text();
}

TEST_F(DeleteClips, AnImageCreatedAtTheCutOffStays)
{
    const FilterHelperPtr filter = MakeExpiredImagesFilter(30, true);
    ASSERT_EQ(filter->GetParamCount(), 2);
    wxDateTime cutOff;
    // The cut-off is taken from the filter itself and both rows are dated from it, so the time
    // that passes while the test runs cannot shift the result.
    ASSERT_TRUE(cutOff.ParseISOCombined(filter->paramValues[1]));
    const int atCutOff = Add({.type = ClipTypeImage});
    const int before = Add({.type = ClipTypeImage});
    for (const auto& [id, when] : {std::pair{atCutOff, cutOff}, std::pair{before, cutOff - wxTimeSpan::Second()}}) {
        wxSQLite3::Statement st = Db().PrepareStatement("UPDATE log SET created = ? WHERE id = ?;");
        st.BindDateTime(1, when);
        st.Bind(2, id);
        st.ExecuteUpdate();
    }
    wxSQLite3::Statement count = Db().PrepareStatement("SELECT id FROM log WHERE " + filter->condition);
    filter->Bind(count);
    wxSQLite3::ResultSet rs = count.ExecuteQuery();
    ASSERT_TRUE(rs.NextRow());
    // The comparison is strict: a clip one second older than the cut-off matches, one exactly at
    // it does not.
    EXPECT_EQ(rs.GetInt(0), before);
    EXPECT_FALSE(rs.NextRow());
}

TEST_F(DeleteClips, ExpiryOnAClosedDatabaseDoesNothing)
{
    AssertRecorder asserts;
    provider.Close();
    // An unset result tells "could not count" apart from a count of 0.
    EXPECT_EQ(provider.CountExpiredImages(30), std::nullopt);
    EXPECT_TRUE(provider.DeleteExpiredImages(30).empty());
    EXPECT_EQ(asserts.Messages().size(), 2u);
}

} // namespace
