#pragma once

// The views of the history tab, a part of the tab: the View menu (all
// clips, starred, a label) with the title it gives the window, and the row
// limit of the Less, More and All items. The search does the filtering.

#include <cstdint>

class CHFrame;
class HistoryMenuSet;
class HistorySearch;

class HistoryViews
{
public:
    HistoryViews(CHFrame& tab, HistoryMenuSet& menus, HistorySearch& search);

    // The View and row-limit items on the tab, with their labels and the
    // stored row-limit mode checked.
    void BindCommands();

    // The View menu and the title after the view went back to all clips.
    void ShowViewOfAllClips();
    // 11342 Less, 11343 More, 11344 All.
    void SetClipCount(int id);
    void SetViewStarred(int id, bool fromCommand);
    void UpdateLessMenuItem(bool apply);
    void UpdateMoreMenuItem(bool apply);

private:
    CHFrame& m_tab;
    HistoryMenuSet& m_menus;
    HistorySearch& m_search;
};
