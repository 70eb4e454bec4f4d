/*
 * Keeps an owner-drawn tree list in a node model and shows it as equal-height rows, of which one
 * row index is the top of the view and one pixel offset the left. Changes to nodes go through the
 * model and then StructureChanged, which clamps the top row, schedules the scroll bars and
 * repaints. Painting, mouse input and scroll bars are handed to helper objects, while keys, hit
 * testing, selection events and the hover preview are worked out here. Create must succeed before
 * input arrives, because it binds the handlers and computes the first row height.
 */
#include "kit/MyTreeBase.h"

#include "core/options/LiveOptions.h"
#include "core/program/ShellPaths.h"
#include "core/theme/UiTheme.h"
#include "kit/FluentIcons.h"
#include "kit/UiThemeSetup.h"
#include "kit/GuiHelpers.h"
#include "kit/MenuIcons.h"
#include "kit/TreeRowPainter.h"

#include <wx/config.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>
#include <map>

wxDEFINE_EVENT(EVT_TREE_STAR_CLICK, wxTreeEvent);

wxIMPLEMENT_DYNAMIC_CLASS(MyTreeBase, wxWindow);

wxBEGIN_EVENT_TABLE(MyTreeBase, wxWindow)
    EVT_KEY_DOWN(MyTreeBase::OnKeyDown)
wxEND_EVENT_TABLE()

namespace {

// The function-local static is built on first use. SetListHost assigns into this same object, so a
// reference obtained earlier through GetListHost sees the new host too.
ListHost& SharedHost()
{
    static ListHost host;
    return host;
}

// 0 means no preview is running. Any other value is between 10 and 20 and overrides the stored
// option for every list in the process that computes its row height.
int g_rowHeightPreview = 0;

// The theme role that colours a kind's icon.
ThemeColour UiTheme::*KindRole(int kind)
{
    // The result is a pointer to a member, not a colour, so that GetClipTypeIcon can read the same
    // role from two different themes. Kinds without a case of their own, -1 included, take the
    // secondary text role.
    switch (kind) {
    case 2:
    case 3: return &UiTheme::ClipRichText;
    case 4:
    case 6: return &UiTheme::ClipFolder;
    case 5: return &UiTheme::ClipImage;
    default: return &UiTheme::SecondaryText;
    }
}

wxColour KindColour(int kind)
{
    // In high contrast the system's text colour replaces the theme's, so all kinds share one
    // colour and differ by their icon shape alone.
    if (IsHighContrast())
        return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    return ToWx(GetUiTheme().*KindRole(kind));
}

int KindIcon(int kind)
{
    switch (kind) {
    case 0: return 19; // document_question_mark
    case 1: return 8;  // text_align_left
    case 2: return FLUENT_DOCUMENT_TEXT_16_REGULAR;
    case 3: return 20; // code
    case 4:
    case 6: return FLUENT_FOLDER_16_REGULAR;
    case 5: return 22; // image
    default: return FLUENT_CLIPBOARD_16_REGULAR;
    }
}

const char* KindPictureName(int kind)
{
    // The names are the picture files' base names under icons/cliptype, so a changed string needs
    // a matching resource. Kind 0 and any number outside 1 to 7 give "unknown".
    switch (kind) {
    case 1: return "text";
    case 2: return "rtf";
    case 3: return "html";
    case 4:
    case 6: return "file";
    case 5: return "bitmap";
    case 7: return "clip";
    default: return "unknown";
    }
}

} // namespace

// ---- Construction -------------------------------------------------------

MyTreeBase::MyTreeBase() : m_painter(std::make_unique<TreeRowPainter>(*this))
{
    // The timer reports to this window; Create binds OnHoverTimer to the timer's id.
    m_hoverTimer.SetOwner(this);
}

MyTreeBase::~MyTreeBase()
{
    m_hoverTimer.Stop();
    // The model holds the item data as an untyped pointer, so it has to be cast back before the
    // delete for the right destructor to run. BeforeDelete is not used here, so OnItemDeleted is
    // not called for rows that go away with the window.
    m_tree.Clear([](ListNode* n) { delete static_cast<wxTreeItemData*>(n->data); });
}

bool MyTreeBase::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                        const wxString& name)
{
    // wxAutoBufferedPaintDC in OnPaint requires this background style. It is set before the window
    // exists so that the system never erases the background first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // No full repaint on every size allocation: OnSize repaints when the
    // client size really changed.
    if (!wxWindow::Create(parent, id, pos, size, style | wxVSCROLL | wxHSCROLL | wxWANTS_CHARS, name))
        return false;
    // HasFlag reads the window style, which holds the caller's flags only after wxWindow::Create.
    m_tree.SetRootHidden(HasFlag(wxTR_HIDE_ROOT));
    m_indent = unsigned(Dip(19));
    const UiTheme& theme = GetUiTheme();
    SetBackgroundColour(ToWx(theme.ControlBackground));
    SetForegroundColour(ToWx(theme.Text));

    Bind(wxEVT_PAINT, &MyTreeBase::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) { m_scrollbars.OnSize(e); });
    for (const auto& t : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                                wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                                wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(t, [this](wxScrollWinEvent& e) { m_scrollbars.OnScroll(e); });
    // Presses, double clicks and motion go to one mouse handler, so gestures that span several
    // events keep their state in one place. The wheel is bound separately because it only scrolls.
    for (const auto& t : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN,
                                wxEVT_MIDDLE_DOWN, wxEVT_AUX1_DOWN, wxEVT_AUX2_DOWN, wxEVT_MOTION})
        Bind(t, [this](wxMouseEvent& e) { m_mouse.OnMouse(e); });
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) { m_scrollbars.OnWheel(e); });
    Bind(wxEVT_LEAVE_WINDOW, &MyTreeBase::OnLeave, this);
    Bind(wxEVT_SET_FOCUS, &MyTreeBase::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &MyTreeBase::OnFocus, this);
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) { m_mouse.OnContextMenu(e); });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent& e) { m_mouse.OnCaptureLost(e); });
    Bind(wxEVT_TIMER, &MyTreeBase::OnHoverTimer, this, m_hoverTimer.GetId());
    Bind(wxEVT_DPI_CHANGED, &MyTreeBase::OnDpiChanged, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &MyTreeBase::OnSysColours, this);
    // Comes last because it needs the window: the height follows from the font's character height,
    // and with a handle present the scroll bars are set up as well.
    UpdateRowHeight();
    return true;
}

void MyTreeBase::SetListHost(const ListHost& host) { SharedHost() = host; }
const ListHost& MyTreeBase::GetListHost() { return SharedHost(); }

void MyTreeBase::SetOwnListHost(const ListHost& host)
{
    // The host is copied, so later changes to the caller's object have no effect. From here on
    // ActiveListHost prefers this copy to the shared host.
    m_ownHost = std::make_unique<ListHost>(host);
}

const ListHost& MyTreeBase::ActiveListHost() const
{
    return m_ownHost ? *m_ownHost : SharedHost();
}

const LiveOptions& MyTreeBase::Live() const
{
    // Lists that were given no options read default-constructed ones, so callers of Live need no
    // null check.
    static const LiveOptions defaults;
    return m_live ? *m_live : defaults;
}

