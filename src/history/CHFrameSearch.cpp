// What the history tab does with its search: reset and clear, the views,
// the row limit, and filling the list with the search's rows. The boxes,
// the typing delay and the format and date buttons are the search row's
// (HistorySearchRow). Row activation and the preview of the selected row
// live here too, since both depend on the search state.

#include "history/CHFrame.h"

#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/history/LabelList.h"
#include "history/CHTreeCtrl.h"
#include "history/HistoryRowPreview.h"
#include "history/HistoryViews.h"

#include <wx/config.h>

#include <climits>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

using namespace historycmd;

HistorySearchRow::Links CHFrame::SearchRowLinks()
{
    HistorySearchRow::Links links;
    links.provider = [this] { return SearchProvider(); };
    links.rowCount = [this] { return m_tree->GetRowCount(); };
    links.oldestId = [this] { return ListOldestId(); };
    links.reload = [this](const std::vector<ClipListRow>* rows) { ReloadList(rows); };
    links.loadMore = [this](const std::vector<ClipListRow>* rows) { LoadMoreItems(rows); };
    links.choose = [this](wxMenu& menu, const wxPoint& at) { return PopupAndChoose(menu, at); };
    return links;
}

void CHFrame::BindSearch()
{
    Bind(wxEVT_TIMER, &CHFrame::OnTimerTooltip, this, ID_TIMER_PREVIEW);
    // The row's reset and clear buttons act on the list: their clicks come on to the tab.
    Bind(wxEVT_BUTTON, &CHFrame::OnResetFilterClick, this, HistorySearchRow::ID_RESET_FILTER);
    Bind(wxEVT_BUTTON, &CHFrame::OnClearFilterClick, this, HistorySearchRow::ID_CLEAR_FILTER);
    m_views->BindCommands();
    Bind(wxEVT_TREE_ITEM_ACTIVATED, &CHFrame::OnItemActivated, this, ID_TREE);
    Bind(wxEVT_TREE_SEL_CHANGING, &CHFrame::OnSelChanging, this, ID_TREE);
    Bind(wxEVT_TREE_SEL_CHANGED, &CHFrame::OnSelChanged, this, ID_TREE);
}

// ---- The list and store of the search --------------------------------------

MyDataProvider* CHFrame::SearchProvider()
{
    return m_provider && IsDatabaseOpen() ? m_provider.get() : nullptr;
}

int CHFrame::ListOldestId()
{
    const wxTreeItemId oldest = m_tree->GetOldestItem();
    return oldest.IsOk() ? m_tree->GetMyItemId(oldest) : 0;
}


namespace {

// The rows of the list query, gathered before the list changes.
class RowCollector : public ClipListSink
{
public:
    void AddRootItem(const wxString&, int) override {}
    void AddItem(const wxString& title, int id, int type, int starred, const wxString& url) override
    {
        rows.push_back(ClipListRow{id, title, type, starred, url});
    }
    std::vector<ClipListRow> rows;
};

} // namespace

void CHFrame::ReloadList(const std::vector<ClipListRow>* rows)
{
    if (!m_provider || !IsDatabaseOpen())
        return;
    RowCollector read;
    if (!rows) {
        // A read that gave up on another program's lock leaves the list as
        // it is: it is read again once the file is free.
        if (!m_provider->FillTree(read, CurrentFilter(), m_searchEngine->RowLimitForQuery()) &&
            m_provider->IsLockMet()) {
            m_retryList = true;
            return;
        }
        rows = &read.rows;
    }
    m_preview->CancelPreviewPicture();
    Host().HidePreview();
    m_previewTimer.Stop();
    m_previewClipId = 0;
    {
        wxWindowUpdateLocker freeze(m_tree);
        // Selection changes of the refill start no preview.
        bulkDeleteRunning = true;
        m_tree->DeleteAllItems();
        m_provider->FillTree(*m_tree, CurrentFilter(), m_searchEngine->RowLimitForQuery(), rows);
        m_tree->ChangeNumberIcon();
        bulkDeleteRunning = false;
    }
    m_tree->SelectNewestItem();
}

void CHFrame::ReloadListKeepingSelection()
{
    const std::vector<int32_t> ids = SelectedClipIds();
    ReloadList(nullptr);
    if (ids.empty())
        return;
    m_tree->UnselectAll();
    bool any = false;
    for (int32_t id : ids)
        if (const wxTreeItemId row = m_tree->FindItemById(id); row.IsOk()) {
            m_tree->SelectItem(row);
            any = true;
        }
    if (!any)
        m_tree->SelectNewestItem();
}

