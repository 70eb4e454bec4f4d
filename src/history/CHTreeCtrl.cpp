/*
 * Shows the clips as rows directly under one root, each row with a record of its clip's id, type
 * and star, and an index from clip id to node that finds a row without a walk. Additions,
 * deletions and swaps must keep the index and the records in step. The flag newestAtTop decides
 * which end is the newest, and the code that goes from row to row asks for newer or older rather
 * than up or down. The newest rows can carry shortcut numbers in their image index, which the
 * drawing turns into labels; they are set anew by ChangeNumberIcon after rows change. A drag reads
 * the clips from the store and offers them as a copy.
 */
#include "history/CHTreeCtrl.h"

#include "core/clips/ClipData.h"
#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "platform/DragTargets.h"
#include "tabs/HistoryTabActions.h"
#include "tabs/MyTabFrameBase.h"
#include "tabs/TabList.h"

#include <wx/dataobj.h>
#include <wx/dnd.h>

#include <algorithm>

wxBEGIN_EVENT_TABLE(CHTreeCtrl, MyTreeBase)
    EVT_KEY_DOWN(CHTreeCtrl::OnTabKey)
    EVT_TREE_BEGIN_DRAG(wxID_ANY, CHTreeCtrl::OnBeginDrag)
wxEND_EVENT_TABLE()

CHTreeCtrl::CHTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    // The window must exist first: CreateImageList reads the options through Live(), which asks
    // for the parent.
    Create(parent, id, pos, size, style, "treeCtrl");
    CreateImageList();
}

// The root gets a record too, but no entry in m_rowOfId, so a lookup by id does not return it.
wxTreeItemId CHTreeCtrl::AddRootItem(const wxString& text, int id)
{
    return AddRoot(text, -1, -1, new MyItemData(id, 0, wxString(), 0));
}

// Puts the row at the oldest end, so callers hand over rows from newest to oldest. Clips 9, 8, 7
// added in that order read 9, 8, 7 downwards with newestAtTop, and 7, 8, 9 without it.
wxTreeItemId CHTreeCtrl::AddItem(const wxString& title, int id, int type, int starred, const wxString& url)
{
    wxTreeItemId root = GetRootItem();
    if (!root.IsOk())
        root = AddRootItem("Clip List", 0);
    auto* data = new MyItemData(id, starred, url, type);
    const int image = RestImage(*data);
    const wxTreeItemId item =
        newestAtTop ? AppendItem(root, title, image, -1, data) : PrependItem(root, title, image, -1, data);
    if (item.IsOk()) {
        // If an id is added twice, the index points to the later row.
        m_rowOfId[id] = Node(item);
        SetItemMarked(item, starred != 0);
    }
    return item;
}

void CHTreeCtrl::OnItemDeleted(const wxTreeItemId& item)
{
    if (const MyItemData* d = GetMyItemData(item)) {
        // The entry goes only if it still points to this node; a later row with the same id keeps
        // its own. The record is read before the base class handles the deletion.
        const auto it = m_rowOfId.find(d->id);
        if (it != m_rowOfId.end() && it->second == Node(item))
            m_rowOfId.erase(it);
    }
    MyTreeBase::OnItemDeleted(item);
}

CHTreeCtrl::MyItemData* CHTreeCtrl::GetMyItemData(const wxTreeItemId& item) const
{
    return item.IsOk() ? static_cast<MyItemData*>(GetItemData(item)) : nullptr;
}

// An invalid item quietly gives 0, which callers such as ListOldestId and FocusedClipId also use
// for "no clip". A valid item without a record trips the debug check.
int CHTreeCtrl::GetMyItemId(const wxTreeItemId& item) const
{
    if (!item.IsOk())
        return 0;
    const MyItemData* d = GetMyItemData(item);
    wxCHECK_MSG(d, 0, "GetMyItemId: item data is NULL");
    return d->id;
}

int CHTreeCtrl::GetMyItemType(const wxTreeItemId& item) const
{
    wxCHECK_MSG(item.IsOk(), 0, "GetMyItemType: current item is not OK");
    const MyItemData* d = GetMyItemData(item);
    wxCHECK_MSG(d, 0, "GetMyItemType: item data is NULL");
    return d->type;
}

