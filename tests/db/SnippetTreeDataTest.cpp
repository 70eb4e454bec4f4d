/*
 * Runs a snippet store on real SQLite files in a temporary directory and checks what it shows,
 * stores and deletes. A test first writes its rows into the common table through Open, then drives
 * the store, since filling and querying need the open database. Results come back two ways: the
 * store calls sinks that record the tree as nested text and the clip menu as lines, and SQL on the
 * store's connection reads the rows themselves. Damaged input is part of the scope: unknown types,
 * very deep nesting, ids wider than 32 bits and bytes that are not UTF-8.
 */
#include "core/clips/ClipData.h"
#include "core/snippets/SNDataProvider.h"
#include "db/HistoryTestUtil.h"
#include "db/SQLite.h"
#include "db/SnippetTestUtil.h"
#include "db/UnicodeFunctions.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <random>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace snippettest;
using historytest::AssertCounter;
using historytest::LogCapture;

// Decodes as UTF-8 whatever the system locale is; input that is not valid UTF-8 gives an empty
// string.
wxString W(const std::string& s)
{
    return wxString::FromUTF8(s);
}

// The tree as nested text: "name(child,child)".
class TextTree : public SnippetTreeSink
{
public:
    // Node addresses double as the SnippetTreeItem handles given to the store. The children are
    // held by unique_ptr, so a node keeps its address when its parent's vector grows or shifts.
    struct Node
    {
        std::string name;
        int64_t id = 0;
        int type = 0;
        // Not owned, and null for the root, which is why the root must not be passed to
        // DeleteItem.
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
    };

    SnippetTreeItem BeginRefill() override
    {
        ++refills;
        EXPECT_FALSE(filling) << "refill inside a refill";
        filling = true;
        // Replacing the root frees the tree of the previous fill, so handles and Node pointers
        // taken before a refill are dead after it.
        root = std::make_unique<Node>();
        root->name = "root";
        return root.get();
    }
    void EndRefill() override
    {
        EXPECT_TRUE(filling);
        filling = false;
        ++ends;
    }
    // Three placements: first puts the item at the front and wins over previous; otherwise it goes
    // right behind previous; with neither, or with a previous that is not a child of this parent,
    // it goes to the end.
    SnippetTreeItem AddItem(SnippetTreeItem parent, SnippetTreeItem previous, bool first, const wxString& name,
                            int64_t id, int type) override
    {
        auto* p = static_cast<Node*>(parent);
        auto node = std::make_unique<Node>();
        node->name = name.utf8_string();
        node->id = id;
        node->type = type;
        node->parent = p;
        // Taken before the move below, which leaves node empty.
        Node* raw = node.get();
        auto at = p->children.end();
        if (first)
            at = p->children.begin();
        else if (previous) {
            // With children a, b, c and previous b, the position found is index 2, which gives a,
            // b, new, c.
            for (auto it = p->children.begin(); it != p->children.end(); ++it)
                if (it->get() == previous)
                    at = it + 1;
        }
        p->children.insert(at, std::move(node));
        ++added;
        return raw;
    }
    // Erasing the owning pointer destroys the whole subtree under the item. The loop has to stop
    // there, because the erase invalidates its iterators.
    void DeleteItem(SnippetTreeItem item) override
    {
        auto* node = static_cast<Node*>(item);
        auto& siblings = node->parent->children;
        for (auto it = siblings.begin(); it != siblings.end(); ++it)
            if (it->get() == node) {
                siblings.erase(it);
                return;
            }
    }

    // Recurses once per level, so the depth of the tree is the depth of the stack; the store's
    // limit on folder depth keeps that bounded in the test with the long chain.
    static std::string Text(const Node& n)
    {
        std::string s = n.name;
        if (!n.children.empty()) {
            s += "(";
            for (size_t i = 0; i < n.children.size(); ++i)
                s += (i ? "," : "") + Text(*n.children[i]);
            s += ")";
        }
        return s;
    }
    std::string Text() const { return root ? Text(*root) : ""; }

