/*
 * Shows the rows of a snippet store and keeps them in step with it while rows are dragged, moved,
 * copied and numbered. OnBeginDrag records the dragged row on the drop target, whose Feedback and
 * OnData turn the mouse position into a parent and an anchor; an accepted drop goes through
 * MoveOrCopyItem, which changes the store first and the rows after. A refill runs as BeginRefill,
 * AddItem for the rows, then EndRefill. The numbered rows are remembered in m_firstNumbered and
 * m_numbered, and these must not keep a row that has been deleted.
 */
#include "snippets/SNTreeCtrl.h"

#include "core/clips/ClipData.h"
#include "core/options/LiveOptions.h"
#include "core/snippets/SNDataProvider.h"
#include "core/snippets/SnippetDrag.h"
#include "core/snippets/SnippetMacros.h"
#include "platform/DragTargets.h"
#include "tabs/MyTabFrameBase.h"

#include <wx/dataobj.h>
#include <wx/utils.h>

#include <algorithm>

// Expanding, collapsing and selecting share one handler, because each can change which folder's
// children carry the shortcut numbers.
wxBEGIN_EVENT_TABLE(SNTreeCtrl, MyTreeBase)
    EVT_TREE_BEGIN_DRAG(wxID_ANY, SNTreeCtrl::OnBeginDrag)
    EVT_TREE_ITEM_EXPANDED(wxID_ANY, SNTreeCtrl::OnItemsChanged)
    EVT_TREE_ITEM_COLLAPSED(wxID_ANY, SNTreeCtrl::OnItemsChanged)
    EVT_TREE_SEL_CHANGED(wxID_ANY, SNTreeCtrl::OnItemsChanged)
wxEND_EVENT_TABLE()

namespace {

// Images: 0 folder, 1 rich text, 2 text, 3 unknown, 4 stored clip, then one
// shortcut placeholder per character of the shortcut list.
int ImageOfType(int type)
{
    // The results are positions in the list that CreateImageList builds from {6, 2, 1, 0, 7}, so
    // both must change together. A clip gives 4 here, and entry 4 there is 7, the kind
    // IconKindOfType returns for a clip.
    switch (type) {
    case SNT_FOLDER: return 0;
    case SNT_RTF: return 1;
    case SNT_TEXT: return 2;
    case SNT_CLIP: return 4;
    default: return 3;
    }
}

int IconKindOfType(int type)
{
    // Kinds are not image positions: rich text is kind 2 but image 1, and plain text is kind 1 but
    // image 2.
    switch (type) {
    case SNT_FOLDER: return 6;
    case SNT_RTF: return 2;
    case SNT_TEXT: return 1;
    case SNT_CLIP: return 7;
    default: return 0;
    }
}

std::uint64_t HandleOf(const wxTreeItemId& item)
{
    // The row's address, widened to 64 bits whatever the pointer size. It identifies a row only
    // within this process and only while that row exists.
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item.GetID()));
}

} // namespace

// ---- Drop target ----------------------------------------------------------

KestrivonSNTreeDropTarget::KestrivonSNTreeDropTarget(SNTreeCtrl* tree) : m_tree(tree)
{
    // m_private is kept beside the composite because OnData reads the received bytes from it once
    // GetData has filled it.
    auto* composite = new wxDataObjectComposite;
    m_private = new wxCustomDataObject(wxDataFormat(sndrag::kFormatName));
    composite->Add(m_private, true);
    SetDataObject(composite);
    keyHeld = [](wxKeyCode key) { return wxGetKeyState(key); };
}

void KestrivonSNTreeDropTarget::RemoveHighlight()
{
    // Call this before anchorItem or parentItem changes, since they are the only record of which
    // row was highlighted. The anchor is preferred over the parent, as it is in Feedback.
    const wxTreeItemId shown = anchorItem.IsOk() ? anchorItem : parentItem;
    if (shown.IsOk())
        m_tree->SetItemDropHighlight(shown, false);
}

