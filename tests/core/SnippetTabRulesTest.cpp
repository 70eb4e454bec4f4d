// The snippet tab's decisions without a window: enable rules and labels of
// its commands, what each key does, which drag payloads a drop accepts and
// where a drop may go.

#include "core/snippets/SnippetDrag.h"
#include "core/snippets/SnippetTabRules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using namespace sncmd;

// The common starting point: an open, writable store with three items and nothing focused. Tests
// change single fields from here.
Context Open()
{
    Context c;
    c.open = c.writable = true;
    c.items = 3;
    return c;
}

TEST(SnippetCommands, EnableRulesFollowTheFocusedItemStoreAndFilter)
{
    // The contexts are copies of this one with one field changed, so a differing answer in the
    // table can be traced to that field. Type 2 stands for a text and type 0 for a folder.
    Context text = Open();
    text.focusedWithData = true;
    text.focusedType = 2;
    text.hasPrevSibling = true;
    Context folder = text;
    folder.focusedType = 0;
    Context filtered = text;
    filtered.filterActive = true;
    Context readOnly = text;
    readOnly.writable = false;
    Context nothing = Open();
    // Nothing is focused here, yet the store has items, which separates commands that need a
    // focused item from those that act on the whole tab.
    Context empty = Open();
    empty.items = 0;

    struct Case
    {
        const char* name;
        Context c;
        int id;
        bool enabled;
    };
    const Case cases[] = {
        {"paste a text", text, Paste, true},
        {"paste a folder", folder, Paste, false},
        {"copy with nothing focused", nothing, Copy, false},
        {"type in a text, read-only store", readOnly, TypeIn, true},
        {"add", text, Add, true},
        {"add during a search", filtered, Add, false},
        {"add read-only", readOnly, Add, false},
        {"edit a folder", folder, Edit, true},
        {"edit read-only", readOnly, Edit, false},
        {"delete with nothing focused", nothing, Delete, false},
        {"move up with a previous sibling", text, MoveUp, true},
        {"move down without a next sibling", text, MoveDown, false},
        {"move up during a search", filtered, MoveUp, false},
        {"sort", text, Sort, true},
        {"sort an empty tree", empty, Sort, false},
        {"sort during a search", filtered, Sort, false},
        {"lock an unencrypted store", text, LockDatabase, false},
        {"back up", readOnly, Backup, true},
        {"restore read-only", readOnly, Restore, false},
        {"copy to another database without one", text, CopyToDatabase, false},
        {"clear filter", nothing, ResetFilter, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto s = UpdateUi(k.id, k.c);
        // An unknown id gives an empty optional, which must not be dereferenced. A failure here
        // ends the whole test, so the rows after it are not checked.
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->enabled, k.enabled);
    }

    // Both commands are disabled for `text` in the table. Setting one flag is enough to enable
    // each, so no other condition stands in the way.
    Context encrypted = text;
    encrypted.encrypted = true;
    EXPECT_TRUE(UpdateUi(LockDatabase, encrypted)->enabled);
    Context other = text;
    other.otherWritableSnippetTab = true;
    EXPECT_TRUE(UpdateUi(CopyToDatabase, other)->enabled);
    EXPECT_FALSE(UpdateUi(11007, text).has_value()) << "a history id is not this table's";
}

TEST(SnippetCommands, FilterItemsAreRelabelledAndTogglesChecked)
{
    Context c = Open();
    // Both commands have two labels, chosen by whether a filter is active. In wxWidgets the part
    // after the tab character is the shortcut, which stays the same while the words change.
    EXPECT_EQ(*UpdateUi(ResetFilter, c)->label, "&Collapse all\tF9");
    EXPECT_EQ(*UpdateUi(ClearFilter, c)->label, "&Collapse all but this\tCtrl+F9");
    c.filterActive = true;
    EXPECT_EQ(*UpdateUi(ResetFilter, c)->label, "&Clear filter\tF9");
    EXPECT_EQ(*UpdateUi(ClearFilter, c)->label, "&Clear filter and show current\tCtrl+F9");

    // `checked` is an optional: a toggle that is off reports false, which is different from
    // reporting no check state.
    c.useShortcuts = true;
    EXPECT_EQ(UpdateUi(Shortcuts, c)->checked, std::optional<bool>(true));
    EXPECT_EQ(UpdateUi(CollapseAfterPaste, c)->checked, std::optional<bool>(false));
    // Closing the store disables the Shortcuts toggle but not CollapseAfterPaste, so the second
    // does not depend on an open store.
    c.open = false;
    EXPECT_FALSE(UpdateUi(Shortcuts, c)->enabled);
    EXPECT_TRUE(UpdateUi(CollapseAfterPaste, c)->enabled);
}

