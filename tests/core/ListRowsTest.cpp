// The owner-drawn list without a window: the row tree (order, deletion,
// nesting, selection), the row layout as a table with an injected DIP
// scale, the visible range and scrolling, and the key and click rules.

#include "core/history/ListTree.h"
#include "core/history/TreeRowGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

const DipFn kDip1 = [](int n) { return n; };
// Stands for a display at twice the scale, so sizes that skip the DIP conversion show up as wrong
// numbers.
const DipFn kDip2 = [](int n) { return 2 * n; };

// Reads through RowAt, so it lists what is shown: a hidden root and the children of collapsed
// nodes are missing.
std::vector<wxString> RowTexts(const ListTree& t)
{
    std::vector<wxString> out;
    for (size_t r = 0; r < t.RowCount(); ++r)
        out.push_back(t.RowAt(r)->Text());
    return out;
}

TEST(ListTree, FlatRowsKeepOrderThroughAppendPrependInsertAndDelete)
{
    ListTree t;
    t.SetRootHidden(true);
    ListNode* root = t.AddRoot("root");
    ListNode* b = t.Append(root, "b");
    t.Prepend(root, "a");
    ListNode* d = t.Append(root, "d");
    // The index counts among the root's children: a, b, d becomes a, b, c, d.
    t.Insert(root, 2, "c");
    t.Prepend(root, "0");
    EXPECT_TRUE(t.IsFlat());
    EXPECT_EQ(RowTexts(t), (std::vector<wxString>{"0", "a", "b", "c", "d"}));
    for (size_t r = 0; r < t.RowCount(); ++r)
        EXPECT_EQ(t.RowOf(t.RowAt(r)), (long long)r);
    EXPECT_EQ(ListTree::NextSibling(b)->Text(), "c");
    EXPECT_EQ(ListTree::PrevSibling(b)->Text(), "a");
    EXPECT_EQ(ListTree::NextSibling(d), nullptr);
    EXPECT_EQ(t.RowOf(root), -1) << "a hidden root is no row";

    t.Select(b, true);
    t.Select(d, true);
    t.focused = b;
    t.anchor = d;
    // Deleting a node also takes it out of the selection count and clears focused if it pointed
    // there; the anchor is on another node and stays.
    t.Delete(b);
    EXPECT_EQ(RowTexts(t), (std::vector<wxString>{"0", "a", "c", "d"}));
    EXPECT_EQ(t.SelectedCount(), 1u);
    EXPECT_EQ(t.focused, nullptr);
    EXPECT_EQ(t.anchor, d);
    t.Delete(t.RowAt(0)); // the first row: later rows keep their index arithmetic
    EXPECT_EQ(RowTexts(t), (std::vector<wxString>{"a", "c", "d"}));
    EXPECT_EQ(t.RowOf(d), 2);
    // Count includes the hidden root, RowCount does not: three rows and the root make 4.
    EXPECT_EQ(t.Count(), 4u);
    t.Clear();
    EXPECT_EQ(t.Count(), 0u);
    EXPECT_EQ(t.RowCount(), 0u);
}

