#pragma once

// Message boxes that show their caption and icon: GTK's own message dialog
// drops the icon, and a box without a parent lands over the window it talks
// about. Takes and returns what wxMessageBox does (wxOK, wxYES, wxNO,
// wxCANCEL).

#include <wx/string.h>

class wxWindow;

enum class MessageBoxPlace {
    OverParent,   // centred on the parent
    BesideParent, // next to the parent, where the screen has room
};

// Texts for the OK and Cancel buttons in place of the toolkit's; an empty
// one keeps the toolkit's.
struct MessageBoxButtons
{
    wxString ok, cancel;
};

// An empty caption reads "Message"; no icon in `style` gives the question
// icon to a yes/no box and the information icon to any other.
int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent,
                   MessageBoxPlace place = MessageBoxPlace::OverParent, const MessageBoxButtons& buttons = {});