bool MyTreeBase::SetFont(const wxFont& font)
{
    // The row height depends on the font, so it is recomputed here. This may run before the window
    // has a handle, a case UpdateRowHeight allows for.
    const bool changed = wxWindow::SetFont(font);
    UpdateRowHeight();
    return changed;
}

// ---- Items ----------------------------------------------------------------

MyTreeBase::Extra* MyTreeBase::ExtraOf(ListNode* node, bool make) const
{
    if (!node)
        return nullptr;
    // The colours and font of a row are allocated on the first setter call only. Getters pass make
    // as false and so leave plain rows without the extra block.
    if (!node->extra && make)
        node->extra = std::make_unique<Extra>();
    return static_cast<Extra*>(node->extra.get());
}

// Takes ownership of data in every case: on success the node holds it, and without a parent it is
// deleted here, so a caller must not touch it after a failed insert.
wxTreeItemId MyTreeBase::DoInsert(ListNode* parent, size_t index, const wxString& text, int image,
                                  wxTreeItemData* data)
{
    if (!parent) {
        delete data;
        wxFAIL_MSG("MyTreeBase: no parent");
        return {};
    }
    ListNode* n = m_tree.Insert(parent, index, text);
    n->image = image;
    n->data = data;
    const wxTreeItemId id = Id(n);
    if (data)
        data->SetId(id);
    StructureChanged();
    return id;
}

wxTreeItemId MyTreeBase::AddRoot(const wxString& text, int image, int, wxTreeItemData* data)
{
    // A second root is refused: the existing root's id is returned and the new data is deleted, so
    // the caller cannot tell from the id alone that nothing was added.
    if (m_tree.Root()) {
        wxFAIL_MSG("MyTreeBase: the list has a root already");
        delete data;
        return Id(m_tree.Root());
    }
    ListNode* n = m_tree.AddRoot(text);
    n->image = image;
    n->data = data;
    if (data)
        data->SetId(Id(n));
    StructureChanged();
    return Id(n);
}

wxTreeItemId MyTreeBase::AppendItem(const wxTreeItemId& parent, const wxString& text, int image, int,
                                    wxTreeItemData* data)
{
    return DoInsert(Node(parent), SIZE_MAX, text, image, data);
}

wxTreeItemId MyTreeBase::PrependItem(const wxTreeItemId& parent, const wxString& text, int image, int,
                                     wxTreeItemData* data)
{
    return DoInsert(Node(parent), 0, text, image, data);
}

wxTreeItemId MyTreeBase::InsertItem(const wxTreeItemId& parent, const wxTreeItemId& previous,
                                    const wxString& text, int image, int, wxTreeItemData* data)
{
    ListNode* p = Node(parent);
    ListNode* prev = Node(previous);
    // The new item goes right behind the previous one: with previous at index 2 it gets index 3.
    // An invalid previous, or one under another parent, puts it at the front, index 0.
    const size_t index = prev && p && prev->parent == p ? prev->Index() + 1 : 0;
    return DoInsert(p, index, text, image, data);
}

wxTreeItemId MyTreeBase::InsertItem(const wxTreeItemId& parent, size_t before, const wxString& text, int image,
                                    int, wxTreeItemData* data)
{
    return DoInsert(Node(parent), before, text, image, data);
}

// Runs for a node while it is still in memory. The hover timer and the mouse handler let go of the
// row first, then OnItemDeleted is told while the item's data can still be read, and only then is
// the data freed. Moving the delete up would hand the hook a dangling pointer.
void MyTreeBase::BeforeDelete(ListNode* node)
{
    if (m_hoverTimer.IsRunning() || !m_hoverCandidate.IsEmpty())
        StopHoverTimer();
    m_mouse.ForgetRow(node);
    OnItemDeleted(Id(node));
    delete static_cast<wxTreeItemData*>(node->data);
    node->data = nullptr;
}

void MyTreeBase::Delete(const wxTreeItemId& item)
{
    ListNode* n = Node(item);
    if (!n)
        return;
    m_tree.Delete(n, [this](ListNode* d) { BeforeDelete(d); });
    StructureChanged();
}

// Invalid ids are dropped, and the whole batch costs one StructureChanged instead of one for each
// item.
void MyTreeBase::DeleteItems(const std::vector<wxTreeItemId>& items)
{
    std::vector<ListNode*> nodes;
    nodes.reserve(items.size());
    for (const wxTreeItemId& item : items)
        if (ListNode* n = Node(item))
            nodes.push_back(n);
    if (nodes.empty())
        return;
    m_tree.DeleteMany(nodes, [this](ListNode* d) { BeforeDelete(d); });
    StructureChanged();
}

void MyTreeBase::DeleteChildren(const wxTreeItemId& item)
{
    ListNode* n = Node(item);
    if (!n)
        return;
    m_tree.DeleteChildren(n, [this](ListNode* d) { BeforeDelete(d); });
    StructureChanged();
}

void MyTreeBase::DeleteAllItems()
{
    m_tree.Clear([this](ListNode* d) { BeforeDelete(d); });
    // No row is left, so the old top row means nothing; a list filled again afterwards starts at
    // its top.
    m_firstRow = 0;
    StructureChanged();
}

size_t MyTreeBase::GetCount() const { return m_tree.Count(); }

size_t MyTreeBase::GetChildrenCount(const wxTreeItemId& item, bool recursively) const
{
    const ListNode* n = Node(item);
    if (!n)
        return 0;
    if (!recursively)
        return n->KidCount();
    // Walks the subtree with an explicit stack, so a deep tree cannot exhaust the call stack. Each
    // visited node adds its direct children, and only children with children of their own are
    // pushed. An item with 2 children, one of which has 3, gives 2 + 3 = 5.
    size_t count = 0;
    std::vector<const ListNode*> stack{n};
    while (!stack.empty()) {
        const ListNode* p = stack.back();
        stack.pop_back();
        count += p->KidCount();
        for (size_t i = 0; i < p->KidCount(); ++i)
            if (p->Kid(i)->HasKids())
                stack.push_back(p->Kid(i));
    }
    return count;
}

wxTreeItemId MyTreeBase::GetRootItem() const { return Id(m_tree.Root()); }

wxTreeItemId MyTreeBase::GetItemParent(const wxTreeItemId& item) const
{
    const ListNode* n = Node(item);
    return n ? Id(n->parent) : wxTreeItemId();
}

wxTreeItemId MyTreeBase::GetFirstChild(const wxTreeItemId& item, wxTreeItemIdValue& cookie) const
{
    // The cookie holds the index of the child that GetNextChild returns next, here 1. As it is a
    // plain index, inserting or deleting children during the walk makes it skip or repeat some.
    cookie = reinterpret_cast<wxTreeItemIdValue>(size_t(1));
    return Id(ListTree::FirstChild(Node(item)));
}

wxTreeItemId MyTreeBase::GetNextChild(const wxTreeItemId& item, wxTreeItemIdValue& cookie) const
{
    const ListNode* n = Node(item);
    const size_t i = reinterpret_cast<size_t>(cookie);
    // Ends the walk with an invalid id once the index reaches the child count. With 3 children the
    // cookie goes 1, 2, 3, and the call that finds 3 stops.
    if (!n || i >= n->KidCount())
        return {};
    cookie = reinterpret_cast<wxTreeItemIdValue>(i + 1);
    return Id(n->Kid(i));
}

