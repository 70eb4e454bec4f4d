// Stars, labels, titles, edited contents and swapping of stored clips.

#include "ChangeFixture.h"

#include "core/clips/ClipBlob.h"
#include "core/clips/ClipData.h"

#include <sqlite3.h>

namespace {

using changetest::AssertRecorder;
using changetest::HistoryFixture;

// Each test starts on a fresh in-memory history from HistoryFixture, so ids and the label list
// carry nothing over from another test. Labels are stored as one text with a comma on both sides
// of each name: ",Work,Private," holds two, and a lone "," means none.
class ChangeClips : public HistoryFixture
{
protected:
    // Every column but the id, as text, so two rows can be compared whole.
    std::vector<wxString> Snapshot(int id)
    {
        // The column order is relied on by index elsewhere in these tests: 1 is the title, 4 the
        // data in hex and 10 the tags. A column inserted in the middle of the SELECT shifts those.
        // typeof(data) is read beside hex(data) because a text and a blob with the same bytes give
        // the same hex.
        std::vector<wxString> values;
        wxSQLite3::ResultSet rs = Db().ExecuteQuery(wxString::Format(
            "SELECT created, title, type, description, hex(data), typeof(data), datasize, appname, apptitle, "
            "starred, tags, url FROM log WHERE id = %d;",
            id));
        // An id with no row gives an empty vector. Two missing rows would therefore compare equal,
        // and Snapshot(id).at(1) throws instead of reading past the end.
        if (rs.NextRow())
            for (int i = 0; i < rs.GetColumnCount(); ++i)
                values.push_back(rs.GetString(i));
        return values;
    }