    std::unique_ptr<Node> root;
    bool filling = false;
    // These are running totals: a refill does not reset them, and DeleteItem does not lower added.
    int refills = 0, ends = 0, added = 0;
};

struct Owner : SnippetStoreOwner
{
    // This value reaches the menu sink as the group of the items, where ClipMenuFollowsTheTree
    // looks for it.
    wxString GetConfigGroup() const override { return "/Tab/4"; }
    bool HasOpenEditors() const override { return false; }
    void ReloadDatabase() override {}
};

class TreeData : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite and so before a store here opens its database.
    static void SetUpTestSuite() { RegisterUnicodeSqlExtension(); }

    // A store on a file with these rows (id, pid, pos, type, name, data,
    // description).
    void Open(const std::string& rows, const std::string& name = "t.sdb")
    {
        // The file is written before the store opens it, with kCommon ahead of the rows because
        // they insert into its table.
        path = dir.File(name);
        Exec(path, std::string(kCommon) + rows);
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(store.Open(W(path), wxString()));
    }
    // Without patterns the whole tree is shown. A failed fill is reported, yet the text is still
    // returned, so a test that expects failure calls FillTree itself.
    std::string Fill(const std::vector<wxString>& patterns = {})
    {
        EXPECT_TRUE(store.FillTree(tree, 0, nullptr, patterns));
        return tree.Text();
    }
    // Uses the store's own connection, so the query sees the store's changes even if they are not
    // committed yet.
    int Scalar(const std::string& sql) { return store.GetDatabase()->ExecuteScalar(sql.c_str()); }

    // The order of these members matters: the store is built from owner and timers, so they come
    // before it. Destruction runs in reverse, so the store goes before them and before the
    // directory that holds its file.
    testsupport::TempDir dir;
    std::string path;
    Owner owner;
    FakeTimers timers;
    SNDataProvider store{&owner, false, timers.Factory()};
    TextTree tree;
};

// Ids and positions disagree on purpose, so that sorting by the wrong one shows. Under parent 0,
// row 2 is first with pos 1, rows 1 and 8 tie at pos 2, and row 7 is last. Under folder 2, rows 4
// and 5 tie at pos 2. Type 0 is a folder, 1 is RTF and 2 is text.
constexpr const char* kSample =
    "INSERT INTO common(id, pid, pos, type, name, data, description) VALUES"
    "(1, 0, 2, 2, 'second', 'text two', ''),"
    "(2, 0, 1, 0, 'Folder', '', ''),"
    "(3, 2, 1, 2, 'inner', 'needle here', ''),"
    "(4, 2, 2, 1, 'rich', '{\\rtf1 needle}', 'plain of rich'),"
    "(5, 2, 2, 0, 'Sub', '', ''),"
    "(6, 5, 1, 2, 'deep', '50% off_now', ''),"
    "(7, 0, 3, 0, 'needle folder', '', ''),"
    "(8, 0, 2, 2, 'tie', 'x', '');";

TEST_F(TreeData, FillFollowsPosThenId)
{
    Open(kSample);
    EXPECT_EQ(Fill(), "root(Folder(inner,rich,Sub(deep)),second,tie,needle folder)");
    EXPECT_EQ(tree.refills, 1);
    EXPECT_EQ(tree.ends, 1);
    // Ids and types reach the tree.
    EXPECT_EQ(tree.root->children[0]->id, 2);
    EXPECT_EQ(tree.root->children[0]->type, SNT_FOLDER);
    EXPECT_EQ(tree.root->children[0]->children[1]->type, SNT_RTF);
}

TEST_F(TreeData, EmptyDatabaseLeavesTheRootOnly)
{
    Open("");
    EXPECT_EQ(Fill(), "root");
    // The refill has to be closed even when there was nothing to add.
    EXPECT_EQ(tree.ends, 1);
}

