#pragma once

// The program's own web links in its menus, opened with the desktop's
// browser. Only links to the program's site are opened: a link is never
// taken from outside and never run through a shell.

#include <wx/string.h>

namespace programlinks {

// The menu the link was chosen from, appended so the site can tell them apart.
inline constexpr const char* kMainMenuSource = "mm";

// `link` (which already carries a query) + "&s=" + `source`.
wxString WithSource(const wxString& link, const wxString& source);

// The community page named in the menu.
wxString CommunityPageLink();

// True for an https link on the program's site (kProductSite + "/..."),
// without whitespace, control characters or user information.
bool IsProgramLink(const wxString& url);

// Opens a program link through the desktop's opener; false (and nothing
// started) for any other link or when the opener could not be started.
bool OpenProgramLink(const wxString& url);

} // namespace programlinks