TEST(ListTree, DeleteManyRemovesEveryChosenRowInOnePass)
{
    ListTree t;
    t.SetRootHidden(true);
    ListNode* root = t.AddRoot("root");
    std::vector<ListNode*> rows;
    // Even numbers go to the front and odd ones to the end, giving 998, 996, ... 0, 1, 3, ... 999,
    // so both ways of adding have shaped the positions before the deletion.
    for (int i = 0; i < 1000; ++i)
        rows.push_back(i % 2 ? t.Append(root, wxString::Format("%d", i)) : t.Prepend(root, wxString::Format("%d", i)));
    std::vector<ListNode*> gone;
    // Rows 0, 10, ... 990 are 100 nodes, spread over the list and including the very first. With
    // the root, 1000 - 100 + 1 = 901 nodes remain.
    for (size_t r = 0; r < t.RowCount(); r += 10)
        gone.push_back(t.RowAt(r));
    const std::vector<wxString> before = RowTexts(t);
    std::vector<wxString> expected;
    for (size_t r = 0; r < before.size(); ++r)
        if (r % 10)
            expected.push_back(before[r]);
    // One selected row is deleted and one survives, and focused and anchor are split the same way,
    // so both clearing and keeping are checked.
    t.Select(gone[3], true);
    t.Select(t.RowAt(1), true);
    t.focused = gone[5];
    t.anchor = t.RowAt(1);
    ListNode* kept = t.RowAt(1);
    int told = 0;
    // The callback runs once for each deleted node.
    t.DeleteMany(gone, [&](ListNode*) { ++told; });
    EXPECT_EQ(told, 100);
    EXPECT_EQ(RowTexts(t), expected);
    EXPECT_EQ(t.Count(), 901u);
    EXPECT_EQ(t.SelectedCount(), 1u);
    EXPECT_EQ(t.focused, nullptr);
    EXPECT_EQ(t.anchor, kept);
    // Row lookup in both directions has to agree again after the gaps; ASSERT stops at the first
    // mismatch instead of reporting hundreds.
    for (size_t r = 0; r < t.RowCount(); ++r)
        ASSERT_EQ(t.RowOf(t.RowAt(r)), (long long)r);
    // Rows added afterwards at either end keep the order arithmetic.
    t.Prepend(root, "first");
    t.Append(root, "last");
    EXPECT_EQ(t.RowAt(0)->Text(), "first");
    EXPECT_EQ(t.RowAt(t.RowCount() - 1)->Text(), "last");
    // The kept node was row 1, moved up to 0 when row 0 was deleted, and is pushed back to 1 by
    // the prepend.
    EXPECT_EQ(t.RowOf(kept), 1) << "row 0 went, \"first\" came";
    // Everything at once leaves an empty root.
    std::vector<ListNode*> all;
    for (size_t r = 0; r < t.RowCount(); ++r)
        all.push_back(t.RowAt(r));
    t.DeleteMany(all, [](ListNode*) {});
    EXPECT_EQ(t.RowCount(), 0u);
    // The root is no row, so it was not in the list and is the one node left.
    EXPECT_EQ(t.Count(), 1u);
}

TEST(ListTree, NestedRowsFollowExpandState)
{
    ListTree t;
    t.SetRootHidden(true);
    ListNode* root = t.AddRoot("root");
    ListNode* folder = t.Append(root, "folder");
    ListNode* inner = t.Append(folder, "inner");
    t.Append(inner, "deep");
    t.Append(folder, "leaf");
    t.Append(root, "last");
    // A collapsed folder with children already makes the tree not flat, although only two rows
    // show and both are at the top level.
    EXPECT_FALSE(t.IsFlat());
    EXPECT_EQ(RowTexts(t), (std::vector<wxString>{"folder", "last"}));
    t.SetExpanded(folder, true);
    EXPECT_EQ(RowTexts(t), (std::vector<wxString>{"folder", "inner", "leaf", "last"}));
    t.SetExpanded(inner, true);
    EXPECT_EQ(RowTexts(t), (std::vector<wxString>{"folder", "inner", "deep", "leaf", "last"}));
    // Levels start below the hidden root: folder is 0, inner is 1.
    EXPECT_EQ(t.Level(inner), 1);
    EXPECT_EQ(t.RowOf(t.RowAt(2)), 2);
    t.SetExpanded(folder, false);
    // A node under a collapsed parent has no row, even though inner itself is still expanded.
    EXPECT_EQ(t.RowOf(inner), -1);
    // Deleting the folder's children makes the list flat again.
    std::vector<wxString> gone;
    // The callback reads the node's text, so a node must still be alive when it is reported.
    t.DeleteChildren(folder, [&](ListNode* n) { gone.push_back(n->Text()); });
    EXPECT_EQ(gone, (std::vector<wxString>{"leaf", "deep", "inner"})) << "children first, last sibling first";
    EXPECT_TRUE(t.IsFlat());
    EXPECT_EQ(RowTexts(t), (std::vector<wxString>{"folder", "last"}));

    ListTree shown; // a shown root is row 0
    ListNode* r = shown.AddRoot("r");
    shown.Append(r, "x");
    // The child of a shown root is listed without any SetExpanded call.
    EXPECT_EQ(RowTexts(shown), (std::vector<wxString>{"r", "x"}));
}