TEST(SnippetCommands, SmallSearchResultsAreExpanded)
{
    // The bound itself is excluded: 24 results are expanded with a bound of 25, and 25 are not.
    EXPECT_TRUE(AutoExpandResult(24, 25));
    EXPECT_FALSE(AutoExpandResult(25, 25));
    EXPECT_FALSE(AutoExpandResult(0, 0)) << "a bound of 0 expands nothing";
}

TEST(SnippetKeys, TableOfRules)
{
    using snkeys::Action;
    using snkeys::Source;
    // Short names for the masks keep the rows on one line. Modifiers are matched as a whole: C | S
    // is not treated as C, as the row for Ctrl+Shift+C shows.
    constexpr int C = wxMOD_CONTROL, S = wxMOD_SHIFT, A = wxMOD_ALT, N = wxMOD_NONE;
    struct Case
    {
        const char* name;
        int key;
        int unicode;
        int mods;
        Source source;
        Action action;
        // Rows that leave this at 0 do not have the id of their result checked. Give an id with
        // every row that queues something, or a wrong command would pass unnoticed.
        int id = 0;
    };
    // The same key often appears with several sources, because the answer depends on where the key
    // was pressed: Ctrl+C on the tree copies the item, while in the search box it is left to the
    // box.
    const Case cases[] = {
        {"Ctrl+V on the tree pastes into the search", 'V', 0, C, Source::Tree, Action::PasteIntoSearch},
        {"Shift+Insert on the tree", WXK_INSERT, 0, S, Source::Tree, Action::PasteIntoSearch},
        {"Ctrl+V in the search box is the box's", 'V', 0, C, Source::SearchEditor, Action::Skip},
        {"Ctrl+3 is a shortcut", '3', 0, C, Source::Other, Action::Shortcut},
        {"Ctrl+numpad 3 is a shortcut", WXK_NUMPAD3, 0, C, Source::Tree, Action::Shortcut},
        {"Ctrl+C on the tree copies", 'C', 0, C, Source::Tree, Action::QueueCommand, Copy},
        {"Ctrl+C in the search box", 'C', 0, C, Source::SearchEditor, Action::Skip},
        {"Ctrl+Insert copies", WXK_INSERT, 0, C, Source::Tree, Action::QueueCommand, Copy},
        {"Ctrl+Delete deletes", WXK_DELETE, 0, C, Source::Tree, Action::QueueCommand, Delete},
        {"Ctrl+Left hides the preview", WXK_LEFT, 0, C, Source::Tree, Action::HidePreview},
        {"Ctrl+Right shows it", WXK_RIGHT, 0, C, Source::Tree, Action::ShowPreview},
        {"Ctrl+Up anywhere moves up", WXK_UP, 0, C, Source::SearchEditor, Action::QueueCommand, MoveUp},
        {"Ctrl+Down moves down", WXK_DOWN, 0, C, Source::Tree, Action::QueueCommand, MoveDown},
        {"Ctrl+F9", WXK_F9, 0, C, Source::Other, Action::QueueCommand, ClearFilter},
        {"Ctrl+Shift+C matches no Ctrl row", 'C', 0, C | S, Source::Tree, Action::Skip},
        {"Alt+Up collapses", WXK_UP, 0, A, Source::Tree, Action::CollapseAll},
        {"Alt+Down expands", WXK_DOWN, 0, A, Source::Tree, Action::ExpandAll},
        {"Alt+F9 expands", WXK_F9, 0, A, Source::SearchEditor, Action::ExpandAll},
        {"Enter in the search box activates", WXK_RETURN, 0, N, Source::SearchEditor, Action::ActivateFocused},
        {"Enter on the clear button", WXK_NUMPAD_ENTER, 0, N, Source::ClearButton, Action::QueueButton,
         ResetFilter},
        {"Down in the search box goes to the tree", WXK_DOWN, 0, N, Source::SearchEditor, Action::FocusTree},
        {"Right on a text activates", WXK_RIGHT, 0, N, Source::Tree, Action::ActivateFocused},
        {"F9", WXK_F9, 0, N, Source::Tree, Action::QueueCommand, ResetFilter},
        {"a letter on the tree types into the search", 'K', 'k', N, Source::Tree, Action::TypeToSearch},
        {"Backspace types into the search", WXK_BACK, 8, N, Source::Tree, Action::TypeToSearch},
        {"numpad 7 types into the search", WXK_NUMPAD7, 0, N, Source::Tree, Action::TypeToSearch},
        {"Space is the tree's", ' ', ' ', N, Source::Tree, Action::Skip},
        {"Enter on the tree is the tree's", WXK_RETURN, 13, N, Source::Tree, Action::Skip},
        {"a letter in the search box is the box's", 'K', 'k', N, Source::SearchEditor, Action::Skip},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new input for each row, so nothing carries over. Fields not set below keep their
        // defaults, such as the flag for a focused folder, which the row for Right on a text
        // relies on.
        snkeys::KeyInput in;
        in.keyCode = k.key;
        in.unicode = k.unicode;
        in.modifiers = k.mods;
        in.source = k.source;
        in.focusedValid = true;
        const snkeys::KeyResult r = snkeys::Decide(in);
        EXPECT_EQ(r.action, k.action);
        if (k.id != 0) {
            EXPECT_EQ(r.id, k.id);
        }
    }
}