TEST_F(TreeData, SearchShowsMatchesAndTheFoldersThatHoldThem)
{
    Open(kSample);
    struct Case
    {
        // An item is shown if one pattern matches: %zzz% fits nothing in the sample, so in the
        // two-pattern cases the second decides. %SECOND% finds row 1 by its name and regardless of
        // case, as its text is 'text two'. %needle% leaves out row 4, whose RTF source holds the
        // word but whose description does not.
        std::vector<wxString> patterns;
        const char* shown;
    } cases[] = {
        // A text item matches by its text, an RTF item by its description.
        {{"%needle%"}, "root(Folder(inner))"},
        {{"%plain of%"}, "root(Folder(rich))"},
        {{"%SECOND%"}, "root(second)"},
        // A folder whose own name matches but holds nothing that does is not shown.
        {{"%folder%"}, "root"},
        // '%' and '_' are wildcards in the first pattern ...
        {{"%50_ off%"}, "root(Folder(Sub(deep)))"},
        // ... and literal in the re-typed ones, which escape with '!'.
        {{"%zzz%", "%50!% off!_now%"}, "root(Folder(Sub(deep)))"},
        {{"%zzz%", "%50!_ off%"}, "root"},
    };
    // The cases can share one store and one tree because each fill starts from a new root.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(Fill(c.patterns), c.shown);
    }
}

TEST_F(TreeData, InsertItemInTreeBringsTheWholeStoredSubtree)
{
    Open(kSample);
    Fill();
    // Stays valid to the end of the test, since inserting items does not start a refill.
    TextTree::Node* root = tree.root.get();
    const SnippetTreeItem item = store.InsertItemInTree(tree, 2, root, nullptr, true);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(tree.Text(), "root(Folder(inner,rich,Sub(deep)),Folder(inner,rich,Sub(deep)),second,tie,needle folder)");
    // Index 3 is 'tie' now that the inserted folder has shifted the rest by one, so 'second' lands
    // at index 4.
    store.InsertItemInTree(tree, 1, root, root->children[3].get(), false);
    EXPECT_EQ(TextTree::Text(*root->children[4]), "second");
    // There is no row 99, so no item is made and the result is null.
    EXPECT_EQ(store.InsertItemInTree(tree, 99, root, nullptr, false), nullptr);
}

// A crafted file: rows of unknown types are left out with a log line, and
// a chain of nested folders far deeper than any user makes does not
// exhaust the stack.
TEST_F(TreeData, DamagedFilesFillWithinBounds)
{
    std::string rows = "INSERT INTO common(id, pid, pos, type, name) VALUES (1, 0, 1, 2, 'ok'), (2, 0, 2, 3, 'three'),"
                       "(3, 0, 3, 99, 'ninety-nine'), (4, 0, 4, -1, 'minus'), (5, 0, 5, 2, 'last');";
    // Builds rows 100 to 30100, which is 30001 folders, each the parent of the next. Row 100 sits
    // at the top level with pos 9, behind 'last' at pos 5.
    rows += "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 30100) "
            "INSERT INTO common(id, pid, pos, type, name) SELECT i, CASE i WHEN 100 THEN 0 ELSE i - 1 END, 9, 0, "
            "'f' || i FROM n;";
    LogCapture log;
    Open(rows);
    // Called directly because Fill would also expect success, which this test leaves open.
    store.FillTree(tree, 0, nullptr, {});
    const std::string text = tree.Text();
    // Compares the first 16 characters, which end inside 'f100', the top of the chain.
    EXPECT_EQ(text.substr(0, 16), "root(ok,last,f10") << text.substr(0, 60);
    EXPECT_TRUE(log.Has("Snippet 2 has an unknown type")) << log.All();
    EXPECT_TRUE(log.Has("Snippet 4 has an unknown type"));
    EXPECT_TRUE(log.Has("nested deeper than")) << log.All();
    // The two text items plus at most one folder per permitted level.
    EXPECT_LE(tree.added, 2 + SNDataProvider::kMaxFolderDepth);

    // Deleting the top of the chain takes every level with it.
    AssertCounter asserts;
    EXPECT_TRUE(store.DeleteSnippet(100));
    // The delete has to reach rows deeper than the fill was willing to show.
    EXPECT_EQ(Scalar("SELECT count(*) FROM common WHERE id >= 100"), 0);
    EXPECT_EQ(asserts.Count(), 0) << asserts.Last();
}

