#include "kit/SearchTyping.h"

#include <wx/event.h>
#include <wx/textctrl.h>

void FocusKeepingCaret(wxTextCtrl* box)
{
    long from = 0;
    long to = 0;
    box->GetSelection(&from, &to);
    const long caret = box->GetInsertionPoint();
    box->SetFocus();
    if (from != to)
        box->SetSelection(from, to);
    else
        box->SetInsertionPoint(caret);
}

bool TypeCharInto(wxTextCtrl* box, const wxKeyEvent& event)
{
    const wxChar ch = event.GetUnicodeKey();
    if (ch == WXK_NONE || ch < ' ' || ch == WXK_DELETE || event.RawControlDown() || event.AltDown() ||
        event.MetaDown())
        return false;
    FocusKeepingCaret(box);
    box->WriteText(wxString(ch));
    return true;
}