wxTreeItemId MyTreeBase::GetLastChild(const wxTreeItemId& item) const
{
    return Id(ListTree::LastChild(Node(item)));
}

wxTreeItemId MyTreeBase::GetNextSibling(const wxTreeItemId& item) const
{
    return Id(ListTree::NextSibling(Node(item)));
}

wxTreeItemId MyTreeBase::GetPrevSibling(const wxTreeItemId& item) const
{
    return Id(ListTree::PrevSibling(Node(item)));
}

wxTreeItemId MyTreeBase::GetFirstVisibleItem() const { return Id(m_tree.RowAt(m_firstRow)); }

wxTreeItemId MyTreeBase::GetNextVisible(const wxTreeItemId& item) const
{
    // A negative row means that the item has no row, for example under a collapsed folder.
    // "Visible" here means having a row at all, even one scrolled out of view, unlike in
    // IsVisible.
    const long long row = m_tree.RowOf(Node(item));
    return row < 0 ? wxTreeItemId() : Id(m_tree.RowAt(size_t(row + 1)));
}

wxTreeItemId MyTreeBase::GetPrevVisible(const wxTreeItemId& item) const
{
    const long long row = m_tree.RowOf(Node(item));
    // Covers two cases at once: an item without a row, and the first row, which has none before
    // it.
    return row <= 0 ? wxTreeItemId() : Id(m_tree.RowAt(size_t(row - 1)));
}

bool MyTreeBase::IsVisible(const wxTreeItemId& item) const
{
    const long long row = m_tree.RowOf(Node(item));
    if (row < 0 || size_t(row) < m_firstRow)
        return false;
    const int h = GetClientSize().y;
    // A row that is cut off at the bottom still counts. With 20 pixel rows and a client height of
    // 195, the row 9 below the top starts at 180 and is visible; IsFullyVisible asks for a whole
    // row instead.
    return (long long)(size_t(row) - m_firstRow) * m_rowHeight < h;
}

bool MyTreeBase::IsFullyVisible(const wxTreeItemId& item) const
{
    const long long row = m_tree.RowOf(Node(item));
    return row >= 0 && size_t(row) >= m_firstRow && size_t(row) - m_firstRow < size_t(GetRowsPerPage());
}

long long MyTreeBase::GetItemRow(const wxTreeItemId& item) const { return m_tree.RowOf(Node(item)); }
wxTreeItemId MyTreeBase::GetItemAtRow(size_t row) const { return Id(m_tree.RowAt(row)); }

bool MyTreeBase::ItemHasChildren(const wxTreeItemId& item) const
{
    const ListNode* n = Node(item);
    // The flag gives a button to an item whose children have not been added yet, so that a handler
    // can fill it when it is expanded.
    return n && (n->HasKids() || n->hasButtonAnyway);
}

void MyTreeBase::SetItemHasChildren(const wxTreeItemId& item, bool has)
{
    if (ListNode* n = Node(item)) {
        n->hasButtonAnyway = has;
        RefreshItemRow(item);
    }
}

void MyTreeBase::Expand(const wxTreeItemId& item)
{
    ListNode* n = Node(item);
    if (!n || n->expanded)
        return;
    // A handler can veto here, and then nothing changes. It may also add children at this point,
    // but must not delete the item, because the node is used again right after.
    if (!SendTreeEvent(wxEVT_TREE_ITEM_EXPANDING, item))
        return;
    m_tree.SetExpanded(n, true);
    StructureChanged();
    SendTreeEvent(wxEVT_TREE_ITEM_EXPANDED, item);
}

void MyTreeBase::Collapse(const wxTreeItemId& item)
{
    ListNode* n = Node(item);
    // A hidden root stays open: collapsed, it would leave the list without rows and without a
    // button to open it again.
    if (!n || !n->expanded || (n == m_tree.Root() && m_tree.IsRootHidden()))
        return;
    if (!SendTreeEvent(wxEVT_TREE_ITEM_COLLAPSING, item))
        return;
    m_tree.SetExpanded(n, false);
    // The focus does not stay on a row that is no longer shown.
    if (m_tree.focused && m_tree.focused != n && ListTree::IsAncestor(n, m_tree.focused))
        m_tree.focused = n;
    StructureChanged();
    SendTreeEvent(wxEVT_TREE_ITEM_COLLAPSED, item);
}

void MyTreeBase::Toggle(const wxTreeItemId& item)
{
    if (IsExpanded(item))
        Collapse(item);
    else
        Expand(item);
}

void MyTreeBase::CollapseAll()
{
    ListNode* root = m_tree.Root();
    if (!root)
        return;
    // Folders are closed directly in the model, without collapsing events, so no handler can veto.
    // The root itself keeps its state.
    std::vector<ListNode*> stack{root};
    while (!stack.empty()) {
        ListNode* p = stack.back();
        stack.pop_back();
        if (p != root)
            m_tree.SetExpanded(p, false);
        for (size_t i = 0; i < p->KidCount(); ++i)
            if (p->Kid(i)->HasKids())
                stack.push_back(p->Kid(i));
    }
    // A focus that lost its row climbs to its ancestor just below the root, the nearest one sure
    // to survive the collapse. A focus on root/A/B/C ends up on A.
    if (m_tree.focused && m_tree.RowOf(m_tree.focused) < 0) {
        ListNode* f = m_tree.focused;
        while (f->parent && f->parent != root)
            f = f->parent;
        m_tree.focused = f;
    }
    StructureChanged();
}

bool MyTreeBase::IsExpanded(const wxTreeItemId& item) const
{
    const ListNode* n = Node(item);
    return n && n->expanded;
}

wxString MyTreeBase::GetItemText(const wxTreeItemId& item) const
{
    const ListNode* n = Node(item);
    return n ? n->Text() : wxString();
}

void MyTreeBase::SetItemText(const wxTreeItemId& item, const wxString& text)
{
    if (ListNode* n = Node(item)) {
        n->SetText(text);
        RefreshItemRow(item);
    }
}

int MyTreeBase::GetItemImage(const wxTreeItemId& item, wxTreeItemIcon which) const
{
    const ListNode* n = Node(item);
    // One image index is kept for each item, for the normal state; asking for any other state
    // gives -1.
    return n && which == wxTreeItemIcon_Normal ? n->image : -1;
}

void MyTreeBase::SetItemImage(const wxTreeItemId& item, int image, wxTreeItemIcon which)
{
    ListNode* n = Node(item);
    if (!n || which != wxTreeItemIcon_Normal || n->image == image)
        return;
    n->image = image;
    RefreshItemRow(item);
}

wxTreeItemData* MyTreeBase::GetItemData(const wxTreeItemId& item) const
{
    const ListNode* n = Node(item);
    return n ? static_cast<wxTreeItemData*>(n->data) : nullptr;
}

void MyTreeBase::SetItemData(const wxTreeItemId& item, wxTreeItemData* data)
{
    ListNode* n = Node(item);
    // The data belongs to the tree as soon as it is passed in, so it is freed here when there is
    // no item to hold it.
    if (!n) {
        delete data;
        return;
    }
    // Setting the pointer that is already there must not free it, or the node would keep a
    // dangling one.
    if (n->data != data)
        delete static_cast<wxTreeItemData*>(n->data);
    n->data = data;
    if (data)
        data->SetId(item);
}