void KestrivonSNTreeDropTarget::UpdateDropPosition(wxCoord x, wxCoord y, bool autoExpand)
{
    // The result is a pair: the anchor is the row to land next to and the parent is the folder
    // that receives the item. A parent without an anchor means a drop into a folder with no
    // neighbour named.
    parentItem = wxTreeItemId();
    int flags = 0;
    anchorItem = m_tree->HitTest(wxPoint(x, y), flags);
    // Hovering over an expander opens the folder during a drag, except for the dragged row itself.
    // OnData passes false, so the rows do not shift under the pointer at the moment of the drop.
    if (autoExpand && anchorItem.IsOk() && (flags & wxTREE_HITTEST_ONITEMBUTTON) &&
        m_tree->ItemHasChildren(anchorItem) && anchorItem != draggedItem)
        m_tree->Expand(anchorItem);
    // A point on no row counts as after the last top-level row. With no such row, anchor and
    // parent both stay unset.
    if (!anchorItem.IsOk()) {
        const wxTreeItemId root = m_tree->GetRootItem();
        anchorItem = root.IsOk() ? m_tree->GetLastChild(root) : wxTreeItemId();
    } else if (m_tree->ItemHasChildren(anchorItem) && m_tree->IsExpanded(anchorItem) &&
               !(flags & wxTREE_HITTEST_NOWHERE)) {
        // An open folder stands for its own end: its last child becomes the anchor, and the parent
        // found below is then the folder itself. A closed folder stays the anchor, so the drop
        // lands beside it unless Shift is held.
        anchorItem = m_tree->GetLastChild(anchorItem);
    } else if (keyHeld(WXK_SHIFT)) {
        // Shift aims inside the row instead of beside it: after its last child if it has children,
        // otherwise with the row as parent and no anchor. The row may be a plain snippet here,
        // which is why IsValidDropTarget looks at the parent's type.
        if (m_tree->ItemHasChildren(anchorItem)) {
            anchorItem = m_tree->GetLastChild(anchorItem);
        } else {
            parentItem = anchorItem;
            anchorItem = wxTreeItemId();
        }
    }
    if (anchorItem.IsOk() && !parentItem.IsOk())
        parentItem = m_tree->GetItemParent(anchorItem);
}

bool KestrivonSNTreeDropTarget::IsValidDropTarget(const wxTreeItemId& dragged) const
{
    // Item ids hold ListNode addresses, so the rule can work on nodes alone. The parent's type
    // sits in the item data and has to be looked up here.
    const auto* anchor = static_cast<const ListNode*>(anchorItem.GetID());
    const auto* parent = static_cast<const ListNode*>(parentItem.GetID());
    const SNTreeCtrl::MyItemData* parentData = parentItem.IsOk() ? m_tree->GetMyItemData(parentItem) : nullptr;
    return sndrag::IsValidDrop({anchor, parent}, static_cast<const ListNode*>(dragged.GetID()),
                               parentData && parentData->type == SNT_FOLDER);
}

wxDragResult KestrivonSNTreeDropTarget::Feedback(wxCoord x, wxCoord y, wxDragResult def)
{
    RemoveHighlight();
    // A drag from elsewhere, or any drag while a search result is shown,
    // has no place in this tree.
    if (!draggedItem.IsOk() || m_tree->IsFilterActive())
        return wxDragNone;
    UpdateDropPosition(x, y, true);
    if (!IsValidDropTarget(draggedItem))
        return wxDragNone;
    m_tree->SetItemDropHighlight(anchorItem.IsOk() ? anchorItem : parentItem, true);
    // A refusal proposed by the system is passed on. Otherwise Ctrl alone decides between copy and
    // move, whatever def suggests.
    if (def == wxDragNone || def == wxDragError || def == wxDragCancel)
        return def;
    return keyHeld(WXK_CONTROL) ? wxDragCopy : wxDragMove;
}

wxDragResult KestrivonSNTreeDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult def)
{
    return Feedback(x, y, def);
}

wxDragResult KestrivonSNTreeDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult def)
{
    return Feedback(x, y, def);
}

void KestrivonSNTreeDropTarget::OnLeave()
{
    RemoveHighlight();
}

