// The history list on the screen: rows at the newest end, shortcut numbers,
// multi-selection with Ctrl and Shift clicks, activation, the star box, the
// hover preview timer, keys; screenshots in the light and dark theme.

#include "KitShots.h"

#include "core/options/LiveOptions.h"
#include "history/CHTreeCtrl.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

using namespace kittest;
using namespace std::chrono_literals;

namespace {

struct Row
{
    const char* title;
    int id, type, starred;
};

// Newest first, as the history store hands them over.
const Row kRows[] = {
    {"Meeting notes for Thursday: agenda, budget and the new office plan", 9, 1, 0},
    {"<b>Release</b> announcement draft", 8, 3, 1},
    {"Screenshot 1280x800", 7, 5, 0},
    {"/home/user/Documents/report.pdf", 6, 4, 0},
    {"Formatted letter to the landlord", 5, 2, 1},
    {"https://www.example.org/articles/2026/12/clipboard", 4, 1, 0},
    {"Binary data of an unknown program", 3, 0, 0},
    {"Short", 2, 1, 0},
    {"Tab\tand line\nbreak in a title", 1, 1, 0},
};

// Counts the rows it paints and the scroll bar settings it makes.
class CountingList : public CHTreeCtrl
{
public:
    using CHTreeCtrl::CHTreeCtrl;
    int rowsPainted = 0;
    int scrollbarSets = 0;
    void SetScrollbar(int orient, int pos, int thumb, int range, bool refresh = true) override
    {
        ++scrollbarSets;
        CHTreeCtrl::SetScrollbar(orient, pos, thumb, range, refresh);
    }

protected:
    bool PaintRow(wxDC&, const wxTreeItemId&, const wxRect&) override
    {
        ++rowsPainted;
        return false;
    }
};

class HistoryList : public KitTest
{
protected:
    void Build(bool newestAtTop = true)
    {
        MakeFrame(wxSize(420, 380), "History list");
        panel = new wxPanel(frame);
        counted = new CountingList(panel, 11002);
        list = counted;
        list->SetNewestAtTop(newestAtTop);
        list->SetFont(GetInterfaceFont());
        list->AddRootItem("Clip List", 0);
        for (const Row& r : kRows)
            list->AddItem(r.title, r.id, r.type, r.starred, "");
        list->ChangeNumberIcon();
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND);
        panel->SetSizer(sizer);
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(panel, 1, wxEXPAND);
        frame->SetSizer(top);
        frame->Layout();
        list->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) { ++selChanged; });
        list->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& e) {
            activated.push_back(list->GetMyItemId(e.GetItem()));
            // What the history tab pastes: the rows selected at this moment.
            selectedAtActivation.push_back(SelectedIds());
        });
        list->Bind(EVT_TREE_STAR_CLICK, [this](wxTreeEvent& e) {
            ++starClicks;
            const auto* d = list->GetMyItemData(e.GetItem());
            list->SetStarredFlag(e.GetItem(), d->starred == 0);
        });
        ShowFrame();
        sim.MouseMove(frame->GetScreenPosition() + wxPoint(600, 600));
        ASSERT_TRUE(testsupport::PumpUntil([&] { return Pixel(list, 5, list->GetClientSize().y - 3) == GetUiTheme().ControlBackground; }))
            << "never painted";
    }
    ThemeColour Pixel(wxWindow* w, int x, int y)
    {
        const wxPoint p = w->ClientToScreen(wxPoint(x, y));
        const Shot s = Capture({p.x, p.y, 1, 1});
        return s.Ok() ? s.At(p.x, p.y) : ThemeColour(1, 2, 3);
    }
    // Client point in the middle of a row's title.
    wxPoint RowPoint(size_t row, int x = 120)
    {
        return {x, int(row) * list->GetRowHeight() + list->GetRowHeight() / 2};
    }
    // The window manager may still be placing the frame: the pointer follows
    // the row until the list reports it hovered.
    void MoveOver(size_t row, int x = 120)
    {
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            sim.MouseMove(list->ClientToScreen(RowPoint(row, x)));
            return list->GetHoveredRow().y == int(row) * list->GetRowHeight();
        }));
    }
    void Click(size_t row, int modifiers = 0)
    {
        MoveOver(row);
        if (modifiers & wxMOD_CONTROL)
            sim.KeyDown(WXK_CONTROL);
        if (modifiers & wxMOD_SHIFT)
            sim.KeyDown(WXK_SHIFT);
        const int before = selChanged;
        sim.MouseClick();
        EXPECT_TRUE(testsupport::PumpUntil([&] { return selChanged > before; }));
        if (modifiers & wxMOD_SHIFT)
            sim.KeyUp(WXK_SHIFT);
        if (modifiers & wxMOD_CONTROL)
            sim.KeyUp(WXK_CONTROL);
        testsupport::Settle();
    }
    std::vector<int> SelectedIds()
    {
        wxArrayTreeItemIds sel;
        list->GetSelections(sel);
        std::vector<int> ids;
        for (size_t i = 0; i < sel.size(); ++i)
            ids.push_back(list->GetMyItemId(sel[i]));
        return ids;
    }
    std::vector<int> IdsTopToBottom()
    {
        std::vector<int> ids;
        for (size_t r = 0; r < list->GetRowCount(); ++r)
            ids.push_back(list->GetMyItemId(list->GetItemAtRow(r)));
        return ids;
    }

    wxPanel* panel = nullptr;
    CHTreeCtrl* list = nullptr;
    CountingList* counted = nullptr;
    wxUIActionSimulator sim;
    int selChanged = 0;
    int starClicks = 0;
    std::vector<int> activated;
    std::vector<std::vector<int>> selectedAtActivation;
};

