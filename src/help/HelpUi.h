#pragma once

// Pieces the help windows share: the program's icon, centred labels and
// themed links that open through the host's link opener, copying a text to
// the clipboard, and Enter on a focused link.

#include <wx/bmpbndl.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

class wxDialog;
class wxGenericHyperlinkCtrl;
class wxSizer;
class wxStaticText;
class wxWindow;
namespace platform {
class LinkOpener;
}

namespace helpui {

// The program's icon, drawn in the accent colour.
wxBitmapBundle ProgramIcon(int size);

// Opens a link of the program's own site; anything else is refused.
// A program link through the desktop; one it cannot open is offered to copy
// in a window over `parent`.
bool OpenLink(wxWindow* parent, platform::LinkOpener& links, const wxString& url);

// A centred label set as plain text (an '&' shows as itself), wrapped.
wxStaticText* AddLabel(wxWindow* parent, wxSizer* sizer, const wxString& text, int wrap, const wxFont& font,
                       const wxColour& colour, int bottom);

// A link in the accent colour that opens `url` through `links`; a trailing
// ellipsis of the label is dropped.
wxGenericHyperlinkCtrl* MakeLink(wxWindow* parent, const wxString& label, const wxString& url,
                                 platform::LinkOpener& links, long style);

// Puts the text on the clipboard as plain text; false when it could not.
bool CopyText(const wxString& text);

// Enter on a focused link opens it; every other key goes on.
void BindEnterOnLinks(wxDialog* dialog);

// Centres the dialog in the work area of its parent's display now and again
// whenever its size changes without the user dragging or maximizing it:
// its frame and its wrapped texts take their real size only once shown.
void CentreOnDisplay(wxDialog* dialog);

} // namespace helpui
