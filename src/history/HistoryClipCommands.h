#pragma once

// The history tab's clip commands, a part of the tab: delete, move, save to
// files, open the source address or the browser, create snippets,
// statistics and multiple pasting, and the clip menu's paste. The dialogs
// they open are answered through the tab's hooks, which tests set.

#include "core/clips/ClipData.h"
#include "core/history/ClipDeleteJob.h"
#include "history/ClipFileSave.h"

#include <wx/timer.h>
#include <wx/treebase.h>

#include <cstdint>
#include <memory>
#include <vector>

class CHFrame;
class CHTreeCtrl;
class DuplicateList;
class HistorySearch;
class MyDataProvider;
class wxDialog;

class HistoryClipCommands
{
public:
    // The tab's list, search, store and duplicate list, read when a command
    // runs: the list is made after the part and every load of the history
    // replaces the store.
    HistoryClipCommands(CHFrame& tab, CHTreeCtrl* const& list, HistorySearch* const& search,
                        const std::unique_ptr<MyDataProvider>& provider,
                        const std::unique_ptr<DuplicateList>& duplicates);
    ~HistoryClipCommands();

    // The commands' menu ids on the tab, and the default message boxes.
    void BindCommands();

    void DeleteSelection();
    // A delete still writing the store on its thread (the rows are gone
    // from the list already).
    bool IsDeleteRunning() const { return m_deleteJob != nullptr; }
    // False when nothing moved (an edge, a failed swap: the list is then
    // reloaded from the store).
    bool MoveSelection(bool down);
    void SaveSelectionToFile();
    // A file being saved on its thread; its message, if any, comes later.
    bool IsSaveRunning() const { return !m_saves.empty(); }
    void OpenSourceUrl();
    void OpenInBrowser();
    void CreateSnippets(int kind);
    void ShowStatistics();
    void RunMultiplePasting();
    // The clip menu's paste: the stored clip into the window in front, the
    // main window left alone. False when the clip is gone.
    bool PasteClipFromMenu(int clipId);
    bool PasteClipContentFromMenu(const MCContentDataBasePtr& clip);

private:
    // The end of a delete: the store is written (ok) or not.
    void FinishDelete(const std::vector<int32_t>& ids, bool ok);
    void EndDelete(const std::vector<int32_t>& ids, bool ok);
    // The job's answer; one that met another program's lock is kept to
    // wait for it.
    void EndJob(const ClipDeleteJob& job);
    // The rows of a delete under way leave the list.
    void ShowRowsGone(const std::vector<wxTreeItemId>& rows);
    void OnDeleteTimer();
    // Lets a delete still writing finish before the store is used again.
    void WaitForDelete();
    int RunModal(wxDialog& dialog);

    CHFrame& m_tab;
    CHTreeCtrl* const& m_tree;
    HistorySearch* const& m_searchEngine;
    const std::unique_ptr<MyDataProvider>& m_provider;
    const std::unique_ptr<DuplicateList>& m_duplicates;
    std::unique_ptr<ClipDeleteJob> m_deleteJob;
    wxTimer m_deleteTimer;
    std::vector<std::unique_ptr<clipfiles::BackgroundWrite>> m_saves;
};
