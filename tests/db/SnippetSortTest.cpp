/*
 * Checks the sorting of snippet folders: the order each option gives, what is written to the
 * database, and what stays untouched when writing fails. SortSnippetItems reads a folder through
 * the SnippetSortTree interface, stores new positions if asked to, and hands the new order back
 * through ApplyOrder. SortTree plays that tree with nodes loaded from the database once, so tree
 * and stored rows can be compared separately, or made to differ on purpose. A last test leaves
 * store and tree aside and calls the comparison directly under a German locale.
 */
#include "core/snippets/SNDataProvider.h"
#include "core/snippets/SnippetSort.h"
#include "db/HistoryTestUtil.h"
#include "db/SQLite.h"
#include "db/SnippetTestUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/uilocale.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace snippettest;
using historytest::LogCapture;

struct Owner : SnippetStoreOwner
{
    wxString GetConfigGroup() const override { return "/Tab/6"; }
    bool HasOpenEditors() const override { return false; }
    void ReloadDatabase() override {}
};

// The tree as the sort sees it, built from the stored rows.
class SortTree : public SnippetSortTree
{
public:
    // The pointer to a node serves as the tree item handed to the sort. The children are plain
    // pointers; the nodes themselves belong to the tree's list.
    struct Node
    {
        int64_t id = 0;
        int type = 0;
        wxString name;
        std::vector<Node*> children;
    };

    explicit SortTree(wxSQLite3::Database& db)
    {
        // The root keeps id 0 and so collects the rows with pid 0.
        nodes.push_back(std::make_unique<Node>());
        Load(db, *nodes.front());
    }
    Node* Root() { return nodes.front().get(); }
    Node* Find(int64_t id)
    {
        for (auto& n : nodes)
            if (n->id == id)
                return n.get();
        return nullptr;
    }

    std::vector<SnippetSortEntry> GetChildren(SnippetTreeItem folder, bool withNames) override
    {
        std::vector<SnippetSortEntry> out;
        // Names are filled in only on request, so a sort that needs them but does not ask would
        // compare empty strings. The last field tells whether the item has children of its own.
        for (Node* c : static_cast<Node*>(folder)->children)
            out.push_back({c, c->id, c->type, withNames ? c->name : wxString(), !c->children.empty()});
        return out;
    }
    int64_t GetFolderId(SnippetTreeItem folder) override { return static_cast<Node*>(folder)->id; }
    void ApplyOrder(const std::vector<SortedFolder>& folders) override
    {
        // Counted so that a test can tell "already in order" from "put in the same order again".
        ++applied;
        for (const SortedFolder& f : folders) {
            auto* folder = static_cast<Node*>(f.folder);
            // Only the order of the pointers changes; the nodes stay where they are, so items the
            // sort still holds remain valid.
            folder->children.clear();
            for (const SnippetSortEntry& e : f.children)
                folder->children.push_back(static_cast<Node*>(e.item));
        }
    }

    std::string Text(Node* n)
    {
        std::string s;
        for (Node* c : n->children)
            s += (s.empty() ? "" : " ") + c->name.utf8_string();
        return s;
    }

    int applied = 0;

private:
    void Load(wxSQLite3::Database& db, Node& folder)
    {
        // The rows are gathered first and the result set is closed by its block before the
        // recursion, so no query stays open while the subfolders run theirs.
        std::vector<Node*> children;
        {
            wxSQLite3::ResultSet rs = db.ExecuteQuery(
                wxString::Format("SELECT id, type, name FROM common WHERE pid = %d ORDER BY pos, id", folder.id));
            while (rs.NextRow()) {
                nodes.push_back(std::make_unique<Node>());
                Node* n = nodes.back().get();
                n->id = rs.GetInt(0);
                n->type = rs.GetInt(1);
                n->name = rs.GetString(2);
                children.push_back(n);
            }
        }
        folder.children = children;
        for (Node* c : children)
            if (c->type == SNT_FOLDER)
                Load(db, *c);
    }
    // Held by unique_ptr because Load keeps references and pointers to nodes while this vector
    // grows and moves its elements.
    std::vector<std::unique_ptr<Node>> nodes;
};

