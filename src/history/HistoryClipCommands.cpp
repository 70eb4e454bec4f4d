/*
 * Carries out the clip commands of a history tab and keeps two things in step while doing so: the
 * rows of the list and the store behind them. BindCommands routes the tab's menu events to the
 * methods, and those that need the store return quietly when it is absent or closed. A delete
 * takes its rows off the list first and writes through a job on another thread, which a timer
 * polls. DeleteSelection and MoveSelection wait for such a job before they read the selection.
 * EndJob takes the job's answer and, unless the delete must wait for another program's lock, it
 * ends in FinishDelete, which tops up or reloads the list.
 */
#include "history/HistoryClipCommands.h"

#include "core/tools/ExportFiles.h"

#include "history/CHFrame.h"
#include "kit/MessageBox.h"
#include "tools/ExportWizard.h"

#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/history/ClipCommands.h"
#include "core/snippets/ClipSnippets.h"
#include "core/history/HistoryCommands.h"
#include "core/history/HistoryPaste.h"
#include "core/util/DateFormats.h"
#include "history/CHTreeCtrl.h"
#include "history/HistoryPasting.h"
#include "history/ClipFileSave.h"
#include "history/MultiplePasting.h"
#include "history/StatisticsDlg.h"
#include "kit/LinkOffer.h"
#include "tabs/SnippetTabActions.h"
#include "tabs/TabList.h"
#include "tools/EditClipDlg.h"

#include <wx/bookctrl.h>
#include <wx/choicdlg.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/textentry.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <set>

// Only binds references and looks at none of the pointers, so they may still be null here. The tab
// and the pointers referred to must outlive this object.
HistoryClipCommands::HistoryClipCommands(CHFrame& tab, CHTreeCtrl* const& list, HistorySearch* const& search,
                                         const std::unique_ptr<MyDataProvider>& provider,
                                         const std::unique_ptr<DuplicateList>& duplicates)
    : m_tab(tab), m_tree(list), m_searchEngine(search), m_provider(provider), m_duplicates(duplicates)
{
}

// The members go in reverse order of declaration: the pending saves first, then the timer, then
// the delete job.
HistoryClipCommands::~HistoryClipCommands() = default;

void HistoryClipCommands::BindCommands()
{
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { DeleteSelection(); }, historycmd::Delete);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { MoveSelection(false); }, historycmd::MoveUp);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { MoveSelection(true); }, historycmd::MoveDown);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { SaveSelectionToFile(); }, historycmd::SaveToFile);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenSourceUrl(); }, historycmd::OpenUrl);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenInBrowser(); }, historycmd::OpenInBrowser);
    // One handler covers the whole id range from SnippetClip to SnippetRtf, and the id itself
    // tells CreateSnippets which kind to make.
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent& e) { CreateSnippets(e.GetId()); }, historycmd::SnippetClip,
               historycmd::SnippetRtf);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { RunMultiplePasting(); }, historycmd::MultiplePasting);
    // A wxTimer made without an owner sends its events to itself, so the handler is bound on the
    // timer and not on the tab.
    m_deleteTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnDeleteTimer(); });
    m_tab.ShowMessage = [this](const wxString& message) {
        ShowMessageBox(message, _("Message"), wxOK | wxICON_INFORMATION, &m_tab);
    };
    // As the export wizard tells the same failure.
    m_tab.ShowSaveError = [this](const wxString& message) {
        ShowMessageBox(message, _("Save clip"), wxOK | wxICON_ERROR, &m_tab);
    };
    // Only a Yes counts as consent. No is the default button, so a hasty Enter replaces nothing.
    m_tab.Confirm = [this](const wxString& question) {
        return ShowMessageBox(question, _("Message"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, &m_tab) == wxYES;
    };
}

int HistoryClipCommands::RunModal(wxDialog& dialog)
{
    // With the RunDialog hook set, the dialog is handed to it and not shown from here. The hook's
    // result stands for the button pressed, so a caller can compare it with wxID_OK either way.
    return m_tab.RunDialog ? m_tab.RunDialog(dialog) : dialog.ShowModal();
}

// ---- Delete ---------------------------------------------------------------

