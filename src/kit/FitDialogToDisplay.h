#pragma once

#include <wx/gdicmn.h>

class wxDialog;

// Sizes (DIP) a dialog to fit the client area of the display that shows its
// parent (the first display without one): size and minimum size limited to
// the area, centred, then moved inside the area.
void FitDialogToDisplay(wxDialog* dialog, const wxSize& size, const wxSize& minSize);

// The pure part: the size and minimum size limited to `area`, and the
// position `pos` moved so that a window of that size lies inside it.
wxSize LimitSizeToArea(const wxSize& size, const wxRect& area);
wxPoint KeepInsideArea(const wxPoint& pos, const wxSize& size, const wxRect& area);
