#pragma once
// Colours, font, icons and tooltips of the rich-text editor panel. Today they
// come from the system colours and the desktop's icon theme; this file is the
// one place to switch them to the program's colour theme and icon set.

#include <wx/bmpbndl.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

class wxWindow;

namespace rtfpanel {

wxFont InterfaceFont();
wxColour ControlBackground();
wxColour SurfaceBackground();
wxColour Text();
wxColour DisabledText();
wxColour WindowText();

enum class Icon { Grow, Shrink, Bold, Italic, Underline, TextColour, Highlight, AlignLeft, Center, AlignRight, Justify };

// The icon drawn in `colour`, size × size device-independent pixels.
wxBitmapBundle GetIcon(Icon icon, const wxColour& colour, int size);

void SetToolTip(wxWindow* window, const wxString& text);

// WCAG 2 contrast ratio of two colours (1 to 21).
double ContrastRatio(const wxColour& a, const wxColour& b);

} // namespace rtfpanel