    // Reads the labels on offer, which live in the options under "tags" and not in the clips. A
    // new database starts with ",Important,Work,Private,", as the tests that never write the list
    // expect.
    wxString TagList() { return provider.ReadOptionsString("tags"); }
};

// Setting the star with a label takes that label out of the text and appends it: ",Private,Work,"
// with "Private" becomes ",Work,Private,". Clearing the star empties the labels whichever one is
// passed. The '_' and '%' rows would go wrong if the label were used as a LIKE pattern, since
// "a_b" would then match "axb" as well.
TEST_F(ChangeClips, StarringMovesTheLabelToTheEndOrClearsLabels)
{
    struct Case
    {
        const char* tags;
        int starred;
        const char* label;
        const char* expected;
    } const cases[] = {
        {",Work,", 1, "Private", ",Work,Private,"},
        {",Private,Work,", 1, "Private", ",Work,Private,"}, // moved, not doubled
        {",Work,", 1, "", ",Work,"},                        // only the star changes
        {",Work,Private,", 0, "Private", ","},              // unstarring clears every label
        {",a_b,axb,", 1, "a_b", ",axb,a_b,"},               // '_' is no wildcard here
        {",100%,10,", 1, "1%", ",100%,10,1%,"},             // nor '%'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags + std::string(" / ") + c.label);
        // Two clips go through one call, which shows that the whole id list is handled. The third
        // has the same star and labels but is not in the list, so a statement that ignored the ids
        // would show up on it.
        const int a = Add({.starred = 1, .tags = c.tags});
        const int b = Add({.starred = 1, .tags = c.tags});
        const int bystander = Add({.starred = 1, .tags = c.tags});
        ASSERT_TRUE(provider.SetStarredFlag({a, b}, c.starred, c.label));
        for (const int id : {a, b}) {
            EXPECT_EQ(Tags(id), c.expected);
            EXPECT_EQ(Db().ExecuteScalar(wxString::Format("SELECT starred FROM log WHERE id = %d;", id)), c.starred);
        }
        EXPECT_EQ(Tags(bystander), c.tags);
    }
}

// Taking labels off is separate from the star: even the empty label, which strips the clip down to
// ",", leaves starred at 1. "Wor" must not bite into "Work", so the comparison has to include the
// surrounding commas.
TEST_F(ChangeClips, RemovingALabel)
{
    struct Case
    {
        const char* label;
        const char* expected;
    } const cases[] = {
        {"Work", ",Private,"},
        {"Home", ",Work,Private,"}, // not carried: unchanged
        {"Wor", ",Work,Private,"},  // only whole labels match
        {"", ","},                  // every label
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new clip for each case, so that one removal does not feed the next.
        const int id = Add({.starred = 1, .tags = ",Work,Private,"});
        ASSERT_TRUE(provider.RemoveTag({id}, c.label));
        EXPECT_EQ(Tags(id), c.expected);
        EXPECT_EQ(Db().ExecuteScalar(wxString::Format("SELECT starred FROM log WHERE id = %d;", id)), 1);
    }
    EXPECT_EQ(TagList(), ",Important,Work,Private,"); // the offered list stays
}

// An empty id list must not turn into a statement without a restriction. The calls use star 0 and
// the empty label, which clear labels, so a clip touched by mistake would lose its ",Work,".
TEST_F(ChangeClips, AnEmptyIdListIsRefused)
{
    // Has to exist before the refused calls, because it collects the assertion messages they
    // raise. One message per call is expected, in call order.
    AssertRecorder asserts;
    const int id = Add({.starred = 1, .tags = ",Work,"});
    EXPECT_FALSE(provider.SetStarredFlag({}, 0, ""));
    EXPECT_FALSE(provider.RemoveTag({}, ""));
    EXPECT_EQ(asserts.Messages(), (std::vector<wxString>{"vector size is null", "vector size is null"}));
    EXPECT_EQ(Tags(id), ",Work,");
    EXPECT_EQ(provider.GetClipTags(std::vector<int32_t>{}), "");
}

// A rename touches two places, the labels of starred clips and the offered list, and both are
// checked for each case. An empty new label deletes the old one. An empty old label clears the
// labels of the starred clips and the whole list, and the new label is then ignored.
TEST_F(ChangeClips, RenamingOrDeletingALabelEverywhere)
{
    struct Case
    {
        const char* oldLabel;
        const char* newLabel;
        const char* first;
        const char* second;
        const char* list;
    } const cases[] = {
        {"Work", "Job", ",Job,Private,", ",Job,", ",Important,Job,Private,"},
        {"Work", "", ",Private,", ",", ",Important,Private,"},
        {"Wo_k", "Job", ",Work,Private,", ",Work,", ",Important,Work,Private,"}, // literal, no wildcard
        {"", "ignored", ",", ",", ","},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldLabel + std::string(" -> ") + c.newLabel);
        // Both the rows and the list were changed by the previous case, so both are put back to
        // the same start.
        Db().ExecuteUpdate("DELETE FROM log;");
        ASSERT_TRUE(provider.WriteOptionsString("tags", ",Important,Work,Private,"));
        const int first = Add({.starred = 1, .tags = ",Work,Private,"});
        const int second = Add({.starred = 1, .tags = ",Work,"});
        // Carries the label without a star. The rename passes over it, so it still reads ",Work,"
        // after each case, even after the one that clears everything.
        const int unstarred = Add({.starred = 0, .tags = ",Work,"});

        ASSERT_TRUE(provider.RenameOrDeleteTag(c.oldLabel, c.newLabel));
        EXPECT_EQ(Tags(first), c.first);
        EXPECT_EQ(Tags(second), c.second);
        EXPECT_EQ(Tags(unstarred), ",Work,");
        EXPECT_EQ(TagList(), c.list);
    }
}

TEST_F(ChangeClips, AFailedLabelListWriteLeavesClipsAndListAsTheyWere)
{
    const int first = Add({.starred = 1, .tags = ",Work,Private,"});
    const int second = Add({.starred = 1, .tags = ",Work,"});
    // RAISE(ABORT) takes back just the statement that fired the trigger and leaves an open
    // transaction as it is. Clip rows already relabelled therefore return to ",Work," only if
    // RenameOrDeleteTag rolls them back itself. The trigger is temporary and belongs to this
    // connection.
    Db().ExecuteUpdate("CREATE TEMP TRIGGER refuse_list BEFORE INSERT ON options "
                       "BEGIN SELECT RAISE(ABORT, 'label list is locked'); END;");

    // Runs through both ways of changing labels, the rename of one label and the clearing of all
    // of them.
    for (const char* oldLabel : {"Work", ""}) {
        SCOPED_TRACE(oldLabel);
        // Without this, the message of the first pass would satisfy the check of the second.
        log.Clear();
        EXPECT_FALSE(provider.RenameOrDeleteTag(oldLabel, "Job"));
        EXPECT_EQ(Tags(first), ",Work,Private,");
        EXPECT_EQ(Tags(second), ",Work,");
        EXPECT_EQ(TagList(), ",Important,Work,Private,");
        EXPECT_TRUE(log.Text().Contains("label list is locked")) << log.Text();
    }
    // No transaction is left open behind the failure.
    Db().ExecuteUpdate("DROP TRIGGER refuse_list;");
    // The same call now succeeds, which it could not do from inside a leftover transaction in a
    // failed state.
    EXPECT_TRUE(provider.RenameOrDeleteTag("Work", "Job"));
    EXPECT_EQ(Tags(second), ",Job,");
    EXPECT_EQ(TagList(), ",Important,Job,Private,");
}

