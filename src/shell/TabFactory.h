#pragma once

// The kinds of tab panel this build can make. Each kind registers one entry
// here when its panel exists; a group of a kind without an entry is kept in
// the configuration as it is and gets no page.

#include <wx/string.h>
#include <wx/window.h>

class MyTabFrameBase;
class TabHost;

// Whether a page can be made for a tab of `kind`.
bool CanCreateTabPanel(long kind);

// The panel for a tab of `kind` with the notebook as `parent`, not yet a
// page, talking to the window around it through `host`; null for a kind
// this build cannot make.
MyTabFrameBase* CreateTabPanel(long kind, wxWindow* parent, const wxString& configGroup, wxWindowID id,
                               TabHost& host);