TEST(ListTree, SelectionsComeInTreeOrderAndStopEarly)
{
    ListTree t;
    t.SetRootHidden(true);
    ListNode* root = t.AddRoot("root");
    std::vector<ListNode*> rows;
    for (int i = 0; i < 50; ++i)
        rows.push_back(t.Append(root, wxString::Format("%d", i)));
    // Selected in reverse order on purpose: the result must follow the rows, not the order of the
    // calls.
    t.Select(rows[40], true);
    t.Select(rows[3], true);
    t.Select(rows[3], true); // twice counts once
    ASSERT_EQ(t.SelectedCount(), 2u);
    const auto sel = t.Selections();
    ASSERT_EQ(sel.size(), 2u);
    EXPECT_EQ(sel[0], rows[3]);
    EXPECT_EQ(sel[1], rows[40]);
    t.UnselectAll();
    EXPECT_EQ(t.SelectedCount(), 0u);
    EXPECT_FALSE(rows[40]->selected);
}

// The selected marked rows (the history's starred selection) are kept at
// hand; after any mix of selecting, marking, unselecting all and deleting
// they must be exactly what a walk over the rows finds.
TEST(ListTree, SelectedMarkedRowsFollowEveryChange)
{
    ListTree t;
    t.SetRootHidden(true);
    ListNode* root = t.AddRoot("root");
    std::vector<ListNode*> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(t.Append(root, wxString::Format("%d", i)));
    // The slow but plain answer: it looks at the flags of every row that exists now. A set is
    // built because the order of the kept rows does not matter.
    const auto walk = [&] {
        std::unordered_set<ListNode*> out;
        for (size_t r = 0; r < t.RowCount(); ++r)
            if (t.RowAt(r)->selected && t.RowAt(r)->marked)
                out.insert(t.RowAt(r));
        return out;
    };
    unsigned seed = 12345;
    // A small generator with a fixed seed repeats the same steps in every run. The unsigned
    // multiplication wraps by definition, and the upper bits are used because the low ones of such
    // a generator repeat quickly. n must not be 0, which the loop's check for empty rows ensures.
    const auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 2000 && !rows.empty(); ++step) {
        ListNode* n = rows[next(unsigned(rows.size()))];
        // Of ten equally likely numbers three select or unselect, three mark or unmark, two delete
        // and one adds a row.
        switch (next(10)) {
        case 0:
        case 1:
        case 2: t.Select(n, next(2) == 0); break;
        case 3:
        case 4:
        case 5: t.SetMarked(n, next(2) == 0); break;
        case 6:
            // Clearing everything happens in one of eight such draws only, so that selections have
            // time to build up between.
            if (next(8) == 0)
                t.UnselectAll();
            break;
        case 7:
            t.Delete(n);
            rows.erase(std::find(rows.begin(), rows.end(), n));
            break;
        case 8: {
            // Both picks can be the same node, so DeleteMany also meets a list with a duplicate.
            std::vector<ListNode*> gone{n, rows[next(unsigned(rows.size()))]};
            t.DeleteMany(gone, [](ListNode*) {});
            for (ListNode* g : gone)
                if (auto it = std::find(rows.begin(), rows.end(), g); it != rows.end())
                    rows.erase(it);
            break;
        }
        default:
            // New rows come in unmarked and unselected.
            rows.push_back(t.Prepend(root, "new"));
            break;
        }
        // Compared after every step, so a failure names the very change that broke the kept set. A
        // deleted node left in it would show up here too, since the walk cannot find it.
        ASSERT_EQ(t.SelectedMarked(), walk()) << "step " << step;
    }
    t.Clear();
    EXPECT_TRUE(t.SelectedMarked().empty());
}