class HistoryListLight : public HistoryList
{
};

TEST_P(HistoryListLight, RowsGoToTheNewestEndWithShortcutNumbers)
{
    Build(true);
    EXPECT_EQ(IdsTopToBottom(), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(list->GetMyItemId(list->GetNewestItem()), 9);
    EXPECT_EQ(list->GetMyItemId(list->GetOldestItem()), 1);
    EXPECT_EQ(list->GetMyItemId(list->FindItemById(4)), 4);
    EXPECT_FALSE(list->FindItemById(77).IsOk());
    // Fewer rows than shortcut characters: every row numbered, newest first.
    EXPECT_EQ(list->GetItemDrawInfo(list->FindItemById(9)).label, "1");
    EXPECT_EQ(list->GetItemDrawInfo(list->FindItemById(1)).label, "9");
    EXPECT_EQ(list->GetMyItemId(list->GetItemForShortcutX(2)), 7);
    // A star keeps the number.
    list->SetStarredFlag(list->FindItemById(7), true);
    EXPECT_EQ(list->GetItemImage(list->FindItemById(7)), CHTreeCtrl::kShortcutImageBase + 2);
    EXPECT_TRUE(list->GetItemDrawInfo(list->FindItemById(7)).starred);
    list->ResetNumberIcon();
    EXPECT_EQ(list->GetItemImage(list->FindItemById(7)), 5 + 6);
    EXPECT_EQ(list->GetItemDrawInfo(list->FindItemById(7)).label, "");
    EXPECT_EQ(list->GetItemImage(list->FindItemById(6)), 4);

    // The other end: the same hand-over ends newest-last.
    list->DeleteAllItems();
    EXPECT_EQ(list->GetCount(), 0u);
    list->SetNewestAtTop(false);
    list->AddRootItem("Clip List", 0);
    for (const Row& r : kRows)
        list->AddItem(r.title, r.id, r.type, r.starred, "");
    EXPECT_EQ(IdsTopToBottom(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(list->GetMyItemId(list->GetNewestItem()), 9);
    ASSERT_TRUE(list->SelectNewestItem());
    EXPECT_EQ(SelectedIds(), std::vector<int>{9});
    EXPECT_EQ(list->GetFocusedItem(), list->GetNewestItem());
    EXPECT_TRUE(list->IsVisible(list->GetNewestItem()));
}

TEST_P(HistoryListLight, ShortcutNumbersFollowTheNewestRows)
{
    Build(true);
    LiveOptions options;
    options.ShortcutList = "ABC";
    SetLiveOptions(&options);
    list->ChangeNumberIcon();
    // The fourth row slid out of the three numbers and got its type image back.
    EXPECT_EQ(list->GetItemDrawInfo(list->FindItemById(7)).label, "C");
    EXPECT_EQ(list->GetItemImage(list->FindItemById(6)), 4);
    // A capture enters with the end flipped, so that it lands at the newest end.
    list->SetNewestAtTop(false);
    const wxTreeItemId newest = list->AddItem("Newer", 10, 1, 0, "");
    list->SetNewestAtTop(true);
    EXPECT_EQ(list->GetNewestItem(), newest);
    list->ChangeNumberIcon();
    EXPECT_EQ(list->GetItemDrawInfo(newest).label, "A");
    EXPECT_EQ(list->GetItemDrawInfo(list->FindItemById(7)).label, "");
    EXPECT_EQ(list->GetItemImage(list->FindItemById(7)), 5);
    options.UseShortcutsCH = false;
    EXPECT_FALSE(list->GetItemForShortcutX(0).IsOk());
    SetLiveOptions(nullptr);
}

TEST_P(HistoryListLight, CtrlAndShiftClicksSelectSeveralRows)
{
    Build();
    Click(1);
    EXPECT_EQ(SelectedIds(), std::vector<int>{8});
    Click(3, wxMOD_CONTROL);
    EXPECT_EQ(SelectedIds(), (std::vector<int>{8, 6}));
    Click(5, wxMOD_SHIFT); // from the anchor (row 3) to row 5, alone
    EXPECT_EQ(SelectedIds(), (std::vector<int>{6, 5, 4}));
    Click(0, wxMOD_SHIFT | wxMOD_CONTROL); // added to the selection
    EXPECT_EQ(SelectedIds(), (std::vector<int>{9, 8, 7, 6, 5, 4}));
    Click(4, wxMOD_CONTROL); // toggled off
    EXPECT_EQ(SelectedIds(), (std::vector<int>{9, 8, 7, 6, 4}));
    EXPECT_EQ(list->GetMyItemId(list->GetFocusedItem()), 5);
    // A plain click on one of several selected rows selects it alone on release.
    Click(2);
    EXPECT_EQ(SelectedIds(), std::vector<int>{7});
}

// The first click of a double click on one of several selected rows cuts
// the selection down on its release; the double click acts on every row
// that was selected, as Enter does.
TEST_P(HistoryListLight, DoubleClickOnOneOfSeveralSelectedRowsKeepsThemAll)
{
    Build();
    // The last click elsewhere: GTK would pair a click on the same spot
    // with the double click's first press.
    Click(4);
    Click(2, wxMOD_CONTROL);
    ASSERT_EQ(SelectedIds(), (std::vector<int>{7, 5}));
    MoveOver(4);
    sim.MouseDblClick();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return activated.size() == 1; }));
    EXPECT_EQ(activated[0], 5);
    EXPECT_EQ(SelectedIds(), (std::vector<int>{7, 5}));
}

