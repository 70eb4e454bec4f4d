/*
 * Turns the comma-framed label text of a history into lists, menu items and tag counts, and back
 * again. SplitFields is the base: Parse drops its empty fields, and the give and view ids count
 * what is left, while the remove ids count the raw fields. MenuItems and RemoveItems hand out the
 * ids and LabelForId resolves one against the stored text, so that text must be the same as when
 * the menu was built. EditableList works on its own parsed copy, which the caller gets back
 * through Stored().
 */
#include "core/history/LabelList.h"

#include <algorithm>

namespace labels {

// ",a,b," gives four fields: empty, "a", "b", empty. An empty text gives one empty field, so the
// result always has at least one.
std::vector<wxString> SplitFields(const wxString& stored)
{
    std::vector<wxString> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = stored.find(',', start);
        if (comma == wxString::npos) {
            fields.push_back(stored.Mid(start));
            return fields;
        }
        fields.push_back(stored.Mid(start, comma - start));
        start = comma + 1;
    }
}

std::vector<wxString> Parse(const wxString& stored)
{
    std::vector<wxString> list;
    // The returned vector lives until the loop ends, so its strings can be moved out instead of
    // copied.
    for (wxString& f : SplitFields(stored))
        if (!f.empty())
            list.push_back(std::move(f));
    return list;
}

wxString Join(const std::vector<wxString>& list)
{
    wxString s = ",";
    for (const wxString& label : list)
        s << label << ',';
    return s;
}

wxString CleanName(const wxString& typed)
{
    wxString name = typed;
    name.Replace(",", "");
    name.Trim(true).Trim(false);
    return name;
}

int FindIgnoringCase(const std::vector<wxString>& list, const wxString& name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].IsSameAs(name, false))
            return int(i);
    return -1;
}

void Sort(std::vector<wxString>& list, bool ascending)
{
    // Equal labels keep their order either way, because both directions compare strictly; negating
    // the ascending test instead would break the ordering std::stable_sort requires.
    std::stable_sort(list.begin(), list.end(), [ascending](const wxString& a, const wxString& b) {
        const int c = a.compare(b);
        return ascending ? c < 0 : c > 0;
    });
}

wxString ShortcutDigit(size_t n)
{
    if (n <= 5)
        return wxString::Format("%d", int(n) + 4);
    if (n == 6)
        return "0";
    return wxString();
}

int LabelOfShortcutDigit(wxUniChar digit)
{
    // Ends because ShortcutDigit turns empty at label 7; "1" to "3" therefore run through all
    // seven digits and give -1.
    for (size_t n = 0;; ++n) {
        const wxString d = ShortcutDigit(n);
        if (d.empty())
            return -1;
        if (d[0] == digit)
            return int(n);
    }
}

wxString MenuText(const wxString& label)
{
    wxString text = label;
    text.Replace("&", "&&");
    text.Replace("\t", " ");
    return text;
}

wxString MenuText(const wxString& label, size_t maxChars)
{
    if (label.length() <= maxChars)
        return MenuText(label);
    // Cut first and double the "&" afterwards, so that the limit counts the label's own characters
    // and no "&&" pair is split in half.
    return MenuText(label.Left(maxChars)) + wxString::FromUTF8("\u2026");
}

wxString LabelForId(const wxString& stored, int id)
{
    // Remove ids count raw fields: for ",a,b," kRemoveFirst + 1 is "a", while kRemoveFirst itself
    // hits the empty field before the leading comma and gives an empty text.
    if (id >= kRemoveFirst && id <= kRemoveLast) {
        const std::vector<wxString> fields = SplitFields(stored);
        const size_t i = size_t(id - kRemoveFirst);
        return i < fields.size() ? fields[i] : wxString();
    }
    size_t n = 0;
    if (id >= kGiveFirst && id <= kGiveLast)
        n = size_t(id - kGiveFirst);
    else if (id >= kViewFirst && id <= kViewLast)
        n = size_t(id - kViewFirst);
    else
        return {};
    const std::vector<wxString> list = Parse(stored);
    return n < list.size() && n < kMaxMenuLabels ? list[n] : wxString();
}