TEST_F(TreeData, InvalidTypeStopsTheFillOfItsFolder)
{
    // Type 255 is handled differently from the unknown types above: those are skipped one by one,
    // while this one ends its folder, so 'c' at pos 3 is missing too.
    Open("INSERT INTO common(id, pid, pos, type, name) VALUES (1, 0, 1, 2, 'a'), (2, 0, 2, 255, 'bad'), "
         "(3, 0, 3, 2, 'c');");
    AssertCounter asserts;
    LogCapture log;
    EXPECT_FALSE(store.FillTree(tree, 0, nullptr, {}));
    EXPECT_EQ(tree.Text(), "root(a)");
    // A fill that fails part way must still close the refill, or the sink would stay in its
    // filling state.
    EXPECT_EQ(tree.ends, 1);
    // Told in words, never as an internal check with a source file.
    EXPECT_EQ(asserts.Count(), 0) << asserts.Last();
    EXPECT_TRUE(log.Has("Snippet 2 is stored as no valid item: it and the items after it in its folder are not "
                        "shown."))
        << log.All();
    // Asked for directly, the same row gives null and a shorter message, as there are no later
    // items to leave out.
    EXPECT_EQ(store.InsertItemInTree(tree, 2, tree.root.get(), nullptr, false), nullptr);
    EXPECT_TRUE(log.Has("Snippet 2 is stored as no valid item and is not shown.")) << log.All();
    EXPECT_EQ(asserts.Count(), 0) << asserts.Last();
}

TEST_F(TreeData, DeleteRenumbersLaterSiblingsAndRemovesEverythingBelow)
{
    Open(kSample);
    // rich (pos 2): Sub shares pos 2, so only later positions move.
    EXPECT_TRUE(store.DeleteSnippet(4));
    EXPECT_EQ(Scalar("SELECT pos FROM common WHERE id = 5"), 2);
    EXPECT_EQ(Scalar("SELECT pos FROM common WHERE id = 3"), 1);
    EXPECT_TRUE(store.DeleteSnippet(2)); // Folder with all below it
    EXPECT_EQ(Scalar("SELECT count(*) FROM common WHERE id IN (2, 3, 5, 6)"), 0);
    // The folder had pos 1, so the top-level rows behind it move up by one: row 1 from 2 to 1 and
    // row 7 from 3 to 2.
    EXPECT_EQ(Scalar("SELECT pos FROM common WHERE id = 1"), 1);
    EXPECT_EQ(Scalar("SELECT pos FROM common WHERE id = 7"), 2);
    EXPECT_TRUE(store.IsDirty());

    // A missing id changes nothing and says so.
    const int before = Scalar("SELECT total(pos) FROM common");
    AssertCounter asserts;
    EXPECT_FALSE(store.DeleteSnippet(42));
    EXPECT_EQ(asserts.Count(), 1);
    EXPECT_EQ(Scalar("SELECT total(pos) FROM common"), before);
}

