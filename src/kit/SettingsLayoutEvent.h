#pragma once

// Sent by wrapped labels and toggle switches to the settings page that
// holds them when their height changed: int 0 asks the page to lay itself
// out once after the current burst of events, any other value at once.

#include <wx/event.h>

wxDECLARE_EVENT(EVT_SETTINGS_LAYOUT_CHANGED, wxCommandEvent);

// Sends the event synchronously to the nearest scrolled-window ancestor of
// `from`; nothing when there is none. True when one received it.
bool NotifySettingsLayoutChanged(wxWindow* from, int value = 0);