void HistoryClipCommands::DeleteSelection()
{
    if (!m_provider || !m_tab.IsDatabaseOpen())
        return;
    // The end of an earlier delete can reload or top up the list, so the selection is read only
    // after it. Row ids taken before could point at rows that are gone.
    WaitForDelete();
    wxArrayTreeItemIds rows;
    if (m_tree->GetSelections(rows) == 0)
        return;
    std::vector<wxTreeItemId> kept;
    std::vector<int32_t> ids;
    kept.reserve(rows.size());
    ids.reserve(rows.size());
    // kept and ids run in step: kept[i] is the row of the clip ids[i]. Starred rows and rows
    // without data are passed over, so five selected rows with two stars among them leave three to
    // delete.
    for (wxTreeItemId row : rows) {
        const CHTreeCtrl::MyItemData* data = m_tree->GetMyItemData(row);
        if (!data || data->starred)
            continue;
        kept.push_back(row);
        ids.push_back(data->id);
    }
    if (kept.empty()) {
        if (m_tab.ShowMessage)
            m_tab.ShowMessage(_("You cannot delete starred clips. Remove their stars first."));
        return;
    }
    // Editors open on these clips go before the store is touched, so none is left to work on a
    // clip that is being deleted.
    for (int32_t id : ids)
        if (EditClipDlg* editor = EditClipDlg::FindOpen(&m_tab, id))
            editor->Destroy();
    m_tab.Host().HidePreview();

    // One transaction on a thread of its own when the database is a file,
    // and the list shows the result at once. Behind changes kept, or while
    // another program holds the file, here: a delete that waits for the
    // other program leaves the rows in the list until the file has let
    // them go.
    m_deleteJob = m_provider->StartDeleteClips(ids);
    // Without a job the delete runs here, within the call. When it is kept but not yet in the
    // file, neither ShowRowsGone nor FinishDelete may run. This path hands the duplicate list to
    // DeleteClip, so it goes straight to FinishDelete and leaves out EndDelete.
    if (!m_deleteJob) {
        const bool ok = m_provider->DeleteClip(ids, m_duplicates.get());
        if (ok && m_provider->ChangesWaitForFile())
            return;
        ShowRowsGone(kept);
        FinishDelete(ids, ok);
        return;
    }
    // The rows go before the job has finished. Should the job fail, FinishDelete reloads the list
    // and they come back.
    ShowRowsGone(kept);
    // Polled every 20 ms, so the job's end is taken up in a timer event on the window's thread,
    // where the list may be changed.
    m_deleteTimer.Start(20);
}

void HistoryClipCommands::ShowRowsGone(const std::vector<wxTreeItemId>& rows)
{
    // Worked out before the rows go, since the count no longer tells afterwards. With 3 rows of 3
    // going, all is true and no tooltip is asked for, as no item would be left to show one.
    const bool all = rows.size() >= m_tree->GetRowCount();
    m_tab.bulkDeleteRunning = true;
    {
        wxWindowUpdateLocker freeze(m_tree);
        m_tree->DeleteItems(rows);
        m_tree->ChangeNumberIcon();
    }
    // The focused row may have been among the deleted ones; then the newest item takes the
    // selection. A focus that survived is only scrolled back into view if the removal pushed it
    // out.
    const wxTreeItemId focused = m_tree->GetFocusedItem();
    if (!focused.IsOk())
        m_tree->SelectNewestItem();
    else if (!m_tree->IsVisible(focused))
        m_tree->EnsureVisible(focused);
    m_tab.bulkDeleteRunning = false;
    if (!all && m_tab.Host().Live().ShowTooltipInMainWindow)
        m_tab.ShowTooltipForCurrentItem();
}

void HistoryClipCommands::WaitForDelete()
{
    if (!m_deleteJob)
        return;
    // From here on this method ends the job itself, so no further tick is needed.
    m_deleteTimer.Stop();
    // The job leaves the member before its end is handled: IsDeleteRunning is false already while
    // EndJob runs, and nothing called from there can end the same job a second time.
    const std::unique_ptr<ClipDeleteJob> job = std::move(m_deleteJob);
    job->Wait(); // the rest of the previous delete
    EndJob(*job);
}

void HistoryClipCommands::OnDeleteTimer()
{
    // A tick before the job is done changes nothing and the timer goes on. A tick that finds no
    // job, because WaitForDelete has taken it, has nothing to end.
    if (!m_deleteJob || !m_deleteJob->IsDone())
        return;
    m_deleteTimer.Stop();
    const std::unique_ptr<ClipDeleteJob> job = std::move(m_deleteJob);
    EndJob(*job);
}

