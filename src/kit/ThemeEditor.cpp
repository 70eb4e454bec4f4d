/*
 * Builds the dialog that edits a private copy of one theme, with a row of controls for each entry
 * of GetUiThemeRoles. The row index ties everything together: it names the role, its picker in
 * m_pickers and the value the row's handlers pass on. A change goes straight into m_theme.colours
 * and ends in UpdateContrastWarning, which renews the warning text and repaints the preview from
 * the same colours. The resets copy back from m_theme.original. The typed name joins the copy in
 * OnSave, which closes the dialog if the name passes the check.
 */
#include "kit/ThemeEditor.h"

#include "platform/WidgetLayout.h"

#include "core/theme/ThemeEditing.h"
#include "kit/FitDialogToDisplay.h"
#include "kit/ThemeDialogControls.h"
#include "kit/ThemePreview.h"
#include "kit/UiThemeSetup.h"
#include "kit/MessageBox.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

ThemeEditor::ThemeEditor(wxWindow* parent, const UserUiTheme& theme, const std::vector<UserUiTheme>& themes)
    : wxDialog(parent, wxID_ANY, _("Edit theme"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      m_theme(theme), m_themes(&themes)
{
    themedialog::StyleDialog(this);
    const auto& roles = GetUiThemeRoles();
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* header = new wxBoxSizer(wxHORIZONTAL);
    header->Add(new wxStaticText(this, wxID_ANY, _("Name")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(8));
    m_name = themedialog::MakeTextField(this, m_theme.name);
    header->Add(m_name, 1, wxRIGHT, FromDIP(16));
    header->Add(new wxStaticText(this, wxID_ANY, _("Appearance")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(8));
    wxArrayString appearances;
    appearances.Add(_("Light"));
    appearances.Add(_("Dark"));
    m_appearance = themedialog::MakeChoice(this, appearances);
    m_appearance->SetSelection(m_theme.colours.dark ? 1 : 0);
    header->Add(m_appearance, 0);
    top->Add(header, 0, wxEXPAND | wxALL, FromDIP(10));

    auto* body = new wxBoxSizer(wxHORIZONTAL);
    auto* list = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    list->SetScrollRate(0, FromDIP(16));
    // More rows than the dialog shows: a bar says so, not only the pointer
    // over them.
    platform::ShowScrollBarsAlways(list->GetHandle());
    auto* rows = new wxBoxSizer(wxVERTICAL);
    wxFont bold = GetFont();
    bold.SetNumericWeight(700);
    wxString group;
    // Each pass adds exactly one picker, so m_pickers[i] belongs to roles[i]. ResetRole and
    // ResetAll index both by the same number; leaving a role out here would shift all pickers
    // after it.
    for (size_t i = 0; i < roles.size(); ++i) {
        const UiThemeRole& role = roles[i];
        // A heading is added whenever the group differs from the row before, so the roles of one
        // group must stand together in the table. A group that came back later would get a second
        // heading.
        if (wxGetTranslation(role.group) != group) {
            group = wxGetTranslation(role.group);
            auto* heading = new wxStaticText(list, wxID_ANY, group);
            heading->SetFont(bold);
            rows->Add(heading, 0, wxTOP | wxBOTTOM, FromDIP(7));
        }
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        const wxString label = wxGetTranslation(role.label);
        row->Add(new wxStaticText(list, wxID_ANY, label), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(8));
        // role.member is a pointer to a member of the colours, so one loop can read a different
        // field for each row. The role's key becomes the picker's window name.
        auto* picker = new wxColourPickerCtrl(list, wxID_ANY, ToWx(m_theme.colours.*role.member), wxDefaultPosition,
                                              wxDefaultSize, wxCLRP_DEFAULT_STYLE, wxDefaultValidator, role.key);
        picker->SetToolTip(label);
        picker->Bind(wxEVT_COLOURPICKER_CHANGED,
                     [this, i](wxColourPickerEvent& e) { SetRoleColour(i, e.GetColour()); });
        m_pickers.push_back(picker);
        row->Add(picker, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(5));
        auto* reset = new wxButton(list, wxID_ANY, _("Reset"));
        reset->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { ResetRole(i); });
        row->Add(reset, 0, wxALIGN_CENTER_VERTICAL);
        rows->Add(row, 0, wxEXPAND | wxBOTTOM, FromDIP(4));
    }
    list->SetSizer(rows);
    list->FitInside();
    body->Add(list, 1, wxEXPAND | wxRIGHT, FromDIP(10));

    auto* right = new wxBoxSizer(wxVERTICAL);
    // The preview keeps the address of the colours inside m_theme. Edits must therefore assign
    // into that object, as the setters and ResetAll do, for the next paint to show them.
    m_preview = new ThemePreview(this, &m_theme.colours);
    right->Add(m_preview, 0, wxBOTTOM, FromDIP(10));
    m_warning = new wxStaticText(this, wxID_ANY, wxString());
    // The label starts empty, so its minimum size reserves the room for a warning. The width of
    // 250 matches the wrap width in UpdateContrastWarning.
    m_warning->SetMinSize(FromDIP(wxSize(250, 50)));
    right->Add(m_warning, 0, wxBOTTOM, FromDIP(10));
    auto* resetAll = new wxButton(this, wxID_ANY, _("Reset all colors"));
    right->Add(resetAll, 0, wxEXPAND);
    body->Add(right, 0, wxEXPAND);
    top->Add(body, 1, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(10));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, _("Save and apply")), 0, wxRIGHT, FromDIP(6));
    buttons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0);
    top->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(10));
    SetSizer(top);

    m_appearance->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SetDark(m_appearance->GetSelection() == 1); });
    resetAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ResetAll(); });
    // This handler does not skip the event, so the dialog's standard OK handling does not run and
    // OnSave alone decides whether the dialog closes. Cancel has no handler here and keeps the
    // standard behaviour.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, wxID_OK);

    FitDialogToDisplay(this, wxSize(860, 680), wxSize(700, 480));
    // The first warning is worked out here because the call uses both m_warning and m_preview,
    // which must exist by then.
    UpdateContrastWarning();
    // The interface font reaches the rows as the dialog appears, after the
    // list took its scrolling height from the rows in the default font.
    Bind(wxEVT_SHOW, [list](wxShowEvent& event) {
        event.Skip();
        // Hiding sends the same event and needs no refit. The refit is queued on the list itself,
        // so it runs after the show event has been handled and is dropped if the list is destroyed
        // first.
        if (event.IsShown())
            list->CallAfter([list] {
                list->FitInside();
                list->Layout();
            });
    });
}

