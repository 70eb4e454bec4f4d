/*
 * Edits a working copy of the label list in m_list and rebuilds the list box from it after a
 * change. Rename and the two deletions go to the provider first and touch m_list only if that
 * succeeds, while add, move and sort stay in m_list until OnClose writes the list back. The
 * buttons get their enabled state from m_list through update-UI events. Escape, the Close button
 * and the title bar all lead to OnClose, so the dialog has no way to discard changes.
 */
#include "history/ManageTagDlg.h"

#include "core/history/MyDataProvider.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "kit/MessageBox.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textdlg.h>

// Both sort buttons share OnSort, which tells them apart by id. The char hook sees a key before
// the focused control does, so Escape works from the list and from the buttons alike.
wxBEGIN_EVENT_TABLE(ManageTagDlg, wxDialog)
    EVT_BUTTON(ManageTagDlg::ID_ADD, ManageTagDlg::OnAdd)
    EVT_BUTTON(ManageTagDlg::ID_RENAME, ManageTagDlg::OnRename)
    EVT_BUTTON(ManageTagDlg::ID_DELETE, ManageTagDlg::OnDelete)
    EVT_BUTTON(wxID_CLEAR, ManageTagDlg::OnDeleteAll)
    EVT_BUTTON(ManageTagDlg::ID_MOVE_UP, ManageTagDlg::OnMoveUp)
    EVT_BUTTON(ManageTagDlg::ID_MOVE_DOWN, ManageTagDlg::OnMoveDown)
    EVT_BUTTON(ManageTagDlg::ID_SORT_ASCENDING, ManageTagDlg::OnSort)
    EVT_BUTTON(ManageTagDlg::ID_SORT_DESCENDING, ManageTagDlg::OnSort)
    EVT_BUTTON(wxID_CLOSE, ManageTagDlg::OnCloseButton)
    EVT_CLOSE(ManageTagDlg::OnClose)
    EVT_CHAR_HOOK(ManageTagDlg::OnKey)
    EVT_LISTBOX(ManageTagDlg::ID_LIST, ManageTagDlg::OnSelect)
    EVT_UPDATE_UI(ManageTagDlg::ID_RENAME, ManageTagDlg::OnUpdateNeedSelection)
    EVT_UPDATE_UI(ManageTagDlg::ID_DELETE, ManageTagDlg::OnUpdateNeedSelection)
    EVT_UPDATE_UI(wxID_CLEAR, ManageTagDlg::OnUpdateNotEmpty)
    EVT_UPDATE_UI(ManageTagDlg::ID_SORT_ASCENDING, ManageTagDlg::OnUpdateNotEmpty)
    EVT_UPDATE_UI(ManageTagDlg::ID_SORT_DESCENDING, ManageTagDlg::OnUpdateNotEmpty)
    EVT_UPDATE_UI(ManageTagDlg::ID_MOVE_UP, ManageTagDlg::OnUpdateMoveUp)
    EVT_UPDATE_UI(ManageTagDlg::ID_MOVE_DOWN, ManageTagDlg::OnUpdateMoveDown)
wxEND_EVENT_TABLE()

ManageTagDlg::ManageTagDlg(wxWindow* parent, MyDataProvider* provider, wxWindowID id, const wxString& caption,
                           const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, caption, pos, size, style), m_provider(provider), m_list(",")
{
    // These are the default questions, set before any control exists; the setters can replace them
    // once the dialog is built.
    AskName = [this](const wxString& initial, wxString& answer) {
        wxTextEntryDialog dlg(this, _("Please enter a new label name:"), wxTheApp->GetAppDisplayName(), initial,
                              wxOK | wxCANCEL | wxCENTRE);
        // On Cancel the caller's answer is left untouched, so callers have to check the result
        // first.
        if (dlg.ShowModal() != wxID_OK)
            return false;
        answer = dlg.GetValue();
        return true;
    };
    Confirm = [this](const wxString& question) {
        // Cancel is the default button, so pressing Enter without reading deletes nothing.
        return ShowMessageBox(question, wxTheApp->GetAppDisplayName(),
                              wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING, this) == wxOK;
    };
    ShowError = [this](const wxString& message) { ShowMessageBox(message, _("Error"), wxOK | wxICON_ERROR, this); };
    // The font comes before the controls because children take over their parent's font when they
    // are created, and the layout is measured with it.
    SetFont(GetInterfaceFont());
    ApplyThemeToWindowFrame(this);
    CreateControls();
}