// A double click pastes what is selected when it begins: every selected row
// when its first click lands on one of several, the one row when an earlier
// click had already narrowed the selection to it. The toolkit pairs two
// presses into a double click only when they are close in time and place: a
// double click a few pixels from the earlier click stands for one a second
// later.
TEST_P(HistoryListLight, DoubleClickPastesTheRowsSelectedWhenItBegins)
{
    Build();
    struct Case
    {
        const char* what;
        bool narrowFirst;
        bool hideAndShow;
        std::vector<int> pasted;
    };
    const Case cases[] = {
        {"double click on one of three selected rows", false, false, {7, 6, 5}},
        {"click on one of three, then a double click on it", true, false, {6}},
        {"click on one of three, hide and show, then a double click on it", true, true, {6}},
        {"three selected, hide and show, then a double click on one", false, true, {7, 6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Click(0);
        Click(2);
        Click(4, wxMOD_SHIFT);
        ASSERT_EQ(SelectedIds(), (std::vector<int>{7, 6, 5}));
        if (c.narrowFirst) {
            Click(3);
            ASSERT_EQ(SelectedIds(), std::vector<int>{6});
        }
        if (c.hideAndShow) {
            frame->Hide();
            ASSERT_TRUE(testsupport::PumpUntil([&] { return !list->IsShownOnScreen(); }));
            frame->Show();
            ASSERT_TRUE(testsupport::PumpUntil([&] { return list->IsShownOnScreen(); }));
        }
        activated.clear();
        selectedAtActivation.clear();
        MoveOver(3, 220);
        sim.MouseDblClick();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return activated.size() == 1; }));
        EXPECT_EQ(activated[0], 6);
        EXPECT_EQ(selectedAtActivation[0], c.pasted);
        testsupport::Settle();
        EXPECT_EQ(SelectedIds(), c.pasted) << "the selection after the double click";
    }
}

