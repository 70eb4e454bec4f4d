/*
 * Takes a history search from a change of criteria to a refilled list while a worker does the
 * reading. Typed text arms the host's one-shot timer; when it fires, OnTimer posts the filter to
 * the provider's worker and then uses the same timer to poll for rows. m_pending and m_running
 * tell which of the two jobs the timer is doing. A running filter becomes m_current only when its
 * rows are in, so until then m_current still describes the list on screen. With no criteria set,
 * or no worker to take the request, the host queries for itself.
 */
#include "core/history/HistorySearch.h"

#include "core/history/MyDataProvider.h"

#include <climits>

HistorySearch::HistorySearch(HistorySearchHost& host)
    : m_host(host), m_patterns(LiveLikePatterns()), m_current(std::make_shared<FilterHelper>())
{
}

FilterHelperPtr HistorySearch::BuildFilter()
{
    HistoryFilterInput in = m_host.SearchBoxes();
    in.viewMode = m_viewMode;
    in.viewLabel = m_viewLabel;
    in.formatIndex = m_formatIndex;
    in.dateFrom = m_dateFrom;
    in.dateTo = m_dateTo;
    return BuildHistoryFilter(in, m_patterns);
}

// The view is not copied in, unlike in BuildFilter; ButtonsWanted tests it separately.
bool HistorySearch::IsFilterEmpty()
{
    HistoryFilterInput in = m_host.SearchBoxes();
    in.formatIndex = m_formatIndex;
    in.dateFrom = m_dateFrom;
    in.dateTo = m_dateTo;
    return IsHistoryFilterEmpty(in);
}

// A limit of 3000000000 becomes 2147483647 here, where a bare cast could turn negative.
int HistorySearch::RowLimitForQuery() const
{
    return m_rowLimit > uint64_t(INT_MAX) ? INT_MAX : int(m_rowLimit);
}

HistorySearch::State HistorySearch::GetState() const
{
    if (m_pending)
        return State::Pending;
    return m_running ? State::Running : State::Idle;
}

void HistorySearch::ApplySearch()
{
    if (m_host.SearchProvider())
        StartSearch(BuildFilter(), false);
}

void HistorySearch::StartSearch(FilterHelperPtr filter, bool loadMore)
{
    m_host.StopSearchTimer();
    m_pending = false;
    if (!filter)
        filter = std::make_shared<FilterHelper>();

    // Appending needs a list shorter than the limit and an oldest row to continue from; otherwise
    // oldestId stays 0 and the list is refilled. A limit of 0 (all) always refills.
    const uint64_t n = m_host.ListRowCount();
    int oldestId = 0;
    if (loadMore && n < m_rowLimit)
        oldestId = m_host.ListOldestId();

    MyDataProvider* provider = m_host.SearchProvider();
    if (provider && !IsFilterEmpty()) {
        // The id bound goes into a copy. m_running later becomes the current filter and is reused
        // for repeats, where a leftover bound would hide the newer rows. With 100 rows shown and a
        // limit of 500, the copy asks for 400 older ones.
        auto request = std::make_shared<FilterHelper>(*filter);
        uint64_t limit = m_rowLimit;
        if (oldestId != 0) {
            request->AddCondition(wxS("id < ?"), true);
            request->AddIntParam(oldestId);
            limit = m_rowLimit - n;
        }
        const int queryLimit = limit > uint64_t(INT_MAX) ? INT_MAX : int(limit);
        if (provider->StartSearch(request, queryLimit)) {
            m_running = filter;
            m_runningSerial = provider->GetSearchWorkerSerial();
            m_loadsMore = oldestId != 0;
            m_host.StartSearchTimer(kPollMs);
            return;
        }
    }

    // Cancels an earlier search so that its rows cannot arrive after this fill. It also clears
    // m_loadsMore, which is why the choice below relies on oldestId.
    StopSearch();
    SetFilterActive(filter);
    if (!provider)
        return;
    if (oldestId != 0)
        m_host.LoadMoreItems(nullptr);
    else
        m_host.ReloadList(nullptr);
}

void HistorySearch::StopSearch()
{
    m_host.StopSearchTimer();
    m_pending = false;
    m_loadsMore = false;
    if (m_running) {
        m_running.reset();
        if (MyDataProvider* provider = m_host.SearchProvider())
            provider->CancelSearch();
    }
}

void HistorySearch::OnTimer()
{
    if (m_pending) {
        m_pending = false;
        ApplySearch();
        return;
    }
    if (!m_running)
        return;

    MyDataProvider* provider = m_host.SearchProvider();
    if (!provider || !provider->IsOpen()) {
        // The database went away under the search: nothing left to show.
        m_running.reset();
        m_loadsMore = false;
        return;
    }
    const bool loadsMore = m_loadsMore;
    if (provider->GetSearchWorkerSerial() != m_runningSerial) {
        // The worker was replaced (new key) and dropped the request.
        FilterHelperPtr again = std::make_shared<FilterHelper>(*m_running);
        m_loadsMore = false;
        StartSearch(again, loadsMore);
        return;
    }

    std::optional<HistorySearchResult> result = provider->TakeSearchResult();
    if (!result) {
        m_host.StartSearchTimer(kPollMs);
        return;
    }
    m_loadsMore = false;
    // Stale rows are dropped and the search repeated, with the oldest row and the remaining limit
    // worked out afresh.
    if (result->stale) {
        StartSearch(std::make_shared<FilterHelper>(*m_running), loadsMore);
        return;
    }
    if (result->busy) {
        // The list keeps what it shows; the search runs again once the
        // program holding the file lets go of it.
        m_running.reset();
        m_heldByLock = true;
        provider->NoteLockMet();
        return;
    }
    // Emptied before the host is called, so IsBusy is already false while the list refills.
    FilterHelperPtr filter = std::move(m_running);
    m_running.reset();
    SetFilterActive(filter);
    if (loadsMore)
        m_host.LoadMoreItems(&result->rows);
    else
        m_host.ReloadList(&result->rows);
    if (!result->error.empty())
        m_host.LogSearchError(wxString::Format(wxS("Could not search the clipboard history.\n%s"), result->error));
}