ThemeEditor::~ThemeEditor() = default;

// An index past the last role or an invalid colour leaves the theme as it was. The picker is not
// updated here: when the user picks a colour it already shows it, while a direct caller has to set
// it separately.
void ThemeEditor::SetRoleColour(size_t role, const wxColour& colour)
{
    const auto& roles = GetUiThemeRoles();
    if (role >= roles.size() || !colour.IsOk())
        return;
    m_theme.colours.*roles[role].member = FromWx(colour);
    UpdateContrastWarning();
}

// Puts one role back to the colour in m_theme.original. Theme and picker are both written here, so
// the result does not depend on the picker sending a change event.
void ThemeEditor::ResetRole(size_t role)
{
    const auto& roles = GetUiThemeRoles();
    if (role >= roles.size())
        return;
    const ThemeColour c = m_theme.original.*roles[role].member;
    m_theme.colours.*roles[role].member = c;
    m_pickers[role]->SetColour(ToWx(c));
    UpdateContrastWarning();
}

void ThemeEditor::ResetAll()
{
    // The whole colour set is assigned at once, which also brings back the dark flag; hence the
    // appearance choice is set again along with the pickers. The name stays as typed.
    m_theme.colours = m_theme.original;
    m_appearance->SetSelection(m_theme.colours.dark ? 1 : 0);
    const auto& roles = GetUiThemeRoles();
    for (size_t i = 0; i < roles.size(); ++i)
        m_pickers[i]->SetColour(ToWx(m_theme.colours.*roles[i].member));
    UpdateContrastWarning();
}

// Changes the flag alone; the role colours stay as they are, so switching to dark does not load a
// dark palette. Setting the choice from code sends no choice event, so this does not call itself
// again.
void ThemeEditor::SetDark(bool dark)
{
    m_theme.colours.dark = dark;
    m_appearance->SetSelection(dark ? 1 : 0);
    UpdateContrastWarning();
}

void ThemeEditor::UpdateContrastWarning()
{
    const wxString text = ContrastWarning(m_theme.colours);
    if (m_warning->GetLabel() != text) {
        m_warning->SetLabel(text);
        m_warning->Wrap(FromDIP(250));
    }
    // Repaints even when the warning text is the same, since a colour can change without changing
    // the warning.
    m_preview->Refresh();
}

void ThemeEditor::OnSave()
{
    // Spaces at both ends are dropped before the check, so "  Night " is tested and stored as
    // "Night". The name enters m_theme even if it is then refused, so the copy is meant to be read
    // only after wxID_OK.
    wxString name = m_name->GetValue();
    name.Trim(true).Trim(false);
    m_theme.name = name;
    const ThemeNameProblem problem = CheckThemeName(name, m_theme.id, *m_themes);
    if (problem == ThemeNameProblem::None) {
        SetReturnCode(wxID_OK);
        EndDialog(wxID_OK);
        return;
    }
    ShowMessageBox(ThemeNameMessage(problem), _("Theme"), wxOK | wxICON_INFORMATION, this);
    // A refused name leaves the dialog open with all colour edits kept, and the cursor goes back
    // to the field to correct.
    m_name->SetFocus();
}