TEST_P(HistoryListLight, DoubleClickAndEnterActivate)
{
    Build();
    MoveOver(2);
    sim.MouseDblClick();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return activated.size() == 1; }));
    EXPECT_EQ(activated[0], 7);
    EXPECT_EQ(SelectedIds(), std::vector<int>{7});
    ASSERT_TRUE(list->HasFocus());
    sim.Char(WXK_DOWN);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return SelectedIds() == std::vector<int>{6}; }));
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return activated.size() == 2; }));
    EXPECT_EQ(activated[1], 6);
    sim.Char(WXK_DOWN, wxMOD_SHIFT);
    sim.Char(WXK_DOWN, wxMOD_SHIFT);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return SelectedIds().size() == 3; }));
    EXPECT_EQ(SelectedIds(), (std::vector<int>{6, 5, 4}));
    sim.Char(WXK_END);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return SelectedIds() == std::vector<int>{1}; }));
}

TEST_P(HistoryListLight, StarBoxClickTogglesTheStarAndKeepsTheSelection)
{
    Build();
    Click(0);
    ASSERT_EQ(SelectedIds(), std::vector<int>{9});
    const wxTreeItemId row3 = list->FindItemById(6);
    const wxRect star = list->GetStarRect(row3);
    ASSERT_FALSE(star.IsEmpty());
    const wxPoint centre(star.x + star.width / 2, star.y + star.height / 2);
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        sim.MouseMove(list->ClientToScreen(centre));
        return list->GetHoveredStar() == star;
    }));
    const int sel = selChanged;
    sim.MouseClick();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return starClicks == 1; }));
    EXPECT_EQ(list->GetMyItemData(row3)->starred, 1);
    EXPECT_EQ(SelectedIds(), std::vector<int>{9});
    EXPECT_EQ(selChanged, sel);
    // A press on the star box released elsewhere does nothing.
    sim.MouseDown();
    testsupport::Settle();
    sim.MouseMove(list->ClientToScreen(RowPoint(5)));
    testsupport::Settle();
    sim.MouseUp();
    testsupport::Settle();
    EXPECT_EQ(starClicks, 1);
    EXPECT_EQ(SelectedIds(), std::vector<int>{9});
}

TEST_P(HistoryListLight, HoverTimerPreviewsTheRowAndStopForgetsIt)
{
    Build();
    std::vector<int> previews;
    ListHost host;
    host.showPreview = [&](wxWindow*, const wxTreeItemId& item) { previews.push_back(list->GetMyItemId(item)); };
    MyTreeBase::SetListHost(host);
    MoveOver(3);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return list->IsHoverTimerRunning() || !previews.empty(); }));
    EXPECT_FALSE(list->GetHoverRect().IsEmpty());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return previews.size() == 1; }));
    EXPECT_EQ(previews[0], 6);
    // The rectangle stays while the preview shows; StopHoverTimer forgets it.
    EXPECT_FALSE(list->GetHoverRect().IsEmpty());
    MoveOver(4);
    ASSERT_TRUE(list->IsHoverTimerRunning());
    list->StopHoverTimer();
    EXPECT_FALSE(list->IsHoverTimerRunning());
    EXPECT_TRUE(list->GetHoverRect().IsEmpty());
    testsupport::Settle();
    EXPECT_FALSE(list->IsHoverTimerRunning());
    EXPECT_EQ(previews.size(), 1u);
    MyTreeBase::SetListHost(ListHost());
}

// Keys that scroll the list slide other rows under a resting pointer: that
// starts no hover preview, the selected row is what the user looks at.
TEST_P(HistoryListLight, KeyboardScrollStartsNoHoverPreview)
{
    Build();
    for (int i = 0; i < 60; ++i)
        list->AddItem(wxString::Format("older clip %d", i), 100 + i, 1, 0, "");
    std::vector<int> previews;
    ListHost host;
    host.showPreview = [&](wxWindow*, const wxTreeItemId& item) { previews.push_back(list->GetMyItemId(item)); };
    MyTreeBase::SetListHost(host);
    list->SelectAndShowItem(list->GetItemAtRow(0), true);
    list->SetFocus();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return wxWindow::FindFocus() == list && frame->IsActive(); }));
    // The pointer comes to rest on row 3 (moved again while an enter or
    // leave event of the window's arrival has stopped the hover timer).
    int nudge = 0;
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        if (previews.empty() && !list->IsHoverTimerRunning())
            sim.MouseMove(list->ClientToScreen(RowPoint(3, 120 + (++nudge % 2))));
        return !previews.empty();
    }));
    list->StopHoverTimer();
    previews.clear();

    const size_t first = list->GetFirstVisibleRow();
    for (int presses = 0; list->GetFirstVisibleRow() == first && presses < 40; ++presses) {
        const long long before = list->GetItemRow(list->GetFocusedItem());
        sim.Char(WXK_DOWN);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return list->GetItemRow(list->GetFocusedItem()) == before + 1; }));
        ASSERT_FALSE(list->IsHoverTimerRunning()) << "a key started the hover preview";
    }
    ASSERT_NE(list->GetFirstVisibleRow(), first) << "the keys never scrolled the list";
    EXPECT_FALSE(list->IsHoverTimerRunning());
    ASSERT_TRUE(testsupport::Settle());
    EXPECT_TRUE(previews.empty());
    MyTreeBase::SetListHost(ListHost());
}

