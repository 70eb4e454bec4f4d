#pragma once

// The tree of a snippet tab: folders, texts, rich texts and clips of one
// snippet store under a hidden root, painted by the kit's owner-drawn list
// (cost follows the rows in view, nested rows too). It numbers the items
// around the selection for the shortcut keys, finds items by snippet id,
// moves or copies an item in store and tree together, and runs drag and
// drop: inside the tree (moved, or copied with Ctrl) and out to other
// programs, which receive the item's content. A drop is taken only when it
// carries the item this very tree is dragging.

#include "core/snippets/SnippetSinks.h"
#include "kit/MyTreeBase.h"

#include <wx/dnd.h>

#include <cstdint>
#include <vector>

class SNDataProvider;
class SNTreeCtrl;
struct LiveOptions;

class KestrivonSNTreeDropTarget : public wxDropTarget
{
public:
    explicit KestrivonSNTreeDropTarget(SNTreeCtrl* tree);

    // Sets anchor and parent from a point in the tree's client coordinates.
    void UpdateDropPosition(wxCoord x, wxCoord y, bool autoExpand);
    bool IsValidDropTarget(const wxTreeItemId& dragged) const;

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    void OnLeave() override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

    wxTreeItemId anchorItem;
    wxTreeItemId parentItem;
    // Set only while a drag that started in this tree runs.
    wxTreeItemId draggedItem;

    // Whether Ctrl and Shift count as held; the keyboard state unless a test
    // says otherwise.
    std::function<bool(wxKeyCode)> keyHeld;

private:
    void RemoveHighlight();
    wxDragResult Feedback(wxCoord x, wxCoord y, wxDragResult def);

    SNTreeCtrl* m_tree;
    wxCustomDataObject* m_private = nullptr; // owned by the composite
};

class SNTreeCtrl : public MyTreeBase, public SnippetTreeSink
{
public:
    class MyItemData : public wxTreeItemData
    {
    public:
        MyItemData(int64_t id, int type) : id(id), type(type) {}
        int64_t id = 0;
        int type = 0;
    };

    enum
    {
        kTypeImages = 5, // folder, rich text, text, unknown, clip
    };

    SNTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize,
               long style = wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT |
                            wxTR_FULL_ROW_HIGHLIGHT | wxWANTS_CHARS);

    // The store the tree shows; drags and moves go through it.
    void SetDataProvider(SNDataProvider* provider) { m_provider = provider; }
    SNDataProvider* GetDataProvider() const { return m_provider; }
    // Whether the tab shows a search result (no rearranging then).
    void SetFilterActive(std::function<bool()> value) { filterActive = std::move(value); }
    bool IsFilterActive() const { return filterActive && filterActive(); }
    // Set while the tree is emptied or refilled by the store.
    bool IsFilling() const { return filling; }

    void DeleteAllItems() override;
    void CreateImageList() override;
    TreeItemDrawInfo GetItemDrawInfo(const wxTreeItemId& item) const override;
    void ChangeNumberIcon() override;
    void ResetNumberIcon() override;

    MyItemData* GetMyItemData(const wxTreeItemId& item) const;
    wxTreeItemId FindItemById(int64_t id, const wxTreeItemId& start = wxTreeItemId()) const;
    wxTreeItemId FindFirstSnippet(const wxTreeItemId& start = wxTreeItemId()) const;
    wxTreeItemId GetItemForShortcutX(int n) const;
    const std::vector<wxTreeItemId>& NumberedItems() const { return m_numbered; }
    // Places `item` in store and tree; the new tree item, none on failure.
    wxTreeItemId MoveOrCopyItem(const wxTreeItemId& item, const wxTreeItemId& parent, const wxTreeItemId& anchor,
                                bool move, bool before);
    void ExpandAllFolders();

    KestrivonSNTreeDropTarget* GetSnDropTarget() const { return m_dropTarget; }
    // The data a drag of `item` offers (private format first when no filter
    // is shown, then the item's formats). Null for no item.
    wxDataObjectComposite* MakeDragData(const wxTreeItemId& item) const;

    // SnippetTreeSink
    SnippetTreeItem BeginRefill() override;
    void EndRefill() override;
    SnippetTreeItem AddItem(SnippetTreeItem parent, SnippetTreeItem previous, bool first, const wxString& name,
                            int64_t id, int type) override;
    void DeleteItem(SnippetTreeItem item) override;

    static wxTreeItemId FromSink(SnippetTreeItem item) { return wxTreeItemId(item); }
    static SnippetTreeItem ToSink(const wxTreeItemId& item) { return item.GetID(); }

protected:
    void OnItemDeleted(const wxTreeItemId& item) override;

    const LiveOptions& Live() const override;

private:
    std::function<bool()> filterActive;
    bool filling = false;

    void OnItemsChanged(wxTreeEvent& event);
    void OnBeginDrag(wxTreeEvent& event);

    SNDataProvider* m_provider = nullptr;
    KestrivonSNTreeDropTarget* m_dropTarget = nullptr; // owned by the window
    wxTreeItemId m_firstNumbered;
    std::vector<wxTreeItemId> m_numbered;
    int m_frozenByRefill = 0;

    wxDECLARE_EVENT_TABLE();
};
