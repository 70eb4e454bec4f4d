#pragma once

// SQLite says "file is not a database" alike for an encrypted history
// opened without its key and for a file whose header is damaged. What the
// file's bytes show tells them apart: this program's encrypted files keep
// bytes 16 to 23 of the header readable (the page size and the fixed
// payload fractions) and show nothing else, while a plain database shows
// its header or at least the text of its schema.

#include <wx/string.h>

// True when no password can open the file as a history: its size is not
// whole pages, it still has the plain header, its readable header bytes are
// not those of an encrypted file, or its schema can be read as text. False
// when it may be encrypted (or cannot be read at all: then nothing is said
// about it). Reads at most the first 64 KiB.
bool NoPasswordOpensHistoryFile(const wxString& path);