void CHTreeCtrl::SetMyItemType(const wxTreeItemId& item, int type)
{
    wxCHECK_RET(item.IsOk(), "GetMyItemType: current item is not OK");
    MyItemData* d = GetMyItemData(item);
    wxCHECK_RET(d, "GetMyItemType: item data is NULL");
    if (d->type == type)
        return;
    d->type = type;
    // A row showing a shortcut number keeps it. The image for the new type appears once the number
    // is taken away, since RestImage works from the record.
    if (GetItemImage(item) < kShortcutImageBase)
        SetItemImage(item, RestImage(*d));
    Refresh(false);
}

void CHTreeCtrl::SetStarredFlag(const wxTreeItemId& item, bool starred)
{
    wxCHECK_RET(item.IsOk(), "SetStarredFlag: current item is not OK");
    MyItemData* d = GetMyItemData(item);
    if (!d)
        return;
    // The star is kept in the record, in the node's mark and in the resting image, so all three
    // change together.
    d->starred = starred ? 1 : 0;
    SetItemMarked(item, starred);
    if (GetItemImage(item) < kShortcutImageBase)
        SetItemImage(item, RestImage(*d));
    Refresh(false);
}

void CHTreeCtrl::SetHighlighted(const wxTreeItemId& item, bool highlighted)
{
    if (MyItemData* d = GetMyItemData(item); d && d->highlighted != highlighted) {
        d->highlighted = highlighted;
        RefreshItemRow(item);
    }
}

// The index must hold no deleted node, because the node is read here to confirm its id. An unknown
// id gives an invalid item.
wxTreeItemId CHTreeCtrl::FindItemById(int id) const
{
    const auto it = m_rowOfId.find(id);
    if (it == m_rowOfId.end())
        return {};
    const MyItemData* d = GetMyItemData(Id(it->second));
    return d && d->id == id ? Id(it->second) : wxTreeItemId();
}

wxTreeItemId CHTreeCtrl::GetNewestItem() const
{
    const wxTreeItemId root = GetRootItem();
    if (!root.IsOk())
        return {};
    wxTreeItemIdValue cookie;
    return newestAtTop ? GetFirstChild(root, cookie) : GetLastChild(root);
}

wxTreeItemId CHTreeCtrl::GetOldestItem() const
{
    const wxTreeItemId root = GetRootItem();
    if (!root.IsOk())
        return {};
    wxTreeItemIdValue cookie;
    return newestAtTop ? GetLastChild(root) : GetFirstChild(root, cookie);
}

// With newestAtTop and rows 9, 8, 7, the older neighbour of 8 is the next sibling, 7; in the
// reverse order it is the previous one. Past the oldest row the result is invalid.
wxTreeItemId CHTreeCtrl::GetOlderItem(const wxTreeItemId& item) const
{
    return newestAtTop ? GetNextSibling(item) : GetPrevSibling(item);
}

wxTreeItemId CHTreeCtrl::GetNewerItem(const wxTreeItemId& item) const
{
    return newestAtTop ? GetPrevSibling(item) : GetNextSibling(item);
}

bool CHTreeCtrl::SelectNewestItem()
{
    const wxTreeItemId item = GetNewestItem();
    if (!item.IsOk())
        return false;
    SelectAndShowItem(item, true);
    return true;
}

void CHTreeCtrl::SelectAndShowItem(const wxTreeItemId& item, bool unselectOthers)
{
    if (!item.IsOk())
        return;
    if (unselectOthers)
        UnselectAll();
    SelectItem(item);
    SetFocusedItem(item);
    EnsureVisible(item);
}

// The nodes stay in place and trade contents, so an item id held by a caller afterwards names the
// same position but the other clip. The selection moves with the clip; the focused item is not
// changed here.
void CHTreeCtrl::SwapItems(const wxTreeItemId& a, const wxTreeItemId& b)
{
    ListNode* x = Node(a);
    ListNode* y = Node(b);
    if (!x || !y || x == y)
        return;
    // The star mark goes with the record; unmarked while the selection
    // flags move, so the selection's count of starred rows stays right.
    const bool xMarked = x->marked, yMarked = y->marked;
    Tree().SetMarked(x, false);
    Tree().SetMarked(y, false);
    std::swap(x->text, y->text);
    std::swap(x->bold, y->bold);
    std::swap(x->extra, y->extra); // colours and font
    std::swap(x->image, y->image);
    std::swap(x->selected, y->selected);
    std::swap(x->dropHighlight, y->dropHighlight);
    std::swap(x->data, y->data);
    // A record stores the id of the item it belongs to, so it has to be told its new node.
    if (auto* d = static_cast<wxTreeItemData*>(x->data))
        d->SetId(a);
    if (auto* d = static_cast<wxTreeItemData*>(y->data))
        d->SetId(b);
    // Both clips now sit in the other node, and lookups by id would find the wrong row without
    // this.
    for (ListNode* n : {x, y})
        if (const MyItemData* d = GetMyItemData(Id(n)))
            m_rowOfId[d->id] = n;
    // The marks go back crosswise, after the selection flags have moved: x now holds the record
    // that was in y.
    Tree().SetMarked(x, yMarked);
    Tree().SetMarked(y, xMarked);
    RefreshItemRow(a);
    RefreshItemRow(b);
}