wxDragResult KestrivonSNTreeDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult)
{
    // Ctrl is read once, so the action taken and the result reported agree even if the key is
    // released during the drop.
    const bool copy = keyHeld(WXK_CONTROL);
    RemoveHighlight();
    if (!draggedItem.IsOk() || !GetData())
        return wxDragNone;
    UpdateDropPosition(x, y, false);
    const auto handle = sndrag::AcceptPayload(m_private->GetData(), m_private->GetSize(), HandleOf(draggedItem));
    if (!handle)
        return wxDragNone;
    // Only now, being the item this tree drags, is the handle an item.
    const wxTreeItemId dragged = draggedItem;
    if (!IsValidDropTarget(dragged))
        return wxDragNone;
    // The item goes after the anchor, as the last argument is false. Once a move succeeds, dragged
    // names a deleted row, so only placed is used from here on.
    const wxTreeItemId placed = m_tree->MoveOrCopyItem(dragged, parentItem, anchorItem, !copy, false);
    if (!placed.IsOk())
        return wxDragNone;
    m_tree->SelectItem(placed);
    return copy ? wxDragCopy : wxDragMove;
}

// ---- Tree -----------------------------------------------------------------

SNTreeCtrl::SNTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    // Create comes first because CreateImageList asks Live(), which looks at the parent window.
    Create(parent, id, pos, size, style, "treeCtrl");
    m_dropTarget = new KestrivonSNTreeDropTarget(this);
    SetDropTarget(m_dropTarget);
    CreateImageList();
}

const LiveOptions& SNTreeCtrl::Live() const
{
    // Any parent that is not a tab frame gets the options of the null host, so callers have a
    // reference to use in either case.
    if (auto* tab = dynamic_cast<MyTabFrameBase*>(GetParent()))
        return tab->Host().Live();
    return NullTabHost::Instance().Live();
}

void SNTreeCtrl::DeleteAllItems()
{
    // The records are cleared before the rows go, because a stale id left in m_numbered would be
    // used by the next ResetNumberIcon.
    ClearFocusedItem();
    m_firstNumbered = wxTreeItemId();
    m_numbered.clear();
    MyTreeBase::DeleteAllItems();
}

void SNTreeCtrl::CreateImageList()
{
    // One placeholder image is made per shortcut character after the five type images: with 10
    // characters, images 5 to 14 carry numbers.
    BuildImageList({6, 2, 1, 0, 7}, int(Live().ShortcutList.length()));
}

TreeItemDrawInfo SNTreeCtrl::GetItemDrawInfo(const wxTreeItemId& item) const
{
    TreeItemDrawInfo info;
    // The data is read directly because GetMyItemData would raise an assertion for a row without
    // data, while here such a row just gets the default drawing info.
    const MyItemData* d = item.IsOk() ? static_cast<MyItemData*>(GetItemData(item)) : nullptr;
    if (!d)
        return info;
    info.kind = IconKindOfType(d->type);
    const LiveOptions& live = Live();
    info.shortcutLabelsOn = live.UseShortcutsSN;
    if (info.shortcutLabelsOn) {
        const int image = GetItemImage(item);
        // The shortcut is derived from the row's image: image 7 gives n = 2, the third character
        // of ShortcutList. A row with a type image gives a negative n and keeps an empty label.
        const int n = image - kTypeImages;
        if (n >= 0 && size_t(n) < live.ShortcutList.length())
            info.label = wxString(live.ShortcutList[size_t(n)]);
    }
    return info;
}

SNTreeCtrl::MyItemData* SNTreeCtrl::GetMyItemData(const wxTreeItemId& item) const
{
    if (!item.IsOk())
        return nullptr;
    auto* d = static_cast<MyItemData*>(GetItemData(item));
    // An invalid id returns null quietly, but a valid row without data also triggers the debug
    // assertion. Callers have to test for null in both cases.
    wxCHECK_MSG(d, nullptr, "GetMyItemData: item data is NULL");
    return d;
}

void SNTreeCtrl::ResetNumberIcon()
{
    // The number replaced the type image in the row, so the type image is worked out again from
    // the item data. Both records are cleared as well, otherwise ChangeNumberIcon would take the
    // rows for already numbered.
    for (const wxTreeItemId& item : m_numbered)
        if (const auto* d = static_cast<MyItemData*>(GetItemData(item)))
            SetItemImage(item, ImageOfType(d->type));
    m_firstNumbered = wxTreeItemId();
    m_numbered.clear();
}

