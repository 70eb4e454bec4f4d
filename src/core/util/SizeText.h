#pragma once

// The one form of a size the program tells the user: in notices, messages,
// the clean-up window, the database page and the version text alike.

#include <wx/string.h>

#include <cstdint>

// One decimal and 1024-based units named B, KB, MB, GB, TB (the toolkit's
// traditional convention, as the options name their limits), the decimal
// mark of the interface's language, and a no-break space before the unit so
// that a line never ends inside a size. `zero` stands for a size of 0.
wxString SizeText(uint64_t bytes, const wxString& zero = wxString());