TEST_F(ChangeClips, ReadingLabels)
{
    const int a = Add({.starred = 1, .tags = ",a,b,"});
    const int b = Add({.starred = 1, .tags = ",c,"});
    // The texts of the clips are joined as they are, so the closing comma of ",a,b," meets the
    // opening one of ",c,". A caller that splits the result has to expect empty pieces.
    EXPECT_EQ(provider.GetClipTags(std::vector<int32_t>{a, b}), ",a,b,,c,");
    EXPECT_EQ(provider.GetClipTags(b), ",c,");
    // An id without a row gives an empty text in both overloads, which differs from the "," of a
    // clip that exists but has no labels.
    EXPECT_EQ(provider.GetClipTags(b + 100), "");
    EXPECT_EQ(provider.GetClipTags(std::vector<int32_t>{b + 100}), "");
}

TEST_F(ChangeClips, TitlesAreStoredUnchanged)
{
    const int id = Add({});
    // 111 characters in all, 31 of text with both kinds of quotes and a semicolon, then 80 times
    // 'x'. It comes back whole only if it is neither pasted into the SQL nor cut to a length.
    const wxString title = wxString("It's \"quoted\"; DROP TABLE log; ") + wxString('x', 80);
    ASSERT_TRUE(provider.SetClipTitle(id, title));
    EXPECT_EQ(Snapshot(id).at(1), title);
}

// An edit writes title, description, type, data and datasize. The application name, the star and
// the labels come from the stored row and must survive, although the clip object passed in sets
// none of them.
TEST_F(ChangeClips, AnEditedClipReplacesContentButKeepsItsOrigin)
{
    const int id = Add({.title = "old", .type = 1, .starred = 1, .tags = ",Work,", .appname = "editor"});
    auto clip = std::make_shared<MCContentData>();
    clip->AddTextFormat("edited text");
    clip->id = id;
    clip->title = "new title";
    clip->description = "new description";
    clip->type = ClipTypeHtml;
    ASSERT_TRUE(provider.UpdateDataForEditClip(clip));

    wxSQLite3::ResultSet rs = Db().ExecuteQuery(wxString::Format(
        "SELECT title, description, type, data, datasize, appname, starred, tags FROM log WHERE id = %d;", id));
    ASSERT_TRUE(rs.NextRow());
    EXPECT_EQ(rs.GetString(0), "new title");
    EXPECT_EQ(rs.GetString(1), "new description");
    EXPECT_EQ(rs.GetInt(2), ClipTypeHtml);
    // The blob is decoded again instead of being compared with fixed bytes, so the test does not
    // depend on the storage format. datasize has to be the length of the blob as stored, not that
    // of the 11 characters of text.
    wxMemoryBuffer blob;
    rs.GetBlob(3, blob);
    EXPECT_EQ(rs.GetInt(4), int(blob.GetDataLen()));
    EXPECT_EQ(GetClipText(MCContentData(blob, true)), "edited text");
    EXPECT_EQ(rs.GetString(5), "editor");
    EXPECT_EQ(rs.GetInt(6), 1);
    EXPECT_EQ(rs.GetString(7), ",Work,");
}

TEST_F(ChangeClips, AnEditedClipBeyondTheLengthLimitIsNotStored)
{
    const int id = Add({.title = "old"});
    const std::vector<wxString> before = Snapshot(id);
    auto clip = std::make_shared<MCContentData>();
    wxString text;
    // 10007 is prime, so the 4000 numbers are all different: 0, 7919, 5831, 3743 and so on. The
    // largest product is 3999 * 7919 = 31668081, well inside an int.
    for (int i = 0; i < 4000; ++i)
        text += wxString::Format("%d ", i * 7919 % 10007); // compresses poorly enough
    clip->AddTextFormat(text);
    clip->id = id;
    clip->title = "new";

    sqlite3* handle = Db().GetDatabaseHandle();
    // sqlite3_limit returns the former value, which is put back below before the row is read
    // again. The limit belongs to the connection the provider uses itself, so a blob of more than
    // 1000 bytes is refused inside UpdateDataForEditClip.
    const int limit = sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, 1000);
    EXPECT_FALSE(provider.UpdateDataForEditClip(clip));
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, limit);
    // Title included: the new one must not be stored when the data that belongs to it is refused.
    EXPECT_EQ(Snapshot(id), before);
}

