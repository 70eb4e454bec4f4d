#pragma once

// The history tab's paste engine, a part of the tab: the quick paste of the
// previous or next clip and the plain-text paste of the clipboard as the
// main window's hotkeys reach it, and the list's paste, copy and type-in
// commands on the selected clips.

#include "core/history/HistoryPaste.h"

#include <functional>
#include <memory>
#include <vector>

class CHFrame;
class CHTreeCtrl;
class HistorySearch;
class ClipTextJoinJob;
class MyDataProvider;
class MyPlaintTextFormatFilter;

class HistoryPasting
{
public:
    // The tab's list, search, store and plain-text filter, read when they
    // are used: the list is made after the part and every load of the
    // history replaces the store.
    HistoryPasting(CHFrame& tab, CHTreeCtrl* const& list, HistorySearch* const& search,
                   const std::unique_ptr<MyDataProvider>& provider,
                   const std::unique_ptr<MyPlaintTextFormatFilter>& plainFilter);
    ~HistoryPasting();

    // The list's commands (paste, copy, type in) on the tab.
    void BindCommands();

    void QuickPaste(bool next, bool plain);
    void PasteClipboardAsPlainText();
    bool PasteSelection(bool asPlainText);
    // id -1: the selected rows joined.
    bool CopyItemToClipboard(int id, bool asPlainText);
    void CopySelection(bool asPlainText);
    bool TypeInFocused();
    // A copy or paste of many rows whose texts are still being read.
    bool IsJoinRunning() const { return m_joinJob != nullptr; }
    // A paste of this tab still waits for its target (it runs on the loop).
    bool IsPasting() const;
    // The window around the tab is going: a paste still waiting ends now,
    // while what it puts back at its end is there.
    void LeaveHost();
    // Rows just pasted or copied, by clip id.
    void HighlightPastedItems(const std::vector<int>& ids);

    // The paste engine, with the tab's current options and store.
    HistoryPaster& Paster();
    // Highlights the pasted rows once a paste went out, if the tab is still there.
    std::function<void(const std::vector<int>&)> HighlightWhenPasted();

private:
    struct State;
    // A copy or paste of many rows while a worker joins their texts; the
    // clipboard is written once it is done.
    void StartJoin(bool paste, std::vector<PasteRow> rows);
    void OnJoinDone();

    CHFrame& m_tab;
    CHTreeCtrl* const& m_tree;
    HistorySearch* const& m_searchEngine;
    const std::unique_ptr<MyDataProvider>& m_provider;
    const std::unique_ptr<MyPlaintTextFormatFilter>& m_plainFilter;
    // Made on first use.
    std::unique_ptr<State> m_state;
    std::unique_ptr<ClipTextJoinJob> m_joinJob;
    bool m_joinPastes = false;
};