TEST(ListTree, ManyPrependsStayLinear)
{
    // 200,000 rows put first one by one: a deque and position keys, no
    // renumbering. Quadratic work would take minutes here.
    ListTree t;
    t.SetRootHidden(true);
    ListNode* root = t.AddRoot("root");
    for (int i = 0; i < 200000; ++i)
        t.Prepend(root, "row");
    EXPECT_EQ(t.RowCount(), 200000u);
    // A row in the middle is looked up both ways, which needs correct positions and not only a
    // correct count.
    EXPECT_EQ(t.RowOf(t.RowAt(123456)), 123456);
}

TEST(ListRowGeometry, RowHeightSetting)
{
    // The setting is in tenths and limited to 10 to 20, that is a factor of 1.0 to 2.0.
    EXPECT_EQ(ClampListRowHeight(9), 10);
    EXPECT_EQ(ClampListRowHeight(25), 20);
    EXPECT_EQ(ClampListRowHeight(15), 15);
    struct Case
    {
        int charHeight, setting;
        DipFn dip;
        int height;
    } cases[] = {
        {17, 15, kDip1, 31}, // base 21, x1.5 = 31.5 truncated
        {17, 10, kDip1, 21},
        {10, 15, kDip1, 24}, // base is at least the 16 DIP icon
        {10, 15, kDip2, 48},
        {17, 20, kDip1, 42},
    };
    // The minimum base is scaled before the factor: at double DIP the icon's 16 becomes 32, and 32
    // x 1.5 = 48.
    for (const Case& c : cases)
        EXPECT_EQ(ListRowHeightPx(c.charHeight, c.setting, c.dip), c.height) << c.charHeight << " " << c.setting;
}