void MyTreeBase::SetItemBold(const wxTreeItemId& item, bool bold)
{
    if (ListNode* n = Node(item); n && n->bold != bold) {
        n->bold = bold;
        RefreshItemRow(item);
    }
}

bool MyTreeBase::IsBold(const wxTreeItemId& item) const
{
    const ListNode* n = Node(item);
    return n && n->bold;
}

void MyTreeBase::SetItemTextColour(const wxTreeItemId& item, const wxColour& colour)
{
    if (Extra* e = ExtraOf(Node(item), true)) {
        e->fg = colour;
        RefreshItemRow(item);
    }
}

wxColour MyTreeBase::GetItemTextColour(const wxTreeItemId& item) const
{
    const Extra* e = ExtraOf(Node(item), false);
    // An item whose colour was never set gives an invalid colour, so callers test IsOk before they
    // use it.
    return e ? e->fg : wxColour();
}

void MyTreeBase::SetItemBackgroundColour(const wxTreeItemId& item, const wxColour& colour)
{
    if (Extra* e = ExtraOf(Node(item), true)) {
        e->bg = colour;
        RefreshItemRow(item);
    }
}

wxColour MyTreeBase::GetItemBackgroundColour(const wxTreeItemId& item) const
{
    const Extra* e = ExtraOf(Node(item), false);
    return e ? e->bg : wxColour();
}

void MyTreeBase::SetItemFont(const wxTreeItemId& item, const wxFont& font)
{
    if (Extra* e = ExtraOf(Node(item), true)) {
        e->font = font;
        RefreshItemRow(item);
    }
}

wxFont MyTreeBase::GetItemFont(const wxTreeItemId& item) const
{
    const Extra* e = ExtraOf(Node(item), false);
    return e ? e->font : wxFont();
}

void MyTreeBase::SetItemDropHighlight(const wxTreeItemId& item, bool highlight)
{
    if (ListNode* n = Node(item); n && n->dropHighlight != highlight) {
        n->dropHighlight = highlight;
        RefreshItemRow(item);
    }
}

bool MyTreeBase::IsDropHighlighted(const wxTreeItemId& item) const
{
    const ListNode* n = Node(item);
    return n && n->dropHighlight;
}

// ---- Selection ------------------------------------------------------------

size_t MyTreeBase::GetSelections(wxArrayTreeItemIds& selections) const
{
    selections.clear();
    for (ListNode* n : m_tree.Selections())
        selections.Add(Id(n));
    return selections.size();
}

std::vector<wxTreeItemId> MyTreeBase::GetSelectedMarked() const
{
    std::vector<wxTreeItemId> out;
    out.reserve(m_tree.SelectedMarked().size());
    for (ListNode* n : m_tree.SelectedMarked())
        out.push_back(Id(n));
    return out;
}

wxTreeItemId MyTreeBase::GetSelection() const
{
    // With several rows selected, the focused one is the answer if it is among them; otherwise the
    // first of the model's selection is taken, and an invalid id when nothing is selected.
    if (m_tree.focused && m_tree.focused->selected)
        return Id(m_tree.focused);
    const auto all = m_tree.Selections();
    return all.empty() ? wxTreeItemId() : Id(all.front());
}

bool MyTreeBase::SendTreeEvent(wxEventType type, const wxTreeItemId& item, const wxTreeItemId& old, wxPoint point)
{
    // The event is handled before this returns, so handlers can change the tree while the caller
    // waits. False means that a handler vetoed, which callers respect only for the "-ing" events
    // sent before a change.
    wxTreeEvent ev(type, GetId());
    ev.SetEventObject(this);
    ev.SetItem(item);
    ev.SetOldItem(old);
    if (point != wxDefaultPosition)
        ev.SetPoint(point);
    GetEventHandler()->ProcessEvent(ev);
    return ev.IsAllowed();
}

void MyTreeBase::SelectRange(ListNode* from, ListNode* to, bool add)
{
    if (!add)
        m_tree.UnselectAll();
    long long a = m_tree.RowOf(from);
    long long b = m_tree.RowOf(to);
    // When either end has no row, for example an anchor inside a folder since collapsed, there is
    // no range to span and only the target is selected.
    if (a < 0 || b < 0) {
        m_tree.Select(to, true);
        return;
    }
    // The anchor may lie below the target: from row 7 to row 3 the loop still runs 3 to 7.
    if (a > b)
        std::swap(a, b);
    for (long long r = a; r <= b; ++r)
        m_tree.Select(m_tree.RowAt(size_t(r)), true);
}

// False is returned only when a handler vetoed, and callers then leave the focus and the scroll
// position alone. A null target or no operation counts as success.
bool MyTreeBase::ChangeSelection(ListNode* target, SelectOp op)
{
    if (!target || op == SelectOp::None)
        return true;
    // Remembered before anything moves, since both selection events report the previously focused
    // item.
    ListNode* old = m_tree.focused;
    if (op == SelectOp::FocusOnly) {
        m_tree.focused = target;
        Refresh(false);
        return true;
    }
    // Without multiple selection, toggles and ranges turn into a plain selection. FocusOnly has
    // been dealt with above and so stays free of events in both modes.
    if (!HasFlag(wxTR_MULTIPLE))
        op = SelectOp::Only;
    if (!SendTreeEvent(wxEVT_TREE_SEL_CHANGING, Id(target), Id(old)))
        return false;
    switch (op) {
    case SelectOp::Toggle:
        m_tree.Select(target, !target->selected);
        m_tree.anchor = target;
        break;
    case SelectOp::Range:
    case SelectOp::RangeAdd:
        // The anchor stays put during range selection, so successive ranges pivot on the same row:
        // from anchor 2, a range to 5 selects 2 to 5, and then one to 1 selects 1 to 2. Without an
        // anchor the target serves as both ends and becomes the anchor.
        SelectRange(m_tree.anchor ? m_tree.anchor : target, target, op == SelectOp::RangeAdd);
        if (!m_tree.anchor)
            m_tree.anchor = target;
        break;
    default:
        m_tree.UnselectAll();
        m_tree.Select(target, true);
        m_tree.anchor = target;
        break;
    }
    m_tree.focused = target;
    Refresh(false);
    SendTreeEvent(wxEVT_TREE_SEL_CHANGED, Id(target), Id(old));
    return true;
}

void MyTreeBase::SelectItem(const wxTreeItemId& item, bool select)
{
    ListNode* n = Node(item);
    if (!n)
        return;
    // In single mode selecting also moves the focus, through ChangeSelection. In multiple mode
    // below, the item changes on its own: the other rows and the focus stay as they are.
    if (!HasFlag(wxTR_MULTIPLE)) {
        if (select)
            ChangeSelection(n, SelectOp::Only);
        else if (n->selected)
            UnselectItem(item);
        return;
    }
    if (n->selected == select)
        return;
    if (!SendTreeEvent(wxEVT_TREE_SEL_CHANGING, item, Id(m_tree.focused)))
        return;
    m_tree.Select(n, select);
    if (select)
        m_tree.anchor = n;
    RefreshItemRow(item);
    SendTreeEvent(wxEVT_TREE_SEL_CHANGED, item, Id(m_tree.focused));
}