TEST_F(TreeData, ItemsLoadAndStore)
{
    Open(kSample);
    SNDataPtr rich = store.GetSnippetData(4);
    ASSERT_TRUE(rich);
    EXPECT_TRUE(dynamic_cast<SNDataRTF*>(rich.get()));
    EXPECT_EQ(rich->name, "rich");
    EXPECT_EQ(rich->description, "plain of rich");
    EXPECT_EQ(rich->pid, 2);
    EXPECT_EQ(rich->pos, 2);
    EXPECT_EQ(store.GetSnippetFieldText(3, "data"), "needle here");

    // Storing an existing item keeps its place.
    rich->name = "renamed";
    // The new parent and position are set only in memory; the save writes the name and leaves both
    // columns at 2. Moving a row is the work of PlaceSnippet.
    rich->pid = 0;
    rich->pos = 9;
    EXPECT_TRUE(store.SaveSnippetData(rich));
    EXPECT_EQ(Scalar("SELECT count(*) FROM common WHERE id = 4 AND pid = 2 AND pos = 2 AND name = 'renamed'"), 1);

    // A new item gets its row id; a clip item round-trips its formats.
    auto clip = std::dynamic_pointer_cast<SNDataClip>(CreateSnippetData(SNT_CLIP));
    clip->clip->AddTextFormat("clip text");
    clip->name = "a clip";
    clip->pid = 2;
    clip->pos = 4;
    EXPECT_TRUE(store.SaveSnippetData(clip));
    // Ids 1 to 8 are taken by the sample, and the save writes the new id back into the item.
    EXPECT_GT(clip->id, 8);
    auto back = std::dynamic_pointer_cast<SNDataClip>(store.GetSnippetData(clip->id));
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->clip->GetFormat(CF_UNICODETEXT));
    const auto a = back->clip->GetFormat(CF_UNICODETEXT), b = clip->clip->GetFormat(CF_UNICODETEXT);
    // Built with explicit sizes because UTF-16 text contains zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->GetBytes()), a->GetSize()),
              std::string(reinterpret_cast<const char*>(b->GetBytes()), b->GetSize()));
    // Counts direct children: inner, rich, Sub and the new clip. 'deep' lies one level lower and
    // is not included.
    EXPECT_EQ(store.GetCountChildForId(2), 4);

    AssertCounter asserts;
    // Updating a row that is not there is a failure, not a success.
    auto ghost = CreateSnippetData(SNT_TEXT);
    // An id that is already set makes the save update a row instead of inserting one.
    ghost->id = 777;
    EXPECT_FALSE(store.SaveSnippetData(ghost));
    EXPECT_FALSE(store.GetSnippetData(777));
    EXPECT_EQ(store.GetSnippetFieldText(777, "data"), "");
    // Column names other than the item texts are refused.
    EXPECT_EQ(store.GetSnippetFieldText(3, "data FROM common; --"), "");
    // The four refused calls above add up to four assertions, while their results are just false,
    // null or empty.
    EXPECT_EQ(asserts.Count(), 4);

    // A clip beyond the connection's length limit is not stored.
    sqlite3_limit(store.GetDatabase()->GetDatabaseHandle(), SQLITE_LIMIT_LENGTH, 1000);
    auto big = std::dynamic_pointer_cast<SNDataClip>(CreateSnippetData(SNT_CLIP));
    // The fixed seed gives the same letters on every run. Random letters do not compress well, so
    // 20000 of them stay far above 1000 bytes even if the clip is packed before it is stored.
    std::mt19937 rng(3);
    std::string noise;
    for (int i = 0; i < 20000; ++i)
        noise += static_cast<char>('a' + rng() % 26);
    big->clip->AddTextFormat(W(noise));
    big->pid = 0;
    big->pos = 1;
    LogCapture log;
    EXPECT_FALSE(store.SaveSnippetData(big));
    // The id must stay at -1 after a failed save, or a later save would try to update a row that
    // does not exist.
    EXPECT_EQ(big->id, -1);
    EXPECT_TRUE(log.Has("The clip is too large to save to the database.")) << log.All();
}

// Records an item as "menu:name@group". For a folder it returns the folder's id as the handle of
// its submenu, so the number in front of later lines tells which folder they were put into.
struct MenuRecorder : SnippetMenuSink
{
    SnippetMenu AddSnippetItem(SnippetMenu menu, int64_t id, int type, const wxString& name, const wxString& group) override
    {
        lines.push_back(std::to_string(reinterpret_cast<intptr_t>(menu)) + ":" + name.utf8_string() + "@" +
                        group.utf8_string());
        return type == SNT_FOLDER ? reinterpret_cast<SnippetMenu>(static_cast<intptr_t>(id)) : nullptr;
    }
    std::vector<std::string> lines;
};

