#pragma once

// The label, star, format and date menus of a history panel, built from
// plain lists so that the panel only shows them and acts on the answer.

#include <wx/string.h>

#include <map>
#include <vector>

class wxMenu;

namespace historymenus {

// Puts the label items of the three menus in place of the old ones: the
// Labels menu and the View menu keep their first five items, the star menu
// (after a Smart Capture) its first two. Null menus are skipped.
void FillLabelMenus(wxMenu* labelMenu, wxMenu* viewMenu, wxMenu* starMenu, const wxString& storedLabels);

// The "Remove label" submenu: "Remove a&ll", a separator and the labels
// that the selected clips carry. False (and the submenu untouched) when no
// selected clip carries a label.
bool FillRemoveLabelMenu(wxMenu* removeMenu, const wxString& storedLabels, const wxString& selectedTags);

// The label items of a Labels menu: id -> label. Menus show long labels
// shortened, so the labels come from the stored list by the items' ids.
std::map<int, wxString> LabelsOfMenu(const wxMenu& labelMenu, const wxString& storedLabels);

// The popup of a row's star box.
struct StarPopup
{
    wxMenu* menu = nullptr; // owned by the caller
    int removeStarId = 0;
    // Label item id -> (label, checked).
    std::map<int, std::pair<wxString, bool>> labelItems;
};
// `labelMenu` gives the labels and their texts; `tags` are the comma groups
// of the `clipCount` affected clips. A label is checked when every one of
// them carries it. `firstId` is where the fresh ids start.
StarPopup BuildStarPopup(const wxMenu& labelMenu, const wxString& storedLabels, const wxString& tags,
                         int clipCount, int firstId);

// One radio item per format name, ids firstId + index, `current` checked.
wxMenu* BuildFormatMenu(const std::vector<wxString>& formatNames, int current, int firstId);

// "Any date", "Today", "Yesterday", "Last 7 days", "Last month" with ids
// firstId + preset (0..4), and "Date range..." with firstId + 5.
wxMenu* BuildDateMenu(int firstId);
constexpr int kDateRangeOffset = 5;

} // namespace historymenus
