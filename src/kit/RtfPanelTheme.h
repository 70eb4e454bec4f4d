#pragma once
// Tooltips of the rich-text editor panel. The panel's colours, font and icons
// come from the theme and the icon set; its tooltips are still the toolkit's
// own until the themed tooltips join the kit, and this is the one place to
// switch them.

#include <wx/string.h>

class wxWindow;

namespace rtfpanel {

void SetToolTip(wxWindow* window, const wxString& text);

} // namespace rtfpanel