TEST(SnippetKeys, StateChangesTheAnswer)
{
    using snkeys::Action;
    // One input is changed step by step, and the changes add up: first the defaults, then no paste
    // after a shortcut, then no shortcuts at all.
    snkeys::KeyInput in;
    in.keyCode = '3';
    in.modifiers = wxMOD_CONTROL;
    in.source = snkeys::Source::Tree;
    auto r = snkeys::Decide(in);
    // The index counts from zero: the key 3 selects shortcut 2.
    EXPECT_EQ(r.shortcut, 2);
    EXPECT_TRUE(r.activate);
    in.pasteAfterShortcut = false;
    EXPECT_FALSE(snkeys::Decide(in).activate);
    in.useShortcuts = false;
    EXPECT_EQ(snkeys::Decide(in).action, Action::Skip);

    // In the table Enter on the tree is skipped; here the pending search makes the difference.
    snkeys::KeyInput enter;
    enter.keyCode = WXK_RETURN;
    enter.source = snkeys::Source::Tree;
    enter.searchPending = true;
    EXPECT_EQ(snkeys::Decide(enter).action, Action::ApplySearch) << "Enter runs a pending search at once";

    // The table has the same key on a text, where it activates the item. The folder flag alone
    // turns that into Skip.
    snkeys::KeyInput right;
    right.keyCode = WXK_RIGHT;
    right.source = snkeys::Source::Tree;
    right.focusedValid = true;
    right.focusedIsFolder = true;
    EXPECT_EQ(snkeys::Decide(right).action, Action::Skip) << "Right on a folder is the tree's (expand)";

    snkeys::KeyInput god;
    god.keyCode = WXK_F5;
    god.modifiers = wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT;
    EXPECT_EQ(snkeys::Decide(god).action, Action::Skip);
    // The key combination is unchanged from the check above, so the mode flag alone decides
    // whether it does anything.
    god.godMode = true;
    EXPECT_EQ(snkeys::Decide(god).action, Action::SwitchLanguage);
}