void HistoryClipCommands::EndJob(const ClipDeleteJob& job)
{
    if (job.HeldElsewhere()) {
        // Another program took the file before the job could write: the
        // delete waits for it with the window's changes, and the list shows
        // the rows the file still holds meanwhile.
        const bool ok = m_provider && m_tab.IsDatabaseOpen() && m_provider->DeleteClip(job.Ids(), m_duplicates.get());
        // The rows left the list when the job started, so a delete that still waits for the lock
        // brings them back by a reload. If the lock has gone meanwhile, DeleteClip has done the
        // work or failed, and FinishDelete follows. EndDelete is left out because the call was
        // given the duplicate list.
        if (ok && m_provider->ChangesWaitForFile())
            m_tab.ReloadListKeepingSelection();
        else
            FinishDelete(job.Ids(), ok);
        return;
    }
    // The failure is logged here and then passed on as ok = false, which makes FinishDelete reload
    // the list.
    if (!job.Succeeded())
        wxLogError("Can't delete clip(s) from database.\n %s", job.Error());
    EndDelete(job.Ids(), job.Succeeded());
}

void HistoryClipCommands::EndDelete(const std::vector<int32_t>& ids, bool ok)
{
    // The job was started with the ids alone, so the duplicate list learns here, clip by clip,
    // what has gone. After a failed write the clips still exist and it is left as it was.
    if (ok && m_duplicates)
        for (int32_t id : ids)
            m_duplicates->OnClipDeleted(id, m_provider.get());
    FinishDelete(ids, ok);
}

void HistoryClipCommands::FinishDelete(const std::vector<int32_t>& ids, bool ok)
{
    // The database may have been closed or its store dropped while the job was writing; then there
    // is no list content left to put right.
    if (!m_provider || !m_tab.IsDatabaseOpen())
        return;
    // Only a delete that was written is announced; a failed one changed nothing for others to
    // follow.
    if (ok)
        m_tab.TellClipsChanged();
    // Nothing was deleted: the list shows the store again.
    if (!ok) {
        m_tab.ReloadList(nullptr);
        return;
    }
    // An emptied list is filled afresh, not topped up, as it has no oldest row to go on from. A
    // running search starts again with a copy of its filter; otherwise the tab reloads.
    if (m_tree->GetRowCount() == 0) {
        if (const FilterHelperPtr& running = m_searchEngine->RunningSearch())
            m_searchEngine->StartSearch(std::make_shared<FilterHelper>(*running), false);
        else
            m_tab.ReloadList(nullptr);
        return;
    }
    m_tab.bulkDeleteRunning = true;
    {
        wxWindowUpdateLocker freeze(m_tree);
        // A refill while the store was writing brought deleted rows back.
        const std::set<int32_t> gone(ids.begin(), ids.end());
        // The rows are gathered first and deleted together afterwards. Deleting inside the loop
        // would shift the positions that GetItemAtRow counts by, and the row after each hit would
        // be missed.
        std::vector<wxTreeItemId> back;
        for (size_t i = 0; i < m_tree->GetRowCount(); ++i)
            if (const wxTreeItemId row = m_tree->GetItemAtRow(i); gone.count(m_tree->GetMyItemId(row)))
                back.push_back(row);
        m_tree->DeleteItems(back);
        // As many older clips as the limit leaves room for.
        if (m_tab.RowLimit() != 0 && m_tree->GetRowCount() < m_tab.RowLimit()) {
            // The fill goes on from the oldest clip still listed. An id of 0 gives no such point,
            // and nothing is added.
            const int oldest = m_tab.ListOldestId();
            // The condition above found fewer rows than the limit, so this cannot wrap below zero.
            // With a limit of 100, 95 rows left and 8 clips deleted, room is 5 and 5 clips are
            // asked for. With 90 rows left room is 10, and the 8 deleted ids cap the number.
            const uint64_t room = m_tab.RowLimit() - m_tree->GetRowCount();
            if (oldest != 0)
                m_provider->FillTreeWithFewItem(*m_tree, m_tab.CurrentFilter(), oldest, false,
                                                int(std::min<uint64_t>(room, ids.size())));
        }
        m_tree->ChangeNumberIcon();
    }
    if (!m_tree->GetFocusedItem().IsOk())
        m_tree->SelectNewestItem();
    m_tab.bulkDeleteRunning = false;
}