TEST_P(HistoryListLight, TabLeavesTheListBothWays)
{
    Build();
    auto* before = new wxButton(panel, wxID_ANY, "Before");
    auto* after = new wxButton(panel, wxID_ANY, "After");
    before->MoveBeforeInTabOrder(list);
    panel->GetSizer()->Insert(0, before);
    panel->GetSizer()->Add(after);
    panel->Layout();
    testsupport::Settle();
    list->SetFocus();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return list->HasFocus(); }));
    sim.Char(WXK_TAB);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return after->HasFocus(); }));
    list->SetFocus();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return list->HasFocus(); }));
    sim.Char(WXK_TAB, wxMOD_SHIFT);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return before->HasFocus(); }));
}

// The toolkit sends size events that change nothing; a scroll bar set
// again to the values it shows makes GTK show its overlay scroll bar and
// fade it out, repainting the list at every frame. Laying out again with
// nothing changed sets no scroll bar, with or without one shown.
TEST_P(HistoryListLight, LayoutWithNothingChangedSetsNoScrollBar)
{
    Build();
    const auto layoutAgain = [&] {
        counted->scrollbarSets = 0;
        list->UpdateRowHeight();
        list->SendSizeEvent();
        testsupport::Settle();
        return counted->scrollbarSets;
    };
    EXPECT_EQ(layoutAgain(), 0) << "without a scroll bar";
    for (int i = 0; i < 200; ++i)
        list->AddItem(wxString::Format("older clip %d", i), 100 + i, 1, 0, "");
    ASSERT_TRUE(testsupport::WaitPainted(list));
    ASSERT_GT(list->GetRowCount(), size_t(list->GetRowsPerPage()));
    list->SendSizeEvent(); // the client narrowed for the scroll bar
    testsupport::Settle();
    EXPECT_EQ(layoutAgain(), 0) << "with a scroll bar";
    // A real change still reaches the scroll bar.
    counted->scrollbarSets = 0;
    list->AddItem("one more", 999, 1, 0, "");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return counted->scrollbarSets > 0; }));
}

INSTANTIATE_TEST_SUITE_P(Light, HistoryListLight, ::testing::Values(ThemeScale{false, 1.0}), ParamName);

TEST_P(HistoryList, Screenshot)
{
    LiveOptions options;
    options.PastedItemsHighlightStyle = 3;
    SetLiveOptions(&options);
    Build();
    const UiTheme& theme = GetUiTheme();
    list->SetHighlighted(list->FindItemById(4), true);
    Click(1);
    Click(2, wxMOD_CONTROL);
    // Hover over row 5's star box, so its outline star shows.
    const wxRect star = list->GetStarRect(list->FindItemById(4));
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        sim.MouseMove(list->ClientToScreen(wxPoint(star.x + 4, star.y + 4)));
        return list->GetHoveredStar() == star;
    }));
    ASSERT_TRUE(testsupport::WaitPainted(list));
    const Shot shot = Capture(ScreenRectOf(list));
    ASSERT_TRUE(shot.Ok());
    shot.Save(ShotName("history-list", GetParam()));

    // Below the rows: the control's background.
    const wxPoint below = list->ClientToScreen(wxPoint(5, list->GetClientSize().y - 3));
    EXPECT_EQ(shot.At(below.x, below.y), theme.ControlBackground);
    // A selected row away from its text is the selection colour (focused, square style).
    const wxPoint sel = list->ClientToScreen(wxPoint(list->GetClientSize().x - 60, RowPoint(1).y));
    EXPECT_EQ(shot.At(sel.x, sel.y), theme.Selection);
    // Starred rows show a filled star in ClipStar.
    const wxRect filled = list->GetStarRect(list->FindItemById(8));
    const wxPoint sp = list->ClientToScreen(wxPoint(filled.x, filled.y));
    EXPECT_GT(shot.Count({sp.x, sp.y, filled.width, filled.height}, theme.ClipStar), 10);
    // The shortcut label of the newest row, in the accent colour.
    EXPECT_GT(shot.Count(ScreenRectOf(list), theme.Accent), 20);
    SetLiveOptions(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Themes, HistoryList, ::testing::Values(ThemeScale{false, 1.0}, ThemeScale{true, 1.0}),
                         ParamName);

} // namespace