TEST(SnippetDrag, OnlyThePayloadOfTheItemThisTreeDragsIsAccepted)
{
    const std::uint64_t dragging = 0x00007f12'3456'7890ull;
    // The payload is the handle as eight bytes, lowest first: 0x00007f1234567890 starts with 0x90,
    // then 0x78.
    const auto own = sndrag::EncodeHandle(dragging);
    EXPECT_EQ(own[0], 0x90) << "little-endian";
    EXPECT_EQ(sndrag::AcceptPayload(own.data(), own.size(), dragging), std::optional<std::uint64_t>(dragging));

    // Adding 64 turns the lowest byte from 0x90 into 0xD0 and leaves the other seven alone, so a
    // comparison that skipped the first byte would wrongly accept this handle.
    const auto other = sndrag::EncodeHandle(dragging + 64);
    // The first eight bytes are the right handle and a ninth follows, so the length is the one
    // thing that can refuse it.
    std::uint8_t longer[9] = {};
    std::memcpy(longer, own.data(), 8);
    struct Case
    {
        const char* name;
        const void* bytes;
        size_t size;
        std::uint64_t dragging;
    };
    // Each row breaks one condition and keeps the others. The last has the right size but no
    // bytes, so the pointer has to be checked before anything is read through it.
    const Case refused[] = {
        {"another item's handle (another tab)", other.data(), other.size(), dragging},
        {"no drag of ours running", own.data(), own.size(), 0},
        {"short payload", own.data(), 7, dragging},
        {"empty payload", own.data(), 0, dragging},
        {"longer payload", longer, sizeof longer, dragging},
        {"no bytes", nullptr, 8, dragging},
    };
    for (const Case& k : refused) {
        SCOPED_TRACE(k.name);
        EXPECT_FALSE(sndrag::AcceptPayload(k.bytes, k.size, k.dragging).has_value());
    }
    // The fixed seed gives the same thousand values in every run, so a failure can be repeated.
    std::mt19937_64 random(35);
    for (int i = 0; i < 1000; ++i) {
        const auto bytes = sndrag::EncodeHandle(random());
        EXPECT_FALSE(sndrag::AcceptPayload(bytes.data(), bytes.size(), dragging).has_value());
    }
}

TEST(SnippetDrag, DropsThatChangeNothingOrBreakTheTreeAreInvalid)
{
    // root: a, F(f1, G(g1)), b
    ListTree tree;
    ListNode* root = tree.AddRoot("root");
    ListNode* a = tree.Append(root, "a");
    ListNode* f = tree.Append(root, "F");
    ListNode* f1 = tree.Append(f, "f1");
    ListNode* g = tree.Append(f, "G");
    ListNode* g1 = tree.Append(g, "g1");
    ListNode* b = tree.Append(root, "b");
    using sndrag::DropPlace;
    struct Case
    {
        const char* name;
        // The first part is the sibling to drop after, the second the folder to drop into. A null
        // sibling means the drop goes into the folder itself, with no item to follow.
        DropPlace place;
        const ListNode* dragged;
        // Tells whether the place's parent is a folder, not the dragged item: the row that drops
        // into a text sets it to false.
        bool folder;
        bool valid;
    };
    // F already stands right after a, so dropping it there would change nothing. Dropping F after
    // g1 must be refused by looking up more than one level: g1 lies in G, and G lies in F, so F
    // would end up inside itself.
    const Case cases[] = {
        {"after b at the top level", {b, root}, a, true, true},
        {"onto itself", {a, root}, a, true, false},
        {"after its previous sibling", {a, root}, f, true, false},
        {"a folder after its own child", {f1, f}, f, true, false},
        {"a folder into a folder below it", {nullptr, g}, f, true, false},
        {"a folder after a grandchild", {g1, g}, f, true, false},
        {"into itself", {nullptr, f}, f, true, false},
        {"into an empty folder", {nullptr, g}, b, true, true},
        {"into a text", {nullptr, a}, b, false, false},
        {"nowhere", {nullptr, nullptr}, b, true, false},
        {"no dragged item", {b, root}, nullptr, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(sndrag::IsValidDrop(k.place, k.dragged, k.folder), k.valid);
    }
}

} // namespace