void SNTreeCtrl::ChangeNumberIcon()
{
    const LiveOptions& live = Live();
    const wxTreeItemId selected = GetSelection();
    if (!live.UseShortcutsSN || !selected.IsOk())
        return;
    // An open folder numbers its own children; for any other selection, the row and its siblings
    // are numbered.
    const wxTreeItemId folder = IsExpanded(selected) && ItemHasChildren(selected) ? selected : GetItemParent(selected);
    if (!folder.IsOk())
        return;
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = GetFirstChild(folder, cookie);
    // An unchanged first row is taken to mean that the numbers still fit. Code that reorders or
    // inserts rows must therefore call ResetNumberIcon first, as MoveOrCopyItem does.
    if (first == m_firstNumbered)
        return;
    ResetNumberIcon();
    m_firstNumbered = first;
    const size_t limit = live.ShortcutList.length();
    size_t n = 0;
    // Numbering stops at the shorter of the two lists: 12 rows with 10 shortcut characters number
    // the first 10, with images 5 to 14.
    for (wxTreeItemId item = first; item.IsOk() && n < limit; item = GetNextSibling(item), ++n) {
        SetItemImage(item, kTypeImages + int(n));
        m_numbered.push_back(item);
    }
}

void SNTreeCtrl::OnItemDeleted(const wxTreeItemId& item)
{
    // Losing one numbered row would leave those after it one off, so all numbers are removed. The
    // deleted row leaves the list first, so that ResetNumberIcon does not touch it.
    if (item == m_firstNumbered || std::find(m_numbered.begin(), m_numbered.end(), item) != m_numbered.end()) {
        std::erase(m_numbered, item);
        if (item == m_firstNumbered)
            m_firstNumbered = wxTreeItemId();
        ResetNumberIcon();
    }
    if (m_dropTarget) {
        // A drop never names a row that is gone.
        if (item == m_dropTarget->draggedItem)
            m_dropTarget->draggedItem = wxTreeItemId();
        if (item == m_dropTarget->anchorItem)
            m_dropTarget->anchorItem = wxTreeItemId();
        if (item == m_dropTarget->parentItem)
            m_dropTarget->parentItem = wxTreeItemId();
    }
}

void SNTreeCtrl::OnItemsChanged(wxTreeEvent& event)
{
    // While filling, the numbers wait for the selection that EndRefill makes after clearing the
    // flag.
    if (!filling)
        ChangeNumberIcon();
    event.Skip();
}

wxTreeItemId SNTreeCtrl::FindItemById(int64_t id, const wxTreeItemId& start) const
{
    const wxTreeItemId from = start.IsOk() ? start : GetRootItem();
    if (!from.IsOk())
        return {};
    // The root carries id 0, so a search for 0 without a start means the root. Otherwise only the
    // rows below the start are tested, not the start itself.
    if (id == 0 && !start.IsOk())
        return from;
    // Depth first without recursion: a deep chain of folders costs no stack.
    std::vector<wxTreeItemId> stack;
    // Children are pushed last to first so that they pop in display order: for A, B, C the stack
    // ends with A on top, and A's own children come before B.
    for (wxTreeItemId c = GetLastChild(from); c.IsOk(); c = GetPrevSibling(c))
        stack.push_back(c);
    while (!stack.empty()) {
        const wxTreeItemId item = stack.back();
        stack.pop_back();
        if (const auto* d = static_cast<MyItemData*>(GetItemData(item)); d && d->id == id)
            return item;
        for (wxTreeItemId c = GetLastChild(item); c.IsOk(); c = GetPrevSibling(c))
            stack.push_back(c);
    }
    return {};
}

wxTreeItemId SNTreeCtrl::FindFirstSnippet(const wxTreeItemId& start) const
{
    const wxTreeItemId from = start.IsOk() ? start : GetRootItem();
    if (!from.IsOk())
        return {};
    std::vector<wxTreeItemId> stack;
    for (wxTreeItemId c = GetLastChild(from); c.IsOk(); c = GetPrevSibling(c))
        stack.push_back(c);
    while (!stack.empty()) {
        const wxTreeItemId item = stack.back();
        stack.pop_back();
        const auto* d = static_cast<MyItemData*>(GetItemData(item));
        // The walk follows the same order as FindItemById, so this is the first row in tree order
        // that is not a folder.
        if (d && d->type != SNT_FOLDER)
            return item;
        for (wxTreeItemId c = GetLastChild(item); c.IsOk(); c = GetPrevSibling(c))
            stack.push_back(c);
    }
    return {};
}