wxString LabelFromMenuText(const wxString& text)
{
    const wxString label = text.BeforeFirst('\t');
    wxString out;
    for (size_t i = 0; i < label.length(); ++i) {
        // A pair gives one "&" and its second half is skipped; a lone "&" is dropped. "R&&D"
        // followed by a tab and "Alt+4" comes back as "R&D". A label that was shortened for the
        // menu does not come back whole.
        if (label[i] == '&') {
            if (i + 1 < label.length() && label[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += label[i];
    }
    return out;
}

std::vector<LabelItems> MenuItems(const wxString& stored)
{
    std::vector<LabelItems> items;
    for (const wxString& label : Parse(stored)) {
        // The count before the push is the label's index in Parse's order, which LabelForId relies
        // on. Label 0 gets kGiveFirst, Alt+4 and Ctrl+Shift+4; label 7 and later get no key, and
        // blanks stand in for the digit in the star menu.
        const size_t n = items.size();
        if (n >= kMaxMenuLabels)
            break;
        const wxString text = MenuText(label, kMenuLabelChars);
        const wxString d = ShortcutDigit(n);
        LabelItems it;
        it.label = label;
        it.giveId = kGiveFirst + int(n);
        it.viewId = kViewFirst + int(n);
        it.labelMenuText = d.empty() ? text : text + "\tAlt+" + d;
        it.viewMenuText = d.empty() ? text : text + "\tCtrl+Shift+" + d;
        it.starMenuText = d.empty() ? "     " + text : "&" + d + "   " + text;
        items.push_back(std::move(it));
    }
    return items;
}

std::vector<RemoveItem> RemoveItems(const wxString& stored, const wxString& clipTags)
{
    std::vector<RemoveItem> items;
    const std::vector<wxString> fields = SplitFields(stored);
    for (size_t i = 0; i < fields.size(); ++i) {
        const int id = kRemoveFirst + int(i);
        // The next id after kRemoveLast is kManage, so later fields get no entry.
        if (id > kRemoveLast)
            break;
        // The commas on both sides make this a whole-label test: "a" is not found in ",ab,". Case
        // counts here.
        if (!fields[i].empty() && clipTags.Contains("," + fields[i] + ","))
            items.push_back({id, MenuText(fields[i], kMenuLabelChars)});
    }
    return items;
}

int CountCarrying(const wxString& clipTags, const wxString& label)
{
    // An empty label would search for ",,", which occurs wherever the groups of two clips meet.
    if (label.empty())
        return 0;
    // For ",a,,a,b," and "a" the needle ",a," is found at 0 and at 3, so the count is 2.
    const wxString needle = "," + label + ",";
    int count = 0;
    size_t pos = 0;
    // The groups of several clips stand side by side (",a,,b,"), so a match
    // never shares its commas with the next.
    while ((pos = clipTags.find(needle, pos)) != wxString::npos) {
        ++count;
        pos += needle.length();
    }
    return count;
}

wxString DisplayText(const wxString& clipTags)
{
    wxString text;
    for (const wxString& label : Parse(clipTags)) {
        if (!text.empty())
            text += ", ";
        text += label;
    }
    return text;
}

EditableList::EditableList(const wxString& stored) : m_entries(Parse(stored))
{
    m_selection = m_entries.empty() ? -1 : 0;
}

void EditableList::Select(int index)
{
    // An index out of range clears the selection instead of being clamped. The other methods rely
    // on the selection being -1 or a valid index, and some test only its sign.
    m_selection = index >= 0 && index < int(m_entries.size()) ? index : -1;
}

bool EditableList::Add(const wxString& typed)
{
    const wxString name = CleanName(typed);
    if (name.empty())
        return false;
    const int existing = FindIgnoringCase(m_entries, name);
    // The entry keeps its own spelling: typing "work" when "Work" is listed only selects "Work".
    if (existing >= 0) {
        m_selection = existing;
        return true;
    }
    m_entries.push_back(name);
    m_selection = int(m_entries.size()) - 1;
    return true;
}

bool EditableList::IsDuplicate(const wxString& newName) const { return FindIgnoringCase(m_entries, newName) >= 0; }

// Stores the name as given, so the caller cleans it first: a comma would make two labels of it
// once the stored text is parsed, and an empty name would vanish there.
void EditableList::RenameSelected(const wxString& newName)
{
    if (m_selection >= 0)
        m_entries[size_t(m_selection)] = newName;
}

void EditableList::RemoveSelected()
{
    if (m_selection < 0)
        return;
    m_entries.erase(m_entries.begin() + m_selection);
    // With three entries, removing index 1 leaves 1 selected, now the former third; removing index
    // 2 moves the selection to 1.
    if (m_entries.empty())
        m_selection = -1;
    else if (m_selection >= int(m_entries.size()))
        m_selection = int(m_entries.size()) - 1;
}

void EditableList::Clear()
{
    m_entries.clear();
    m_selection = -1;
}

void EditableList::MoveUp()
{
    if (!CanMoveUp())
        return;
    std::swap(m_entries[size_t(m_selection)], m_entries[size_t(m_selection) - 1]);
    // The selection travels with the entry, so repeated calls carry the same label further up.
    --m_selection;
}

void EditableList::MoveDown()
{
    if (!CanMoveDown())
        return;
    std::swap(m_entries[size_t(m_selection)], m_entries[size_t(m_selection) + 1]);
    ++m_selection;
}

void EditableList::SortEntries(bool ascending)
{
    Sort(m_entries, ascending);
    // The selection goes to the first entry and does not follow the label selected before.
    m_selection = m_entries.empty() ? -1 : 0;
}

} // namespace labels
