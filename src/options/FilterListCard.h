#pragma once

// The card of the filter pages: a description, a row of buttons and an
// editable one-column list below them that takes the page's spare height.

#include "kit/SettingsUi.h"

#include <vector>

class wxListCtrl;

namespace optionrows {

struct FilterListCard
{
    FluentSettingsCard* card = nullptr;
    wxListCtrl* list = nullptr;
    wxBoxSizer* buttons = nullptr; // the caller's buttons go here
};

FilterListCard AddFilterListCard(wxScrolledWindow* page, wxSizer* pageSizer, int listId, const wxString& listName,
                                 const wxString& description);

// Inserts the one column with `title` and keeps it as wide as the list.
void SetUpFilterListColumn(wxListCtrl* list, const wxString& title);

// The texts of the list, first to last.
std::vector<wxString> ListTexts(const wxListCtrl* list);

// Deletes the selected entries and selects the first remaining one;
// returns the positions they had, ascending.
std::vector<long> DeleteSelectedEntries(wxListCtrl* list);

} // namespace optionrows