wxTreeItemId SNTreeCtrl::GetItemForShortcutX(int n) const
{
    if (!Live().UseShortcutsSN || n < 0)
        return {};
    // Shortcuts count from zero, so n = 2 is two siblings after the first numbered row. Running
    // past the last sibling, or asking while nothing is numbered, asserts and returns an invalid
    // id.
    wxTreeItemId item = m_firstNumbered;
    for (int i = 0; i < n && item.IsOk(); ++i)
        item = GetNextSibling(item);
    wxCHECK_MSG(item.IsOk(), wxTreeItemId(), "GetItemForShortcutX: item is not OK");
    return item;
}

void SNTreeCtrl::ExpandAllFolders()
{
    const wxTreeItemId root = GetRootItem();
    if (!root.IsOk())
        return;
    // The rows are rebuilt once, by the last Expand, not once per folder.
    std::vector<ListNode*> stack{Node(root)};
    // Holds the latest closed folder found, which is opened in the model only when another one
    // turns up. With A, B and C found in turn, A and B go through SetExpanded and C through
    // Expand.
    ListNode* last = nullptr;
    while (!stack.empty()) {
        ListNode* p = stack.back();
        stack.pop_back();
        for (size_t i = 0; i < p->KidCount(); ++i) {
            ListNode* k = p->Kid(i);
            if (!k->HasKids() || k->expanded)
                continue;
            if (last)
                Tree().SetExpanded(last, true);
            last = k;
            stack.push_back(k);
        }
    }
    if (last)
        Expand(Id(last));
}

wxTreeItemId SNTreeCtrl::MoveOrCopyItem(const wxTreeItemId& item, const wxTreeItemId& parent,
                                        const wxTreeItemId& anchor, bool move, bool before)
{
    const MyItemData* itemData = GetMyItemData(item);
    const MyItemData* parentData = GetMyItemData(parent);
    const MyItemData* anchorData = anchor.IsOk() ? GetMyItemData(anchor) : nullptr;
    // All checks come before the store is touched. The anchor may be absent, but one that is given
    // must have data.
    if (!itemData || !parentData || (anchor.IsOk() && !anchorData) || !m_provider)
        return {};
    // The store goes first, and 0 means that nothing was placed, so a failure leaves the rows as
    // they were.
    const int64_t placed = m_provider->PlaceSnippet(itemData->id, parentData->id, anchorData ? anchorData->id : 0,
                                                    move, before);
    if (placed == 0)
        return {};
    // InsertItemInTree wants the row to follow, so "before" becomes the anchor's previous sibling.
    // In A, B, C, moving C before B gives A; moving B before A gives no row, and the item is then
    // inserted as the first.
    wxTreeItemId after = before ? (anchor.IsOk() ? GetPrevSibling(anchor) : wxTreeItemId()) : anchor;
    // The item is about to be deleted and cannot be the row to follow. In A, B, C, moving B before
    // C first gives B itself, which is replaced by A.
    if (move && after == item)
        after = GetPrevSibling(item);
    Freeze();
    ResetNumberIcon();
    // The item's data is freed with its row, so itemData must not be read after this.
    if (move)
        Delete(item);
    const SnippetTreeItem added = m_provider->InsertItemInTree(*this, placed, ToSink(parent), ToSink(after),
                                                               before && !after.IsOk());
    // The record is cleared again so that ChangeNumberIcon numbers afresh even when the folder's
    // first row is still the same.
    ResetNumberIcon();
    ChangeNumberIcon();
    Thaw();
    return FromSink(added);
}

wxDataObjectComposite* SNTreeCtrl::MakeDragData(const wxTreeItemId& item) const
{
    const MyItemData* d = GetMyItemData(item);
    if (!d)
        return nullptr;
    auto* data = new wxDataObjectComposite;
    // Without the private format a drop back into the tree has nothing to accept, while other
    // programs can still take the content.
    if (!filterActive || !filterActive()) {
        auto* own = new wxCustomDataObject(wxDataFormat(sndrag::kFormatName));
        const auto bytes = sndrag::EncodeHandle(HandleOf(item));
        own->SetData(bytes.size(), bytes.data());
        data->Add(own, true);
    }
    if (d->type != SNT_FOLDER && m_provider) {
        if (const SNDataPtr snippet = m_provider->GetSnippetData(d->id)) {
            const auto clip = snippet->GetMCContentDataBase(MacroEnvironment::Process());
            if (clip) {
                std::vector<platform::dnd::DragFormat> formats;
                // The bytes are copied here and again by SetData, so the finished drag data does
                // not depend on clip, which goes at the end of this block.
                for (const auto& f : clip->formats)
                    formats.push_back(
                        {f->id, std::vector<std::uint8_t>(f->GetBytes(), f->GetBytes() + f->GetSize())});
                for (const auto& t : platform::dnd::DragTargetsForFormats(formats)) {
                    auto* part = new wxCustomDataObject(wxDataFormat(wxString::FromUTF8(t.target.c_str())));
                    part->SetData(t.data.size(), t.data.data());
                    data->Add(part, false);
                }
            }
        }
    }
    return data;
}

