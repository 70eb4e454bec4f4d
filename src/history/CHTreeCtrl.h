#pragma once

// The list of stored clips in a history tab: a hidden root with one row per
// clip. It knows which end holds the newest clip, numbers the newest rows
// for the shortcut keys (a numbered row's image is 12 + its number), swaps
// rows for the move commands, hands a star-box click to the tab
// (EVT_TREE_STAR_CLICK), lets Tab leave the list, and lets the user drag
// clips out of the program as X drag-and-drop data.

#include "core/history/HistorySinks.h"
#include "kit/MyTreeBase.h"

#include <memory>
#include <unordered_map>

class MCContentDataBase;
class MyDataProvider;

class CHTreeCtrl : public MyTreeBase
{
public:
    // The record of one row.
    class MyItemData : public wxTreeItemData
    {
    public:
        MyItemData(int id, int starred, const wxString& url, int type)
            : id(id), starred(starred), url(url), type(type)
        {
        }
        int id = 0;
        int starred = 0;
        bool highlighted = false; // just pasted or copied
        wxString url;
        int type = 0; // ClipType
    };

    enum
    {
        kTypeImages = 6,     // images 0-5: the type icons
        kShortcutImageBase = 12, // 6-11 the starred copies; 12 + i shortcut i
    };

    CHTreeCtrl() = default;
    CHTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize,
               long style = wxTR_NO_LINES | wxTR_MULTIPLE | wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT |
                            wxWANTS_CHARS);

    // True: the newest clip is the first row; false: the last.
    bool NewestAtTop() const { return newestAtTop; }
    void SetNewestAtTop(bool value) { newestAtTop = value; }

    // The hidden root ("Clip List", 0 from the history store).
    wxTreeItemId AddRootItem(const wxString& text, int id);
    // Appended when newestAtTop, else put first: rows handed over newest
    // first end up with the newest at the newest end.
    wxTreeItemId AddItem(const wxString& title, int id, int type, int starred, const wxString& url);
    // The store's list queries take the list as their row sink:
    // provider.FillTree(*list, filter, limit).
    operator ClipListSink&() { return m_sink; }

    MyItemData* GetMyItemData(const wxTreeItemId& item) const;
    int GetMyItemId(const wxTreeItemId& item) const;
    int GetMyItemType(const wxTreeItemId& item) const;
    void SetMyItemType(const wxTreeItemId& item, int type);
    // Also marks the row, so the selection knows its starred rows
    // (GetSelectedMarked) without a walk.
    void SetStarredFlag(const wxTreeItemId& item, bool starred);
    // The highlight of rows just pasted or copied.
    void SetHighlighted(const wxTreeItemId& item, bool highlighted);

    // O(1): the rows are indexed by clip id.
    wxTreeItemId FindItemById(int id) const;
    wxTreeItemId GetNewestItem() const;
    wxTreeItemId GetOldestItem() const;
    // One step towards older (or newer) rows.
    wxTreeItemId GetOlderItem(const wxTreeItemId& item) const;
    wxTreeItemId GetNewerItem(const wxTreeItemId& item) const;
    bool SelectNewestItem();
    void SelectAndShowItem(const wxTreeItemId& item, bool unselectOthers);
    // Exchanges everything two rows show and carry (text, bold, colours,
    // image, state, data record).
    void SwapItems(const wxTreeItemId& a, const wxTreeItemId& b);
    // The row shortcut n (0-based) selects; none when shortcuts are off or
    // the list is shorter.
    wxTreeItemId GetItemForShortcutX(int n) const;
    void DeleteAllItems() override;

    void ChangeNumberIcon() override;
    void ResetNumberIcon() override;
    void CreateImageList() override;
    TreeItemDrawInfo GetItemDrawInfo(const wxTreeItemId& item) const override;
    bool KeepsLastRowInView() const override { return !newestAtTop; }

    // The clip a drag of the selected rows carries: all stored formats of
    // one row, or the joined texts of several; null when there is none.
    std::shared_ptr<MCContentDataBase> ClipForDrag(MyDataProvider& provider, const wxTreeItemId& dragged) const;

    // Where a drag loads its clips when the parent is not a history tab.
    void SetDragDataProvider(MyDataProvider* provider) { m_dragProvider = provider; }

protected:
    const LiveOptions& Live() const override;
    void OnItemDeleted(const wxTreeItemId& item) override;

private:
    bool newestAtTop = true;

    struct Sink : ClipListSink
    {
        explicit Sink(CHTreeCtrl& list) : list(list) {}
        void AddRootItem(const wxString& text, int id) override { list.AddRootItem(text, id); }
        void AddItem(const wxString& title, int id, int type, int starred, const wxString& url) override
        {
            list.AddItem(title, id, type, starred, url);
        }
        CHTreeCtrl& list;
    };

    // Kept below the shortcut images whatever the stored values are.
    int RestImage(const MyItemData& d) const
    {
        return (d.type >= 0 && d.type < kTypeImages ? d.type : 0) + kTypeImages * (d.starred ? 1 : 0);
    }
    void OnTabKey(wxKeyEvent& event);
    void OnBeginDrag(wxTreeEvent& event);

    Sink m_sink{*this};
    // Clip id -> row; a selection of n rows is found in O(n), not O(n * rows).
    std::unordered_map<int, ListNode*> m_rowOfId;
    MyDataProvider* m_dragProvider = nullptr;

    wxDECLARE_EVENT_TABLE();
};