void MyTreeBase::UnselectItem(const wxTreeItemId& item)
{
    ListNode* n = Node(item);
    if (!n || !n->selected)
        return;
    if (!SendTreeEvent(wxEVT_TREE_SEL_CHANGING, item, Id(m_tree.focused)))
        return;
    m_tree.Select(n, false);
    RefreshItemRow(item);
    SendTreeEvent(wxEVT_TREE_SEL_CHANGED, item, Id(m_tree.focused));
}

void MyTreeBase::ToggleItemSelection(const wxTreeItemId& item)
{
    if (const ListNode* n = Node(item))
        SelectItem(item, !n->selected);
}

void MyTreeBase::SelectChildren(const wxTreeItemId& parent)
{
    ListNode* p = Node(parent);
    if (!p)
        return;
    // Replaces the selection with the direct children only. No changing event is sent, so this
    // cannot be vetoed; one changed event reports the whole set.
    m_tree.UnselectAll();
    for (size_t i = 0; i < p->KidCount(); ++i)
        m_tree.Select(p->Kid(i), true);
    Refresh(false);
    SendTreeEvent(wxEVT_TREE_SEL_CHANGED, Id(m_tree.focused), wxTreeItemId());
}

void MyTreeBase::UnselectAll()
{
    // Does nothing on an empty selection, which saves a repaint. No selection event is sent, so
    // callers that depend on one must tell their listeners themselves.
    if (m_tree.SelectedCount() == 0)
        return;
    m_tree.UnselectAll();
    Refresh(false);
}

bool MyTreeBase::IsSelected(const wxTreeItemId& item) const
{
    const ListNode* n = Node(item);
    return n && n->selected;
}

wxTreeItemId MyTreeBase::GetFocusedItem() const { return Id(m_tree.focused); }

void MyTreeBase::SetFocusedItem(const wxTreeItemId& item)
{
    ListNode* n = Node(item);
    if (n == m_tree.focused)
        return;
    // The old focus is kept because two rows need repainting: the one that loses the mark and the
    // one that gains it. Selection and anchor are untouched, and no event is sent.
    ListNode* old = m_tree.focused;
    m_tree.focused = n;
    RefreshItemRow(Id(old));
    RefreshItemRow(item);
}

void MyTreeBase::ClearFocusedItem() { SetFocusedItem(wxTreeItemId()); }

void MyTreeBase::FocusAndShow(ListNode* node)
{
    if (!node)
        return;
    m_tree.focused = node;
    EnsureVisible(Id(node));
    Refresh(false);
}

// ---- Scrolling and geometry ----------------------------------------------

bool MyTreeBase::ReorderChildren(const wxTreeItemId& parent, const std::vector<wxTreeItemId>& order)
{
    std::vector<ListNode*> nodes;
    nodes.reserve(order.size());
    for (const wxTreeItemId& item : order)
        nodes.push_back(Node(item));
    // A refused order, judged by the model, leaves the view as it was and is reported as false.
    if (!m_tree.Reorder(Node(parent), nodes))
        return false;
    StructureChanged();
    return true;
}

void MyTreeBase::StructureChanged()
{
    // Fewer rows can leave the top row past the last useful position, so it is clamped before
    // anything reads it. The scroll bars are only scheduled, which lets a loop of inserts share
    // one update; OnPaint or ScrollToRowFrom carries out an update still pending.
    m_firstRow = ClampFirstRow((long long)m_firstRow, m_tree.RowCount(), GetClientSize().y, m_rowHeight);
    m_scrollbars.ScheduleUpdate();
    Refresh(false);
}

void MyTreeBase::ScrollHorizontallyTo(int x)
{
    const int content = m_scrollbars.ContentWidth();
    // Keeps the offset between 0 and the hidden width: content of 500 in a client width of 300
    // allows up to 200. Content narrower than the window allows only 0; the inner max keeps
    // clamp's upper bound from falling below its lower one.
    x = std::clamp(x, 0, std::max(0, content - GetClientSize().x));
    if (x == m_scrollX)
        return;
    m_scrollX = x;
    SetScrollPos(wxHORIZONTAL, x);
    Refresh(false);
    UpdateHoverRects();
}

int MyTreeBase::GetRowsPerPage() const { return FullRowsPerPage(GetClientSize().y, m_rowHeight); }

void MyTreeBase::ScrollToRow(long long firstRow)
{
    ScrollToRowFrom(firstRow, true);
}

// The flag tells who scrolled. For the pointer the preview follows the row now under it, while for
// keys and program calls it is dropped.
void MyTreeBase::ScrollToRowFrom(long long firstRow, bool byPointer)
{
    const size_t first = ClampFirstRow(firstRow, m_tree.RowCount(), GetClientSize().y, m_rowHeight);
    if (first == m_firstRow)
        return;
    m_firstRow = first;
    // While an update is pending the bar's range may still belong to an older row count, so the
    // whole bar is set rather than just its position.
    if (m_scrollbars.IsUpdatePending()) {
        m_scrollbars.UpdateScrollbar();
    } else {
        SetScrollPos(wxVERTICAL, int(m_firstRow));
        // Other rows in view may be narrower or wider.
        m_scrollbars.UpdateHorizontalScrollbar();
    }
    Refresh(false);
    UpdateHoverRects();
    if (byPointer) {
        // Forced, because the pointer has not moved although the row beneath it has.
        UpdateHoverPreview(true);
        return;
    }
    // Scrolled to show the focused row (keys, the program): the row that
    // slid under a resting pointer is not what the user points at.
    StopHoverTimer();
    // Records where the pointer rests, so that UpdateHoverPreview sees no movement and starts no
    // preview until the user really moves the mouse.
    if (IsShownOnScreen())
        m_lastMouse = ScreenToClient(wxGetMousePosition());
}

void MyTreeBase::EnsureVisible(const wxTreeItemId& item)
{
    ListNode* n = Node(item);
    if (!n)
        return;
    // Rows under a collapsed folder are shown by expanding it.
    for (ListNode* p = n->parent; p && p != m_tree.Root(); p = p->parent)
        if (!p->expanded)
            Expand(Id(p));
    const long long row = m_tree.RowOf(n);
    // An expansion above can be vetoed, and a hidden root has no row, so the item may still have
    // nowhere to scroll to.
    if (row < 0)
        return;
    ScrollToRowFrom((long long)FirstRowToShow(size_t(row), m_firstRow, m_tree.RowCount(), GetClientSize().y,
                                              m_rowHeight),
                    false);
    // A deep row's label starts out of view: bring its start in.
    const int textX = TextX(n);
    // Scrolls sideways only if the label starts left of the window or too near its right edge.
    // Adding the current offset turns the window position into a content position: a label at 500
    // with offset 40 lies at 540, and the target is a few line steps before that.
    if (textX < 0 || textX > GetClientSize().x - Dip(TreeScrollbars::kLabelRoom) / 2) {
        m_scrollbars.UpdateHorizontalScrollbar();
        ScrollHorizontallyTo(textX + m_scrollX - Dip(3 * TreeScrollbars::kHorizontalLine));
    }
}

void MyTreeBase::ScrollTo(const wxTreeItemId& item)
{
    const long long row = m_tree.RowOf(Node(item));
    // Puts the item at the top of the view, as far as the end of the list allows, whereas
    // EnsureVisible asks for a top row computed from the current one.
    if (row >= 0)
        ScrollToRow(row);
}

