#pragma once

// The menus of a history panel: its menu bar, context and star menus as one
// set, and the label, star, format and date menus built from plain lists,
// so that the panel only shows them and acts on the answer.

#include <wx/string.h>
#include <wx/weakref.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class wxMenu;
class wxMenuBar;
class wxMenuItem;
class wxWindow;

namespace historymenus {

// Ids of the star, format and date popups, outside the tab's command table.
constexpr int kPopupFirstId = 11400;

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

// A label without its mnemonic marks (for tooltips).
wxString NoMnemonic(wxString text);

} // namespace historymenus

// The menus of a history tab: the menu bar (File, Clip, View, Labels, Help),
// the list's context menu and the star menu shown after a Smart Capture,
// with the icons of a toolbar style. The tab puts the bar on its frame
// while it is the current tab; the frame never owns it.
class HistoryMenuSet
{
public:
    explicit HistoryMenuSet(int style);
    ~HistoryMenuSet();
    HistoryMenuSet(const HistoryMenuSet&) = delete;
    HistoryMenuSet& operator=(const HistoryMenuSet&) = delete;

    wxMenuBar* Bar() const { return m_bar; }
    wxMenu* ContextMenu() const { return m_context; }
    wxMenu* LabelMenu() const { return m_labels; }
    wxMenu* ViewMenu() const { return m_view; }
    wxMenu* StarMenu() const { return m_star; }
    // A checkable item of the bar; false when there is no such item.
    bool IsChecked(int id) const;

    // The bar onto the frame around `window`, unless it is there already.
    void InstallOn(wxWindow* window);
    void UpdateIcons(int style);
    // The label items of the Labels, View and star menus.
    void FillLabels(const wxString& storedLabels);
    // The Labels menu's label items: enabled for a selection of `selected`
    // rows, checked for the labels in `tags` (the one selected clip's).
    void UpdateLabelItems(size_t selected, const wxString& tags, const wxString& storedLabels);
    // "Remove label" with the labels of `selectedTags`; disabled without
    // them (none given, or no selected clip carries a label).
    void UpdateRemoveLabel(const wxString& storedLabels, const std::optional<wxString>& selectedTags);
    // Shows the context menu through `popup` with the Labels menu lent to it
    // as a submenu (a menu has one parent: the bar holds a stand-in
    // meanwhile); the chosen id.
    int PopupContextMenu(const std::function<int(wxMenu& menu)>& popup, int style);

private:
    wxMenuBar* m_bar = nullptr;
    // A frame deletes the bar it still holds when it goes first.
    wxWeakRef<wxMenuBar> m_barRef;
    wxMenu* m_labels = nullptr;
    wxMenu* m_view = nullptr;
    wxMenu* m_removeLabels = nullptr;
    wxMenuItem* m_removeLabelItem = nullptr;
    wxMenu* m_context = nullptr;
    wxMenu* m_star = nullptr;
};
