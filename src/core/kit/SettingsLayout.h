#pragma once

// Settings pages without a window: the scroll position that brings a
// focused child into view, and the titles of settings that exist once for
// the history and once for snippets.

#include <wx/string.h>

// The new view start (in scroll units) along one axis for a child at `pos`
// (page client coordinates) of length `size`, with the page's client length,
// view start and pixels per unit: the child's start when it is above or
// left of the view, else just enough for its end (or its first client
// length) to show.
int ScrollUnitsToShow(int pos, int size, int client, int viewStart, int unit);

// "text (Snippets)" for scope 2, "text (Clipboard history)" otherwise; the
// scope name alone for an empty text.
wxString ScopedTitle(int scope, const wxString& text);
