#pragma once

// The controls of the theme manager and editor that the themed kit will
// provide (text box, combo box): until they join the kit these are the
// toolkit's own controls in the theme's colours and interface font. Swap
// them here.

#include <wx/arrstr.h>
#include <wx/string.h>

class wxChoice;
class wxTextCtrl;
class wxWindow;

namespace themedialog {

// A single-line text field.
wxTextCtrl* MakeTextField(wxWindow* parent, const wxString& text);
// A drop-down list of fixed choices.
wxChoice* MakeChoice(wxWindow* parent, const wxArrayString& choices);
// The theme's window background and text colour, and the interface font,
// on a dialog.
void StyleDialog(wxWindow* dialog);

} // namespace themedialog
