#pragma once
// Tooltips of the rich-text editor panel: themed like the rest of the panel,
// through the kit's tooltip manager.

#include <wx/string.h>

class wxWindow;

namespace rtfpanel {

void SetToolTip(wxWindow* window, const wxString& text);

} // namespace rtfpanel
