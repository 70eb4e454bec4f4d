#include "kit/ThemeDialogControls.h"

#include "core/theme/UiTheme.h"
#include "kit/UiThemeSetup.h"

#include <wx/choice.h>
#include <wx/textctrl.h>

namespace themedialog {

namespace {

void StyleField(wxWindow* w)
{
    const UiTheme& t = GetUiTheme();
    w->SetFont(GetInterfaceFont());
    w->SetBackgroundColour(ToWx(t.ControlBackground));
    w->SetForegroundColour(ToWx(t.Text));
}

} // namespace

wxTextCtrl* MakeTextField(wxWindow* parent, const wxString& text)
{
    auto* field = new wxTextCtrl(parent, wxID_ANY, text);
    StyleField(field);
    return field;
}

wxChoice* MakeChoice(wxWindow* parent, const wxArrayString& choices)
{
    auto* choice = new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, choices);
    // GTK would colour only the label inside its button: the button keeps the
    // light or dark look the theme asked GTK for.
    choice->SetFont(GetInterfaceFont());
    return choice;
}

void StyleDialog(wxWindow* dialog)
{
    const UiTheme& t = GetUiTheme();
    dialog->SetFont(GetInterfaceFont());
    dialog->SetBackgroundColour(ToWx(t.WindowBackground));
    dialog->SetForegroundColour(ToWx(t.Text));
}

} // namespace themedialog
