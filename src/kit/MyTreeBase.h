#pragma once

// The owner-drawn list of the history and snippet tabs: our own control
// with the tree control's API (item handles, selection, expand state, tree
// events), so that the tabs read like code written against wxTreeCtrl. It
// paints only the rows in view, each as a full-width band with a rounded
// selection shape, a type icon, an optional shortcut label, an optional
// star box and a one-line title cut with an ellipsis, in the theme's
// colours. It tracks the hovered row and star box, turns a click on a star
// box into OnStarClick without touching the selection, and starts the
// delayed hover preview.
//
// Cost: paint and scrolling touch only the visible rows; adding a row is
// O(1) amortised; no window per row.

#include "core/history/ListTree.h"
#include "core/history/TreeRowGeometry.h"
#include "kit/TreeMouse.h"
#include "kit/TreeScrollbars.h"

#include <wx/bmpbndl.h>
#include <wx/font.h>
#include <wx/timer.h>
#include <wx/treebase.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <vector>

class TreeRowPainter;
class wxDC;
struct LiveOptions;

// What a list tells the painting about one row.
struct TreeItemDrawInfo
{
    // The icon: ClipType 0-5, 6 snippet folder, 7 clip snippet; other
    // values draw the "unknown" icon.
    int kind = 0;
    bool starred = false;
    bool hasStarBox = false;       // a star box is laid out even when not starred
    bool highlighted = false;      // just pasted or copied
    bool shortcutLabelsOn = false; // the list reserves the label column
    wxString label;                // this row's shortcut character; empty for none
};

// What the lists ask of the main window. The shell installs its answers;
// without them a list previews through its parent tab and assumes no Ctrl
// is held.
struct ListHost
{
    // The main window's own conditions for a hover preview (set up, no modal
    // dialog, the list's tab current, the window in front, no menu open).
    std::function<bool(const wxWindow* list)> hoverPreviewAllowed;
    // Shows the preview of a hovered row.
    std::function<void(wxWindow* list, const wxTreeItemId& item)> showPreview;
    // After a hover preview of a row other than the focused one.
    std::function<void()> startHoverPreviewTimer;
    // The main window's Ctrl-held state for "labels only with Ctrl".
    std::function<bool()> shortcutLabelsShown;
    std::function<void()> hidePreview;
    std::function<void(bool copy)> countCopyOrPaste;
    std::function<void()> updateShortcutLabelsState;
};

// A press and release on the same row's star box (the selection stays).
wxDECLARE_EVENT(EVT_TREE_STAR_CLICK, wxTreeEvent);

class MyTreeBase : public wxWindow
{
public:
    MyTreeBase();
    ~MyTreeBase() override;