// ---- Move -----------------------------------------------------------------

bool HistoryClipCommands::MoveSelection(bool down)
{
    // The positions gathered below must hold until the last swap is done, so nothing moves while a
    // search is busy.
    if (!m_provider || !m_tab.IsDatabaseOpen() || m_searchEngine->IsBusy())
        return false;
    WaitForDelete();
    wxArrayTreeItemIds selected;
    m_tree->GetSelections(selected);
    std::vector<size_t> indexes;
    for (wxTreeItemId row : selected) {
        // A negative position means the row has no place in the list, and it is left out before
        // the cast to size_t could turn it into a huge number.
        const long long index = m_tree->GetItemRow(row);
        if (index >= 0)
            indexes.push_back(size_t(index));
    }
    // Each pair holds two row positions to exchange. The store and the list get the pairs in the
    // same order, which matters when one position turns up in several pairs.
    const auto swaps = clipcmd::MoveSwaps(indexes, m_tree->GetRowCount(), down);
    if (swaps.empty())
        return false;

    // A row keeps its clip id; the clips' contents travel between the ids.
    std::vector<std::pair<int32_t, int32_t>> idSwaps;
    // The ids are read by position before anything moves. As positions keep their ids throughout,
    // the ids taken here also hold for the later pairs.
    for (const auto& [a, b] : swaps)
        idSwaps.emplace_back(m_tree->GetMyItemId(m_tree->GetItemAtRow(a)),
                             m_tree->GetMyItemId(m_tree->GetItemAtRow(b)));
    m_tab.Host().HidePreview();
    if (!clipcmd::SwapClipsInOrder(*m_provider, idSwaps, m_tab.failMoveAtSwap)) {
        // Nothing was stored: the list shows again what the store holds.
        m_tab.ReloadListKeepingSelection();
        return false;
    }
    // It waits for another program's lock: the list shows it once it is
    // made.
    if (m_provider->ChangesWaitForFile())
        return true;

    // Remembered as a position, because the swaps below make the items themselves change places.
    const wxTreeItemId focused = m_tree->GetFocusedItem();
    const long long focusRow = focused.IsOk() ? m_tree->GetItemRow(focused) : -1;
    std::map<int, int> newIds; // the clip first at id k is now at id newIds[k]
    {
        wxWindowUpdateLocker freeze(&m_tab);
        m_tab.bulkDeleteRunning = true;
        m_tree->UnselectAll();
        for (const auto& [a, b] : swaps) {
            const wxTreeItemId from = m_tree->GetItemAtRow(a), to = m_tree->GetItemAtRow(b);
            CHTreeCtrl::MyItemData* x = m_tree->GetMyItemData(from);
            CHTreeCtrl::MyItemData* y = m_tree->GetMyItemData(to);
            if (!x || !y)
                continue;
            // The ids are exchanged first and the items after. The two cancel out for the id: each
            // item arrives on the other row and already bears the id that belongs there.
            std::swap(x->id, y->id);
            m_tree->SwapItems(from, to);
            // An id met for the first time has been in no earlier swap, so its first clip is still
            // on it and the entry starts as id to id.
            for (int id : {x->id, y->id})
                if (!newIds.count(id))
                    newIds[id] = id;
            // Follows the clips through a chain of swaps. Exchanging ids 10 and 11 gives 10 to 11
            // and 11 to 10. Exchanging 11 and 12 next sends the clip first at 10 on to 12 and the
            // one first at 12 to 11, while the one first at 11 stays at 10.
            for (auto& [first, now] : newIds)
                now = now == x->id ? y->id : now == y->id ? x->id : now;
            m_tree->SelectItem(to);
        }
        m_tree->ChangeNumberIcon();
        // The focus goes one row along with the move, say from row 4 to 5 on the way down. Going
        // up from row 0 would give -1, which is held at 0. If there is no row at the target, the
        // focus is not set.
        if (focusRow >= 0) {
            const long long target = down ? focusRow + 1 : focusRow - 1;
            const wxTreeItemId row = m_tree->GetItemAtRow(size_t(std::max(0LL, target)));
            if (row.IsOk())
                m_tree->SetFocusedItem(row);
        }
        m_tab.bulkDeleteRunning = false;
    }
    if (const wxTreeItemId now = m_tree->GetFocusedItem(); now.IsOk())
        m_tree->EnsureVisible(now);
    // An editor open on a moved clip has to learn its new id, or it would go on with an id that
    // now holds another clip.
    EditClipDlg::FollowMovedClips(&m_tab, newIds);
    return true;
}

