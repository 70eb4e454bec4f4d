#include "help/HelpHost.h"
#include "kit/MessageBox.h"

#include <wx/msgdlg.h>

void HelpHost::Tell(wxWindow* parent, const wxString& text, const wxString& caption)
{
    // Beside the window: the note is about what that window shows.
    ShowMessageBox(text, caption, wxOK | wxICON_INFORMATION, parent, MessageBoxPlace::BesideParent);
}

bool HelpHost::AskYesNo(wxWindow* parent, const wxString& text, const wxString& caption)
{
    return ShowMessageBox(text, caption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, parent) == wxYES;
}