// m_filterSet follows the criteria as they stand now, not the filter passed in.
void HistorySearch::SetFilterActive(FilterHelperPtr filter)
{
    m_current = filter ? std::move(filter) : std::make_shared<FilterHelper>();
    m_filterSet = !IsFilterEmpty();
    m_host.EnableFilterButtons(ButtonsWanted());
}

// A running search is restarted because m_current still holds the filter from before it.
void HistorySearch::UpdateList()
{
    if (m_running)
        StartSearch(std::make_shared<FilterHelper>(*m_running), false);
    else
        m_host.ReloadList(nullptr);
}

void HistorySearch::OnSearchText(int typingDelayMs)
{
    if (!m_host.SearchProvider())
        return;
    StopSearch();
    if (IsFilterEmpty()) {
        if (m_filterSet)
            ResetFilter();
        else
            m_host.EnableFilterButtons(ButtonsWanted());
        return;
    }
    m_pending = true;
    m_host.EnableFilterButtons(true);
    m_host.StartSearchTimer(typingDelayMs < 1 ? 1 : typingDelayMs);
}

// Enter cuts the typing delay short. While a search runs it does nothing, so no clip is pasted
// from a list about to change.
HistorySearch::EnterAction HistorySearch::OnSearchEnter()
{
    if (m_pending) {
        ApplySearch();
        return EnterAction::Searched;
    }
    return m_running ? EnterAction::None : EnterAction::PasteOrCopy;
}

bool HistorySearch::ButtonsWanted() const
{
    // A view of some clips is a filter too: the buttons bring all back.
    return m_filterSet || m_viewMode != FilterHelper::ViewAll;
}

void HistorySearch::ResetFilter()
{
    StopSearch();
    m_host.EmptySearchBoxes();
    m_viewMode = FilterHelper::ViewAll;
    m_viewLabel.clear();
    m_formatIndex = 0;
    m_dateFrom = wxDateTime();
    m_dateTo = wxDateTime();
    m_datePreset = 0;
    m_host.UpdateFilterButtonLabels();
    // 0 stands for all rows and is kept.
    if (m_rowLimit != 0)
        m_rowLimit = m_host.ConfiguredRowLimit();
    SetFilterActive(BuildFilter());
    m_host.ReloadList(nullptr);
}

void HistorySearch::ClearFilter(int focusedId)
{
    StopSearch();
    m_host.EmptySearchBoxes();
    m_viewMode = FilterHelper::ViewAll;
    m_viewLabel.clear();
    m_formatIndex = 0;
    m_dateFrom = wxDateTime();
    m_dateTo = wxDateTime();
    m_datePreset = 0;
    m_host.UpdateFilterButtonLabels();
    SetFilterActive(BuildFilter());
    MyDataProvider* provider = m_host.SearchProvider();
    if (m_rowLimit != 0 && focusedId != 0 && provider) {
        // With 250 newer clips and a limit of 100, the limit becomes 280, which takes in the
        // focused clip at position 251 and some older ones.
        const int newer = provider->GetCountClipInDatabaseAfterSpecifiedItem(focusedId, nullptr);
        if (newer > 0 && uint64_t(newer) > m_rowLimit)
            m_rowLimit = uint64_t(newer) + 30;
    }
    UpdateList();
}

void HistorySearch::SetRowLimit(uint64_t limit)
{
    m_rowLimit = limit;
    // A search under way was asked for with the old limit, so it is replaced by a new one.
    if (IsBusy()) {
        ApplySearch();
        return;
    }
    const uint64_t n = m_host.ListRowCount();
    if (m_filterSet)
        StartSearch(std::make_shared<FilterHelper>(*m_current), n < m_rowLimit);
    else if (n < m_rowLimit)
        m_host.LoadMoreItems(nullptr);
    else
        UpdateList();
}

bool HistorySearch::SetView(int id, const wxString& label, bool fromCommand)
{
    if (id == kViewAllId)
        m_viewMode = FilterHelper::ViewAll;
    else if (id == kViewStarredId)
        m_viewMode = FilterHelper::ViewStarred;
    else if (id == kViewUnstarredId)
        m_viewMode = FilterHelper::ViewUnstarred;
    else if (id >= kFirstLabelViewId && id <= kLastLabelViewId)
        m_viewMode = FilterHelper::ViewStarredWithLabel;
    else
        return false;
    m_viewLabel = m_viewMode == FilterHelper::ViewStarredWithLabel ? label : wxString();
    if (fromCommand) {
        ApplySearch();
    } else {
        SetFilterActive(BuildFilter());
        UpdateList();
    }
    return true;
}

// Only stores the values; the list changes with the next search or refill.
void HistorySearch::SetDates(const wxDateTime& from, const wxDateTime& to, int preset)
{
    m_dateFrom = from;
    m_dateTo = to;
    m_datePreset = preset;
}
