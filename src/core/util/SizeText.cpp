/*
 * Formats a size through wxWidgets and replaces the ordinary spaces in the result with no-break
 * ones.
 */
#include "core/util/SizeText.h"

#include <wx/filename.h>

wxString SizeText(uint64_t bytes, const wxString& zero)
{
    if (bytes == 0)
        return zero;
    wxString text = wxFileName::GetHumanReadableSize(wxULongLong(bytes), zero, 1, wxSIZE_CONV_TRADITIONAL);
    text.Replace(" ", L"\u00a0");
    return text;
}
