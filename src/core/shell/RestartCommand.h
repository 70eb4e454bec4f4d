#pragma once

// Starting a new copy of the program for a restart.

#include <wx/string.h>

#include <vector>

// The argument vector of the new copy: the program, "--restart", and
// "--portable" when this copy is portable. Kept as separate arguments, so a
// path with blanks or quotes reaches the new copy unchanged.
std::vector<wxString> RestartArguments(const wxString& programPath, bool portable);

// Starts the program with these arguments and does not wait for it. The
// result only says whether a process was started; callers do not act on it.
bool StartProgram(const std::vector<wxString>& arguments);
