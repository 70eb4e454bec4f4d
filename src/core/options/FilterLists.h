#pragma once

// The lists of the filter pages without a window: the programs offered by
// the "Add" menu, the duplicate check of a program list, and the problem
// formats list as stored and as shown.

#include <wx/string.h>

#include <vector>

namespace options {

// The entries of the "Add" menu for the given program paths: one per path
// (the first spelling kept), ordered by file name, then by path, both
// without regard to case.
std::vector<wxString> ProgramMenuEntries(const std::vector<wxString>& paths);

// The index of the first entry whose shown name (ProgramEntryName) equals
// the path's, ignoring case; -1 when there is none.
int FindProgramByName(const std::vector<wxString>& entries, const wxString& path);

// A stored problem-formats text as the page lists it: split at line feeds,
// empty pieces skipped, a name already listed (ignoring case) left out.
std::vector<wxString> ParseFormatList(const wxString& text);
// The stored text of a list: a line feed, then every name and a line feed.
wxString JoinFormatList(const std::vector<wxString>& names);
// The index of `name` in the list ignoring case; -1 when absent.
int FindFormat(const std::vector<wxString>& names, const wxString& name);
// Candidates not in the list yet (duplicates among them stay), in order.
std::vector<wxString> NewFormatCandidates(const std::vector<wxString>& list,
                                          const std::vector<wxString>& candidates);

} // namespace options