// Counts from zero at the newest row: with clips 9, 8, 7, n = 2 takes two steps and gives 7. A
// number past the last row trips the debug check and gives an invalid item.
wxTreeItemId CHTreeCtrl::GetItemForShortcutX(int n) const
{
    if (!Live().UseShortcutsCH)
        return {};
    wxTreeItemId item = GetNewestItem();
    for (int i = 0; i < n && item.IsOk(); ++i)
        item = GetOlderItem(item);
    wxCHECK_MSG(item.IsOk(), wxTreeItemId(), "GetItemForShortcutX: item is not OK");
    return item;
}

void CHTreeCtrl::DeleteAllItems()
{
    // The focus is dropped first so that it does not refer to a row being deleted.
    ClearFocusedItem();
    MyTreeBase::DeleteAllItems();
    m_rowOfId.clear();
}

// With a ShortcutList of three characters, the three newest rows get kShortcutImageBase + 0 to + 2
// and the fourth gets its resting image back. Only that one row past the range is restored, which
// suits a list that grew by one row at its newest end.
void CHTreeCtrl::ChangeNumberIcon()
{
    const LiveOptions& lo = Live();
    if (!lo.UseShortcutsCH)
        return;
    const int n = int(lo.ShortcutList.length());
    wxTreeItemId item = GetNewestItem();
    int i = 0;
    for (; i < n && item.IsOk(); ++i) {
        SetItemImage(item, kShortcutImageBase + i);
        item = GetOlderItem(item);
    }
    // The row that slid out of the numbered range loses its number.
    if (i == n && item.IsOk())
        if (const MyItemData* d = GetMyItemData(item))
            SetItemImage(item, RestImage(*d));
}

// Does not ask UseShortcutsCH, so the numbers can still be removed after the option has been
// turned off.
void CHTreeCtrl::ResetNumberIcon()
{
    const int n = int(Live().ShortcutList.length());
    wxTreeItemId item = GetNewestItem();
    for (int i = 0; i < n && item.IsOk(); ++i) {
        if (const MyItemData* d = GetMyItemData(item))
            SetItemImage(item, RestImage(*d));
        item = GetOlderItem(item);
    }
}

void CHTreeCtrl::CreateImageList()
{
    BuildImageList({0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}, int(Live().ShortcutList.length()));
}

TreeItemDrawInfo CHTreeCtrl::GetItemDrawInfo(const wxTreeItemId& item) const
{
    TreeItemDrawInfo info;
    const MyItemData* d = GetMyItemData(item);
    if (!d)
        return info;
    const LiveOptions& lo = Live();
    // A type outside 0 to 5 is drawn as kind 0.
    info.kind = d->type >= 0 && d->type <= 5 ? d->type : 0;
    info.starred = d->starred != 0;
    info.hasStarBox = item != GetRootItem();
    info.highlighted = d->highlighted;
    info.shortcutLabelsOn = lo.UseShortcutsCH;
    // A resting image lies below the base and gives a negative number, hence no label. Image base
    // + 2 with the list "123" gives "3"; the upper bound guards against a list shorter than when
    // the images were set.
    const int number = GetItemImage(item) - kShortcutImageBase;
    if (lo.UseShortcutsCH && number >= 0 && number < int(lo.ShortcutList.length()))
        info.label = lo.ShortcutList[size_t(number)];
    return info;
}

