#include "help/HelpHost.h"

#include <wx/msgdlg.h>

void HelpHost::Tell(wxWindow* parent, const wxString& text, const wxString& caption)
{
    wxMessageBox(text, caption, wxOK | wxCENTRE, parent);
}

bool HelpHost::AskYesNo(wxWindow* parent, const wxString& text, const wxString& caption)
{
    return wxMessageBox(text, caption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, parent) == wxYES;
}
