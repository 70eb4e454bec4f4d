/*
 * Runs a list dialog over a private copy of the user themes. The list shows three built-in entries
 * and then m_themes in order, and the commands translate the selected position back to an index in
 * that vector. Create and Edit hand a theme to a modal ThemeEditor, store the result and close the
 * dialog through Finish, while Delete changes the copy and leaves the dialog open.
 * ShowThemeManager copies the results to the caller after OK and drops them otherwise.
 */
#include "kit/ThemeManager.h"

#include "core/theme/ThemeEditing.h"
#include "kit/FitDialogToDisplay.h"
#include "kit/ThemeDialogControls.h"
#include "kit/ThemeEditor.h"
#include "kit/UiThemeSetup.h"
#include "kit/MessageBox.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

ThemeManager::ThemeManager(wxWindow* parent, const std::vector<UserUiTheme>& themes, int builtinSelection,
                           const wxString& selectedId)
    : wxDialog(parent, wxID_ANY, _("Manage themes"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      m_themes(themes), m_selectedId(selectedId)
{
    themedialog::StyleDialog(this);
    const UiTheme& t = GetUiTheme();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, _("Select a theme to edit or use as the basis for a new theme.")), 0,
             wxALL, FromDIP(10));

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    m_list->SetBackgroundColour(ToWx(t.ControlBackground));
    m_list->SetForegroundColour(ToWx(t.Text));
    row->Add(m_list, 1, wxEXPAND | wxRIGHT, FromDIP(10));
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* create = new wxButton(this, wxID_ANY, _("Create from selected"));
    auto* edit = new wxButton(this, wxID_ANY, _("Edit"));
    auto* remove = new wxButton(this, wxID_ANY, _("Delete"));
    for (wxButton* b : {create, edit, remove})
        column->Add(b, 0, wxEXPAND | wxBOTTOM, FromDIP(6));
    row->Add(column, 0, wxEXPAND);
    top->Add(row, 1, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(10));
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, FromDIP(10));
    SetSizer(top);

    create->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CreateFromSelected(); });
    edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditSelected(); });
    remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); });
    // The toolkit asks for these states in idle time, so the two buttons follow the selection
    // without a handler on the list. The commands still check the index themselves, as they can
    // also be called directly.
    for (wxButton* b : {edit, remove})
        b->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(SelectedUserThemeIndex() >= 0); });

    FillList(selectedId, builtinSelection);
    FitDialogToDisplay(this, wxSize(490, 420), wxSize(430, 300));
}

ThemeManager::~ThemeManager() = default;

// Rebuilds the list from m_themes, which must be repeated whenever the vector changes while the
// dialog stays open. The three built-in entries come first: with two user themes, positions 3 and
// 4 show m_themes[0] and m_themes[1].
void ThemeManager::FillList(const wxString& id, int builtin)
{
    m_list->Clear();
    for (int i = 0; i < 3; ++i)
        m_list->Append(BuiltinThemeName(i));
    for (const UserUiTheme& theme : m_themes)
        m_list->Append(theme.name);
    m_list->SetSelection(ThemeListSelection(m_themes, builtin, id));
}

// A negative result means that no user theme is selected; callers must test for it before indexing
// m_themes.
int ThemeManager::SelectedUserThemeIndex() const
{
    return UserThemeIndexOf(m_list->GetSelection(), m_themes.size());
}

// Gives the new theme an id and name made against the current list and takes the colours from the
// selected entry. Position 0 follows the system's present appearance, 2 gives the dark set, and
// whatever else is not a user theme gives the light one.
UserUiTheme ThemeManager::NewThemeFrom(int selection) const
{
    UserUiTheme theme;
    theme.id = NewThemeId(m_themes);
    theme.name = NewThemeName(m_themes);
    const int index = UserThemeIndexOf(selection, m_themes.size());
    if (index >= 0)
        theme.colours = m_themes[index].colours;
    else if (selection == 0)
        theme.colours = MakeSystemUiTheme(IsSystemAppearanceDark());
    else
        theme.colours = MakeSystemUiTheme(selection == 2);
    // The starting colours also become the reset target, so Reset in the editor returns to what
    // the new theme began with, not to the original colours of the theme it was based on.
    theme.original = theme.colours;
    return theme;
}

// Only this path sets m_apply. The caller can thus tell a saved theme from a plain OK, which
// leaves the flag false.
void ThemeManager::Finish(const UserUiTheme& saved)
{
    m_selectedId = saved.id;
    m_selectionChanged = true;
    m_apply = true;
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

void ThemeManager::CreateFromSelected()
{
    ThemeEditor editor(this, NewThemeFrom(m_list->GetSelection()), m_themes);
    if (editor.ShowModal() != wxID_OK)
        return;
    // The new theme joins the list after the editor is saved, so cancelling leaves no trace. The
    // reference for Finish is taken after push_back, which may move the elements.
    m_themes.push_back(editor.GetTheme());
    Finish(m_themes.back());
}

void ThemeManager::EditSelected()
{
    const int i = SelectedUserThemeIndex();
    if (i < 0)
        return;
    // The editor works on its own copy and sees the list as const, so index i still names the same
    // theme when it returns.
    ThemeEditor editor(this, m_themes[i], m_themes);
    if (editor.ShowModal() != wxID_OK)
        return;
    m_themes[i] = editor.GetTheme();
    Finish(m_themes[i]);
}

void ThemeManager::DeleteSelected()
{
    const int i = SelectedUserThemeIndex();
    if (i < 0)
        return;
    // Any answer other than Yes keeps the theme, and No is the default button.
    if (ShowMessageBox(wxString::Format(_("Delete theme '%s'?"), m_themes[i].name), _("Delete theme"),
                       wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) != wxYES)
        return;
    RemoveUserTheme(m_themes, i, m_selectedId, m_selectionChanged);
    // Themes behind the deleted one move up: without m_themes[0], the theme at position 4 is now
    // at 3. The list is therefore rebuilt at once.
    FillList(wxString(), 0);
}

bool ShowThemeManager(wxWindow* parent, std::vector<UserUiTheme>& themes, int builtinSelection,
                      const wxString& selectedId, wxString& chosenId, bool& selectionChanged, bool& apply)
{
    ThemeManager manager(parent, themes, builtinSelection, selectedId);
    if (manager.ShowModal() != wxID_OK)
        return false;
    // Deletions made before a Cancel are lost with the manager's copy, because the caller's list
    // is written here and not earlier.
    themes = manager.GetThemes();
    chosenId = manager.GetSelectedId();
    selectionChanged = manager.SelectionChanged();
    apply = manager.Apply();
    return true;
}
