/*
 * Climbs the window tree from a control to its scrolled page and delivers the layout event there
 * before returning.
 */
#include "kit/SettingsLayoutEvent.h"

#include <wx/scrolwin.h>

wxDEFINE_EVENT(EVT_SETTINGS_LAYOUT_CHANGED, wxCommandEvent);

bool NotifySettingsLayoutChanged(wxWindow* from, int value)
{
    for (wxWindow* w = from ? from->GetParent() : nullptr; w; w = w->GetParent()) {
        if (wxDynamicCast(w, wxScrolledWindow) || wxDynamicCast(w, wxScrolledCanvas)) {
            wxCommandEvent ev(EVT_SETTINGS_LAYOUT_CHANGED, 0);
            ev.SetInt(value);
            ev.SetEventObject(from);
            w->GetEventHandler()->ProcessEvent(ev);
            return true;
        }
        // Stops at the dialog or frame, so its owner's pages are not reached.
        if (w->IsTopLevel())
            break;
    }
    return false;
}
