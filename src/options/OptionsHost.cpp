/*
 * Gives the host's questions and pickers their default form as modal dialogs over the given
 * parent, and reads the format names off the clipboard. The text, multiple choice and file pickers
 * share one rule: false means the dialog was not confirmed and the caller's output is untouched,
 * true means it was overwritten.
 */
#include "options/OptionsHost.h"

#include "core/clips/ClipFormats.h"
#include "core/clips/ClipboardAccess.h"
#include "kit/ThemeManager.h"
#include "platform/Clipboard.h"
#include "kit/MessageBox.h"

#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

void OptionsHost::ShowMessage(wxWindow* parent, const wxString& text, const wxString& caption)
{
    ShowMessageBox(text, caption, wxOK | wxCENTRE, parent);
}

bool OptionsHost::AskYesNo(wxWindow* parent, const wxString& text, const wxString& caption)
{
    return ShowMessageBox(text, caption, wxYES_NO | wxCENTRE, parent) == wxYES;
}

bool OptionsHost::AskText(wxWindow* parent, const wxString& message, const wxString& caption, wxString& text)
{
    // The box opens empty whatever `text` holds on entry; the old value is not offered for
    // editing.
    wxTextEntryDialog dialog(parent, message, caption, wxString(), wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    text = dialog.GetValue();
    return true;
}

bool OptionsHost::ChooseSeveral(wxWindow* parent, const wxString& message, const wxString& caption,
                                const wxArrayString& choices, wxArrayInt& selected)
{
    wxMultiChoiceDialog dialog(parent, message, caption, choices);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    selected = dialog.GetSelections();
    // The indices are never negative, so the subtraction cannot overflow.
    selected.Sort([](int* a, int* b) { return *a - *b; });
    return true;
}

bool OptionsHost::ChooseProgramFile(wxWindow* parent, wxString& path)
{
    wxFileDialog dialog(parent, _("Select a file"), wxString(), wxString(), _("All files") + "|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath();
    return true;
}

bool OptionsHost::ManageThemes(wxWindow* parent, std::vector<UserUiTheme>& themes, int builtin, const wxString& id,
                               wxString& chosenId, bool& selectionChanged, bool& apply)
{
    return ShowThemeManager(parent, themes, builtin, id, chosenId, selectionChanged, apply);
}

std::vector<wxString> OptionsHost::ClipboardFormatNames()
{
    std::vector<wxString> names;
    MyClipboardBase clipboard(nullptr, true);
    // A clipboard that could not be opened gives an empty list, the same result as one without
    // formats, so the caller cannot tell the two apart.
    if (!clipboard.IsOpened())
        return names;
    // Order and repeats stay as EnumFormats gives them.
    for (const platform::clipboard::FormatId id : platform::clipboard::EnumFormats())
        names.push_back(GetFormatNameFromId(id));
    return names;
}