wxRect MyTreeBase::RowRect(long long row) const
{
    // Rows above the view get a negative y. With top row 10 and 20 pixel rows, row 12 starts at
    // 40. The rectangle is one pixel shorter than the row, so code that repaints a whole row has
    // to use the full height.
    const int y = int((row - (long long)m_firstRow) * m_rowHeight);
    return {0, y, GetClientSize().x, m_rowHeight - 1};
}

int MyTreeBase::TextX(const ListNode* node) const
{
    const int level = std::max(0, m_tree.Level(node));
    // At 100 % scale, with an indent of 19 and buttons, level 2 gives 24 + 38 + 19 + 8 = 89, less
    // the horizontal offset. ExpanderCell and the painted row must agree with this, or clicks land
    // beside what is drawn.
    return Dip(24) + level * int(m_indent) + (HasButtons() ? int(m_indent) + Dip(8) : 0) - m_scrollX;
}

KitRect MyTreeBase::ExpanderCell(const ListNode* node, const wxRect& row) const
{
    // Uses the same level steps as TextX: level 2 at 100 % scale and indent 19 starts at 4 + 38 =
    // 42 and ends at 61, left of the text position 89.
    const int level = std::max(0, m_tree.Level(node));
    return {Dip(4) + level * int(m_indent) - m_scrollX, row.y, int(m_indent), row.height};
}

wxTreeItemId MyTreeBase::HitTest(const wxPoint& p, int& flags) const
{
    flags = 0;
    const wxSize cs = GetClientSize();
    // Tested before the division below, which rounds toward zero: a y of -5 would otherwise count
    // as the first row.
    if (p.y < 0) {
        flags = wxTREE_HITTEST_ABOVE;
        return {};
    }
    if (p.x < 0 || p.x >= cs.x) {
        flags = p.x < 0 ? wxTREE_HITTEST_TOLEFT : wxTREE_HITTEST_TORIGHT;
        return {};
    }
    // With top row 10 and 20 pixel rows, a y of 45 gives row 12. The max avoids a division by zero
    // while no row height is set.
    const size_t row = m_firstRow + size_t(p.y / std::max(1, m_rowHeight));
    ListNode* n = m_tree.RowAt(row);
    if (!n) {
        flags = wxTREE_HITTEST_BELOW | wxTREE_HITTEST_NOWHERE;
        return {};
    }
    const wxRect R = RowRect((long long)row);
    // The button is checked before the row is laid out, and only on rows that have one; elsewhere
    // the same spot counts as indent.
    if (HasButtons() && (n->HasKids() || n->hasButtonAnyway) && ExpanderCell(n, R).Contains({p.x, p.y})) {
        flags = wxTREE_HITTEST_ONITEMBUTTON;
        return Id(n);
    }
    const TreeRowLayout L = m_painter->LayoutRow(Id(n), TextX(n), R, GetItemDrawInfo(Id(n)));
    // The zones run from left to right, indent, icon, label and the rest, so each later test can
    // rely on the earlier ones having failed.
    if (p.x >= L.iconX && p.x < L.iconX + Dip(16))
        flags = wxTREE_HITTEST_ONITEMICON;
    else if (p.x < L.iconX)
        flags = wxTREE_HITTEST_ONITEMINDENT;
    else if (p.x < L.textRight)
        flags = wxTREE_HITTEST_ONITEMLABEL;
    else
        flags = wxTREE_HITTEST_ONITEMRIGHT;
    return Id(n);
}

bool MyTreeBase::GetBoundingRect(const wxTreeItemId& item, wxRect& rect, bool textOnly) const
{
    // Succeeds for any item that has a row, even one scrolled out of view, whose rectangle then
    // lies outside the client area. The text rectangle reaches from the label's start to the right
    // edge, not just to the end of the text.
    const ListNode* n = Node(item);
    const long long row = m_tree.RowOf(n);
    if (row < 0)
        return false;
    const wxRect R = RowRect(row);
    if (!textOnly) {
        rect = wxRect(0, R.y, R.width, m_rowHeight);
        return true;
    }
    const int x = TextX(n);
    rect = wxRect(x, R.y, std::max(0, R.width - x), m_rowHeight);
    return true;
}

void MyTreeBase::SetIndent(unsigned indent)
{
    m_indent = indent;
    Refresh(false);
}

// ---- The list base's own operations ----------------------------------------

void MyTreeBase::ChangeNumberIcon() { wxFAIL_MSG("MyTreeBase !!!"); }
void MyTreeBase::ResetNumberIcon() { wxFAIL_MSG("MyTreeBase !!!"); }
// OnDpiChanged and OnSysColours call this, so a list that can receive those events needs its own
// version; this one only asserts.
void MyTreeBase::CreateImageList() { wxFAIL_MSG("MyTreeBase !!!"); }
TreeItemDrawInfo MyTreeBase::GetItemDrawInfo(const wxTreeItemId&) const { return {}; }
void MyTreeBase::OnItemDeleted(const wxTreeItemId&) {}

void MyTreeBase::OnStarClick(const wxTreeItemId& item)
{
    wxTreeEvent ev(EVT_TREE_STAR_CLICK, GetId());
    ev.SetEventObject(this);
    ev.SetItem(item);
    GetEventHandler()->ProcessEvent(ev);
}

void MyTreeBase::BuildImageList(const std::vector<int>& kinds, int extra)
{
    m_images.clear();
    // Images are indexed by their position in kinds, not by the kind number. The extra slots that
    // follow start as copies of the first image: 3 kinds and 2 extras give 5 images, with 3 and 4
    // equal to 0. With no kinds the list stays empty.
    for (int kind : kinds)
        m_images.push_back(GetClipTypeIcon(kind, int(Live().ToolbarSettings2)));
    for (int i = 0; i < extra && !m_images.empty(); ++i)
        m_images.push_back(m_images.front());
    Refresh(false);
}

int MyTreeBase::GetListRowHeight()
{
    if (g_rowHeightPreview != 0)
        return g_rowHeightPreview;
    // Passing false keeps wxWidgets from creating a configuration object just for this read.
    // Without one the height setting is 15, and a stored value is clamped before use.
    const wxConfigBase* config = wxConfigBase::Get(false);
    return ClampListRowHeight(config ? config->ReadLong("/Options/ListRowHeight", 15) : 15);
}

void MyTreeBase::SetListRowHeightPreview(int value)
{
    // A value from 10 to 20 starts the preview and anything else ends it: 12 is used as it is,
    // while 0 or 25 goes back to the stored option. Lists already open change only when
    // UpdateRowHeight runs on them.
    g_rowHeightPreview = value >= 10 && value <= 20 ? value : 0;
}

void MyTreeBase::UpdateRowHeight()
{
    // The row the keyboard is on stays in view when the rows change their
    // height (a scale tried in the options and given up): the same first
    // row shown at another height would move it out of sight.
    const wxTreeItemId focused = GetFocusedItem();
    // Judged with the old height, before it changes. A focused row that was already scrolled away
    // is left there, and on the first call there is no old height to judge by.
    const bool keep = focused.IsOk() && m_rowHeight > 0 && IsVisible(focused);
    m_painter->ForgetLabelWidth();
    const int charHeight = GetCharHeight();
    const int before = m_rowHeight;
    // A fixed height set for this list wins over both the option and the font.
    m_rowHeight = m_fixedRowHeight > 0
                      ? m_fixedRowHeight
                      : ListRowHeightPx(charHeight, GetListRowHeight(), [this](int n) { return Dip(n); });
    // SetFont can bring us here before the window is created, when there are no scroll bars to
    // set.
    if (GetHandle())
        m_scrollbars.UpdateScrollbar();
    if (keep && m_rowHeight != before)
        EnsureVisible(focused);
    Refresh(false);
}