// In the labels left case the icon takes 13 to 29, the label starts 5 later at 34 and ends at 50,
// and the title starts 6 after that at 56. From the right, 300 - 6 - 16 = 278 is the star's left
// edge and 278 - 6 = 272 the title's right one. The star is centred in the row: 62 + (30 - 16) / 2
// = 69.
TEST(ListRowGeometry, LayoutTable)
{
    // A flat history row: text cell at 24, row 300 wide.
    TreeRowInput base;
    base.textX = 24;
    base.row = {0, 62, 300, 30};
    base.showStars = true;
    base.starBox = true;
    base.labelsOn = true;
    base.labelWidth = 16;

    struct Case
    {
        const char* name;
        TreeRowInput in;
        DipFn dip;
        TreeRowLayout out;
    };
    // Each case gets its own copy of the base row and changes only what its name says, so cases
    // cannot influence one another. It has to be called after base is filled in.
    auto with = [&](auto f) {
        TreeRowInput in = base;
        f(in);
        return in;
    };
    // With labels on the right the label takes the place at 278, the star moves to 278 - 6 - 16 =
    // 256 and the title ends at 250. In the narrow case the title ends at 50 - 6 = 44, but a label
    // from 34 would reach 50. Dropping it does not move the title's start, which stays at 56.
    const Case cases[] = {
        {"labels left", base, kDip1, {13, 56, 13, 272, {34, 62, 16, 30}, {278, 69, 16, 16}}},
        {"no labels", with([](TreeRowInput& i) { i.labelsOn = false; }), kDip1,
         {13, 34, 13, 272, {}, {278, 69, 16, 16}}},
        {"labels right", with([](TreeRowInput& i) { i.labelsOnRight = true; }), kDip1,
         {13, 34, 13, 250, {278, 62, 16, 30}, {256, 69, 16, 16}}},
        {"label in the icon's place with Ctrl", with([](TreeRowInput& i) { i.labelsOnlyWithCtrl = true; }), kDip1,
         {13, 34, 13, 272, {13, 62, 16, 30}, {278, 69, 16, 16}}},
        {"stars off", with([](TreeRowInput& i) { i.showStars = false; }), kDip1,
         {13, 56, 13, 294, {34, 62, 16, 30}, {}}},
        {"a text cell too far left puts the icon at the minimum left",
         with([](TreeRowInput& i) { i.textX = 20; i.labelsOn = false; }), kDip1, {13, 34, 13, 272, {}, {278, 69, 16, 16}}},
        {"double DIP", with([](TreeRowInput& i) { i.textX = 48; i.labelWidth = 32; i.row = {0, 0, 600, 60}; }), kDip2,
         {26, 112, 26, 544, {68, 0, 32, 60}, {556, 14, 32, 32}}},
        // Narrow: the left label would reach past the title's right edge and is dropped; no star fits.
        {"narrow", with([](TreeRowInput& i) { i.row = {0, 0, 50, 30}; }), kDip1, {13, 56, 13, 44, {}, {}}},
        {"narrow, labels right", with([](TreeRowInput& i) { i.row = {0, 0, 60, 30}; i.labelsOnRight = true; }),
         kDip1, {13, 34, 13, 32, {38, 0, 16, 30}, {}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayoutTreeRow(c.in, c.dip), c.out) << c.name;
}

TEST(ListRowGeometry, IndentedLeafClearsItsParentsExpander)
{
    TreeRowInput in;
    // The text cell starts at 70, far right of the parent's expander, which spans 23 to 42.
    in.textX = 24 + 19 + 19 + 8;
    in.row = {0, 0, 300, 30};
    in.indentedLeaf = true;
    in.indent = 19;
    in.parentExpander = {23, 0, 19, 30};
    const TreeRowLayout L = LayoutTreeRow(in, kDip1);
    // Glyph of the parent: 23 + 1 + min(8, 1 + 3) = 28, 16 wide; the icon 8 + 1 beyond.
    EXPECT_EQ(L.iconX, 28 + 16 + 8 + 1);
    // The glyph is 16 by 16 and centred vertically, (30 - 16) / 2 = 7; an expander without width
    // has no glyph at all.
    EXPECT_EQ(ExpanderGlyphRect({23, 0, 19, 30}, kDip1), (KitRect{28, 7, 16, 16}));
    EXPECT_TRUE(ExpanderGlyphRect({23, 0, 0, 30}, kDip1).IsEmpty());
}

TEST(ListRowGeometry, SelectionShapeAndTextArea)
{
    // The first form is inset by 3 on the left and right, 300 - 6 = 294; both lose one pixel at
    // the top and bottom, 29 - 2 = 27.
    EXPECT_EQ(SelectionShape({0, 30, 300, 29}, true, kDip1), (KitRect{3, 31, 294, 27}));
    EXPECT_EQ(SelectionShape({0, 30, 300, 29}, false, kDip1), (KitRect{0, 31, 300, 27}));
    EXPECT_EQ(SelectionRadius({3, 31, 294, 27}, true, false, kDip1), 9);
    // The radius stops growing at 10: a height of 27 gives 9, a third of it, but 60 does not give
    // 20.
    EXPECT_EQ(SelectionRadius({3, 31, 294, 60}, true, false, kDip1), 10);
    EXPECT_EQ(SelectionRadius({3, 31, 294, 27}, false, false, kDip1), 4);
    EXPECT_EQ(SelectionRadius({3, 31, 294, 27}, true, true, kDip1), 0);
    // Without a scrollbar its width is kept free, so the popup does not jump.
    EXPECT_EQ(TextAreaWidth(400, 14, false, false, 20, kDip1), 400 - 14 - 6 - 16);
    // With the scrollbar shown its 14 pixels are not taken off again.
    EXPECT_EQ(TextAreaWidth(400, 14, true, false, 20, kDip1), 400 - 6 - 16);
    EXPECT_EQ(TextAreaWidth(400, 14, true, true, 20, kDip1), 400 - 32 - 16);
    // 20 - 14 - 6 - 16 would be -16; the width stops at 0.
    EXPECT_EQ(TextAreaWidth(20, 14, false, false, 20, kDip1), 0);
}

TEST(ListScrolling, VisibleRangeAndScrollingIntoView)
{
    EXPECT_EQ(FullRowsPerPage(300, 30), 10);
    // A view lower than one row still counts as a page of one.
    EXPECT_EQ(FullRowsPerPage(29, 30), 1);
    EXPECT_EQ(MaxFirstRow(100000, 300, 30), 99990u);
    // Fewer rows than fit give 0; an unsigned 5 - 10 would wrap to a huge row.
    EXPECT_EQ(MaxFirstRow(5, 300, 30), 0u);
    EXPECT_EQ(ClampFirstRow(-3, 100, 300, 30), 0u);
    EXPECT_EQ(ClampFirstRow(95, 100, 300, 30), 90u);
    // A paint of the whole client touches the rows in view only, whatever the count.
    EXPECT_EQ(RowsInBand(50000, 100000, 30, 0, 300), (RowRange{50000, 50010}));
    // The end is exclusive and a partly visible row counts: pixel 300 already belongs to the row
    // at index 10, so the range ends at 11.
    EXPECT_EQ(RowsInBand(0, 100, 30, 0, 301), (RowRange{0, 11}));
    EXPECT_EQ(RowsInBand(0, 3, 30, 0, 300), (RowRange{0, 3}));
    // The band covers pixels 45 to 54, inside the second row in view (30 to 59), which is row 11
    // when the view starts at 10.
    EXPECT_EQ(RowsInBand(10, 100, 30, 45, 10), (RowRange{11, 12}));
    EXPECT_EQ(FirstRowToShow(5, 10, 100, 300, 30), 5u);
    // The view scrolls no further than needed. From first row 10 the rows 10 to 19 are in view, so
    // 19 changes nothing, 20 moves the start by one, and a row above the view becomes the first.
    EXPECT_EQ(FirstRowToShow(19, 10, 100, 300, 30), 10u);
    EXPECT_EQ(FirstRowToShow(20, 10, 100, 300, 30), 11u);
    EXPECT_EQ(FirstRowToShow(99, 0, 100, 300, 30), 90u);
}

TEST(ListInput, KeyTable)
{
    using K = ListKey;
    // All cases run on 10 rows with 5 to a page. A page key moves by one less than a page, 3 to 7,
    // and stops at the ends, 8 to 9. Without a current row (-1) Down goes to row 0, but Ctrl+Space
    // has nothing to toggle and gives an empty move. In a list without multiple selection the
    // modifiers are ignored and the result is Only.
    struct Case
    {
        K key;
        bool ctrl, shift, multiple;
        long long current;
        KeyMove out;
    } cases[] = {
        {K::Down, false, false, true, 3, {true, 4, SelectOp::Only}},
        {K::Up, false, false, true, 0, {true, 0, SelectOp::Only}},
        {K::Down, false, false, true, 9, {true, 9, SelectOp::Only}},
        {K::Down, false, false, true, -1, {true, 0, SelectOp::Only}},
        {K::Down, false, true, true, 3, {true, 4, SelectOp::Range}},
        {K::Down, true, true, true, 3, {true, 4, SelectOp::RangeAdd}},
        {K::Down, true, false, true, 3, {true, 4, SelectOp::FocusOnly}},
        {K::Down, true, true, false, 3, {true, 4, SelectOp::Only}},
        {K::PageDown, false, false, true, 3, {true, 7, SelectOp::Only}},
        {K::PageDown, false, false, true, 8, {true, 9, SelectOp::Only}},
        {K::PageUp, false, false, true, 3, {true, 0, SelectOp::Only}},
        {K::Home, false, true, true, 3, {true, 0, SelectOp::Range}},
        {K::End, false, false, true, 3, {true, 9, SelectOp::Only}},
        {K::Space, true, false, true, 3, {true, 3, SelectOp::Toggle}},
        {K::Space, false, false, true, 3, {true, 3, SelectOp::Only}},
        {K::Space, true, false, true, -1, {}},
        {K::Other, false, false, true, 3, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyRule(c.key, c.ctrl, c.shift, c.current, 10, 5, c.multiple), c.out)
            << int(c.key) << c.ctrl << c.shift << c.multiple << c.current;
    EXPECT_EQ(KeyRule(K::Down, false, false, 0, 0, 5, true), KeyMove{}) << "an empty list";
}

TEST(ListInput, ClickTable)
{
    // Count is the number of rows already selected. It matters for a plain click on a selected
    // row: with 3 selected the answer is OnlyAtRelease, with 1 it is Only. A right click on a
    // selected row leaves the selection and gives FocusOnly, on any other row Only. Without
    // multiple selection Ctrl and Shift have no effect.
    struct Case
    {
        bool ctrl, shift, right, selected;
        size_t count;
        bool multiple;
        SelectOp op;
    } cases[] = {
        {false, false, false, false, 0, true, SelectOp::Only},
        {true, false, false, false, 1, true, SelectOp::Toggle},
        {true, false, false, true, 2, true, SelectOp::Toggle},
        {false, true, false, false, 1, true, SelectOp::Range},
        {true, true, false, false, 1, true, SelectOp::RangeAdd},
        {false, false, false, true, 3, true, SelectOp::OnlyAtRelease},
        {false, false, false, true, 1, true, SelectOp::Only},
        {true, true, false, false, 1, false, SelectOp::Only},
        {false, false, true, true, 3, true, SelectOp::FocusOnly},
        {false, false, true, false, 3, true, SelectOp::Only},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClickRule(c.ctrl, c.shift, c.right, c.selected, c.count, c.multiple), c.op)
            << c.ctrl << c.shift << c.right << c.selected << c.count << c.multiple;
    // A move equal to the threshold, 4 on both axes and in either direction, is not yet a drag; 5
    // on one axis alone is enough.
    EXPECT_FALSE(DragThresholdPassed(10, 10, 14, 6, 4, 4));
    EXPECT_TRUE(DragThresholdPassed(10, 10, 15, 10, 4, 4));
}

TEST(ListTree, ReorderTakesOnlyTheParentsOwnChildrenEachOnce)
{
    ListTree t;
    t.SetRootHidden(true);
    ListNode* root = t.AddRoot("root");
    ListNode* a = t.Append(root, "a");
    ListNode* folder = t.Append(root, "folder");
    ListNode* inner = t.Append(folder, "inner");
    ListNode* c = t.Prepend(root, "c");
    t.SetExpanded(folder, true);
    // The root's children are c, a and folder. The first list is too short; the next two have the
    // right length, so a check of the count alone would accept them.
    EXPECT_FALSE(t.Reorder(root, {a, folder})) << "one missing";
    EXPECT_FALSE(t.Reorder(root, {a, a, folder})) << "one twice";
    EXPECT_FALSE(t.Reorder(root, {a, inner, c})) << "a grandchild";
    // A refused order must leave the rows exactly as they were.
    EXPECT_EQ(RowTexts(t), (std::vector<wxString>{"c", "a", "folder", "inner"}));
    EXPECT_TRUE(t.Reorder(root, {folder, a, c}));
    // An expanded folder takes its children along when it moves.
    EXPECT_EQ(RowTexts(t), (std::vector<wxString>{"folder", "inner", "a", "c"}));
    EXPECT_EQ(ListTree::NextSibling(folder), a);
    EXPECT_EQ(ListTree::PrevSibling(c), a);
    // The index counts siblings and not rows: b is child 1 of the root but shows as row 2, since
    // inner lies between.
    EXPECT_EQ(t.Insert(root, 1, "b")->Index(), 1u) << "positions stay usable for inserts";
    EXPECT_EQ(RowTexts(t), (std::vector<wxString>{"folder", "inner", "b", "a", "c"}));
}

} // namespace