ManageTagDlg::~ManageTagDlg() = default;

void ManageTagDlg::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, wxString());
    top->Add(box, 1, wxEXPAND | wxALL, 10);
    // Controls laid out by a static box sizer are made children of the box itself, as wxWidgets
    // recommends; the buttons below do the same.
    m_listBox = new wxListBox(box->GetStaticBox(), ID_LIST, wxDefaultPosition, wxSize(FromDIP(200), -1), 0,
                              nullptr, wxLB_SINGLE);
    box->Add(m_listBox, 1, wxEXPAND | wxALL, 10);
    auto* column = new wxBoxSizer(wxVERTICAL);
    box->Add(column, 0, wxEXPAND);
    const auto button = [&](wxWindowID bid, const wxString& label) {
        column->Add(new wxButton(box->GetStaticBox(), bid, label), 0, wxEXPAND | wxALL, 5);
    };
    button(ID_ADD, _("&Add new"));
    button(ID_RENAME, _("&Rename"));
    button(ID_DELETE, _("&Delete"));
    button(wxID_CLEAR, _("Delete A&ll"));
    column->Add(5, 5);
    button(ID_MOVE_UP, _("Move up"));
    button(ID_MOVE_DOWN, _("Move down"));
    column->AddStretchSpacer();
    button(ID_SORT_ASCENDING, _("Sort (A...z)"));
    button(ID_SORT_DESCENDING, _("Sort (Z...a)"));
    column->AddStretchSpacer();
    button(wxID_CLOSE, _("&Close"));
    SetSizer(top);
    // The list is filled before the window is fitted, so the labels are in place when the size is
    // measured. SetSizeHints also makes that size the smallest one the user can drag to.
    FillList();
    top->SetSizeHints(this);
    Centre();
}

void ManageTagDlg::FillList()
{
    m_list = labels::EditableList(m_provider ? m_provider->ReadOptionsString("tags") : wxString(","));
    ShowList();
}

// Set replaces the rows and drops the selection, so it is put back from m_list. SetSelection sends
// no event, so this doesn't run OnSelect.
void ManageTagDlg::ShowList()
{
    wxArrayString items;
    for (const wxString& label : m_list.Entries())
        items.Add(label);
    m_listBox->Set(items);
    if (m_list.Selection() >= 0)
        m_listBox->SetSelection(m_list.Selection());
}

// Row numbers and entry numbers agree because ShowList adds the entries in order. A row number of
// -1 means that nothing is selected.
void ManageTagDlg::OnSelect(wxCommandEvent&) { m_list.Select(m_listBox->GetSelection()); }

void ManageTagDlg::OnAdd(wxCommandEvent&)
{
    wxString typed;
    if (!AskName(wxString(), typed))
        return;
    // A name that m_list doesn't take is dropped without a message. The provider isn't told here;
    // a new label reaches it in OnClose.
    if (m_list.Add(typed))
        ShowList();
}

void ManageTagDlg::OnRename(wxCommandEvent&)
{
    const int sel = m_list.Selection();
    if (sel < 0)
        return;
    // The old name is copied because the store needs it as the key of the label to change.
    const wxString old = m_list.Entries()[size_t(sel)];
    wxString typed;
    if (!AskName(old, typed))
        return;
    // RenameOrDeleteTag is also the call that deletes, with an empty new name, so a typed name
    // that cleans to nothing must not get as far as the store.
    const wxString name = labels::CleanName(typed);
    if (name.empty())
        return;
    if (m_list.IsDuplicate(name)) {
        ShowError(_("Duplicate label"));
        return;
    }
    // The store goes first: if it fails, the list goes on showing the name that the clips still
    // carry.
    if (m_provider && m_provider->RenameOrDeleteTag(old, name)) {
        m_list.RenameSelected(name);
        ShowList();
    }
}