// Styles 1 and 2 take pictures from the resource archive, recoloured and cached, and ignore the
// colour argument. Other styles take a 16 by 16 symbol in the given colour or, if that is invalid,
// in the kind's own.
wxBitmapBundle MyTreeBase::GetClipTypeIcon(int kind, int style, const wxColour& colour)
{
    if (style == 1 || style == 2) {
        // The pictures are drawn in the light theme's colours: they take the
        // current theme's, so the cache follows the theme too.
        static std::map<std::pair<int, wxUint32>, wxBitmapBundle> pictures;
        // Kinds outside 0 to 7 share one cache entry; they also share the "unknown" picture, so
        // nothing is mixed up.
        const int kindKey = kind >= 0 && kind <= 7 ? kind : -1;
        const ThemeColour to = GetUiTheme().*KindRole(kindKey);
        // The three colour bytes are packed into one number, so red 1, green 2, blue 3 becomes
        // 0x010203. A theme switch gives a new key, and the entries of the former theme stay for
        // switching back.
        const auto key = std::make_pair(kindKey, wxUint32(to.r) << 16 | wxUint32(to.g) << 8 | to.b);
        auto it = pictures.find(key);
        if (it == pictures.end()) {
            wxImage img = LoadImageFromResources(
                g_resourceArchiveUrl, wxString("icons/cliptype/") + KindPictureName(kind) + ".png");
            ToolbarIcons::RecolourPicture(img, UiTheme(false).*KindRole(kindKey), to);
            // A picture that cannot be loaded is stored as an empty bundle, so the archive is not
            // searched again at each request.
            it = pictures.emplace(key, img.IsOk() ? wxBitmapBundle(wxBitmap(img)) : wxBitmapBundle()).first;
        }
        return it->second;
    }
    return FluentIcons::Get(KindIcon(kind), colour.IsOk() ? colour : KindColour(kind), wxSize(16, 16));
}

void MyTreeBase::StopHoverTimer()
{
    m_hoverTimer.Stop();
    // Clearing the candidate matters as much as stopping the timer: UpdateHoverPreview starts the
    // timer only for a differing rectangle, so a stale one would keep the same row from getting a
    // preview again.
    m_hoverCandidate = wxRect();
}

wxRect MyTreeBase::GetTextAreaRect() const
{
    // The result is in screen coordinates, unlike RowRect and GetBoundingRect, which use client
    // coordinates.
    const wxPoint origin = ClientToScreen(wxPoint(0, 0));
    const wxSize cs = GetClientSize();
    const bool scrollbarShown = m_tree.RowCount() > size_t(GetRowsPerPage());
    const int width = TextAreaWidth(cs.x, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), scrollbarShown,
                                    Live().ShowShortcutLabelsOnRight, m_painter->GetShortcutLabelWidth(),
                                    [this](int n) { return Dip(n); });
    return {origin.x, origin.y, width, cs.y};
}

void MyTreeBase::RefreshItemRow(const wxTreeItemId& item)
{
    // Rows without a place in the view are skipped, so setters may call this for any item, a
    // collapsed or invalid one included.
    const long long row = m_tree.RowOf(Node(item));
    if (row < 0 || size_t(row) < m_firstRow)
        return;
    const wxRect R = RowRect(row);
    if (R.y >= GetClientSize().y)
        return;
    RefreshRect(wxRect(0, R.y, R.width, m_rowHeight), false);
}

// ---- Painting ---------------------------------------------------------------

wxRect MyTreeBase::GetStarRect(const wxTreeItemId& item) const { return m_painter->GetStarRect(item); }

size_t MyTreeBase::DrawRows(wxDC& dc, const wxRect& update) { return m_painter->DrawRows(dc, update); }

void MyTreeBase::OnPaint(wxPaintEvent&)
{
    // Created before any early return: a paint event needs its paint DC, or on Windows the area
    // stays invalid and paint events keep coming.
    wxAutoBufferedPaintDC dc(this);
    if (m_scrollbars.IsUpdatePending())
        m_scrollbars.UpdateScrollbar();
    // GTK's overlay scroll bar lies beside the client area; its fade
    // repaints only that strip, which holds no row.
    const wxRect update = GetUpdateClientRect().Intersect(GetClientRect());
    if (update.IsEmpty())
        return;
    // Scrolling or new rows may have changed what lies under the pointer, so the hover rectangles
    // are settled before the rows are drawn with them. They request further repaints only when
    // they differ, so painting comes to rest.
    UpdateHoverRects();
    DrawRows(dc, update);
}

// ---- Keyboard ----------------------------------------------------------------

void MyTreeBase::OnKeyDown(wxKeyEvent& event)
{
    StopHoverTimer();
    wxTreeEvent te(wxEVT_TREE_KEY_DOWN, GetId());
    te.SetEventObject(this);
    te.SetKeyEvent(event);
    // The owner sees the key first, and a handled key skips all the built-in navigation below.
    if (GetEventHandler()->ProcessEvent(te))
        return;

    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown();
    const bool shift = event.ShiftDown();
    // Read only now, because the handler above may have moved the focus or deleted rows.
    ListNode* focused = m_tree.focused;

    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        if (focused)
            SendTreeEvent(wxEVT_TREE_ITEM_ACTIVATED, Id(focused));
        return;
    }
    if (key == WXK_MENU || (key == WXK_F10 && shift)) {
        if (focused) {
            // Scrolls first, so that the menu point computed from the row lies inside the window.
            // The point is the start of the label at half the row's height.
            EnsureVisible(Id(focused));
            const wxRect R = RowRect(m_tree.RowOf(focused));
            SendTreeEvent(wxEVT_TREE_ITEM_MENU, Id(focused), {}, wxPoint(TextX(focused), R.y + R.height / 2));
        }
        return;
    }
    // Right opens a closed folder, and on an open one goes to its first child. Left closes an open
    // folder, and otherwise goes to the parent unless that is the hidden root. Either key is used
    // up here even when there is nowhere to go.
    if ((key == WXK_LEFT || key == WXK_NUMPAD_LEFT || key == WXK_RIGHT || key == WXK_NUMPAD_RIGHT) && focused) {
        const bool right = key == WXK_RIGHT || key == WXK_NUMPAD_RIGHT;
        ListNode* target = nullptr;
        if (right) {
            if (focused->HasKids() && !focused->expanded)
                Expand(Id(focused));
            else if (focused->HasKids())
                target = ListTree::FirstChild(focused);
        } else if (focused->expanded && focused->HasKids()) {
            Collapse(Id(focused));
        } else if (focused->parent && (focused->parent != m_tree.Root() || !m_tree.IsRootHidden())) {
            target = focused->parent;
        }
        // The selection is asked for first; after a veto the focus stays where it was.
        if (target && ChangeSelection(target, SelectOp::Only))
            FocusAndShow(target);
        return;
    }

    ListKey k = ListKey::Other;
    switch (key) {
    case WXK_UP:
    case WXK_NUMPAD_UP: k = ListKey::Up; break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN: k = ListKey::Down; break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP: k = ListKey::PageUp; break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN: k = ListKey::PageDown; break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME: k = ListKey::Home; break;
    case WXK_END:
    case WXK_NUMPAD_END: k = ListKey::End; break;
    case WXK_SPACE: k = ListKey::Space; break;
    default: break;
    }
    const KeyMove m = KeyRule(k, ctrl, shift, m_tree.RowOf(focused), m_tree.RowCount(), GetRowsPerPage(),
                              HasFlag(wxTR_MULTIPLE));
    if (!m.handled) {
        // Keys without a rule here are passed on, so that default handling, such as turning them
        // into character events, still takes place.
        event.Skip();
        return;
    }
    ListNode* target = m_tree.RowAt(size_t(m.row));
    if (ChangeSelection(target, m.op))
        FocusAndShow(target);
}

