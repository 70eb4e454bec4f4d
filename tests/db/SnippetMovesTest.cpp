/*
 * Checks how a snippet store moves, copies and reorders rows in folders, each test on a fresh
 * database with the same seven rows. PlaceSnippet takes the snippet, the target folder, an anchor
 * snippet, move or copy, and before or after the anchor; it returns the placed id, or 0 when it
 * refuses. The tests then read names and positions back through SQL on the store's own connection,
 * so they see changes that were never saved to the file. IsDirty tells whether a call changed
 * anything, which is why the fixture insists on a clean store at the start.
 */
#include "core/clips/ClipData.h"
#include "core/snippets/SNDataProvider.h"
#include "db/HistoryTestUtil.h"
#include "db/SQLite.h"
#include "db/SnippetTestUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace snippettest;
using historytest::AssertCounter;
using historytest::LogCapture;

struct Owner : SnippetStoreOwner
{
    wxString GetConfigGroup() const override { return "/Tab/5"; }
    bool HasOpenEditors() const override { return false; }
    void ReloadDatabase() override {}
};

// Top level: 1 a, 2 F(3 x, 4 y, 5 G(6 z)), 7 b; positions 1..n except G's
// children, which keep a gap (pos 5).
constexpr const char* kRows = "INSERT INTO common(id, pid, pos, type, name, data) VALUES"
                              "(1, 0, 1, 2, 'a', 'A'), (2, 0, 2, 0, 'F', ''), (3, 2, 1, 2, 'x', 'X'),"
                              "(4, 2, 2, 2, 'y', 'Y'), (5, 2, 3, 0, 'G', ''), (6, 5, 5, 2, 'z', 'Z'),"
                              "(7, 0, 3, 2, 'b', 'B');";

class Moves : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rows go in by plain SQL before the store opens the file, so they do not count as
        // changes of the store.
        Exec(dir.File("m.sdb"), std::string(kCommon) + kRows);
        ASSERT_TRUE(store.Open(wxString::FromUTF8(dir.File("m.sdb")), wxString()));
        ASSERT_FALSE(store.IsDirty());
    }
    // "name:pos" of a folder's children in stored order.
    std::string Folder(int pid)
    {
        // The inner SELECT does the sorting because group_concat takes rows as they come; the id
        // settles equal positions.
        return store.GetDatabase()
            ->ExecuteQuery(wxString::Format("SELECT group_concat(name || ':' || pos, ' ') FROM (SELECT name, pos "
                                            "FROM common WHERE pid = %d ORDER BY pos, id)",
                                            pid))
            .GetString(0)
            .utf8_string();
    }
    std::string Snapshot()
    {
        // Ordered by id, so equal strings mean that no row was added, lost, renamed, renumbered or
        // put in another folder. Type and data are not compared.
        return store.GetDatabase()
            ->ExecuteQuery("SELECT group_concat(id || '/' || pid || '/' || pos || '/' || name, ' ') FROM (SELECT * "
                           "FROM common ORDER BY id)")
            .GetString(0)
            .utf8_string();
    }
    int Scalar(const char* sql) { return store.GetDatabase()->ExecuteScalar(sql); }

    testsupport::TempDir dir;
    Owner owner;
    FakeTimers timers;
    // Declared last so that it is destroyed first: it holds a pointer to owner and timers made by
    // the factory, and its file lies in dir.
    SNDataProvider store{&owner, false, timers.Factory()};
};

TEST_F(Moves, MovingToItsOwnPlaceWritesNothing)
{
    // Anchor 0 stands for the end of the folder, where b already is; below, a already stands right
    // before F. Both calls succeed with the snippet's id, yet leave the store clean.
    EXPECT_EQ(store.PlaceSnippet(7, 0, 0, true, false), 7);
    EXPECT_FALSE(store.IsDirty());
    EXPECT_EQ(store.PlaceSnippet(1, 0, 2, true, true), 1);
    EXPECT_FALSE(store.IsDirty());
}

