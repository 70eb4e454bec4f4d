/*
 * Hands tooltips of the rich-text panel to the kit's tooltip function.
 */
#include "kit/RtfPanelTheme.h"

#include "kit/FluentToolTip.h"

namespace rtfpanel {

void SetToolTip(wxWindow* window, const wxString& text)
{
    SetFluentToolTip(window, text);
}

} // namespace rtfpanel
