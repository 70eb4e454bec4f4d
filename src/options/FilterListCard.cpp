/*
 * Builds a card with a description, an empty button row and a list, then works on that list.
 * AddFilterListCard leaves the list without columns, so SetUpFilterListColumn has to run before
 * entries are added. ListTexts reads the entries back, and DeleteSelectedEntries reports positions
 * from before the deletion, so they still match data kept in the old order.
 */
#include "options/FilterListCard.h"

#include "kit/UiThemeSetup.h"

#include <wx/listctrl.h>
#include <wx/settings.h>

namespace optionrows {

FilterListCard AddFilterListCard(wxScrolledWindow* page, wxSizer* pageSizer, int listId, const wxString& listName,
                                 const wxString& description)
{
    FilterListCard out;
    out.card = SettingsUi::AddCard(page, pageSizer, wxString(), false);
    // The card itself must take the page's spare height; the list's own proportion inside it can
    // only share out what the card gets.
    if (wxSizerItem* item = pageSizer->GetItem(out.card))
        item->SetProportion(1);
    wxSizer* sizer = out.card->GetSizer();
    wxStaticText* label = SettingsUi::Label(out.card, page, description, true);
    // It wraps to the width the card gets; it must not widen the card.
    label->SetMinSize(wxSize(FromDIPScaled(out.card, 240), -1));
    sizer->Add(label, 0, wxEXPAND | wxALL, FromDIPScaled(out.card, 16));
    out.buttons = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(out.buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIPScaled(out.card, 16));
    out.list = new wxListCtrl(out.card, listId, wxDefaultPosition, wxDefaultSize,
                              wxLC_REPORT | wxHSCROLL | wxVSCROLL, wxDefaultValidator, listName);
    out.list->SetFont(out.card->GetFont());
    out.list->SetBackgroundColour(ToWx(GetUiTheme().ControlBackground));
    out.list->SetTextColour(ToWx(GetUiTheme().Text));
    out.list->SetMinSize(wxSize(FromDIPScaled(out.card, 240), FromDIPScaled(out.card, 220)));
    sizer->Add(out.list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIPScaled(out.card, 16));
    return out;
}

void SetUpFilterListColumn(wxListCtrl* list, const wxString& title)
{
    list->InsertColumn(0, title, wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE);
    list->Bind(wxEVT_SIZE, [list](wxSizeEvent& event) {
        event.Skip();
        // Room for a vertical scroll bar is kept back even while none shows. A result of zero or
        // less leaves the column as it is.
        const int width = list->GetSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list) - 6;
        if (width > 0)
            list->SetColumnWidth(0, width);
    });
}

std::vector<wxString> ListTexts(const wxListCtrl* list)
{
    std::vector<wxString> out;
    for (long i = 0; i < list->GetItemCount(); ++i)
        out.push_back(list->GetItemText(i));
    return out;
}

std::vector<long> DeleteSelectedEntries(wxListCtrl* list)
{
    std::vector<long> removed;
    long shift = 0;
    // Deleting row i moves the next row into its place, so the search resumes after i - 1, and
    // shift adds back the rows already gone. With 1, 3 and 4 selected, i is 1, 2, 2 and the result
    // 1, 3, 4.
    for (long i = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
         i = list->GetNextItem(i - 1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        removed.push_back(i + shift++);
        list->DeleteItem(i);
    }
    if (list->GetItemCount() > 0)
        list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    return removed;
}

} // namespace optionrows