TEST_F(ChangeClips, SwappingExchangesEverythingButTheIdsAndTwiceRestores)
{
    // The two clips differ in title, type, star, labels, application, age and data, so a column
    // left out of the swap is noticed. Description, window title and address differ too, because
    // the fixture builds them from the title.
    const int a = Add({.title = "first", .type = 1, .starred = 0, .tags = ",", .appname = "one", .ageDays = 3,
                       .data = "alpha"});
    const int b = Add({.title = "second", .type = 5, .starred = 1, .tags = ",Work,", .appname = "two",
                       .ageDays = 1, .data = "beta"});
    const std::vector<wxString> rowA = Snapshot(a);
    const std::vector<wxString> rowB = Snapshot(b);

    ASSERT_TRUE(provider.SwapClipsData(a, b));
    EXPECT_EQ(Snapshot(a), rowB);
    EXPECT_EQ(Snapshot(b), rowA);
    EXPECT_EQ(Ids(), (std::vector<int>{a, b}));

    // The ids are passed the other way round, which shows that their order does not matter for the
    // result.
    ASSERT_TRUE(provider.SwapClipsData(b, a));
    EXPECT_EQ(Snapshot(a), rowA);
    EXPECT_EQ(Snapshot(b), rowB);
}

TEST_F(ChangeClips, AFailedSecondWriteOfASwapChangesNeitherClip)
{
    const int a = Add({.title = "first", .ageDays = 2, .data = "alpha"});
    const int b = Add({.title = "second", .starred = 1, .tags = ",Work,", .data = "beta"});
    const std::vector<wxString> rowA = Snapshot(a);
    const std::vector<wxString> rowB = Snapshot(b);
    // The first write goes through; whichever comes second is refused.
    Db().ExecuteUpdate("CREATE TABLE writes(id INTEGER);"
                       "CREATE TEMP TRIGGER count_writes AFTER UPDATE ON log BEGIN INSERT INTO writes VALUES (NEW.id); END;"
                       "CREATE TEMP TRIGGER refuse_second BEFORE UPDATE ON log WHEN (SELECT count(*) FROM writes) > 0 "
                       "BEGIN SELECT RAISE(ABORT, 'second write refused'); END;");

    EXPECT_FALSE(provider.SwapClipsData(a, b));
    EXPECT_EQ(Snapshot(a), rowA);
    EXPECT_EQ(Snapshot(b), rowB);
    EXPECT_EQ(Db().ExecuteScalar("SELECT count(*) FROM writes;"), 0); // the first write was undone
    EXPECT_TRUE(log.Text().Contains("second write refused")) << log.Text();

    // The counting trigger may stay, since it refuses nothing. With the other one gone the same
    // swap goes through.
    Db().ExecuteUpdate("DROP TRIGGER refuse_second;");
    EXPECT_TRUE(provider.SwapClipsData(a, b));
    EXPECT_EQ(Snapshot(a), rowB);
}

TEST_F(ChangeClips, SwappingNeedsTwoDifferentExistingClips)
{
    const int a = Add({.title = "first", .data = "alpha"});
    const int b = Add({.title = "second", .data = "beta"});
    const std::vector<wxString> rowA = Snapshot(a);
    const std::vector<wxString> rowB = Snapshot(b);
    // The second id missing, the first one missing, the same clip twice, and both missing. The ids
    // above b have no rows because a and b are the only clips added. All four are refused with the
    // same log text, and neither clip may be half overwritten.
    for (const auto& [x, y] : {std::pair{a, b + 10}, std::pair{b + 10, a}, std::pair{a, a}, std::pair{b + 10, b + 11}}) {
        SCOPED_TRACE(testing::Message() << x << " <-> " << y);
        log.Clear();
        EXPECT_FALSE(provider.SwapClipsData(x, y));
        EXPECT_TRUE(log.Text().Contains("Error (100): Result is empty")) << log.Text();
    }
    EXPECT_EQ(Snapshot(a), rowA);
    EXPECT_EQ(Snapshot(b), rowB);
    EXPECT_EQ(Ids(), (std::vector<int>{a, b}));
}