    // style: wxTR_MULTIPLE, wxTR_HIDE_ROOT, wxTR_HAS_BUTTONS (expanders),
    // wxTR_NO_LINES, wxTR_FULL_ROW_HIGHLIGHT, plus window styles.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTR_HAS_BUTTONS,
                const wxString& name = "treeCtrl");

    // Also recomputes the row height.
    bool SetFont(const wxFont& font) override;

    // The host of every list that has none of its own.
    static void SetListHost(const ListHost& host);
    static const ListHost& GetListHost();
    // This list's own host (its tab's window).
    void SetOwnListHost(const ListHost& host);
    const ListHost& ActiveListHost() const;
    // The options the rows are drawn by: the ones handed in, else the
    // defaults; a list in a tab answers with its tab's.
    virtual const LiveOptions& Live() const;
    void SetOptions(const LiveOptions& options) { m_live = &options; }

    // ---- Items -----------------------------------------------------------
    wxTreeItemId AddRoot(const wxString& text, int image = -1, int selImage = -1,
                         wxTreeItemData* data = nullptr);
    wxTreeItemId AppendItem(const wxTreeItemId& parent, const wxString& text, int image = -1,
                            int selImage = -1, wxTreeItemData* data = nullptr);
    wxTreeItemId PrependItem(const wxTreeItemId& parent, const wxString& text, int image = -1,
                             int selImage = -1, wxTreeItemData* data = nullptr);
    // After `previous` (first when it is not a child of parent).
    wxTreeItemId InsertItem(const wxTreeItemId& parent, const wxTreeItemId& previous, const wxString& text,
                            int image = -1, int selImage = -1, wxTreeItemData* data = nullptr);
    wxTreeItemId InsertItem(const wxTreeItemId& parent, size_t before, const wxString& text, int image = -1,
                            int selImage = -1, wxTreeItemData* data = nullptr);
    void Delete(const wxTreeItemId& item);
    // Many rows at once, in time linear in the rows (the bulk delete).
    void DeleteItems(const std::vector<wxTreeItemId>& items);
    void DeleteChildren(const wxTreeItemId& item);
    // Puts the children of `parent` in the given order (all of them, each once).
    bool ReorderChildren(const wxTreeItemId& parent, const std::vector<wxTreeItemId>& order);
    virtual void DeleteAllItems();

    // All items, the root included.
    size_t GetCount() const;
    size_t GetChildrenCount(const wxTreeItemId& item, bool recursively = true) const;
    // Visible rows (the root only when shown).
    size_t GetRowCount() const { return m_tree.RowCount(); }

    wxTreeItemId GetRootItem() const;
    wxTreeItemId GetItemParent(const wxTreeItemId& item) const;
    wxTreeItemId GetFirstChild(const wxTreeItemId& item, wxTreeItemIdValue& cookie) const;
    wxTreeItemId GetNextChild(const wxTreeItemId& item, wxTreeItemIdValue& cookie) const;
    wxTreeItemId GetLastChild(const wxTreeItemId& item) const;
    wxTreeItemId GetNextSibling(const wxTreeItemId& item) const;
    wxTreeItemId GetPrevSibling(const wxTreeItemId& item) const;
    wxTreeItemId GetFirstVisibleItem() const;   // the top row in view
    wxTreeItemId GetNextVisible(const wxTreeItemId& item) const;
    wxTreeItemId GetPrevVisible(const wxTreeItemId& item) const;
    bool IsVisible(const wxTreeItemId& item) const; // in view now
    bool IsFullyVisible(const wxTreeItemId& item) const; // in view now, none of it cut
    // Row index among the visible rows; -1 when the item is not one.
    long long GetItemRow(const wxTreeItemId& item) const;
    wxTreeItemId GetItemAtRow(size_t row) const;

    bool ItemHasChildren(const wxTreeItemId& item) const;
    void SetItemHasChildren(const wxTreeItemId& item, bool has = true);
    void Expand(const wxTreeItemId& item);
    void Collapse(const wxTreeItemId& item);
    void Toggle(const wxTreeItemId& item);
    void CollapseAll();
    bool IsExpanded(const wxTreeItemId& item) const;

    wxString GetItemText(const wxTreeItemId& item) const;
    void SetItemText(const wxTreeItemId& item, const wxString& text);
    int GetItemImage(const wxTreeItemId& item, wxTreeItemIcon which = wxTreeItemIcon_Normal) const;
    void SetItemImage(const wxTreeItemId& item, int image, wxTreeItemIcon which = wxTreeItemIcon_Normal);
    wxTreeItemData* GetItemData(const wxTreeItemId& item) const;
    // Takes ownership; the old data is deleted.
    void SetItemData(const wxTreeItemId& item, wxTreeItemData* data);
    void SetItemBold(const wxTreeItemId& item, bool bold = true);
    bool IsBold(const wxTreeItemId& item) const;
    virtual void SetItemTextColour(const wxTreeItemId& item, const wxColour& colour);
    wxColour GetItemTextColour(const wxTreeItemId& item) const;
    virtual void SetItemBackgroundColour(const wxTreeItemId& item, const wxColour& colour);
    wxColour GetItemBackgroundColour(const wxTreeItemId& item) const;
    void SetItemFont(const wxTreeItemId& item, const wxFont& font);
    wxFont GetItemFont(const wxTreeItemId& item) const;
    void SetItemDropHighlight(const wxTreeItemId& item, bool highlight = true);
    bool IsDropHighlighted(const wxTreeItemId& item) const;

    // ---- Selection and focus ----------------------------------------------
    // Selected items in tree order.
    size_t GetSelections(wxArrayTreeItemIds& selections) const;
    size_t GetSelectedCount() const { return m_tree.SelectedCount(); }
    // A flag of the list's own on a row (the history's star) that the
    // selection keeps count of: the selected rows that carry it, without a
    // walk over the selection.
    void SetItemMarked(const wxTreeItemId& item, bool marked) { m_tree.SetMarked(Node(item), marked); }
    size_t GetSelectedMarkedCount() const { return m_tree.SelectedMarked().size(); }
    std::vector<wxTreeItemId> GetSelectedMarked() const;
    // The focused item when it is selected, else the first selected item.
    wxTreeItemId GetSelection() const;
    // Selecting in a single-selection list unselects the others. Sends the
    // selection events (SEL_CHANGING may veto).
    void SelectItem(const wxTreeItemId& item, bool select = true);
    void UnselectItem(const wxTreeItemId& item);
    void ToggleItemSelection(const wxTreeItemId& item);
    void SelectChildren(const wxTreeItemId& parent);
    void UnselectAll();
    void Unselect() { UnselectAll(); }
    bool IsSelected(const wxTreeItemId& item) const;
    wxTreeItemId GetFocusedItem() const;
    void SetFocusedItem(const wxTreeItemId& item);
    void ClearFocusedItem();

    // ---- Scrolling and geometry -------------------------------------------
    void EnsureVisible(const wxTreeItemId& item);
    // Makes the item the top row (as far as the rows allow).
    void ScrollTo(const wxTreeItemId& item);
    size_t GetFirstVisibleRow() const { return m_firstRow; }
    // How far the rows are scrolled to the left (pixels): deep rows of a
    // tree indent beyond the window's width.
    int GetHorizontalOffset() const { return m_scrollX; }
    void ScrollHorizontallyTo(int x);
    void ScrollToRow(long long firstRow);
    // Whole rows in view.
    int GetRowsPerPage() const;
    // flags: wxTREE_HITTEST_ONITEMLABEL, _ONITEMICON, _ONITEMRIGHT,
    // _ONITEMBUTTON, _NOWHERE, _BELOW.
    wxTreeItemId HitTest(const wxPoint& point, int& flags) const;
    wxTreeItemId HitTest(const wxPoint& point) const
    {
        int flags = 0;
        return HitTest(point, flags);
    }
    // The row band (textOnly false) or the text cell; false when the item is
    // not a visible row.
    bool GetBoundingRect(const wxTreeItemId& item, wxRect& rect, bool textOnly = false) const;
    unsigned GetIndent() const { return m_indent; }
    void SetIndent(unsigned indent);
    int GetRowHeight() const { return m_rowHeight; }

    // ---- The list base's own operations -----------------------------------
    // Shortcut states of the rows that own shortcut keys, and back.
    virtual void ChangeNumberIcon();
    virtual void ResetNumberIcon();
    // Builds the image set; after creation and DPI or system-colour changes.
    virtual void CreateImageList();
    virtual TreeItemDrawInfo GetItemDrawInfo(const wxTreeItemId& item) const;

    // One icon per kind from GetClipTypeIcon, then `extra` copies of the
    // first (placeholders for shortcut images).
    void BuildImageList(const std::vector<int>& kinds, int extra);
    size_t GetImageCount() const { return m_images.size(); }

    // "/Options/ListRowHeight" 10..20 (15 by default) or the live preview.
    static int GetListRowHeight();
    // 10..20 sets the preview; anything else clears it.
    static void SetListRowHeightPreview(int value);
    void UpdateRowHeight();
    // Rows of a fixed height in pixels (lists that are no clip lists); 0
    // follows the row-height option again.
    void SetFixedRowHeight(int px)
    {
        m_fixedRowHeight = px;
        UpdateRowHeight();
    }

    // The type icon of a kind; in the legacy toolbar styles the PNG picture.
    // An invalid colour takes the kind's theme role. `style`: the options'
    // toolbar style.
    static wxBitmapBundle GetClipTypeIcon(int kind, int style, const wxColour& colour = wxNullColour);

    void StopHoverTimer();
    bool IsHoverTimerRunning() const { return m_hoverTimer.IsRunning(); }
    // The text rectangle of the row the mouse rests on while the preview
    // waits or shows; empty otherwise.
    const wxRect& GetHoverRect() const { return m_hoverCandidate; }
    const wxRect& GetHoveredRow() const { return m_hoveredRow; }
    const wxRect& GetHoveredStar() const { return m_hoveredStar; }
    // Screen rectangle beside which the preview popup goes.
    wxRect GetTextAreaRect() const;
    void RefreshItemRow(const wxTreeItemId& item);

    wxRect GetStarRect(const wxTreeItemId& item) const;

    // Paints the rows that meet `update` (client coordinates) onto dc;
    // returns how many rows it painted (TreeRowPainter.h). The paint
    // handler and the benchmark use it.
    size_t DrawRows(wxDC& dc, const wxRect& update);

