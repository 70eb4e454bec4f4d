/*
 * Builds the dialog for a new snippet item and reads the answers back from its controls.
 * CreateControls lays everything out, fills the title from the clipboard and only then binds the
 * handlers; from then on OnTitleChanged keeps Save in step with the title. The caller shows the
 * dialog modally, checks for wxID_SAVE and asks the getters, which read the live controls, before
 * destroying it.
 */
#include "snippets/SNNewItem.h"

#include "core/util/Version.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

wxIMPLEMENT_DYNAMIC_CLASS(SNNewItem, wxDialog);

// Required by the dynamic class macro. It creates no window and no controls, so the pointers stay
// null.
SNNewItem::SNNewItem() = default;

SNNewItem::SNNewItem(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                     const wxSize& size, long style)
{
    // Keeps command events of the controls from climbing to the parent window, whose handlers
    // might know the same ids.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
    CreateControls();
    // Fits the window to its contents and makes that the minimum, so centring has to come after
    // it.
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    CentreOnParent(wxBOTH);
}

void SNNewItem::CreateControls()
{
    SetFont(GetInterfaceFont());
    ApplyThemeToWindowFrame(this);
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    auto* titleBox = new wxStaticBoxSizer(new wxStaticBox(this, 5105, _("Title"), wxDefaultPosition, wxDefaultSize,
                                                          0, "groupBox"),
                                          wxHORIZONTAL);
    top->Add(titleBox, 0, wxEXPAND | wxALL, 10);
    m_title = new wxTextCtrl(titleBox->GetStaticBox(), ID_TITLE, wxString(), wxDefaultPosition, wxSize(300, -1), 0,
                             wxDefaultValidator, "text");
    titleBox->Add(m_title, 1, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    top->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* addBox = new wxStaticBoxSizer(
        new wxStaticBox(this, wxID_ANY, _("&Add"), wxDefaultPosition, wxDefaultSize, 0, "groupBox"), wxVERTICAL);
    top->Add(addBox, 0, wxEXPAND | wxALL, 10);
    wxWindow* box = addBox->GetStaticBox();
    // wxRB_GROUP starts the group and the buttons created next join it, so their order of creation
    // matters and exactly one is on.
    m_folder = new wxRadioButton(box, ID_FOLDER, _("Folder"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP,
                                 wxDefaultValidator, "radioButton");
    m_text = new wxRadioButton(box, ID_TEXT, _("Text"));
    // Shares its id with the title field; radio buttons send no text events.
    m_rtf = new wxRadioButton(box, ID_TITLE, _("Rich Text (RTF)"));
    m_clip = new wxRadioButton(box, ID_CLIP, _("Clip"));
    for (wxRadioButton* b : {m_folder, m_text, m_rtf, m_clip})
        addBox->Add(b, 0, wxEXPAND | wxALL, 10);
    m_text->SetValue(true);
    top->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    m_child = new wxCheckBox(this, ID_CHILD, _("Child item"), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "check");
    top->Add(m_child, 0, wxEXPAND | wxALL, 15);
    top->Add(5, 5, 1, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    m_confirm = new wxButton(this, wxID_SAVE);
    m_confirm->SetDefault();
    buttons->AddButton(m_confirm);
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 10);

    SetTitle(wxString(AppDisplayName()) + " : " + _("Snippet"));
    wxString add = _("&Add");
    add.Replace("&", wxString());
    // Reuses the translation of the Add command: "&Add" becomes "Add:".
    addBox->GetStaticBox()->SetLabel(add + ":");

    m_title->Paste();
    m_awaitingPaste = m_title->IsEmpty();
    // A clipboard text of 120 characters leaves the first 50. ChangeValue sends no text event,
    // unlike SetValue.
    if (m_title->GetValue().length() > kTitleFromClipboard)
        m_title->ChangeValue(m_title->GetValue().Left(kTitleFromClipboard));
    // An invisible strip that keeps the dialog wide enough: 300 pixels at normal scaling, 450 at
    // 150 percent.
    top->Add(FromDIP(300), 1, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    Bind(wxEVT_TEXT, &SNNewItem::OnTitleChanged, this, ID_TITLE);
    // Save does not close a wxDialog by itself as OK does, so the modal loop is ended here with
    // its id.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_SAVE); }, wxID_SAVE);
}

void SNNewItem::OnTitleChanged(wxCommandEvent& event)
{
    event.Skip();
    // Only the first change is cut; a title typed later may be longer than 50 characters.
    if (m_awaitingPaste) {
        m_awaitingPaste = false;
        if (m_title->GetValue().length() > kTitleFromClipboard)
            m_title->ChangeValue(m_title->GetValue().Left(kTitleFromClipboard));
    }
    // Trims a copy just for the test: a title of spaces disables Save, while " a " enables it and
    // keeps its spaces in GetTitle.
    wxString text = m_title->GetValue();
    text.Trim(true).Trim(false);
    m_confirm->Enable(!text.empty());
}

int SNNewItem::GetType() const
{
    if (m_folder->GetValue())
        return 0;
    if (m_rtf->GetValue())
        return 1;
    if (m_text->GetValue())
        return 2;
    if (m_clip->GetValue())
        return 4;
    // One button of the group is always expected to be on; failing that, the answer is text, the
    // preset type.
    wxFAIL_MSG("What type???");
    return 2;
}

wxString SNNewItem::GetTitle() const
{
    return m_title ? m_title->GetValue() : wxString();
}

// The reverse of GetType, with the same numbers. There is no 3, so that and other unknown values
// give null.
wxRadioButton* SNNewItem::GetTypeButton(int type) const
{
    switch (type) {
    case 0: return m_folder;
    case 1: return m_rtf;
    case 2: return m_text;
    case 4: return m_clip;
    default: return nullptr;
    }
}
