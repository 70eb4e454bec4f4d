#pragma once

// The one percent-encoder of the program (RFC 3986): an address part made
// from outside text (a selection, a share message) cannot change the rest
// of the address.

#include <wx/string.h>

// Every byte of the text's UTF-8 form that is not a letter, digit, '-',
// '.', '_' or '~' becomes "%" and two upper-case hex digits. Empty when the
// text cannot be converted to UTF-8, so no part of it leaks in unencoded.
wxString PercentEncode(const wxString& text);