// Top level: b, A, Dir(z, y), a, C, Box(q); ids in that order of making
// except where noted; Box's only child keeps pos 7.
constexpr const char* kRows = "INSERT INTO common(id, pid, pos, type, name) VALUES"
                              "(5, 0, 1, 2, 'b'), (2, 0, 2, 2, 'A'), (3, 0, 3, 0, 'Dir'), (4, 3, 1, 2, 'z'),"
                              "(1, 3, 2, 2, 'y'), (6, 0, 4, 2, 'a'), (7, 0, 5, 2, 'C'), (8, 0, 6, 0, 'Box'),"
                              "(9, 8, 7, 2, 'q');";

class Sorting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Exec(dir.File("s.sdb"), std::string(kCommon) + kRows);
        ASSERT_TRUE(store.Open(wxString::FromUTF8(dir.File("s.sdb")), wxString()));
    }
    std::string Stored(int pid)
    {
        return store.GetDatabase()
            ->ExecuteQuery(wxString::Format("SELECT group_concat(name || ':' || pos, ' ') FROM (SELECT name, pos "
                                            "FROM common WHERE pid = %d ORDER BY pos, id)",
                                            pid))
            .GetString(0)
            .utf8_string();
    }

    testsupport::TempDir dir;
    Owner owner;
    FakeTimers timers;
    SNDataProvider store{&owner, false, timers.Factory()};
};

TEST_F(Sorting, TheRulesTable)
{
    struct Case
    {
        const char* what;
        // The five flags are, in order: by creation, with subfolders, folders first, descending,
        // and save.
        SNSortOptions options;
        const char* top;
        const char* dir;
    } cases[] = {
        // Case is ignored and equal names keep their order (A before a).
        {"by name", {false, false, false, false, false}, "A a b Box C Dir", "z y"},
        {"folders first", {false, false, true, false, false}, "Box Dir A a b C", "z y"},
        {"folders first, descending", {false, false, true, true, false}, "Dir Box C b A a", "z y"},
        {"creation order", {true, false, false, false, false}, "A Dir b a C Box", "z y"},
        {"creation order, descending", {true, false, false, true, false}, "Box C a b Dir A", "z y"},
        {"with subfolders", {false, true, false, false, false}, "A a b Box C Dir", "y z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each case, since the sort before has rearranged the old one; the database
        // is still as it was because no case saves.
        SortTree tree(*store.GetDatabase());
        EXPECT_TRUE(SortSnippetItems(tree, tree.Root(), c.options, store));
        EXPECT_EQ(tree.Text(tree.Root()), c.top);
        EXPECT_EQ(tree.Text(tree.Find(3)), c.dir);
        // Not saved: the stored order is the old one.
        EXPECT_EQ(Stored(0), "b:1 A:2 Dir:3 a:4 C:5 Box:6");
        EXPECT_FALSE(store.IsDirty());
    }
}

TEST_F(Sorting, SavingWritesOnlyChangedPositions)
{
    SortTree tree(*store.GetDatabase());
    const SNSortOptions save{false, true, false, false, true};
    EXPECT_TRUE(SortSnippetItems(tree, tree.Root(), save, store));
    // C was at 5 and belongs there, so it is the one top-level row whose position does not change.
    EXPECT_EQ(Stored(0), "A:1 a:2 b:3 Box:4 C:5 Dir:6");
    EXPECT_EQ(Stored(3), "y:1 z:2");
    // A single child is neither sorted nor stored: its gap stays.
    EXPECT_EQ(Stored(8), "q:7");
    EXPECT_TRUE(store.IsDirty());

    // Sorting again finds everything in order: nothing to write or re-sort.
    ASSERT_TRUE(store.SaveDatabase());
    SortTree again(*store.GetDatabase());
    EXPECT_TRUE(SortSnippetItems(again, again.Root(), save, store));
    EXPECT_EQ(again.applied, 0);
    EXPECT_FALSE(store.IsDirty());
}

TEST_F(Sorting, AFolderAlreadyInOrderIsRenumberedWhenSaved)
{
    // The positions become 10 and 20, and the new name puts id 4 before y. The order is then right
    // and only the numbers are not, so the tree is left alone while the rows are renumbered to 1
    // and 2.
    store.GetDatabase()->ExecuteUpdate("UPDATE common SET pos = pos * 10 WHERE pid = 3");
    store.GetDatabase()->ExecuteUpdate("UPDATE common SET name = 'a1' WHERE id = 4");
    SortTree tree(*store.GetDatabase());
    EXPECT_TRUE(SortSnippetItems(tree, tree.Find(3), {false, false, false, false, true}, store));
    EXPECT_EQ(tree.applied, 0);
    EXPECT_EQ(Stored(3), "a1:1 y:2");
}

TEST_F(Sorting, AFailedStoreLeavesTreeAndDatabase)
{
    // Must be built before the insert below, so that the sort hands the store six children for a
    // folder that now holds seven.
    SortTree tree(*store.GetDatabase());
    // The database gained a row the tree does not show.
    store.GetDatabase()->ExecuteUpdate("INSERT INTO common(pid, pos, type, name) VALUES (0, 7, 2, 'new')");
    LogCapture log;
    EXPECT_FALSE(SortSnippetItems(tree, tree.Root(), {false, false, false, false, true}, store));
    // The tree is rearranged only after the store has taken the new order, so a failed write
    // cannot leave the two apart.
    EXPECT_EQ(tree.applied, 0);
    EXPECT_EQ(tree.Text(tree.Root()), "b A Dir a C Box");
    EXPECT_EQ(Stored(0), "b:1 A:2 Dir:3 a:4 C:5 Box:6 new:7");
    EXPECT_TRUE(log.Has("Could not save the snippet order.")) << log.All();
}

} // namespace