void CHFrame::LoadMoreItems(const std::vector<ClipListRow>* rows)
{
    if (!m_provider || !IsDatabaseOpen())
        return;
    const size_t shown = m_tree->GetRowCount();
    const int oldestId = ListOldestId();
    if (!rows && oldestId == 0) {
        ReloadList(nullptr);
        return;
    }
    Host().HidePreview();
    {
        wxWindowUpdateLocker freeze(m_tree);
        if (rows) {
            ClipListSink& sink = *m_tree;
            for (const ClipListRow& row : *rows)
                sink.AddItem(row.title, row.id, row.type, row.starred, row.url);
        } else {
            const uint64_t limit = RowLimit();
            const uint64_t missing = limit > shown ? limit - shown : 0;
            // Rows a program holding the file kept back follow once it is free.
            if (missing > 0 && !m_provider->FillTreeWithFewItem(*m_tree, CurrentFilter(), oldestId, false,
                                                                missing > uint64_t(INT_MAX) ? INT_MAX : int(missing)) &&
                m_provider->IsLockMet())
                m_retryList = true;
        }
        m_tree->ChangeNumberIcon();
    }
    const wxTreeItemId focused = m_tree->GetFocusedItem();
    if (!focused.IsOk())
        m_tree->SelectNewestItem();
    else
        m_tree->EnsureVisible(focused);
}

// ---- Operations -----------------------------------------------------------

void CHFrame::ApplySearch()
{
    m_searchEngine->ApplySearch();
}

void CHFrame::ResetFilter()
{
    m_searchEngine->ResetFilter();
    m_views->ShowViewOfAllClips();
}

void CHFrame::ClearFilterKeepSelection()
{
    if (!m_searchRow->FilterButtonsEnabled())
        return;
    const wxTreeItemId focused = m_tree->GetFocusedItem();
    const int id = focused.IsOk() ? m_tree->GetMyItemId(focused) : 0;
    m_searchEngine->ClearFilter(id);
    m_views->ShowViewOfAllClips();
    if (id != 0) {
        const wxTreeItemId row = m_tree->FindItemById(id);
        if (row.IsOk())
            m_tree->SelectAndShowItem(row, true);
    }
    m_tree->SetFocus();
}

void CHFrame::ReloadAndShow()
{
    m_searchEngine->StopSearch();
    ReloadList(nullptr);
    Host().ShowMainWindow();
}

// ---- Events ---------------------------------------------------------------

void CHFrame::OnResetFilterClick(wxCommandEvent&)
{
    if (!m_searchRow->FilterButtonsEnabled())
        return;
    ResetFilter();
    m_tree->SetFocus();
}

void CHFrame::OnClearFilterClick(wxCommandEvent&)
{
    ClearFilterKeepSelection();
}

void CHFrame::OnItemActivated(wxTreeEvent&)
{
    if (IsSearchPending()) {
        ApplySearch();
        return;
    }
    if (IsSearchRunning())
        return;
    wxArrayTreeItemIds selected;
    if (m_tree->GetSelections(selected) > 1)
        vetoSelectionChange = true;
    // After this event: the paste hides the window the click or key came to.
    GetEventHandler()->QueueEvent(
        new wxCommandEvent(wxEVT_MENU, Host().Live().PastingClipIsDefaultAction ? Paste : Copy));
    // The veto guards the rows until the command has them; the list makes
    // no change of its own after an activation, so it would otherwise eat
    // the user's next click.
    CallAfter([this] { vetoSelectionChange = false; });
}

void CHFrame::OnSelChanging(wxTreeEvent& event)
{
    if (vetoSelectionChange) {
        vetoSelectionChange = false;
        event.Veto();
        return;
    }
    event.Skip();
}

void CHFrame::OnSelChanged(wxTreeEvent& event)
{
    event.Skip();
    if (bulkDeleteRunning)
        return;
    if (Host().Live().ShowTooltipInMainWindow) {
        // By clip id: the row may be gone when the timer fires.
        m_previewClipId = event.GetItem().IsOk() ? m_tree->GetMyItemId(event.GetItem()) : 0;
        m_previewTimer.StartOnce(50);
    } else {
        Host().HidePreview();
    }
}

void CHFrame::OnTimerTooltip(wxTimerEvent&)
{
    // Only while the main window is in front and the list is shown.
    if (!Host().IsMainWindowActive() || !m_tree->IsShownOnScreen())
        return;
    const wxTreeItemId row = m_previewClipId != 0 ? m_tree->FindItemById(m_previewClipId) : wxTreeItemId();
    if (row.IsOk())
        ShowTooltipForItem(row);
    else
        Host().HidePreview();
}