TEST_F(TreeData, ClipMenuFollowsTheTree)
{
    Open(kSample);
    MenuRecorder menu;
    // 1000 stands for the top menu and is not the id of a sample row, so it cannot be mistaken for
    // a submenu.
    EXPECT_TRUE(store.FillClipMenu(menu, reinterpret_cast<SnippetMenu>(intptr_t{1000}), 0));
    // Depth first: a folder's contents follow it directly, so 'deep' in menu 5 comes before
    // 'second' in the top menu. The empty 'needle folder' is listed as well.
    const std::vector<std::string> expected = {"1000:Folder@/Tab/4", "2:inner@/Tab/4",  "2:rich@/Tab/4",
                                               "2:Sub@/Tab/4",       "5:deep@/Tab/4",   "1000:second@/Tab/4",
                                               "1000:tie@/Tab/4",    "1000:needle folder@/Tab/4"};
    EXPECT_EQ(menu.lines, expected);
}

TEST_F(TreeData, OpeningAddsTheSiblingIndex)
{
    Open(kSample);
    EXPECT_EQ(Scalar("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'common'"), 1);
    // Column 3 of EXPLAIN QUERY PLAN holds the readable description of a step.
    const wxString plan = store.GetDatabase()
                              ->ExecuteQuery("EXPLAIN QUERY PLAN SELECT name, id, type FROM common WHERE pid = 2 "
                                             "ORDER BY pos, id")
                              .GetString(3);
    EXPECT_TRUE(plan.Contains("INDEX")) << plan;
    EXPECT_FALSE(plan.Contains("TEMP B-TREE")) << plan;
}

} // namespace

// Ids beyond 32 bits stay themselves: a folder whose low bits equal another
// row's id is neither confused with it in the fill nor in a delete, and a
// counter at the top of 32 bits gives a new item an id that works.
TEST_F(TreeData, IdsKeepAllSixtyFourBits)
{
    // 4294967297 is 2^32 + 1 and 8589934593 is 2^33 + 1, so cut to 32 bits both would become 1,
    // the id of the first folder.
    Open("INSERT INTO common(id, pid, pos, type, name) VALUES (1, 0, 1, 0, 'one'),"
         "(4294967297, 0, 2, 0, 'big'), (8589934593, 4294967297, 1, 2, 'bigger'), (5, 1, 1, 2, 'in one');");
    EXPECT_EQ(Fill(), "root(one(in one),big(bigger))");
    ASSERT_EQ(tree.root->children.size(), 2u);
    EXPECT_EQ(tree.root->children[1]->id, 4294967297);
    EXPECT_EQ(tree.root->children[1]->children[0]->id, 8589934593);

    SNDataPtr big = store.GetSnippetData(8589934593);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->id, 8589934593);
    EXPECT_EQ(big->pid, 4294967297);
    big->name = "renamed";
    EXPECT_TRUE(store.SaveSnippetData(big));
    EXPECT_EQ(Scalar("SELECT count(*) FROM common WHERE id = 8589934593 AND name = 'renamed'"), 1);

    // A move keeps the id. The target folder already has a child at pos 1, so row 5 gets pos 2.
    EXPECT_EQ(store.PlaceSnippet(5, 4294967297, 0, true, false), 5);
    EXPECT_EQ(Scalar("SELECT count(*) FROM common WHERE id = 5 AND pid = 4294967297 AND pos = 2"), 1);
    // With the last argument true the folder is copied instead: the copy gets an id above the
    // highest in use and stands before row 1.
    const int64_t copy = store.PlaceSnippet(4294967297, 0, 1, false, true);
    EXPECT_GT(copy, 8589934593);
    EXPECT_EQ(store.GetChildIds(0).ids, (std::vector<int64_t>{copy, 1, 4294967297}));

    EXPECT_TRUE(store.DeleteSnippet(4294967297));
    // Row 5 goes as well, since it was moved into the deleted folder; of these four ids only row 1
    // is left.
    EXPECT_EQ(Scalar("SELECT count(*) FROM common WHERE id IN (1, 4294967297, 8589934593, 5)"), 1);
    EXPECT_EQ(Scalar("SELECT count(*) FROM common WHERE id = 1"), 1);

    // Both statements are needed: AUTOINCREMENT continues from the larger of the counter and the
    // highest id in the table. With the big rows gone and the counter at 2147483647, the next id
    // is 2147483648, one more than a signed 32-bit integer can hold.
    store.GetDatabase()->ExecuteUpdate("DELETE FROM common WHERE id > 2147483647;"
                                       "UPDATE sqlite_sequence SET seq = 2147483647 WHERE name = 'common'");
    auto fresh = CreateSnippetData(SNT_TEXT);
    fresh->pid = 0;
    fresh->pos = 9;
    fresh->name = "new";
    ASSERT_TRUE(store.SaveSnippetData(fresh));
    EXPECT_EQ(fresh->id, 2147483648);
    fresh->data = "edited";
    EXPECT_TRUE(store.SaveSnippetData(fresh));
    EXPECT_EQ(store.GetSnippetFieldText(2147483648, "data"), "edited");
    EXPECT_TRUE(store.DeleteSnippet(2147483648));
    EXPECT_EQ(Scalar("SELECT count(*) FROM common WHERE id = 2147483648"), 0);
}

