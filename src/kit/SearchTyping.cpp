/*
 * Passes keys from elsewhere on to a text box, moving the focus there first without losing its
 * caret or selection.
 */
#include "kit/SearchTyping.h"

#include <wx/event.h>
#include <wx/textctrl.h>

void FocusKeepingCaret(wxTextCtrl* box)
{
    long from = 0;
    long to = 0;
    // Read before SetFocus, which may select everything.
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
    // WriteText replaces selected text, so the selection must have been restored by now.
    box->WriteText(wxString(ch));
    return true;
}

void TypeKeyInto(wxTextCtrl* box, wxKeyEvent& event)
{
    FocusKeepingCaret(box);
    const int key = event.GetKeyCode();
    long from = 0;
    long to = 0;
    // Read after the focus change, so these are the restored bounds.
    box->GetSelection(&from, &to);
    // The toolkit's emulation deletes one letter beside the caret, which
    // GTK leaves at the start of a selection made by SelectAll.
    if ((key == WXK_BACK || key == WXK_DELETE || key == WXK_NUMPAD_DELETE) && from != to) {
        box->Remove(from, to);
        return;
    }
    box->EmulateKeyPress(event);
}