TEST_F(Moves, MovesRenumberTheFoldersTheyTouch)
{
    EXPECT_EQ(store.PlaceSnippet(7, 0, 1, true, true), 7);
    EXPECT_EQ(Folder(0), "b:1 a:2 F:3");
    EXPECT_TRUE(store.IsDirty());

    // A move between folders renumbers both: y goes in after b and pushes a and F to 3 and 4,
    // while G in the folder it left closes the gap from 3 to 2.
    EXPECT_EQ(store.PlaceSnippet(4, 0, 7, true, false), 4);
    EXPECT_EQ(Folder(0), "b:1 y:2 a:3 F:4");
    EXPECT_EQ(Folder(2), "x:1 G:2");
}

TEST_F(Moves, CopiesKeepTheSubtreeAndItsPositions)
{
    const int copy = store.PlaceSnippet(2, 0, 0, false, false);
    ASSERT_GT(copy, 7);
    EXPECT_EQ(Folder(0), "a:1 F:2 b:3 F:4");
    EXPECT_EQ(Folder(copy), "x:1 y:2 G:3");
    const int g = Scalar(wxString::Format("SELECT id FROM common WHERE pid = %d AND name = 'G'", copy).utf8_str());
    // The copied z keeps position 5: only the folder that receives the copy is renumbered, not the
    // folders inside the copy.
    EXPECT_EQ(Folder(g), "z:5");
    // F, x, y, G and z are copied, so 7 rows become 12.
    EXPECT_EQ(Scalar("SELECT count(*) FROM common"), 12);
}

// A folder copied or moved into itself or below itself used to be copied
// without end; now it is refused and nothing changes.
TEST_F(Moves, PlacingAFolderInsideItselfIsRefused)
{
    const std::string before = Snapshot();
    LogCapture log;
    EXPECT_EQ(store.PlaceSnippet(2, 2, 0, false, false), 0);
    // Folder 5 lies in folder 2, so the check has to look at all levels above the target and not
    // just at the target itself.
    EXPECT_EQ(store.PlaceSnippet(2, 5, 0, false, false), 0);
    EXPECT_EQ(store.PlaceSnippet(2, 5, 0, true, false), 0);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(log.Has("Snippet 2 cannot be placed inside itself.")) << log.All();
    EXPECT_FALSE(store.IsDirty());

    // Called directly, the copy reports the same refusal by an exception instead of by 0.
    EXPECT_THROW(store.DuplicateSnippet(2, 5), wxSQLite3::Exception);
    EXPECT_EQ(Snapshot(), before);

    // Still fine: a folder copied next to itself.
    EXPECT_GT(store.PlaceSnippet(5, 2, 5, false, false), 0);
    EXPECT_EQ(Folder(2), "x:1 y:2 G:3 G:4");
}