// Stored text that is not UTF-8 shows with replacement characters, and its
// bytes survive a rename and a copy; only an edit of the text replaces them.
TEST_F(TreeData, BytesThatAreNotUtf8SurviveUntilTheTextIsEdited)
{
    // The casts make SQLite store the bytes as text without checking them; a bare x'' literal
    // would be stored as a blob.
    Open("INSERT INTO common(id, pid, pos, type, name, data) VALUES (1, 0, 1, 2, 'odd', CAST(x'ff41c328' AS TEXT)),"
         "(2, 0, 2, 1, 'odd rich', CAST(x'7b5c72746631208e7d' AS TEXT));");
    // Compares the stored bytes as hex digits, because reading the text itself would already
    // replace the invalid ones.
    auto hexOf = [this](int64_t id) {
        return store.GetDatabase()
            ->ExecuteQuery(wxString::Format("SELECT hex(data) FROM common WHERE id = %lld", static_cast<long long>(id)))
            .GetString(0);
    };
    for (int64_t id : {1, 2}) {
        SCOPED_TRACE(id);
        const wxString before = hexOf(id);
        SNDataPtr item = store.GetSnippetData(id);
        ASSERT_TRUE(item);
        EXPECT_NE(item->data.Find(wxUniChar(0xFFFD)), wxNOT_FOUND) << item->data;
        // The item's data now contains replacement characters, so a save that wrote it back along
        // with the name would destroy the stored bytes.
        item->name = "renamed";
        ASSERT_TRUE(store.SaveSnippetData(item));
        EXPECT_EQ(hexOf(id), before);
        EXPECT_EQ(Scalar(wxString::Format("SELECT count(*) FROM common WHERE id = %lld AND name = 'renamed'",
                                          static_cast<long long>(id))
                             .utf8_string()),
                  1);
        // The store serves as its own source here, so the copy lands in the same table under a new
        // id.
        const int64_t copy = store.CopySnippetFromOtherDB(store, id);
        ASSERT_GT(copy, 2);
        EXPECT_EQ(hexOf(copy), before);
        // Equal hex digits do not prove the type: a copy written as a blob would pass the check
        // above.
        EXPECT_EQ(Scalar(wxString::Format("SELECT typeof(data) = 'text' FROM common WHERE id = %lld",
                                          static_cast<long long>(copy))
                             .utf8_string()),
                  1);
    }
    SNDataPtr item = store.GetSnippetData(1);
    item->data = "now text";
    ASSERT_TRUE(store.SaveSnippetData(item));
    EXPECT_EQ(store.GetSnippetFieldText(1, "data"), "now text");
}
