/*
 * Holds list logic that works on plain string vectors and keeps no state. Program paths are
 * deduplicated, sorted and looked up by shown name; format names go from stored text to a vector
 * and back. FindFormat decides when two format names are the same, both while parsing and when
 * picking new candidates.
 */
#include "core/options/FilterLists.h"

#include "core/util/ProgramNames.h"

#include <algorithm>
#include <set>

namespace options {

std::vector<wxString> ProgramMenuEntries(const std::vector<wxString>& paths)
{
    std::vector<wxString> out;
    std::set<wxString> seen;
    for (const wxString& p : paths)
        if (!p.empty() && seen.insert(p).second)
            out.push_back(p);
    std::stable_sort(out.begin(), out.end(), [](const wxString& a, const wxString& b) {
        const int byName = ProgramEntryName(a).Lower().compare(ProgramEntryName(b).Lower());
        return byName != 0 ? byName < 0 : a.Lower().compare(b.Lower()) < 0;
    });
    return out;
}

int FindProgramByName(const std::vector<wxString>& entries, const wxString& path)
{
    const wxString name = ProgramEntryName(path);
    for (size_t i = 0; i < entries.size(); ++i)
        if (ProgramEntryName(entries[i]).IsSameAs(name, false))
            return int(i);
    return -1;
}

int FindFormat(const std::vector<wxString>& names, const wxString& name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].IsSameAs(name, false))
            return int(i);
    return -1;
}

std::vector<wxString> ParseFormatList(const wxString& text)
{
    std::vector<wxString> out;
    size_t start = 0;
    while (start < text.length()) {
        size_t end = text.find('\n', start);
        if (end == wxString::npos)
            end = text.length();
        const wxString name = text.substr(start, end - start);
        if (!name.empty() && FindFormat(out, name) < 0)
            out.push_back(name);
        // Steps over the line feed. At the last piece end is the text length, so start passes it
        // and the loop ends. "\nBIFF\nLink\n" yields "", "BIFF" and "Link", and the empty piece is
        // dropped.
        start = end + 1;
    }
    return out;
}

wxString JoinFormatList(const std::vector<wxString>& names)
{
    // With the leading line feed every name stands between two line feeds. An empty list becomes
    // "\n", which ParseFormatList reads back as empty.
    wxString out = "\n";
    for (const wxString& n : names)
        out << n << "\n";
    return out;
}

std::vector<wxString> NewFormatCandidates(const std::vector<wxString>& list, const std::vector<wxString>& candidates)
{
    std::vector<wxString> out;
    for (const wxString& c : candidates)
        if (FindFormat(list, c) < 0)
            out.push_back(c);
    return out;
}

} // namespace options
