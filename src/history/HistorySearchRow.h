#pragma once

// The history tab's search row: the search box with its clear and reset
// buttons, and under it the optional advanced row (title or address,
// application, the format and date buttons). It owns the search state and
// its typing-delay timer; the store and the list that the search fills
// belong to the tab, which the row reaches through its links. Clicks on the
// clear and reset buttons go on to the tab, since both act on the list.

#include "core/history/HistorySinks.h"
#include "core/history/HistorySearch.h"

#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <vector>

class ApplicationChoices;
class FluentIconButton;
class FluentSearchBox;
class MyTabFrameBase;
class wxBoxSizer;
class wxButton;
class wxMenu;
class wxTextCtrl;
namespace historykeys { enum class Source; }

class HistorySearchRow : public wxPanel, private HistorySearchHost
{
public:
    enum
    {
        ID_TIMER_SEARCH = 11004,
        ID_SEARCH = 11014,
        ID_SEARCH_TITLE = 11015,
        ID_FORMAT_BUTTON = 11016,
        ID_SEARCH_APP = 11017,
        ID_RESET_FILTER = 11019,
        ID_CLEAR_FILTER = 11020,
        ID_DATE_BUTTON = 11347,
    };

    // What the row asks of the tab it sits in.
    struct Links
    {
        // The open store; null while the tab is locked.
        std::function<MyDataProvider*()> provider;
        // The list: rows shown, the oldest row's clip id (0: none), refill
        // and append (rows of a finished search, or null: from the store).
        std::function<size_t()> rowCount;
        std::function<int()> oldestId;
        std::function<void(const std::vector<ClipListRow>*)> reload;
        std::function<void(const std::vector<ClipListRow>*)> loadMore;
        // Pops a menu up at a point of the tab; the chosen id or wxID_NONE.
        std::function<int(wxMenu& menu, const wxPoint& at)> choose;
    };

    HistorySearchRow(MyTabFrameBase* tab, Links links);
    ~HistorySearchRow() override;

    HistorySearch& Search() { return *m_search; }
    const HistorySearch& Search() const { return *m_search; }

    wxTextCtrl* Editor() const;
    wxButton* FormatButton() const { return m_formatButton; }
    wxButton* DateButton() const { return m_dateButton; }
    // The reset and clear buttons are enabled (a filter or view is set).
    bool FilterButtonsEnabled() const;
    // Which of the row's controls `window` is or lies in; Other for none.
    historykeys::Source KeySource(const wxWindow* window) const;

    // The application box's list, read when the box is shown.
    ApplicationChoices& Applications() { return *m_appChoices; }
    // Shows or hides the advanced row; the tab is laid out again.
    void ShowAdvanced(bool on);
    void ApplyStyle(bool fontOnly);

    // The Less or More count of clips shown, and whether Less is the stored
    // mode; both from the configuration.
    static uint64_t ConfiguredCount(bool less);
    static bool StoredModeIsLess();

private:
    void CreateControls();
    void OnSearchText(wxCommandEvent& event);
    void OnSearchEnter(wxCommandEvent& event);
    void OnFilterFormatClick(wxCommandEvent& event);
    void OnFilterDateClick(wxCommandEvent& event);
    // Where a popup of `button` opens, in the tab's coordinates.
    wxPoint PopupPointUnder(const wxWindow* button) const;
    void UpdateFormatButton();
    void UpdateDateButton();

    // HistorySearchHost
    MyDataProvider* SearchProvider() override;
    HistoryFilterInput SearchBoxes() override;
    size_t ListRowCount() override;
    int ListOldestId() override;
    void StartSearchTimer(int ms) override;
    void StopSearchTimer() override;
    void EnableFilterButtons(bool on) override;
    void EmptySearchBoxes() override;
    void UpdateFilterButtonLabels() override;
    void ReloadList(const std::vector<ClipListRow>* rows) override;
    void LoadMoreItems(const std::vector<ClipListRow>* rows) override;
    void LogSearchError(const wxString& message) override;
    uint64_t ConfiguredRowLimit() override;

    MyTabFrameBase* m_tab;
    Links m_links;
    std::unique_ptr<HistorySearch> m_search;
    wxTimer m_timer;
    wxArrayString m_formatNames; // "Any format" ... "Unknown data format"

    wxBoxSizer* m_advancedSizer = nullptr;
    FluentSearchBox* m_searchBox = nullptr;
    FluentSearchBox* m_titleBox = nullptr;
    FluentSearchBox* m_appBox = nullptr;
    std::unique_ptr<ApplicationChoices> m_appChoices;
    FluentIconButton* m_resetFilter = nullptr;
    FluentIconButton* m_clearFilter = nullptr;
    wxWindow* m_filterPanel = nullptr;
    wxButton* m_formatButton = nullptr;
    wxButton* m_dateButton = nullptr;
};
