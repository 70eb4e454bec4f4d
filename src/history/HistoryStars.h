#pragma once

// Stars and labels of the history tab, a part of the tab: the star and
// label commands, their menu states, the label manager and the star menu
// of a row's star box.

#include <wx/treebase.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CHFrame;
class CHTreeCtrl;
class HistoryMenuSet;
class MyDataProvider;
class wxMenu;
class wxUpdateUIEvent;

class HistoryStars
{
public:
    // choose: pops a menu up at a point of the tab; the chosen id or
    // wxID_NONE. The store is read when a command runs.
    HistoryStars(CHFrame& tab, CHTreeCtrl& list, HistoryMenuSet& menus,
                 const std::unique_ptr<MyDataProvider>& provider,
                 std::function<int(wxMenu& menu, const wxPoint& at)> choose);

    // The star and label commands and the list's star box clicks.
    void BindCommands();
    // The menus' states of Add star (with the label items) and Remove star.
    void OnUpdateAddStar(wxUpdateUIEvent& event);
    void OnUpdateRemoveStar(wxUpdateUIEvent& event);

    // The label items of the menus, from the labels stored now.
    void FillLabelMenus();
    bool SetStarred(const std::vector<int32_t>& ids, int starred, const wxString& label);
    // The selected rows, or the clip a Smart Capture just stored.
    void SetStarredForSelection(int starred, const wxString& label);
    void ShowStarMenu(const wxTreeItemId& row);

private:
    void SetLabel(int id);
    void RemoveLabel(int id);
    void RunLabelManager();
    void RefreshPreviewIfFocusedAmong(const std::vector<int32_t>& ids);

    CHFrame& m_tab;
    CHTreeCtrl* m_tree;
    HistoryMenuSet& m_menus;
    const std::unique_ptr<MyDataProvider>& m_provider;
    std::function<int(wxMenu& menu, const wxPoint& at)> m_choose;
};