void ManageTagDlg::OnDelete(wxCommandEvent&)
{
    const int sel = m_list.Selection();
    // Noted before the question is asked, because the message box takes the focus away from the
    // button.
    wxWindow* pressed = FindFocus();
    if (sel < 0 || !Confirm(_("Delete label?")))
        return;
    if (m_provider && m_provider->RenameOrDeleteTag(m_list.Entries()[size_t(sel)], wxString())) {
        m_list.RemoveSelected();
        ShowList();
        KeepKeyboard(pressed);
    }
}

void ManageTagDlg::OnDeleteAll(wxCommandEvent&)
{
    wxWindow* pressed = FindFocus();
    if (!Confirm(_("Delete all labels?")))
        return;
    // Two empty names ask for the deletion of all labels, while OnDelete passes the old name and
    // leaves only the new one empty.
    if (m_provider && m_provider->RenameOrDeleteTag(wxString(), wxString())) {
        m_list.Clear();
        ShowList();
        KeepKeyboard(pressed);
    }
}

// Button states are normally refreshed at idle time. They are brought up to date here first, so
// that IsEnabled below gives the state after the deletion: once the list is empty, for example,
// Delete All is off.
void ManageTagDlg::KeepKeyboard(wxWindow* pressed)
{
    // A focused button turned off leaves the window without the keyboard,
    // and then no key (Escape included) reaches it.
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
    // A button that is still enabled keeps the focus, so several labels can be deleted in a row
    // from the keyboard. The focus may also have been nowhere or in another window, and then it is
    // left alone.
    if (pressed && wxGetTopLevelParent(pressed) == this && !pressed->IsEnabled())
        m_listBox->SetFocus();
}

void ManageTagDlg::OnMoveUp(wxCommandEvent&)
{
    m_list.MoveUp();
    ShowList();
}

void ManageTagDlg::OnMoveDown(wxCommandEvent&)
{
    m_list.MoveDown();
    ShowList();
}

void ManageTagDlg::OnSort(wxCommandEvent& event)
{
    // The sorted order replaces one arranged by hand and is the order stored on closing.
    m_list.SortEntries(event.GetId() == ID_SORT_ASCENDING);
    ShowList();
}

// Close sends the close event and so passes through OnClose; calling EndModal here would skip
// storing the list.
void ManageTagDlg::OnCloseButton(wxCommandEvent&) { Close(); }

void ManageTagDlg::OnClose(wxCloseEvent&)
{
    if (m_provider)
        m_provider->WriteOptionsString("tags", m_list.Stored());
    // EndModal is valid only while the dialog runs modally. Otherwise the window is just hidden,
    // not destroyed, and its owner still has to delete it.
    if (IsModal())
        EndModal(wxID_CLOSE);
    else
        Hide();
}

void ManageTagDlg::OnKey(wxKeyEvent& event)
{
    // Other keys are passed on, or Tab, the arrows and Enter would stop working in the dialog.
    if (event.GetKeyCode() == WXK_ESCAPE)
        Close();
    else
        event.Skip();
}

void ManageTagDlg::OnUpdateNeedSelection(wxUpdateUIEvent& event) { event.Enable(m_list.Selection() >= 0); }

void ManageTagDlg::OnUpdateNotEmpty(wxUpdateUIEvent& event) { event.Enable(!m_list.Entries().empty()); }

void ManageTagDlg::OnUpdateMoveUp(wxUpdateUIEvent& event) { event.Enable(m_list.CanMoveUp()); }

void ManageTagDlg::OnUpdateMoveDown(wxUpdateUIEvent& event) { event.Enable(m_list.CanMoveDown()); }
