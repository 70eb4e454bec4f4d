#pragma once

#include <wx/gdicmn.h>

class wxDialog;
class wxStaticText;
class wxWindow;

// The room a window's frame may take: the work area of the display that
// shows `window` (the first display without one) less the placement margin
// on every side. Every window placed by the program is limited to it.
wxRect RoomOf(const wxWindow* window);

// A window the program places, moved (and cut to the room where it is
// larger) so that its frame keeps the window margin from every edge of the
// work area of its parent's display (its own without a parent). A window
// that lies there already keeps its place; false then. `settled`, where
// given, tells whether the toolkit and the X server both have the frame
// inside the room (a move asked for or made may still be on its way).
bool KeepFrameInRoom(wxWindow* window, bool* settled = nullptr);

// Sizes (DIP) a dialog to fit the work area of the display that shows its
// parent (the first display without one), less the window margin: size and
// minimum size limited to it, centred, then moved inside it.
void FitDialogToDisplay(wxDialog* dialog, const wxSize& size, const wxSize& minSize);

// A dialog laid out before its fonts were final (the interface font set
// after its controls were made, or handed down by GTK as it appears) is
// grown to what its controls need now: about its centre, its frame kept
// the window margin inside the work area (PlaceFrame), its minimum size
// raised with it. Wider than the work area, its long texts are wrapped by
// what is missing. Taller, it is made wider where that makes it shorter
// (its texts wrapped with WrapLabel take fewer lines);
// still too tall, it keeps the area's height and its scrolled parts show
// their scroll bars. Shrinks it only to the work area.
// `layoutAnyway`: lays it out again also when it keeps its size.
void GrowDialogToContents(wxDialog* dialog, bool layoutAnyway = true);
// GrowDialogToContents once the dialog is on the screen (as it is shown
// the toolkit gives it back the size it had), and for a wizard again at
// each page, whose buttons change their labels.
void GrowDialogToContentsWhenShown(wxDialog* dialog);

// Wraps the text at `width` and keeps its unwrapped label, so that a window
// too tall for its screen can wrap it wider (GrowDialogToContents).
void WrapLabel(wxStaticText* text, int width);

// The pure part: the size and minimum size limited to `area`, and the
// position `pos` moved so that a window of that size lies inside it.
wxSize LimitSizeToArea(const wxSize& size, const wxRect& area);
wxPoint KeepInsideArea(const wxPoint& pos, const wxSize& size, const wxRect& area);
// `now` grown to at least `needed` (limited to the area) about its centre,
// then moved inside `area`.
wxRect GrowAboutCentre(const wxRect& now, const wxSize& needed, const wxRect& area);
