#pragma once

// Failed internal checks (wxASSERT, wxCHECK_*) at run time. The toolkit's
// own handler shows a modal dialog, which a program running in the
// background must never do: this one writes one log record for the first
// failure at each place and lets the program go on.

#include <wx/string.h>

// The log component of the records below: their text is for the log and
// the developers, not for the user.
inline constexpr const char* kFailedCheckComponent = "kestrivon/failed-check";

// Makes LogFailedAssert the process's assert handler.
void InstallRuntimeAssertHandler();

// The handler: one error record for the first failure at each file, line
// and function; later failures there are silent.
void LogFailedAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg);