namespace {

// The process's locale switched for one test, and back.
class LocaleScope
{
public:
    explicit LocaleScope(const char* name)
    {
        const char* old = std::getenv("LC_ALL");
        // Remembers whether the variable was set at all, since an empty value and no value are
        // restored differently.
        m_hadOld = old != nullptr;
        // Copied at once, because the pointer from getenv may no longer be valid after setenv.
        m_old = old ? old : "";
        setenv("LC_ALL", name, 1);
        // Stays false when the system lacks the locale. The variable is set before this because
        // UseDefault takes the locale from the environment.
        m_ok = std::setlocale(LC_ALL, name) != nullptr && wxUILocale::UseDefault();
    }
    ~LocaleScope()
    {
        if (m_hadOld)
            setenv("LC_ALL", m_old.c_str(), 1);
        else
            unsetenv("LC_ALL");
        // The environment is restored above first, so that UseDefault picks up the former setting
        // and not the test's.
        std::setlocale(LC_ALL, "C");
        wxUILocale::UseDefault();
    }
    bool Ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_hadOld = false;
    bool m_ok = false;
};

} // namespace

// Names sort by the user's collation, not by code points: in German the
// umlauts sit beside their base letters (a byte order puts them after z).
TEST(SnippetSortLocale, NamesFollowTheLocalesCollation)
{
    LocaleScope german("de_DE.UTF-8");
    ASSERT_TRUE(german.Ok()) << "the de_DE.UTF-8 locale is missing; scripts/bootstrap --test makes it";
    std::vector<SnippetSortEntry> entries;
    int64_t id = 0;
    for (const char* name : {"Zebra", "\xC3\x96l", "apfel", "Ofen", "\xC3\x84pfel"})
        entries.push_back({nullptr, ++id, SNT_TEXT, wxString::FromUTF8(name), false});
    const SNSortOptions byName{false, false, false, false, false};
    std::stable_sort(entries.begin(), entries.end(), [&](const SnippetSortEntry& x, const SnippetSortEntry& y) {
        return SnippetSortsBefore(x, y, byName);
    });
    std::string order;
    for (const SnippetSortEntry& e : entries)
        order += (order.empty() ? "" : " ") + e.name.utf8_string();
    // By bytes the order would be Ofen, Zebra, apfel and then the two umlauts.
    EXPECT_EQ(order, "apfel \xC3\x84pfel Ofen \xC3\x96l Zebra");
}