namespace {

// The list base carrying a small tree (as the snippet tabs will): folders
// expand and collapse by their button and by the arrow keys.
class FolderTree : public MyTreeBase
{
public:
    FolderTree(wxWindow* parent)
    {
        Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT | wxTR_SINGLE);
        CreateImageList();
    }
    void CreateImageList() override { BuildImageList({6, 1}, 0); }
    TreeItemDrawInfo GetItemDrawInfo(const wxTreeItemId& item) const override
    {
        TreeItemDrawInfo info;
        info.kind = GetItemImage(item) == 0 ? 6 : 1;
        return info;
    }
};

class NestedList : public HistoryList
{
};

TEST_P(NestedList, FoldersOpenByButtonAndKeys)
{
    MakeFrame(wxSize(360, 300), "Nested list");
    auto* tree = new FolderTree(frame);
    tree->SetFont(GetInterfaceFont());
    const wxTreeItemId root = tree->AddRoot("root");
    const wxTreeItemId work = tree->AppendItem(root, "Work", 0);
    const wxTreeItemId mail = tree->AppendItem(work, "Mail replies", 0);
    tree->AppendItem(mail, "Thanks, received", 1);
    tree->AppendItem(mail, "Out of office", 1);
    tree->AppendItem(work, "Signature", 1);
    tree->AppendItem(root, "Private", 0);
    tree->AppendItem(root, "Address", 1);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(tree, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Layout();
    ShowFrame();
    std::vector<wxString> rows;
    const auto shown = [&] {
        rows.clear();
        for (size_t r = 0; r < tree->GetRowCount(); ++r)
            rows.push_back(tree->GetItemText(tree->GetItemAtRow(r)));
        return rows;
    };
    EXPECT_EQ(shown(), (std::vector<wxString>{"Work", "Private", "Address"}));

    // A click on the folder's button opens it.
    wxRect band;
    ASSERT_TRUE(tree->GetBoundingRect(work, band));
    // The middle of the button cell.
    int first = -1, last = -1;
    for (int x = 0; x < 80; ++x) {
        int flags = 0;
        tree->HitTest(wxPoint(x, band.y + band.height / 2), flags);
        if (flags & wxTREE_HITTEST_ONITEMBUTTON) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    ASSERT_GE(first, 0);
    const wxPoint button((first + last) / 2, band.y + band.height / 2);
    int flags = 0;
    tree->HitTest(button, flags);
    ASSERT_TRUE(flags & wxTREE_HITTEST_ONITEMBUTTON);
    // A press delivered to the control itself: the hit test and the toggle, without the
    // window manager's placement of the frame in the way.
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(button);
    press.SetEventObject(tree);
    tree->GetEventHandler()->ProcessEvent(press);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return tree->IsExpanded(work); }));
    EXPECT_EQ(shown(), (std::vector<wxString>{"Work", "Mail replies", "Signature", "Private", "Address"}));

    // Keys: down to the subfolder, Right opens it, Right again enters it, Left goes back up.
    // Delivered to the control itself: whether the window manager has given the frame the
    // keyboard yet is not what this test is about.
    const auto pressKey = [&](int code) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = code;
        key.SetEventObject(tree);
        tree->GetEventHandler()->ProcessEvent(key);
    };
    tree->SetFocus();
    tree->SelectItem(work);
    tree->SetFocusedItem(work);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return tree->HasFocus(); }));
    pressKey(WXK_DOWN);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return tree->GetFocusedItem() == mail; }));
    pressKey(WXK_RIGHT);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return tree->IsExpanded(mail); }));
    pressKey(WXK_RIGHT);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return tree->GetItemText(tree->GetFocusedItem()) == "Thanks, received"; }));
    EXPECT_EQ(shown().size(), 7u);
    ASSERT_TRUE(testsupport::WaitPainted(tree));
    Capture(ScreenRectOf(tree)).Save(ShotName("history-list-nested", GetParam()));
    pressKey(WXK_LEFT);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return tree->GetFocusedItem() == mail; }));
    pressKey(WXK_LEFT);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !tree->IsExpanded(mail); }));
    EXPECT_EQ(shown(), (std::vector<wxString>{"Work", "Mail replies", "Signature", "Private", "Address"}));
    // Collapsing the top folder leaves the focus on it, not on a hidden row.
    tree->Collapse(work);
    EXPECT_EQ(tree->GetFocusedItem(), work);
    EXPECT_EQ(shown(), (std::vector<wxString>{"Work", "Private", "Address"}));
    EXPECT_EQ(tree->GetChildrenCount(work), 4u);
    EXPECT_EQ(tree->GetChildrenCount(work, false), 2u);
    tree->Delete(mail);
    EXPECT_EQ(tree->GetChildrenCount(work), 1u);
    EXPECT_EQ(tree->GetCount(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Themes, NestedList, ::testing::Values(ThemeScale{false, 1.0}, ThemeScale{true, 1.0}),
                         ParamName);

} // namespace