// ---- Save to file ---------------------------------------------------------

void HistoryClipCommands::SaveSelectionToFile()
{
    if (!m_provider || !m_tab.IsDatabaseOpen())
        return;
    const std::vector<int32_t> ids = m_tab.SelectedClipIds();
    if (ids.empty())
        return;
    // A single clip is saved through a file dialog and written in the background; several leave
    // this branch alone and go to the export wizard below.
    if (ids.size() == 1) {
        const MCContentDataPtr clip = m_provider->GetMCContentDataFromDB(ids.front(), true);
        if (!clip)
            return;
        const wxString proposed = clipcmd::ProposedSaveName(ids.front(), clip->title, clipfiles::Extension(clip->type));
        const wxString wildcard = clipfiles::Wildcard(clip->type);
        wxString path;
        // Without a Confirm hook the answer is no, and the existing file is left as it is.
        const auto replaceAllowed = [this](const wxString& target) {
            return m_tab.Confirm && m_tab.Confirm(wxString::Format(_("%s already exists. Replace it?"), target));
        };
        // A path from the hook has been through no overwrite prompt, so the question about an
        // existing file is asked here.
        if (m_tab.ChooseSavePath) {
            path = m_tab.ChooseSavePath(proposed, wildcard);
            if (!path.empty() && wxFileExists(path) && !replaceAllowed(path))
                return;
        } else {
            // Get(false) makes no configuration object when there is none. The last folder is then
            // empty, and SaveStartFolder works from that.
            wxConfigBase* config = wxConfigBase::Get(false);
            const wxString last = config ? config->Read(exportfiles::kLastFolderKey, wxString()) : wxString();
            wxFileDialog dialog(&m_tab, _("Save clip"), exportfiles::SaveStartFolder(last), proposed, wildcard,
                                wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
            if (RunModal(dialog) == wxID_OK) {
                const wxString typed = dialog.GetPath();
                path = clipcmd::WithFilterExtension(typed, wildcard, dialog.GetFilterIndex());
                // The dialog asked about the name as typed, not this one.
                if (path != typed && wxFileExists(path) && !replaceAllowed(path))
                    return;
            }
        }
        // Empty after Cancel, or when the hook chose no file.
        if (path.empty())
            return;
        // Holds its own copy of the path, because a copy of this lambda goes into the write's
        // callback and is called after this method has returned.
        const auto tell = [this, path](const wxString& reason) {
            if (m_tab.ShowSaveError)
                m_tab.ShowSaveError(wxString::Format(_("The clip could not be saved to %s:\n%s"), path, reason));
        };
        std::string bytes;
        wxString reason;
        // The bytes are made before the write starts, so the write needs neither the clip nor the
        // store, and a clip that cannot be turned into bytes is told at once with no file begun.
        if (!clipfiles::ClipFileBytes(clip, path, bytes, reason)) {
            tell(reason);
            return;
        }
        // m_saves owns the write while it runs, and several may run side by side. IsSaveRunning
        // turns false only when the erase in the callback has emptied the list.
        m_saves.push_back(std::make_unique<clipfiles::BackgroundWrite>(
            std::move(bytes), path, [this, tell, path](const exportfiles::WriteResult& written) {
                std::erase_if(m_saves, [](const auto& save) { return !save->Running(); });
                if (!written.ok) {
                    tell(written.Reason());
                    return;
                }
                // Only a folder that took the file is where the next save
                // starts: one that failed (no right to write, /proc) would
                // only fail again.
                if (wxConfigBase* config = wxConfigBase::Get(false))
                    config->Write(exportfiles::kLastFolderKey, wxFileName(path).GetPath());
            }));
        return;
    }

    // Several clips go through the export wizard, in list order.
    std::vector<exportfiles::Row> rows;
    wxArrayTreeItemIds selected;
    m_tree->GetSelections(selected);
    rows.reserve(selected.size());
    for (const wxTreeItemId item : selected)
        rows.push_back({m_tree->GetMyItemId(item), m_tree->GetMyItemType(item), m_tree->GetItemText(item)});
    // The rows are copies of what the list shows and are moved into the wizard. The store is lent
    // as a plain pointer and stays the tab's.
    ExportWizard::SaveSelection(&m_tab, std::move(rows), m_provider.get());
}

// ---- Addresses ------------------------------------------------------------

void HistoryClipCommands::OpenSourceUrl()
{
    // Wants exactly one selected row. The address comes from the row's own data, so the store is
    // not asked and need not be open.
    wxArrayTreeItemIds rows;
    if (m_tree->GetSelections(rows) != 1)
        return;
    const CHTreeCtrl::MyItemData* data = m_tree->GetMyItemData(m_tree->GetFocusedItem());
    // The source program wrote this address: only a web address goes out.
    if (!data || !clipcmd::IsWebAddress(data->url))
        return;
    // An opener set on the tab takes the place of the desktop's.
    platform::LinkOpener& links = m_tab.linkOpener ? *m_tab.linkOpener : platform::DesktopLinks();
    OpenLinkOrOffer(&m_tab, links, data->url);
}

void HistoryClipCommands::OpenInBrowser()
{
    const wxTreeItemId focused = m_tree->GetFocusedItem();
    if (!m_provider || !m_tab.IsDatabaseOpen() || !focused.IsOk())
        return;
    const int id = m_tree->GetMyItemId(focused);
    if (id == 0)
        return;
    // The target is worked out from the clip's description and the SearchString option. An empty
    // one means there is nothing to open.
    const wxString target = clipcmd::BrowserTarget(m_provider->GetDescriptionById(id), m_tab.Host().Live().SearchString);
    if (target.empty())
        return;
    platform::LinkOpener& links = m_tab.linkOpener ? *m_tab.linkOpener : platform::DesktopLinks();
    OpenLinkOrOffer(&m_tab, links, target);
}

// ---- Create snippet -------------------------------------------------------

void HistoryClipCommands::CreateSnippets(int kind)
{
    // kind is the id of the chosen menu item, as BindCommands passes it on.
    if (!m_provider || !m_tab.IsDatabaseOpen())
        return;
    std::vector<MyTabFrameBase*> tabs;
    for (const SnippetTabChoice& choice : SnippetTabCandidates(m_tab.Host().AllTabs(), &m_tab))
        tabs.push_back(choice.tab);
    if (tabs.empty())
        return;
    MyTabFrameBase* target = tabs.front();
    if (tabs.size() > 1) {
        if (m_tab.ChooseSnippetTab) {
            target = m_tab.ChooseSnippetTab(tabs);
        } else {
            wxArrayString names;
            // The candidates are asked for with the same arguments as above, so names[i] belongs
            // to tabs[i] and the dialog's selection can serve as an index into tabs.
            for (const SnippetTabChoice& choice : SnippetTabCandidates(m_tab.Host().AllTabs(), &m_tab))
                names.Add(choice.label);
            wxSingleChoiceDialog dialog(&m_tab, _("Choose the snippets tab:"), _("Create snippet"), names);
            target = RunModal(dialog) == wxID_OK ? tabs[size_t(dialog.GetSelection())] : nullptr;
        }
    }
    // A tab without snippet actions, or one whose store is not there, ends the command before
    // anything is made.
    SnippetTabActions* snippets = SnippetsOf(target);
    SNDataProvider* store = snippets ? snippets->GetProvider() : nullptr;
    if (!store)
        return;
    std::vector<clipsnippets::Row> rows;
    for (int32_t id : m_tab.SelectedClipIds()) {
        const wxTreeItemId row = m_tree->FindItemById(id);
        rows.push_back({id, m_tree->GetMyItemType(row), m_tree->GetItemText(row)});
    }
    if (rows.empty())
        return;
    const clipsnippets::Created created =
        clipsnippets::CreateSnippets(*store, *m_provider, rows, kind, wxDateTime::Now().Format(dates::DateTimeFormat()));
    // Nothing was made when there is neither an item nor a folder. The check also protects the
    // front() at the end, which needs at least one item whenever folderId is 0.
    if (created.itemIds.empty() && created.folderId == 0) {
        wxLogDebug("No snippet could be made of the selected clips");
        return;
    }
    // The snippet tab shows its whole tree again, with the new items.
    if (target->GetSearchBox())
        target->GetSearchBox()->SetValue(wxString());
    // Has to come before ShowCreatedItem: an old search text could keep the new item out of the
    // tree.
    target->ApplySearch();
    // The tab is brought to the front only if its parent is a book that has it as a page.
    if (auto* book = dynamic_cast<wxBookCtrlBase*>(target->GetParent())) {
        const int page = book->FindPage(target);
        if (page != wxNOT_FOUND)
            book->SetSelection(size_t(page));
    }
    // One clip: its item, in its editor. Several: the folder holding them.
    if (created.folderId != 0)
        target->ShowCreatedItem(created.folderId, false);
    else
        target->ShowCreatedItem(created.itemIds.front(), true);
}

// ---- Statistics -----------------------------------------------------------

void HistoryClipCommands::ShowStatistics()
{
    const wxTreeItemId focused = m_tree->GetFocusedItem();
    if (!m_provider || !m_tab.IsDatabaseOpen() || !focused.IsOk() || m_tree->GetMyItemId(focused) == 0)
        return;
    clipcmd::Statistics s;
    // An empty filter counts the whole database and the current filter what matches it, while the
    // list may hold fewer because of its row limit: for example 5000 clips in all, 800 for the
    // filter and 200 in the list.
    s.inDatabase = m_provider->GetCountClipInDatabase(std::make_shared<FilterHelper>());
    s.forFilter = m_provider->GetCountClipInDatabase(m_tab.CurrentFilter());
    s.inList = int(m_tree->GetRowCount());
    s.selected = m_tree->GetSelectedCount();
    // A clip deleted meanwhile has no formats to list.
    if (const auto clip = m_provider->GetClipboardContentDataBase(m_tree->GetMyItemId(focused), true))
        for (const auto& f : clip->formats)
            s.formats.push_back({f->GetSize(), f->id, f->name});
    StatisticsDlg dialog(&m_tab, clipcmd::StatisticsText(s));
    RunModal(dialog);
}

// ---- Multiple pasting -----------------------------------------------------

void HistoryClipCommands::RunMultiplePasting()
{
    if (!m_provider || !m_tab.IsDatabaseOpen() || m_tree->GetSelectedCount() < 2)
        return;
    MultiPasteSettings data;
    bool ok = false;
    {
        // The dialog writes its settings when it goes, also after Cancel.
        ::MultiplePasting dialog(&m_tab);
        ok = RunModal(dialog) == wxID_OK;
        // Copied while the dialog still exists. The end of the block destroys it, so it is off the
        // screen before any pasting begins.
        data = dialog.GetControlData();
    }
    if (!ok)
        return;
    std::vector<PasteRow> rows;
    std::vector<int> ids;
    for (int32_t id : m_tab.SelectedClipIds()) {
        rows.push_back(PasteRow{id, m_tree->GetMyItemType(m_tree->FindItemById(id))});
        ids.push_back(id);
    }
    // Fetched before the paste starts and captured by value together with the ids, since the
    // answer may come after this method has returned. Clips are highlighted only if they were
    // pasted.
    const HistoryPaster::Pasted highlight = m_tab.Pasting().HighlightWhenPasted();
    m_tab.Pasting().Paster().PasteMultiple(rows, data.asPlainText, data.Join(), data.Control(),
                                      [highlight, ids](bool pasted) {
                                          if (pasted)
                                              highlight(ids);
                                      });
}

bool HistoryClipCommands::PasteClipFromMenu(int clipId)
{
    // Reads the clip afresh from the store by its id, which is why this one needs an open database
    // and PasteClipContentFromMenu does not.
    if (!m_provider || !m_tab.IsDatabaseOpen() || clipId <= 0)
        return false;
    // Deleted while the menu was open: nothing is pasted.
    const MCContentDataBasePtr clip = m_provider->GetClipboardContentDataBase(clipId, true);
    if (!clip || clip->IsEmpty())
        return false;
    return m_tab.Pasting().Paster().PasteClips(clip, true);
}

bool HistoryClipCommands::PasteClipContentFromMenu(const MCContentDataBasePtr& clip)
{
    // The caller already holds the content, so neither the store nor the list is used. Null or
    // empty content gives false, as a clip that has gone does above.
    if (!clip || clip->IsEmpty())
        return false;
    return m_tab.Pasting().Paster().PasteClips(clip, true);
}
