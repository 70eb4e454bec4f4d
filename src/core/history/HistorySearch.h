#pragma once

// The search state of a history tab: idle, pending (the typing delay runs)
// or running (a background search is polled). It owns the view, format and
// date criteria, the row limit and the filter the list was last filled
// with; the panel supplies the boxes' texts, the list and a one-shot timer.

#include "core/history/FilterHelper.h"
#include "core/history/HistorySinks.h"
#include "core/history/HistoryFilter.h"

#include <cstdint>
#include <utility>
#include <vector>

class MyDataProvider;

// What the history panel does on behalf of its search.
class HistorySearchHost
{
public:
    virtual ~HistorySearchHost() = default;

    // The open provider, or null while the tab is locked.
    virtual MyDataProvider* SearchProvider() = 0;
    // The search row and advanced row (texts, layout, advanced and
    // other-layouts options); the view, format and dates are overwritten.
    virtual HistoryFilterInput SearchBoxes() = 0;
    virtual size_t ListRowCount() = 0;
    // Clip id of the oldest row shown; 0 when there is none.
    virtual int ListOldestId() = 0;
    // One-shot; a new start replaces a running one.
    virtual void StartSearchTimer(int ms) = 0;
    virtual void StopSearchTimer() = 0;
    virtual void EnableFilterButtons(bool on) = 0;
    // The three boxes emptied without text events, the search layout
    // forgotten.
    virtual void EmptySearchBoxes() = 0;
    // The format and date buttons relabelled after a change of their values.
    virtual void UpdateFilterButtonLabels() = 0;
    // Refill (rows of a finished search, or null: query with CurrentFilter()
    // and RowLimit()).
    virtual void ReloadList(const std::vector<ClipListRow>* rows) = 0;
    // Append older rows (rows of a finished search, or null: the rows older
    // than the oldest shown, up to RowLimit() minus the rows shown).
    virtual void LoadMoreItems(const std::vector<ClipListRow>* rows) = 0;
    virtual void LogSearchError(const wxString& message) = 0;
    // The Less or More count of the stored row-limit mode.
    virtual uint64_t ConfiguredRowLimit() = 0;
};

class HistorySearch
{
public:
    enum class State { Idle, Pending, Running };
    enum class EnterAction { None, Searched, PasteOrCopy };

    static constexpr int kPollMs = 20;

    explicit HistorySearch(HistorySearchHost& host);

    FilterHelperPtr BuildFilter();
    bool IsFilterEmpty();

    void ApplySearch();
    void StartSearch(FilterHelperPtr filter, bool loadMore);
    void StopSearch();
    void OnTimer();
    void SetFilterActive(FilterHelperPtr filter);
    void UpdateList();

    // A text change in one of the boxes (after the panel tracked the layout).
    void OnSearchText(int typingDelayMs);
    EnterAction OnSearchEnter();

    // Every criterion emptied and the view back to all clips; a raised
    // limit goes back to the configured one (All stays All).
    void ResetFilter();
    // Clears every criterion (the view too) but keeps the clip `focusedId` (0: none) in the
    // list, raising the limit when it lies beyond it.
    void ClearFilter(int focusedId);
    // New limit (0: all), then the list follows.
    void SetRowLimit(uint64_t limit);

    // View ids: 11234 all, 11235 starred, 11236 unstarred, 11237-11337 one
    // label (its text). False for any other id (nothing changes).
    bool SetView(int id, const wxString& label, bool fromCommand);

    void SetFormatIndex(int index) { m_formatIndex = index; }
    void SetDates(const wxDateTime& from, const wxDateTime& to, int preset);

    // A search gave up on another program's lock on the file (the list kept
    // its rows); true once, then cleared.
    bool TakeHeldByLock() { return std::exchange(m_heldByLock, false); }

    State GetState() const;
    bool IsBusy() const { return m_pending || m_running != nullptr; }
    bool IsPending() const { return m_pending; }
    bool IsFilterSet() const { return m_filterSet; }
    bool LoadsMore() const { return m_loadsMore; }
    const FilterHelperPtr& CurrentFilter() const { return m_current; }
    const FilterHelperPtr& RunningSearch() const { return m_running; }
    uint64_t RowLimit() const { return m_rowLimit; }
    // The limit as the store takes it (0: none).
    int RowLimitForQuery() const;
    int ViewMode() const { return m_viewMode; }
    const wxString& ViewLabel() const { return m_viewLabel; }
    int FormatIndex() const { return m_formatIndex; }
    const wxDateTime& DateFrom() const { return m_dateFrom; }
    const wxDateTime& DateTo() const { return m_dateTo; }
    int DatePreset() const { return m_datePreset; }

    // Set once at start-up from the stored mode.
    void InitRowLimit(uint64_t limit) { m_rowLimit = limit; }
    void SetPatternSource(LikePatternSource source) { m_patterns = std::move(source); }

    static constexpr int kViewAllId = 11234;
    static constexpr int kViewStarredId = 11235;
    static constexpr int kViewUnstarredId = 11236;
    static constexpr int kFirstLabelViewId = 11237;
    static constexpr int kLastLabelViewId = 11337;

private:
    // The reset and clear buttons: for a search, a format, dates or a view
    // other than all clips.
    bool ButtonsWanted() const;

    HistorySearchHost& m_host;
    LikePatternSource m_patterns;

    int m_viewMode = FilterHelper::ViewAll;
    wxString m_viewLabel;
    int m_formatIndex = 0;
    wxDateTime m_dateFrom;
    wxDateTime m_dateTo;
    int m_datePreset = 0;

    FilterHelperPtr m_current;
    FilterHelperPtr m_running;
    uint64_t m_runningSerial = 0; // the provider's worker the search went to
    bool m_loadsMore = false;
    bool m_pending = false;
    bool m_filterSet = false;
    bool m_heldByLock = false;
    uint64_t m_rowLimit = 100;
};