protected:
    // A list whose last rows are the ones looked at most (the history's
    // newest at the bottom) keeps its last row in view, while it is in view,
    // when its height changes (a notice above it coming or going).
    virtual bool KeepsLastRowInView() const { return false; }
    // A list that paints a row itself returns true; the base then paints
    // nothing of that row.
    virtual bool PaintRow(wxDC&, const wxTreeItemId&, const wxRect&) { return false; }
    // Told while a row is being deleted, before it is gone.
    virtual void OnItemDeleted(const wxTreeItemId& item);
    // Press and release on this row's star box; sends EVT_TREE_STAR_CLICK.
    virtual void OnStarClick(const wxTreeItemId& item);

    static ListNode* Node(const wxTreeItemId& item) { return static_cast<ListNode*>(item.GetID()); }
    static wxTreeItemId Id(const ListNode* node) { return wxTreeItemId(const_cast<ListNode*>(node)); }
    ListTree& Tree() { return m_tree; }
    const ListTree& Tree() const { return m_tree; }
    // The key handling of a tree control; derived tables run first.
    void OnKeyDown(wxKeyEvent& event);

private:
    const LiveOptions* m_live = nullptr;
    // The parts read the rows, their extras and the geometry; the mouse
    // changes the selection and sends the tree events, the scroll bars
    // move the rows in view.
    friend class TreeRowPainter;
    friend class TreeMouse;
    friend class TreeScrollbars;
    // A row's own colours and font.
    struct Extra : ListNodeExtra
    {
        wxColour fg, bg;
        wxFont font;
    };
    Extra* ExtraOf(ListNode* node, bool make) const;
    wxTreeItemId DoInsert(ListNode* parent, size_t index, const wxString& text, int image,
                          wxTreeItemData* data);
    void DeleteNode(ListNode* node);
    void BeforeDelete(ListNode* node);
    void StructureChanged();
    // byPointer: the wheel or the scroll bar moved the rows under the
    // pointer, which may start a hover preview; else no preview starts.
    void ScrollToRowFrom(long long firstRow, bool byPointer);
    int Dip(int n) const { return FromDIP(n); }
    int TextX(const ListNode* node) const;
    wxRect RowRect(long long row) const; // (0, y, client width, row height - 1)
    KitRect ExpanderCell(const ListNode* node, const wxRect& row) const;
    bool HasButtons() const { return HasFlag(wxTR_HAS_BUTTONS); }

    bool SendTreeEvent(wxEventType type, const wxTreeItemId& item, const wxTreeItemId& old = wxTreeItemId(),
                       wxPoint point = wxDefaultPosition);
    // A user or program change of the selection with its events; false when vetoed.
    bool ChangeSelection(ListNode* target, SelectOp op);
    void SelectRange(ListNode* from, ListNode* to, bool add);
    void FocusAndShow(ListNode* node);

    void OnPaint(wxPaintEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnHoverTimer(wxTimerEvent& event);
    void OnDpiChanged(wxDPIChangedEvent& event);
    void OnSysColours(wxSysColourChangedEvent& event);

    void UpdateHoverRects();
    void UpdateHoverPreview(bool force);
    wxTreeItemId GetHoverPreviewItem() const;

    ListTree m_tree;
    size_t m_firstRow = 0;
    int m_scrollX = 0;
    int m_rowHeight = 24;
    int m_fixedRowHeight = 0;
    unsigned m_indent = 16;
    std::vector<wxBitmapBundle> m_images;

    wxTimer m_hoverTimer;
    std::unique_ptr<ListHost> m_ownHost;
    wxRect m_hoverCandidate;
    wxPoint m_lastMouse = wxDefaultPosition;
    wxRect m_hoveredRow;
    wxRect m_hoveredStar;

    std::unique_ptr<TreeRowPainter> m_painter;
    // Members, not on the heap: their handlers stay valid while the window
    // itself goes.
    TreeMouse m_mouse{*this};
    TreeScrollbars m_scrollbars{*this};

    wxDECLARE_EVENT_TABLE();
    wxDECLARE_DYNAMIC_CLASS(MyTreeBase);
};
