// TEMPORARY: stands in until the history tab's paste engine lands in this
// file (it replaces this file whole). Until then the two hotkey actions that
// paste from the history tell the user that they are not available.

#include "history/CHFrame.h"

#include <wx/log.h>

void CHFrame::QuickPaste(bool, bool)
{
    wxLogWarning(_("Pasting from the clipboard history is not available in this version yet."));
}

void CHFrame::PasteClipboardAsPlainText()
{
    wxLogWarning(_("Pasting the clipboard as plain text is not available in this version yet."));
}
