#pragma once

#include <wx/gdicmn.h>

class wxDialog;

// Sizes (DIP) a dialog to fit the client area of the display that shows its
// parent (the first display without one): size and minimum size limited to
// the area, centred, then moved inside the area.
void FitDialogToDisplay(wxDialog* dialog, const wxSize& size, const wxSize& minSize);

// A dialog laid out before its fonts were final (the interface font set
// after its controls were made, or handed down by GTK as it appears) is
// grown to what its controls need now: about its centre, within the work
// area, its minimum size raised with it. Never shrinks it.
// `layoutAnyway`: lays it out again also when it keeps its size.
void GrowDialogToContents(wxDialog* dialog, bool layoutAnyway = true);
// GrowDialogToContents once the dialog is on the screen (as it is shown
// the toolkit gives it back the size it had), and for a wizard again at
// each page, whose buttons change their labels.
void GrowDialogToContentsWhenShown(wxDialog* dialog);

// The pure part: the size and minimum size limited to `area`, and the
// position `pos` moved so that a window of that size lies inside it.
wxSize LimitSizeToArea(const wxSize& size, const wxRect& area);
wxPoint KeepInsideArea(const wxPoint& pos, const wxSize& size, const wxRect& area);
// `now` grown to at least `needed` (limited to the area) about its centre,
// then moved inside `area`.
wxRect GrowAboutCentre(const wxRect& now, const wxSize& needed, const wxRect& area);
