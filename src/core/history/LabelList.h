#pragma once

// The label list of a history database and the label items of the menus,
// without a window. The stored form is "," + each label + "," (just ","
// for none); labels never hold a comma, so the list splits at every comma.

#include <wx/string.h>

#include <vector>

namespace labels {

// Command ids: label n (from 0) and field index i of the stored text.
constexpr int kRemoveAll = 11030;
constexpr int kRemoveFirst = 11031; // + field index, up to kRemoveLast
constexpr int kRemoveLast = 11131;
constexpr int kManage = 11132;
constexpr int kGiveFirst = 11133; // + n, up to kGiveLast
constexpr int kGiveLast = 11233;
constexpr int kViewFirst = 11237; // + n, up to kViewLast
constexpr int kViewLast = 11337;
constexpr int kAddStar = 11028;
constexpr int kRemoveStar = 11029;
// Labels past this many get no menu items (the id ranges end there).
constexpr size_t kMaxMenuLabels = size_t(kGiveLast - kGiveFirst + 1);

// Every field between commas, the empty one before the leading comma
// included (field 0). No escape character: a backslash is part of a label.
std::vector<wxString> SplitFields(const wxString& stored);
// The non-empty fields in order.
std::vector<wxString> Parse(const wxString& stored);
// "," + each label + ","; "," for none.
wxString Join(const std::vector<wxString>& list);

// A name typed in the label dialog: commas removed, then the blanks at both
// ends. Empty means "ignore".
wxString CleanName(const wxString& typed);

// Index of the entry equal to `name` ignoring case; -1 when none.
int FindIgnoringCase(const std::vector<wxString>& list, const wxString& name);

// Plain code-unit order (upper case before lower case).
void Sort(std::vector<wxString>& list, bool ascending);

// "4".."9" for labels 0..5, "0" for label 6, empty from label 7 on.
wxString ShortcutDigit(size_t n);
// The label whose digit that is: the other way round; -1 for none.
int LabelOfShortcutDigit(wxUniChar digit);

// A label as menu text: every "&" doubled so that it shows and makes no
// mnemonic. GTK reads the text up to a tab as the label and the rest as an
// accelerator, so a tab in a label would break it: tabs become blanks.
wxString MenuText(const wxString& label);
// The label as menus show it: at most kMenuLabelChars characters, the rest
// an ellipsis, so that a long label does not widen a menu to the screen.
constexpr size_t kMenuLabelChars = 40;
wxString MenuText(const wxString& label, size_t maxChars);
// The label of a Labels-menu or View-menu item id (give, view or remove
// ids), read from the stored list, never from the (shortened) menu text.
// Empty when the id names none.
wxString LabelForId(const wxString& stored, int id);
// Menu text back to the label (the "&&" pairs made single, the
// accelerator part and lone mnemonic markers dropped).
wxString LabelFromMenuText(const wxString& text);

struct LabelItems
{
    wxString label;
    int giveId = 0;
    int viewId = 0;
    wxString labelMenuText; // Labels menu: check item
    wxString viewMenuText;  // View menu: radio item
    wxString starMenuText;  // the star menu after a Smart Capture
};
// The label items of the three menus, at most kMaxMenuLabels.
std::vector<LabelItems> MenuItems(const wxString& stored);

struct RemoveItem
{
    int id = 0;
    wxString text;
};
// "Remove label" entries: the labels (by field index of the stored text)
// that occur in `clipTags` (one comma group per clip), in list order.
std::vector<RemoveItem> RemoveItems(const wxString& stored, const wxString& clipTags);

// How many of the comma groups in `clipTags` carry `label`.
int CountCarrying(const wxString& clipTags, const wxString& label);
// "a, b" for a clip's stored tags; empty for ",".
wxString DisplayText(const wxString& clipTags);

// The list box of the label dialog: entries and the selected index (-1 for
// none), with the dialog's list operations.
class EditableList
{
public:
    explicit EditableList(const wxString& stored);

    const std::vector<wxString>& Entries() const { return m_entries; }
    int Selection() const { return m_selection; }
    void Select(int index);
    wxString Stored() const { return Join(m_entries); }

    // Selects an entry equal to the name ignoring case, else appends and
    // selects it. False when the cleaned name is empty.
    bool Add(const wxString& typed);
    // A rename to `newName` is refused when it equals any entry ignoring
    // case (the selected one included).
    bool IsDuplicate(const wxString& newName) const;
    void RenameSelected(const wxString& newName);
    // Removes the selected entry; the one now at its place is selected, or
    // the new last one.
    void RemoveSelected();
    void Clear();
    bool CanMoveUp() const { return m_selection > 0; }
    bool CanMoveDown() const { return m_selection >= 0 && m_selection + 1 < int(m_entries.size()); }
    void MoveUp();
    void MoveDown();
    void SortEntries(bool ascending);

private:
    std::vector<wxString> m_entries;
    int m_selection = -1;
};

} // namespace labels