// The history tab's Move up/down swaps inside a transaction of its own; the
// label rename may run inside one too.
TEST_F(ChangeClips, SwapAndLabelRenameJoinACallersTransaction)
{
    const int a = Add({.title = "first", .starred = 1, .tags = ",Work,", .data = "alpha"});
    const int b = Add({.title = "second", .data = "beta"});
    const std::vector<wxString> rowA = Snapshot(a);
    const std::vector<wxString> rowB = Snapshot(b);

    // The rollback comes first and has to restore the start. If the swap survived it, the second
    // pass would swap the clips back and the comparisons after the loop would fail.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "caller commits" : "caller rolls back");
        provider.Begin();
        ASSERT_TRUE(provider.SwapClipsData(a, b)) << log.Text();
        ASSERT_TRUE(provider.RenameOrDeleteTag("Work", "Job")) << log.Text();
        // The swap has moved the star and ",Work," from a to b, so the rename inside the same
        // transaction must already see the swapped rows and relabel b.
        EXPECT_EQ(Tags(b), ",Job,");
        commit ? provider.Commit() : provider.Rollback();
        // SQLite reports autocommit as on exactly when no transaction is open, so a non-zero value
        // means that the caller's own Commit or Rollback ended everything.
        EXPECT_TRUE(sqlite3_get_autocommit(Db().GetDatabaseHandle())) << "a transaction was left open";
    }
    std::vector<wxString> swappedA = rowA;
    swappedA[10] = ",Job,"; // the tags column
    EXPECT_EQ(Snapshot(a), rowB);
    EXPECT_EQ(Snapshot(b), swappedA);
    EXPECT_EQ(TagList(), ",Important,Job,Private,");
}

TEST_F(ChangeClips, AFailureInsideACallersTransactionUndoesOnlyItsOwnChanges)
{
    const int a = Add({.title = "first", .starred = 1, .tags = ",Work,", .data = "alpha"});
    const int b = Add({.title = "second", .data = "beta"});
    const std::vector<wxString> rowB = Snapshot(b);
    // The write triggers watch the data column alone. The title change and the relabelling do not
    // set it, so they are neither counted nor refused, and the refusal hits the second write of
    // the swap.
    Db().ExecuteUpdate("CREATE TABLE writes(id INTEGER);"
                       "CREATE TEMP TRIGGER count_writes AFTER UPDATE OF data ON log BEGIN INSERT INTO writes VALUES (NEW.id); END;"
                       "CREATE TEMP TRIGGER refuse_second BEFORE UPDATE OF data ON log WHEN (SELECT count(*) FROM writes) > 0 "
                       "BEGIN SELECT RAISE(ABORT, 'second write refused'); END;"
                       "CREATE TEMP TRIGGER refuse_list BEFORE INSERT ON options "
                       "BEGIN SELECT RAISE(ABORT, 'label list is locked'); END;");

    provider.Begin();
    // Made before the two failures, this change is what a full rollback would take away. It must
    // still be there after the commit.
    ASSERT_TRUE(provider.SetClipTitle(a, "the caller's change"));
    EXPECT_FALSE(provider.SwapClipsData(a, b));
    EXPECT_TRUE(log.Text().Contains("second write refused")) << log.Text();
    EXPECT_FALSE(provider.RenameOrDeleteTag("Work", "Job"));
    EXPECT_TRUE(log.Text().Contains("label list is locked")) << log.Text();
    EXPECT_EQ(Db().ExecuteScalar("SELECT count(*) FROM writes;"), 0); // the swap's first write was undone
    // The list was refused after the clips could have been relabelled, so the old label here means
    // that the rename took back its own part as well.
    EXPECT_EQ(Tags(a), ",Work,");
    provider.Commit();

    // Read after the commit, so it shows what the caller ends up with: its own title, but the data
    // from before the failed swap.
    std::vector<wxString> rowA = Snapshot(a);
    ASSERT_EQ(rowA.size(), rowB.size());
    EXPECT_EQ(rowA[1], "the caller's change");
    EXPECT_EQ(rowA[4], "616C706861"); // its own data, "alpha"
    EXPECT_EQ(Snapshot(b), rowB);
    EXPECT_EQ(TagList(), ",Important,Work,Private,");
}

} // namespace