TEST_F(Moves, EveryFailureRollsBackCompletely)
{
    const std::string before = Snapshot();
    LogCapture log;
    struct Case
    {
        // In the first case y is its own anchor: it does lie in folder 2, but a snippet being
        // moved cannot mark its own new place.
        int id, target, anchor;
        bool move, before;
        const char* logged;
    } cases[] = {
        {4, 2, 4, true, false, "Snippet 4 is missing from folder 2."},
        {4, 0, 99, false, false, "Snippet 99 is missing from folder 0."},
        {42, 0, 0, true, false, "Snippet 42 does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        EXPECT_EQ(store.PlaceSnippet(c.id, c.target, c.anchor, c.move, c.before), 0);
        EXPECT_TRUE(log.Has(c.logged)) << log.All();
        EXPECT_EQ(Snapshot(), before);
    }

    // Orders that do not fit the folder.
    const std::vector<std::vector<SNFolderOrder>> bad = {
        {{0, {7, 1}}},
        {{0, {7, 1, 2, 3}}},
        {{0, {7, 7, 1}}},
        {{0, {7, 2, 1}}, {2, {3, 4}}},
    };
    // In turn: 2 is left out; 3 belongs to another folder; 7 stands twice in place of 2; and a
    // good order for folder 0 comes with one for folder 2 that lacks 5. The last must leave folder
    // 0 unchanged too, so all folders of a call succeed or fail together.
    for (const auto& orders : bad) {
        EXPECT_FALSE(store.UpdateFolderPositions(orders));
        EXPECT_EQ(Snapshot(), before);
    }
    EXPECT_TRUE(log.Has("The contents of snippets folder 0 changed."));
    EXPECT_TRUE(log.Has("Snippet 7 is missing from folder 0."));
    EXPECT_TRUE(log.Has("The contents of snippets folder 2 changed."));
    EXPECT_FALSE(store.IsDirty());

    EXPECT_TRUE(store.UpdateFolderPositions({}));
    // This is the stored order with positions 1 to 3 already right, so the call succeeds without
    // making the store dirty.
    EXPECT_TRUE(store.UpdateFolderPositions({{0, {1, 2, 7}}}));
    EXPECT_FALSE(store.IsDirty());
    EXPECT_TRUE(store.UpdateFolderPositions({{0, {7, 2, 1}}, {5, {6}}}));
    EXPECT_EQ(Folder(0), "b:1 F:2 a:3");
    // Even a folder with one child is renumbered here: z goes from 5 to 1.
    EXPECT_EQ(Folder(5), "z:1");
}

TEST_F(Moves, CopyFromAnotherDatabaseAppendsAndNumbersChildren)
{
    testsupport::TempDir other;
    Exec(other.File("o.sdb"), std::string(kCommon) + "INSERT INTO common(id, pid, pos, type, name) VALUES (1, 0, 1, 2, 'one');");
    SNDataProvider target(&owner, false, timers.Factory());
    ASSERT_TRUE(target.Open(wxString::FromUTF8(other.File("o.sdb")), wxString()));

    // A clip item keeps its blob byte for byte.
    auto clip = std::dynamic_pointer_cast<SNDataClip>(CreateSnippetData(SNT_CLIP));
    clip->clip->AddTextFormat("clip body");
    clip->pid = 5;
    clip->pos = 9;
    ASSERT_TRUE(store.SaveSnippetData(clip));

    const int copy = target.CopySnippetFromOtherDB(store, 2);
    ASSERT_GT(copy, 0);
    wxSQLite3::Database* db = target.GetDatabase();
    auto folder = [db](int pid) {
        return db->ExecuteQuery(wxString::Format("SELECT group_concat(name || ':' || pos, ' ') FROM (SELECT name, "
                                                 "pos FROM common WHERE pid = %d ORDER BY pos, id)",
                                                 pid))
            .GetString(0)
            .utf8_string();
    };
    EXPECT_EQ(folder(0), "one:1 F:2");
    EXPECT_EQ(folder(copy), "x:1 y:2 G:3");
    const int64_t g = db->ExecuteScalar(wxString::Format("SELECT id FROM common WHERE pid = %lld AND name = 'G'", static_cast<long long>(copy)));
    // Unlike a copy within one store, this one numbers the children from 1: z had 5 and the clip
    // 9. The clip has no name, hence the bare ":2".
    EXPECT_EQ(folder(g), "z:1 :2");
    const wxString blobHere = store.GetDatabase()->ExecuteQuery(
        wxString::Format("SELECT hex(data) FROM common WHERE id = %lld", static_cast<long long>(clip->id))).GetString(0);
    const wxString blobThere =
        db->ExecuteQuery(wxString::Format("SELECT hex(data) FROM common WHERE pid = %lld AND type = 4", static_cast<long long>(g))).GetString(0);
    // Without this check two empty results would pass as equal blobs.
    EXPECT_FALSE(blobHere.empty());
    EXPECT_EQ(blobThere, blobHere);
    EXPECT_TRUE(target.IsDirty());

    AssertCounter asserts;
    EXPECT_EQ(target.CopySnippetFromOtherDB(store, 999), 0);
    EXPECT_EQ(asserts.Count(), 1);
    // The row "one" plus F, x, y, G, z and the clip make 7; the unknown id added nothing.
    EXPECT_EQ(db->ExecuteScalar("SELECT count(*) FROM common"), 7);
}

} // namespace