#include "core/history/MyDataProvider.h"
#include "gui/AppTestEnv.h"
#include "HistoryTestClips.h"
#include "support/Process.h"

#include <wx/image.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

// The running program's history list at a larger interface scale: between
// the shortcut label (in the accent colour) and the title (in the text
// colour) of each row lies the label column's margin, grown with the scale.
TEST(HistoryListApp, ShortcutLabelKeepsApartFromTheTitle)
{
    for (const double scale : {1.25, 1.5}) {
        SCOPED_TRACE(scale);
        testsupport::AppTestEnv env;
        const std::string db = env.DataFolder() + "/history/clips.db";
        MyDataProvider seed;
        ASSERT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(db), {"Mwmw clip", "Wide clip"}));
        std::ofstream(env.ConfigFile())
            << "[Options]\nConfigOK=1\nShowIconInSystray=0\nMonitorClipBoard=0\nShowTooltipOnHover=0\n"
               "ShowShortcutLabelsOnlyWithCtrl=0\nShortcutList=WM3456789\nTheme=1\nInterfaceFontScale="
            << scale << "\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\nDBPath=" << db
            << "\n";
        testsupport::Child app(env.Command());
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
        const std::string frame = testsupport::CallUpMainWindow(env, app.Pid());
        ASSERT_FALSE(frame.empty()) << app.StderrSoFar();
        const std::filesystem::path png =
            testsupport::ScreenshotFolder() / ("history-shortcut-labels-" + std::to_string(int(scale * 100)) + ".png");
        const ThemeColour accent = UiTheme(false).Accent;
        const int required = int(std::lround(6 * scale));
        // Per row of pixels: the right end of the label's ink and the left
        // end of the title's ink after it; the smallest gap over the rows.
        int gap = -1;
        const bool apart = testsupport::WaitFor(
            [&] {
                const wxImage shot = testsupport::Screenshot(frame, png, false);
                if (!shot.IsOk())
                    return false;
                gap = -1;
                for (int y = 0; y < shot.GetHeight(); ++y) {
                    int labelRight = -1;
                    for (int x = 0; x < std::min(200, shot.GetWidth()); ++x)
                        if (ContrastRatio(ThemeColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)),
                                          accent) < 1.3 &&
                            shot.GetBlue(x, y) > shot.GetRed(x, y) + 60)
                            labelRight = x;
                    if (labelRight < 0)
                        continue;
                    for (int x = labelRight + 1; x < shot.GetWidth(); ++x) {
                        const ThemeColour c(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y));
                        if (c.r < 110 && c.g < 110 && c.b < 110) {
                            gap = gap < 0 ? x - labelRight - 1 : std::min(gap, x - labelRight - 1);
                            break;
                        }
                    }
                }
                return gap >= required;
            },
            10s);
        EXPECT_TRUE(apart) << "the label and the title are " << gap << " px apart, not " << required;
        app.Signal(SIGTERM);
        EXPECT_TRUE(app.Wait(10s).has_value());
    }
}

} // namespace
