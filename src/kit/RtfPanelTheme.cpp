#include "kit/RtfPanelTheme.h"

#include <wx/window.h>

namespace rtfpanel {

void SetToolTip(wxWindow* window, const wxString& text)
{
    window->SetToolTip(text);
}

} // namespace rtfpanel