// ---- Mouse ---------------------------------------------------------------------

void MyTreeBase::OnLeave(wxMouseEvent& event)
{
    StopHoverTimer();
    // No real pointer position equals this value, so coming back at the very same spot counts as a
    // move and can start a preview.
    m_lastMouse = wxDefaultPosition;
    if (!m_hoveredRow.IsEmpty())
        RefreshRect(m_hoveredRow, false);
    if (!m_hoveredStar.IsEmpty())
        RefreshRect(m_hoveredStar, false);
    m_hoveredRow = wxRect();
    m_hoveredStar = wxRect();
    event.Skip();
}

void MyTreeBase::OnFocus(wxFocusEvent& event)
{
    // Losing the focus cancels a waiting preview. Both focus events repaint, and both are skipped
    // so that the toolkit's own focus handling still runs.
    if (event.GetEventType() == wxEVT_KILL_FOCUS)
        StopHoverTimer();
    Refresh(false);
    event.Skip();
}

void MyTreeBase::OnDpiChanged(wxDPIChangedEvent& event)
{
    CreateImageList();
    UpdateRowHeight();
    // The hover rectangles are in pixels of the old scale. Emptied, they are worked out again by
    // the next paint.
    m_hoveredRow = wxRect();
    m_hoveredStar = wxRect();
    Refresh(false);
    event.Skip();
}

void MyTreeBase::OnSysColours(wxSysColourChangedEvent& event)
{
    CreateImageList();
    Refresh(false);
    event.Skip();
}

// ---- Hover -----------------------------------------------------------------------

void MyTreeBase::UpdateHoverRects()
{
    if (!IsShownOnScreen())
        return;
    const wxPoint screen = wxGetMousePosition();
    const wxPoint p = ScreenToClient(screen);
    wxRect newRow, newStar;
    // Asking for the window at the point rules out a pointer that is over the list's area but on
    // another window lying on top of it.
    if (IsShownOnScreen() && GetClientRect().Contains(p) && wxFindWindowAtPoint(screen) == this) {
        const wxTreeItemId item = HitTest(p);
        if (item.IsOk()) {
            const wxRect R = RowRect(m_tree.RowOf(Node(item)));
            newRow = R;
            if (GetItemDrawInfo(item).hasStarBox) {
                const wxRect star = GetStarRect(item);
                if (star.Contains(p))
                    newStar = star;
            }
        }
    }
    if (newRow != m_hoveredRow) {
        if (!m_hoveredRow.IsEmpty())
            RefreshRect(wxRect(m_hoveredRow.x, m_hoveredRow.y, m_hoveredRow.width, m_hoveredRow.height + 1), false);
        m_hoveredRow = newRow;
        if (!newRow.IsEmpty())
            RefreshRect(wxRect(newRow.x, newRow.y, newRow.width, newRow.height + 1), false);
    }
    if (newStar != m_hoveredStar) {
        if (!m_hoveredStar.IsEmpty())
            RefreshRect(m_hoveredStar, false);
        m_hoveredStar = newStar;
        if (!newStar.IsEmpty())
            RefreshRect(newStar, false);
    }
}

wxTreeItemId MyTreeBase::GetHoverPreviewItem() const
{
    const LiveOptions& lo = Live();
    // Both options are needed. The checks that follow go from settings and host to window state
    // and pointer position, and any failure gives an invalid item, which means no preview.
    if (!lo.ShowTooltipInMainWindow || !lo.ShowTooltipOnHover)
        return {};
    const ListHost& h = ActiveListHost();
    if (h.hoverPreviewAllowed && !h.hoverPreviewAllowed(this))
        return {};
    if (!IsShownOnScreen())
        return {};
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(const_cast<MyTreeBase*>(this)));
    // No preview while another window is active, or while some window holds the mouse, as during a
    // drag.
    if (!top || !top->IsActive() || GetCapture())
        return {};
    const wxMouseState ms = wxGetMouseState();
    // A held button or modifier means the user is clicking, dragging or extending a selection, and
    // a preview would get in the way.
    if (ms.LeftIsDown() || ms.MiddleIsDown() || ms.RightIsDown() || ms.Aux1IsDown() || ms.Aux2IsDown() ||
        ms.ControlDown() || ms.ShiftDown() || ms.AltDown() || ms.MetaDown())
        return {};
    const wxPoint screen = ms.GetPosition();
    if (wxFindWindowAtPoint(screen) != this)
        return {};
    const wxPoint p = ScreenToClient(screen);
    if (!GetClientRect().Contains(p))
        return {};
    return HitTest(p);
}

void MyTreeBase::UpdateHoverPreview(bool force)
{
    if (!IsShownOnScreen()) {
        StopHoverTimer();
        return;
    }
    const wxPoint p = ScreenToClient(wxGetMousePosition());
    // Motion events can arrive without any movement; they must not bring up a preview over a
    // pointer at rest.
    if (!force && p == m_lastMouse)
        return;
    m_lastMouse = p;
    const wxTreeItemId item = GetHoverPreviewItem();
    wxRect text;
    if (!item.IsOk() || !GetBoundingRect(item, text, true)) {
        StopHoverTimer();
        return;
    }
    // Moving within one row leaves its timer running, so the preview is due 300 ms after the row
    // was entered, not after the last movement. Another row, or a forced call, starts the wait
    // anew.
    if (force || text != m_hoverCandidate) {
        m_hoverTimer.Stop();
        m_hoverCandidate = text;
        m_hoverTimer.StartOnce(300);
    }
}

void MyTreeBase::OnHoverTimer(wxTimerEvent&)
{
    const wxTreeItemId item = GetHoverPreviewItem();
    wxRect text;
    // All conditions are checked again, as much can change in 300 ms. A rectangle that differs
    // from the candidate means another row is under the pointer or the list has moved, so the
    // preview is dropped.
    if (!item.IsOk() || !GetBoundingRect(item, text, true) || text != m_hoverCandidate) {
        StopHoverTimer();
        return;
    }
    const ListHost& h = ActiveListHost();
    if (h.showPreview)
        h.showPreview(this, item);
    // Both host callbacks are optional. The second is left out when the row under the pointer is
    // the focused one.
    if (Node(item) != m_tree.focused && h.startHoverPreviewTimer)
        h.startHoverPreviewTimer();
}