void SNTreeCtrl::OnBeginDrag(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    if (!item.IsOk())
        return;
    // wxDropSource only refers to the data object, so it must stay owned here until DoDragDrop
    // returns.
    std::unique_ptr<wxDataObjectComposite> data(MakeDragData(item));
    if (!data)
        return;
    // A clip that holds a file list is offered as copy only, so that the receiving program is not
    // invited to move the files themselves.
    bool files = false;
    if (const MyItemData* d = GetMyItemData(item); d && d->type == SNT_CLIP && m_provider)
        if (const SNDataPtr snippet = m_provider->GetSnippetData(d->id))
            if (const auto clip = snippet->GetMCContentDataBase(MacroEnvironment::Process()))
                files = clip->HasFormat(CF_HDROP);
    const ListHost& host = ActiveListHost();
    if (host.hidePreview)
        host.hidePreview();
    if (host.countCopyOrPaste)
        host.countCopyOrPaste(false);
    // DoDragDrop blocks until the drag ends, so the target sees this row for exactly that time. If
    // the row is deleted meanwhile, OnItemDeleted clears it.
    m_dropTarget->draggedItem = item;
    wxDropSource source(*data, this);
    source.DoDragDrop(files ? wxDrag_CopyOnly : wxDrag_AllowMove);
    // A move into another program never deletes the snippet.
    if (host.updateShortcutLabelsState)
        host.updateShortcutLabelsState();
    m_dropTarget->draggedItem = wxTreeItemId();
}

// ---- The store's rows -------------------------------------------------------

SnippetTreeItem SNTreeCtrl::BeginRefill()
{
    // The flag is set before the old rows go, so that selection events during the refill do not
    // number rows.
    filling = true;
    Freeze();
    ++m_frozenByRefill;
    DeleteAllItems();
    // With id 0 and the folder type on the root, a drop at top level finds a parent that passes as
    // a folder.
    const wxTreeItemId root = AddRoot("root", 0, -1, new MyItemData(0, SNT_FOLDER));
    return ToSink(root);
}

void SNTreeCtrl::EndRefill()
{
    // The selection's event numbers the items around it.
    filling = false;
    const wxTreeItemId root = GetRootItem();
    if (root.IsOk()) {
        wxTreeItemIdValue cookie;
        const wxTreeItemId first = GetFirstChild(root, cookie);
        if (first.IsOk())
            SelectItem(first);
    }
    // Thaw runs only against a Freeze made by BeginRefill, since wxWidgets asserts on an unmatched
    // one.
    if (m_frozenByRefill > 0) {
        --m_frozenByRefill;
        Thaw();
    }
}

SnippetTreeItem SNTreeCtrl::AddItem(SnippetTreeItem parent, SnippetTreeItem previous, bool first,
                                    const wxString& name, int64_t id, int type)
{
    const wxTreeItemId p = FromSink(parent);
    // The parent is checked before the item data is allocated, because no row would take ownership
    // of it on failure.
    wxCHECK_MSG(p.IsOk(), nullptr, "AddItem: no parent");
    auto* data = new MyItemData(id, type);
    wxTreeItemId item;
    // first wins over previous; with neither, the row goes to the end of the parent.
    if (first)
        item = PrependItem(p, name, ImageOfType(type), -1, data);
    else if (previous)
        item = InsertItem(p, FromSink(previous), name, ImageOfType(type), -1, data);
    else
        item = AppendItem(p, name, ImageOfType(type), -1, data);
    return ToSink(item);
}

void SNTreeCtrl::DeleteItem(SnippetTreeItem item)
{
    Delete(FromSink(item));
}