void CHTreeCtrl::OnTabKey(wxKeyEvent& event)
{
    if (event.GetKeyCode() != WXK_TAB || event.ControlDown() || event.AltDown()) {
        event.Skip();
        return;
    }
    // The next (or previous) control of the parent panel that takes the
    // keyboard focus, wrapping around.
    const wxWindowList& siblings = GetParent()->GetChildren();
    const std::vector<wxWindow*> order(siblings.begin(), siblings.end());
    const auto self = std::find(order.begin(), order.end(), this);
    if (self == order.end())
        return;
    const long long n = (long long)order.size();
    const long long step = event.ShiftDown() ? -1 : 1;
    for (long long i = 1; i < n; ++i) {
        // Adding n * 2 keeps the sum positive when going backwards: with four siblings, this list
        // first and Shift held, step 1 gives (0 - 1 + 8) % 4 = 3, the last one. The loop ends
        // before it comes back to the list itself.
        wxWindow* w = order[size_t((self - order.begin() + step * i + n * 2) % n)];
        if (w->IsShown() && w->IsEnabled() && w->CanAcceptFocusFromKeyboard() && !w->IsTopLevel()) {
            w->SetFocusFromKbd();
            return;
        }
    }
}

// A single selected row gives the whole clip of the dragged row. The result is null if nothing is
// selected or no selected row yields a text clip.
std::shared_ptr<MCContentDataBase> CHTreeCtrl::ClipForDrag(MyDataProvider& provider,
                                                           const wxTreeItemId& dragged) const
{
    wxArrayTreeItemIds selections;
    if (GetSelections(selections) == 1)
        return provider.GetClipboardContentDataBase(GetMyItemId(dragged), false);
    // Several rows: the plain texts of the text clips, in list order,
    // separated by a blank line. Pictures and file lists stay out.
    wxString joined;
    bool any = false;
    for (size_t i = 0; i < selections.size(); ++i) {
        const wxTreeItemId item = selections[i];
        const int type = GetMyItemType(item);
        if (type == ClipTypeFiles || type == ClipTypeImage)
            continue;
        const auto clip = provider.GetClipboardContentDataBase(GetMyItemId(item), true);
        if (!clip)
            continue;
        // Tests the flag and not the joined text, so an empty first clip is still followed by the
        // separator.
        if (any)
            joined += "\r\n\r\n";
        joined += GetClipText(*clip);
        any = true;
    }
    return any ? MakeTextClip(joined) : nullptr;
}

// Under a parent that is no tab, the options come from the shared NullTabHost, so callers get a
// valid reference either way.
const LiveOptions& CHTreeCtrl::Live() const
{
    if (auto* tab = dynamic_cast<MyTabFrameBase*>(GetParent()))
        return tab->Host().Live();
    return NullTabHost::Instance().Live();
}

void CHTreeCtrl::OnBeginDrag(wxTreeEvent& event)
{
    MyDataProvider* provider = m_dragProvider;
    // Inside a tab the tab's own store replaces m_dragProvider, even when it is null; then there
    // is no clip and the drag ends at the check below.
    if (auto* tab = dynamic_cast<MyTabFrameBase*>(GetParent())) {
        HistoryTabActions* history = HistoryOf(tab);
        provider = history ? history->GetProvider() : nullptr;
    }
    const auto clip = provider ? ClipForDrag(*provider, event.GetItem()) : nullptr;
    wxCHECK_RET(clip && !clip->IsEmpty(), "Clipboard Content Data is empty");

    std::vector<platform::dnd::DragFormat> formats;
    for (const auto& f : clip->formats)
        formats.push_back({f->id, std::vector<std::uint8_t>(f->GetBytes(), f->GetBytes() + f->GetSize())});
    wxDataObjectComposite data;
    for (const auto& t : platform::dnd::DragTargetsForFormats(formats)) {
        // The composite takes ownership of each part, so none is deleted here.
        auto* part = new wxCustomDataObject(wxDataFormat(wxString::FromUTF8(t.target.c_str())));
        part->SetData(t.data.size(), t.data.data());
        data.Add(part, false);
    }
    const ListHost& host = ActiveListHost();
    if (host.hidePreview)
        host.hidePreview();
    if (host.countCopyOrPaste)
        host.countCopyOrPaste(false);
    wxDropSource source(data, this);
    // Blocks until the drop or its cancellation, so data must live until then. The two callbacks
    // above have run by that time whatever the outcome, and the one below follows the end of the
    // drag.
    source.DoDragDrop(wxDrag_CopyOnly);
    if (host.updateShortcutLabelsState)
        host.updateShortcutLabelsState();
}
